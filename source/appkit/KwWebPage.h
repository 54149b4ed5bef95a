#pragma once

#include "KwPage.h"

#include "core/KwStr.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>

class QAction;
class QTextBrowser;
class QToolBar;

// A simple web page: HTML text or a page of the application's resources shown in a text browser (no
// scripts, nothing fetched from the network). Links to http and https addresses open in the user's
// browser, links to other pages of the resources folder open in the page, every other link is refused.
// A bar above holds Cancel and Share; both close the page. Main thread.
class KwWebPage : public KwPage
{
    Q_OBJECT

public:
    explicit KwWebPage(QWidget* parent = nullptr);

    QTextBrowser* GetBrowser() const { return browser_; }
    QToolBar* GetBar() const { return bar_; }

    // Shows the HTML text.
    void ShowHtml(const QString& html);
    // Shows a file of the resources folder; false (nothing shown) for any other file.
    bool ShowFile(const QString& path);

    // Follows a link: http and https open in the browser (KwApp_OpenURL), pages of the resources folder in
    // this page; false for every other address.
    bool OpenLink(const QUrl& url);

    // Whether the file lies in the application's resources folder.
    static bool IsBundleFile(const QString& path);

    // Closes the page (the Cancel and Share buttons): dismissed when it is up, else freed.
    void Dismiss();

protected:
    void OnPresentPage() override;
    void OnFreePage() override;

private:
    QTextBrowser* browser_ = nullptr;
    QToolBar* bar_ = nullptr;
    QAction* cancel_ = nullptr;
    QAction* share_ = nullptr;
};

// The web page on screen, or null.
extern QPointer<KwWebPage> webBrowserPage;

// Shows the source: a text with "://" after its first 1 to 23 characters is an address (http and https open
// in the user's browser, every other scheme is refused); else a path of a file of the resources folder is
// shown as a page; else the text is shown as HTML (an empty text shows an empty page). The page is
// presented over the top page (KwApp_PresentPage: pushed on its stack, where the stack's bar takes its
// buttons, else over the whole window); with no page on screen it is a window of its own. Answers whether
// a page or the browser opened.
bool KwApp_PresentWebPage(const KwStr& source);
