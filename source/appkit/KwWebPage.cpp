/*
 * Takes one source string and either hands it to the user's browser or shows it in a text browser
 * whose loads are limited to the resources folder. KwApp_PresentWebPage tells address, file and
 * HTML text apart, fills the page, and only then publishes it in webBrowserPage and puts it on
 * screen. Later clicks come back through OpenLink, which applies the same checks. Both bar buttons
 * end in Dismiss, and OnFreePage takes the page out of the global again.
 */
#include "KwWebPage.h"

#include "KwAppUtils.h"
#include "KwBarHelpers.h"
#include "KwNavPage.h"
#include "KwPagePresentation.h"
#include "KwPresentedPages.h"
#include "KwSkin.h"

#include "core/KwAppServices.h"
#include "core/KwCommonWords.h"
#include "core/KwLocalize.h"
#include "platform/PlatformBundle.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

QPointer<KwWebPage> webBrowserPage;

namespace {

bool IsWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// A text browser that loads only resources of the application's folder (pictures of help pages).
class BundleBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    // QTextBrowser fetches the document given to setSource through this method too, not just its
    // pictures, so a page's own file passes the same check. An invalid QVariant means that nothing
    // was loaded.
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (name.isLocalFile() && KwWebPage::IsBundleFile(name.toLocalFile()))
            return QTextBrowser::loadResource(type, name);
        return QVariant();
    }
};

} // namespace

KwWebPage::KwWebPage(QWidget* parent) : KwPage(parent)
{
    SetPageTitle(KwApp_GetName(true));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar_ = new QToolBar(this);
    bar_->setProperty("kwNavigationBar", true);
    cancel_ = bar_->addAction(COMMON_STR_CANCEL.isEmpty() ? QStringLiteral("Cancel") : COMMON_STR_CANCEL);
    // The expanding spacer pushes Share to the far end of the bar.
    auto* spacer = new QWidget(bar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar_->addWidget(spacer);
    share_ = bar_->addAction(QIcon::fromTheme(QStringLiteral("document-send")),
                             KwLocalize(QStringLiteral("KWAPP > SHARE")));
    connect(cancel_, &QAction::triggered, this, &KwWebPage::Dismiss);
    connect(share_, &QAction::triggered, this, &KwWebPage::Dismiss); // nothing to share
    layout->addWidget(bar_);
    browser_ = new BundleBrowser(this);
    // With this off, a click only emits anchorClicked, and OpenLink decides where it goes;
    // otherwise the browser would also navigate by itself.
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);
    browser_->setFrameShape(QFrame::NoFrame);
    QPalette palette = browser_->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    browser_->setPalette(palette);
    connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { OpenLink(url); });
    layout->addWidget(browser_, 1);
}

bool KwWebPage::IsBundleFile(const QString& path)
{
    // Canonical paths have links and ".." resolved and are empty for something that doesn't exist,
    // so a missing folder or file answers false. The added slash matters: with the root
    // "/app/res", the file "/app/res2/a.html" must not match.
    const QString root = QFileInfo(PlatformBundle::ResourcesPath()).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    return !root.isEmpty() && !file.isEmpty() && file.startsWith(root + QLatin1Char('/')) &&
           QFileInfo(file).isFile();
}

void KwWebPage::ShowHtml(const QString& html)
{
    browser_->setHtml(html);
}

bool KwWebPage::ShowFile(const QString& path)
{
    if (!IsBundleFile(path)) return false;
    browser_->setSource(QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath()));
    return true;
}

bool KwWebPage::OpenLink(const QUrl& link)
{
    // In ".../help/a.html" the link "b.html" becomes ".../help/b.html", which ShowFile then
    // checks. A page filled by ShowHtml alone has no source, so its relative links stay without a
    // scheme and are refused.
    const QUrl url = link.isRelative() ? browser_->source().resolved(link) : link;
    if (IsWebLink(url)) return KwApp_OpenURL(url);
    if (url.isLocalFile()) return ShowFile(url.toLocalFile());
    return false;
}

void KwWebPage::Dismiss()
{
    // A page in a window of its own has neither a presenting page nor a stack, so it is freed
    // directly.
    if (KwApp_IsPageUp(this) && (GetPresentingPage() || KwApp_GetNavParent(this)))
        KwApp_DismissPage(this);
    else
        KwApp_FreePage(this);
}

void KwWebPage::OnPresentPage()
{
    KwPage::OnPresentPage();
    // Pushed on a stack, the page's buttons go to the stack's bar.
    const bool stacked = KwApp_GetNavParent(this) != nullptr;
    bar_->setVisible(!stacked);
    if (stacked) KwApp_SetNavBarButtons(this, {cancel_}, {share_}, false);
}

void KwWebPage::OnFreePage()
{
    // An older page freed late must not clear the pointer to a newer one.
    if (webBrowserPage == this) webBrowserPage = nullptr;
    KwPage::OnFreePage();
}

bool KwApp_PresentWebPage(const KwStr& source)
{
    const QString text = source.GetQString();
    // An address has its "://" after a scheme of 1 to 23 characters; HTML text may hold addresses further in.
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    if (scheme >= 1 && scheme <= 23) {
        const QUrl url(text, QUrl::StrictMode);
        return IsWebLink(url) && KwApp_OpenURL(url);
    }
    auto* page = new KwWebPage;
    // An existing file outside the resources folder ends in false here; its path is not shown as
    // HTML.
    if (!text.isEmpty() && QFileInfo(text).isFile()) {
        if (!page->ShowFile(text)) {
            delete page;
            return false;
        }
    } else
        page->ShowHtml(text);
    webBrowserPage = page;
    EnumeratePresentedPages(nullptr, true, false);
    if (KwPage* top = presentedPages[0]; top && KwApp_IsPageUp(top)) {
        // Over the top page: pushed on its stack, else over its whole window.
        KwApp_PresentPage(page, top);
        return true;
    }
    // No page to show it over: a window of its own.
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->resize(800, 600);
    page->show();
    return true;
}
