#pragma once
#include "appkit/KwPage.h"
#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtCore/QUrl>
#include <memory>

class KwActivityIndicator;
class KwUIScrollButtons;
class QFrame;
class QLabel;
class QProgressBar;
class QTextBrowser;
class QToolBar;
class QToolButton;

// A page that shows one page of HTML in a text browser (no scripts, nothing fetched from the network) with
// the furniture every web page of the application shares: a thin progress bar along the top of the browse
// toolbar, a progress box slid in from the left with an activity wheel while a page loads, back and forward
// buttons, page-up, page-down and scroll-to-top buttons, and one alert when a page cannot be opened. Local
// files and HTML text show in the page; http and https addresses open in the user's browser; every other
// scheme is refused. Subclasses (the help page) override the loading hooks. Main thread only.
class KwUIWebPagePanel2 : public KwPage
{
    Q_OBJECT
public:
    explicit KwUIWebPagePanel2(QWidget* parent = nullptr);
    ~KwUIWebPagePanel2() override;

    // The views (any may be missing; every use of a missing one is skipped).
    QPointer<QTextBrowser> webView;
    QPointer<QFrame> progressBox;
    QPointer<QLabel> progressLabel;
    QPointer<KwActivityIndicator> progressWheel;
    QPointer<QProgressBar> progressBar;
    QPointer<QToolBar> browseToolbar;
    QPointer<QToolButton> browseBackButton, browseForwardButton;
    QPointer<QToolButton> pageUpButton, pageDownButton, scrollToTopButton;

    void OnInitPage() override;
    void OnHidePage() override;
    void OnFreePage() override;

    // Opens the address: a local file (or a path) shows in the page, http and https open in the user's
    // browser, other schemes are refused. False when nothing opened or was started.
    [[nodiscard]] virtual bool OpenUrl(const QString& address);
    // Shows the HTML text; touches no load state.
    void OpenHtml(const QString& html);
    QString GetCurrentUrl() const { return openedUrl_; }
    QString GetCurrentPageTitle() const;
    // The page runs no scripts: always a null text.
    QString ExecuteJavaScript(const QString& script);
    virtual void ClearCache() {}
    void Destroy();

    // Hooks of a load: its start and its end, each reported once per load.
    virtual void OnStartedLoading();
    virtual void OnEndedLoading();

    // The steps of a load, in the order the browser reports them.
    void DidStartProvisionalNavigation();
    virtual void DidFinishNavigation();
    void DidFailProvisionalNavigation(bool cancelled);
    // The load's estimated progress, 0 to 1.
    void SetEstimatedProgress(double progress);

    void SetProgressLabel(const QString& text);
    void SetDefaultProgressLabel();
    void SizeProgressBox();
    void HomeProgressBox();
    void ShowProgressBox();
    void HideProgressBox();
    void HideProgressBar();

    bool CanBrowseBack() const;
    bool CanBrowseForward() const;
    void OnBrowseBack();
    void OnBrowseForward();
    void UpdateWebButtons();
    virtual bool CanPageUp() const;
    virtual bool CanPageDown() const;
    bool CanScrollToTop() const;
    void OnPageUp();
    void OnPageDown();
    void OnScrollToTop();
    void UpdateScrollButtons();
    // The page step: the visible height less 32, at least 120.
    static double PageStep(double visibleHeight);

    void ShowWebButtons(bool show);
    void TintWebButtons(const QColor& color);

    bool IsLoaded() const { return loaded_; }
    bool IsErrored() const { return errored_; }
    // The largest file the page opens.
    static constexpr qint64 kMaxPageBytes = 16 * 1024 * 1024;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SkinWebView();
    void InitProgressBox();
    void InitProgressBar();
    void LoadLocalFile(const QString& path, int generation);
    void EndOfLoad();
    void FadeInWebView();
    void ScrollTo(double y);
    QList<QToolButton*> WebButtons() const;

    QString openedUrl_;
    bool loaded_ = false;
    bool errored_ = false;
    QString progressBoxText0_;
    QSizeF progressBoxEdge_;
    double progressBoxShownX_ = 0;
    float progressBoxAlpha_ = 1;
    bool watchingLoadProgress_ = false;
    bool didReportLoadStart_ = false;
    bool didReportLoadEnd_ = false;
    std::unique_ptr<KwUIScrollButtons> scrollBarButtons_;
    int loadGeneration_ = 0;
    int barGeneration_ = 0;
};
