/*
 * Shows a local HTML page or HTML text in a text browser and surrounds it with progress views and
 * browse buttons. OpenUrl judges the address, resets the load flags and posts the load to the
 * event loop. LoadLocalFile then checks the file, hands it to the browser and ends in
 * DidFinishNavigation, and a failure takes the same way out with errored_ set. EndOfLoad runs
 * after a short delay, calls the end hook and fades the browser in. Two counters, loadGeneration_
 * and barGeneration_, let a delayed step see that newer work has replaced it. OnInitPage has to
 * run before the buttons and the progress views respond.
 */
#include "KwUIWebPagePanel2.h"
#include "KwUIScrollButtons.h"
#include "appkit/KwActivityIndicator.h"
#include "appkit/KwAppUtils.h"
#include "appkit/KwSkin.h"
#include "appkit/KwViewAnimation.h"
#include "appkit/KwViewProps.h"
#include "core/KwAppServices.h"
#include "core/KwCommonWords.h"
#include "core/KwDefs.h"
#include "core/KwLocalize.h"
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <algorithm>
#include <cmath>

namespace {

// The two animation times are in seconds, as KwViewAnimation takes them; the end-of-load delay is
// in milliseconds because it goes to QTimer.
constexpr double kBoxSlide = 0.25;
constexpr double kWheelFade = 0.55;
constexpr int kEndOfLoadDelayMs = 300;

// Compares exactly, so the scheme must come in lower case, as OpenUrl passes it.
bool IsWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A text browser that fetches nothing itself: pictures and style sheets come only from local files.
class PanelBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    // Qt asks here for the page itself as well as for its pictures and style sheets, so setSource
    // passes through these checks too. An invalid QVariant means that there is no such resource,
    // and the rest of the page still shows.
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (!name.isLocalFile()) return QVariant();
        const QFileInfo info(name.toLocalFile());
        if (!info.isFile() || info.size() > KwUIWebPagePanel2::kMaxPageBytes) return QVariant();
        return QTextBrowser::loadResource(type, name);
    }
};

// The toolbar is the parent of the button and deletes it.
QToolButton* MakeButton(QToolBar* bar, const QString& themeIcon, const QString& text)
{
    auto* button = new QToolButton(bar);
    button->setIcon(QIcon::fromTheme(themeIcon));
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->addWidget(button);
    return button;
}

} // namespace

// Only builds the views; the signals are connected in OnInitPage, so a view that a subclass puts
// in place of one of these gets its connections as well. The panel owns the views as their parent,
// and the QPointer members turn null if one is deleted.
KwUIWebPagePanel2::KwUIWebPagePanel2(QWidget* parent) : KwPage(parent)
{
    // The page's layout: the browser over the browse toolbar, the progress box at the top left and the
    // wheel in the middle of the browser. A subclass may replace or drop any of them before OnInitPage.
    webView = new PanelBrowser(this);
    webView->setFrameShape(QFrame::NoFrame);
    // With both kinds of automatic opening off, a click only emits anchorClicked, which OnInitPage
    // sends through OpenUrl and its scheme check.
    webView->setOpenLinks(false);
    webView->setOpenExternalLinks(false);
    browseToolbar = new QToolBar(this);
    browseBackButton = MakeButton(browseToolbar, QStringLiteral("go-previous"), QStringLiteral("Back"));
    browseForwardButton = MakeButton(browseToolbar, QStringLiteral("go-next"), QStringLiteral("Forward"));
    auto* spacer = new QWidget(browseToolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    browseToolbar->addWidget(spacer);
    scrollToTopButton = MakeButton(browseToolbar, QStringLiteral("go-top"), QStringLiteral("Top"));
    pageUpButton = MakeButton(browseToolbar, QStringLiteral("go-up"), QStringLiteral("Page Up"));
    pageDownButton = MakeButton(browseToolbar, QStringLiteral("go-down"), QStringLiteral("Page Down"));
    progressBox = new QFrame(this);
    progressBox->setObjectName(QStringLiteral("WebProgressBox"));
    progressBox->setStyleSheet(
        QStringLiteral("#WebProgressBox { background: rgba(0, 0, 0, 150); border: 0.5px "
                       "solid rgba(255, 255, 255, 204); border-radius: 6px; }"));
    // This is the place the box slides in to. InitProgressBox records x = 10 from here as
    // progressBoxShownX_, and the label's position (10, 8) as the margin around the text.
    progressBox->setGeometry(10, 10, 160, 36);
    progressLabel = new QLabel(KwLocalize(QStringLiteral("WEB-PAGE > LOADING")), progressBox);
    progressLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    progressLabel->setGeometry(10, 8, 140, 20);
    // The wheel on a rounded dark backdrop, so that it shows on light and dark pages alike.
    progressWheel = new KwActivityIndicator(this);
    progressWheel->setObjectName(QStringLiteral("WebProgressWheel"));
    progressWheel->setAttribute(Qt::WA_StyledBackground);
    progressWheel->setStyleSheet(
        QStringLiteral("#WebProgressWheel { background: rgba(0, 0, 0, 115); border-radius: 12px; }"));
    progressWheel->resize(57, 57);
}

KwUIWebPagePanel2::~KwUIWebPagePanel2()
{
    // The box, wheel, bar and page fades end with the page.
    KwViewAnimation::Cancel(this, nullptr);
}

void KwUIWebPagePanel2::resizeEvent(QResizeEvent* event)
{
    // Lays the browser over the toolbar by hand. In a 400 by 600 page with a toolbar 40 high, the
    // browser gets 400 by 560 and the toolbar starts at y = 560; without a toolbar the browser
    // takes the full height.
    KwPage::resizeEvent(event);
    const int barHeight = browseToolbar ? browseToolbar->sizeHint().height() : 0;
    // A browser that has been moved into another parent is left to that parent's layout.
    if (webView && webView->parentWidget() == this) webView->setGeometry(0, 0, width(), height() - barHeight);
    if (browseToolbar) browseToolbar->setGeometry(0, height() - barHeight, width(), barHeight);
    if (progressBar && browseToolbar)
        progressBar->setGeometry(0, 0, browseToolbar->width(), progressBar->height());
    // A hidden wheel needs no move here, since ShowProgressBox centres it when it shows it. For a
    // browser of 400 by 560 the centre is (199, 279), the 57-pixel wheel's own centre is (28, 28),
    // so the wheel goes to (171, 251).
    if (progressWheel && webView && progressWheel->isVisible())
        progressWheel->move(webView->geometry().center() - progressWheel->rect().center());
}

// Must run before the HTML is set: a document's default style sheet applies only to HTML inserted
// afterwards. That is why OpenUrl and OpenHtml both call it before they fill the browser, which
// also picks up colours changed since the last page.
void KwUIWebPagePanel2::SkinWebView()
{
    if (!webView) return;
    // The page in the skin's paper, text and tint (links) colours.
    QPalette palette = webView->palette();
    const QColor paper = KwApp_MakeColor("#UI-PAPER-1", float(KW_UNSET));
    palette.setColor(QPalette::Base, paper);
    palette.setColor(QPalette::Window, paper);
    palette.setColor(QPalette::Text, KwApp_MakeColor("#UI-TEXT-COLOR", float(KW_UNSET)));
    palette.setColor(QPalette::Link, KwApp_MakeColor("#UI-TINT", float(KW_UNSET)));
    palette.setColor(QPalette::LinkVisited, KwApp_MakeColor("#UI-TINT", float(KW_UNSET)));
    webView->setPalette(palette);
    // Links of HTML pages take their colour from the document's style sheet.
    webView->document()->setDefaultStyleSheet(
        QStringLiteral("a { color: %1; }").arg(KwApp_MakeColor("#UI-TINT", float(KW_UNSET)).name()));
    if (browseToolbar) {
        QPalette bar = browseToolbar->palette();
        bar.setColor(QPalette::Window, paper);
        bar.setColor(QPalette::Button, paper);
        bar.setColor(QPalette::ButtonText, KwApp_MakeColor("#UI-TINT", float(KW_UNSET)));
        browseToolbar->setPalette(bar);
        browseToolbar->setAutoFillBackground(true);
    }
}

void KwUIWebPagePanel2::OnInitPage()
{
    KwPage::OnInitPage();
    SkinWebView();
    if (webView) {
        // The browser stays hidden and clear until a load ends and FadeInWebView shows it, so no
        // empty page is seen while loading.
        webView->hide();
        KwViewProps::SetAlpha(webView, 0);
        // A relative link is resolved against the page being shown: "b.html" in /help/index.html
        // becomes /help/b.html. A local result goes on as a plain path, so that a % or # in a file
        // name is not parsed as part of an address again.
        connect(webView, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
            // Every link, one asking for a new window too, opens here (or in the user's browser).
            const QUrl resolved = webView ? webView->source().resolved(url) : url;
            // A refused address is logged and leaves the page as it is; a page that cannot be read
            // shows the page's alert.
            static_cast<void>(OpenUrl(resolved.isLocalFile() ? resolved.toLocalFile() : resolved.toString()));
        });
        connect(webView, &QTextBrowser::backwardAvailable, this, [this] { UpdateWebButtons(); });
        connect(webView, &QTextBrowser::forwardAvailable, this, [this] { UpdateWebButtons(); });
        connect(webView->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { UpdateScrollButtons(); });
        // The range changes when the text is laid out anew, for example after a resize, even if
        // the scroll value stays the same; the buttons depend on both.
        connect(webView->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                [this] { UpdateScrollButtons(); });
        scrollBarButtons_ = std::make_unique<KwUIScrollButtons>(webView, pageUpButton, pageDownButton);
    }
    if (browseBackButton) connect(browseBackButton, &QToolButton::clicked, this, [this] { OnBrowseBack(); });
    if (browseForwardButton)
        connect(browseForwardButton, &QToolButton::clicked, this, [this] { OnBrowseForward(); });
    if (scrollToTopButton)
        connect(scrollToTopButton, &QToolButton::clicked, this, [this] { OnScrollToTop(); });
    InitProgressBox();
    InitProgressBar();
    UpdateWebButtons();
}

void KwUIWebPagePanel2::OnHidePage()
{
    KwPage::OnHidePage();
    // Takes away the box and the wheel only; loadGeneration_ is not touched here, so a load under
    // way goes on.
    HideProgressBox();
}

void KwUIWebPagePanel2::OnFreePage()
{
    // Switched off first, so that a late SetEstimatedProgress cannot bring the bar back on a freed
    // page.
    watchingLoadProgress_ = false;
    Destroy();
    // Cleared after Destroy, which still puts this text back on the label through HomeProgressBox.
    // Once it is null, SetProgressLabel leaves the label's text alone, so a slide-out that ends
    // later changes nothing.
    progressBoxText0_.clear();
    KwPage::OnFreePage();
}

// Loading.

bool KwUIWebPagePanel2::OpenUrl(const QString& address)
{
    HideProgressBar();
    ++loadGeneration_; // a load still under way is dropped
    // A path is a local file whatever its characters ("50% off #2.html"); anything else is an address.
    const QUrl url = address.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(address) : QUrl(address);
    const QString scheme = url.scheme().toLower();
    if (IsWebScheme(scheme)) {
        // Web pages open in the user's browser; this page stays as it is.
        if (KwApp_OpenURL(url)) return true;
    } else if (!url.isLocalFile()) {
        qWarning("The web page panel refuses the address %s", qPrintable(url.toDisplayString()));
        return false;
    }
    openedUrl_ = address;
    loaded_ = true;
    errored_ = false;
    // Both flags are cleared so that this load can report its own start and end, whatever the load
    // before it had reported.
    didReportLoadStart_ = false;
    didReportLoadEnd_ = false;
    if (webView) webView->hide();
    SkinWebView();
    UpdateWebButtons();
    // The load runs on the next turns of the event loop, as a browser's navigation does.
    const int generation = loadGeneration_;
    // The path is empty for a web address that the user's browser did not take. LoadLocalFile then
    // rejects it, and the user gets the same alert as for an unreadable file.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    QPointer<KwUIWebPagePanel2> self(this);
    // Two calls in one turn of the event loop show what the number is for: the first captures 1,
    // the second raises the counter to 2, and when the first timer fires it finds 2 and stops.
    // Only the second page loads.
    QTimer::singleShot(0, this, [self, path, generation] {
        if (!self || self->loadGeneration_ != generation) return;
        // The start is reported before the file is read, so that the start hook has run by the
        // time a failure or the end is reported.
        self->DidStartProvisionalNavigation();
        self->SetEstimatedProgress(0.1);
        self->LoadLocalFile(path, generation);
    });
    // True means that the load has been started. Whether the file could be read comes out later,
    // through errored_ and the alert.
    return true;
}

void KwUIWebPagePanel2::LoadLocalFile(const QString& path, int generation)
{
    const QFileInfo info(path);
    // Only a regular, readable file of a sane size (not a pipe, a device or a folder).
    QFile file(path);
    // The tests run from left to right, so the file is opened only after it has proved to be a
    // regular file within the limit; opening a pipe could block.
    const bool usable =
        !path.isEmpty() && info.isFile() && info.size() <= kMaxPageBytes && file.open(QIODevice::ReadOnly);
    // Asks for one byte more than the limit, 16777217 instead of 16777216, so a file that has
    // grown since its size was taken is still noticed. The bytes serve only as this test; the
    // browser reads the file again itself.
    const QByteArray data = usable ? file.read(kMaxPageBytes + 1) : QByteArray();
    if (!usable || data.size() > kMaxPageBytes || loadGeneration_ != generation) {
        // Only the current load may report a failure; one that has been replaced ends silently.
        if (loadGeneration_ == generation) DidFailProvisionalNavigation(false);
        return;
    }
    if (webView) {
        // The type is given so that the file is read as HTML whatever its extension. The absolute
        // path becomes the base against which relative links and pictures are resolved.
        webView->setSource(QUrl::fromLocalFile(info.absoluteFilePath()), QTextDocument::HtmlResource);
    }
    SetEstimatedProgress(1);
    DidFinishNavigation();
}

void KwUIWebPagePanel2::OpenHtml(const QString& html)
{
    // The colours come first, as the link colour only reaches HTML that is set after it.
    SkinWebView();
    if (webView) webView->setHtml(html);
}

QString KwUIWebPagePanel2::GetCurrentPageTitle() const
{
    return webView ? webView->documentTitle() : QString();
}

QString KwUIWebPagePanel2::ExecuteJavaScript(const QString& script)
{
    Q_UNUSED(script);
    return QString();
}

void KwUIWebPagePanel2::Destroy()
{
    // The scroll helper goes while the browser it was given is still alive.
    scrollBarButtons_.reset();
    ClearCache();
    HideProgressBar();
    // Raising both counters turns pending timers into no-ops: a load that has not begun will not
    // start, and a full progress bar will not start its fade.
    ++loadGeneration_;
    ++barGeneration_;
    if (webView) {
        // The browser's own signals are cut off before it is emptied, so that the change of
        // content does not call back into the panel.
        webView->disconnect(this);
        webView->setHtml(QString());
    }
    openedUrl_.clear();
    errored_ = false;
    loaded_ = false;
    // Puts the box and wheel away at once, without the slide and fade of HideProgressBox.
    HomeProgressBox();
}

void KwUIWebPagePanel2::OnStartedLoading()
{
    ShowProgressBox();
}

void KwUIWebPagePanel2::OnEndedLoading()
{
    if (errored_) {
        // Reset before the alert, so one failure gives one alert. ExecuteJavaScript returns a null
        // text, so each load that ends with errored_ set does reach the alert.
        errored_ = false;
        const QString text =
            ExecuteJavaScript(QStringLiteral("document.getElementsByTagName('html')[0].innerHTML"));
        if (text.isEmpty())
            KwApp_PresentAlert(KwLocalize(QStringLiteral("KWAPP > INET-ERROR-01")),
                               KwLocalize(QStringLiteral("KWAPP > INET-ERROR-02")), {COMMON_STR_OK});
    }
    HideProgressBox();
}

void KwUIWebPagePanel2::DidStartProvisionalNavigation()
{
    UpdateWebButtons();
    // A second start before the end of the same load does not call the hook again.
    if (!didReportLoadStart_) {
        OnStartedLoading();
        didReportLoadStart_ = true;
        didReportLoadEnd_ = false;
    }
}

void KwUIWebPagePanel2::DidFinishNavigation()
{
    ClearCache();
    QPointer<KwUIWebPagePanel2> self(this);
    // Success and failure both wait here before EndOfLoad, so the end hook and the fade-in have a
    // single path. The guarded pointer covers a panel deleted in the meantime.
    QTimer::singleShot(kEndOfLoadDelayMs, this, [self] {
        if (self) self->EndOfLoad();
    });
}

void KwUIWebPagePanel2::DidFailProvisionalNavigation(bool cancelled)
{
    // A cancelled load ends like a good one, without an alert.
    errored_ = !cancelled;
    DidFinishNavigation();
}

void KwUIWebPagePanel2::EndOfLoad()
{
    UpdateWebButtons();
    // An end already reported is not reported twice; the flag is cleared again by OpenUrl or by
    // the next reported start.
    if (didReportLoadEnd_) return;
    OnEndedLoading();
    FadeInWebView();
    didReportLoadEnd_ = true;
    didReportLoadStart_ = false;
    // The page never scrolls sideways.
    if (webView) webView->horizontalScrollBar()->setValue(0);
    // Needed a second time because FadeInWebView has just shown the browser, and the paging checks
    // answer false for a hidden one.
    UpdateWebButtons();
}

void KwUIWebPagePanel2::FadeInWebView()
{
    if (!webView) return;
    // The alpha is set to 0 before show, otherwise the page would flash at its old opacity before
    // fading in. A browser already on view keeps its current alpha as the starting point.
    if (webView->isHidden()) {
        KwViewProps::SetAlpha(webView, 0);
        webView->show();
    }
    QPointer<QTextBrowser> view = webView;
    KwViewAnimation::Animate(0.25, QEasingCurve::InOutQuad, [view] { KwViewProps::SetAlpha(view, 1); }, {});
}

// The progress bar.

void KwUIWebPagePanel2::InitProgressBar()
{
    // A bar supplied by a subclass is kept as it is. SetEstimatedProgress counts in thousandths,
    // so such a bar needs the range 0 to 1000 too.
    if (!progressBar) {
        progressBar = new QProgressBar(this);
        progressBar->setTextVisible(false);
        progressBar->setRange(0, 1000);
        progressBar->setFixedHeight(3);
        progressBar->setStyleSheet(
            QStringLiteral("QProgressBar { border: none; background: transparent; } QProgressBar::chunk { "
                           "background: %1; }")
                .arg(KwApp_MakeColor("#UI-TINT-COLOR", float(KW_UNSET)).name()));
    }
    // Changing a widget's parent hides it, hence the show afterwards; raise keeps the thin bar
    // above the toolbar's buttons.
    if (browseToolbar && progressBar->parentWidget() != browseToolbar) {
        progressBar->setParent(browseToolbar);
        progressBar->setGeometry(0, 0, browseToolbar->width(), progressBar->height());
        progressBar->show();
        progressBar->raise();
    }
    HideProgressBar();
    watchingLoadProgress_ = true;
}

void KwUIWebPagePanel2::HideProgressBar()
{
    if (progressBar) KwViewProps::SetAlpha(progressBar, 0);
}

void KwUIWebPagePanel2::SetEstimatedProgress(double progress)
{
    if (!progressBar || !watchingLoadProgress_) return;
    // A new value makes the timer and the fade of an earlier full bar out of date, so they cannot
    // hide or reset a bar that is in use again.
    ++barGeneration_;
    KwViewProps::SetAlpha(progressBar, 1);
    // Values outside 0 to 1 are clamped; 0.1 becomes 100 of 1000.
    progressBar->setValue(int(std::lround(std::clamp(progress, 0.0, 1.0) * 1000)));
    if (progress < 1) return;
    // Full: stays 0.3 s, fades out in 0.3 s, then starts again from 0.
    const int generation = barGeneration_;
    QPointer<KwUIWebPagePanel2> self(this);
    QTimer::singleShot(300, this, [self, generation] {
        if (!self || self->barGeneration_ != generation || !self->progressBar) return;
        QPointer<QProgressBar> bar = self->progressBar;
        KwViewAnimation::Animate(
            0.3, QEasingCurve::OutQuad, [bar] { KwViewProps::SetAlpha(bar, 0); },
            [self, bar, generation](bool) {
                if (bar && self && self->barGeneration_ == generation) bar->setValue(0);
            });
    });
}

// The progress box.

void KwUIWebPagePanel2::InitProgressBox()
{
    // The original text is remembered here so that SetDefaultProgressLabel can return to it after
    // a subclass or a caller has changed the label.
    if (progressLabel) {
        progressLabel->setWordWrap(true);
        progressBoxText0_ = progressLabel->text();
    }
    if (progressBox) {
        // The alpha, x position and margin must be read before HomeProgressBox moves the box out
        // of sight, or ShowProgressBox would slide it to a hidden place.
        progressBoxAlpha_ = KwViewProps::Alpha(progressBox);
        progressBoxShownX_ = progressBox->x();
        if (progressLabel) progressBoxEdge_ = QSizeF(progressLabel->x(), progressLabel->y());
    }
    SizeProgressBox();
    HomeProgressBox();
}

void KwUIWebPagePanel2::SizeProgressBox()
{
    if (!progressLabel || !progressBox) return;
    // The text may take half the browser's width before it wraps; the floor of 1 keeps the
    // measuring rectangle valid while the view has no width.
    const double wrap = std::max(1.0, (webView ? webView->width() : width()) * 0.5);
    const QRect measured =
        QFontMetrics(progressLabel->font())
            .boundingRect(QRect(0, 0, int(wrap), 10000), Qt::TextWordWrap, progressLabel->text());
    const double w = measured.width(), h = measured.height();
    progressLabel->setGeometry(
        QRectF(progressBoxEdge_.width(), progressBoxEdge_.height(), w, h + 0.5).toRect());
    // The box grows or shrinks around its centre. Text measuring 80 by 16 with a margin of (10, 8)
    // gives a box of 100 by 32.
    const QPoint centre = progressBox->geometry().center();
    QRect box(0, 0, int(std::ceil(w + 2 * progressBoxEdge_.width())),
              int(std::ceil(h + 2 * progressBoxEdge_.height())));
    box.moveCenter(centre);
    progressBox->setGeometry(box);
}

void KwUIWebPagePanel2::HomeProgressBox()
{
    // A box 160 wide goes to x = -160, just outside the left edge, from where ShowProgressBox
    // slides it in.
    if (progressBox) progressBox->move(-progressBox->width(), progressBox->y());
    if (progressWheel) {
        KwViewProps::SetAlpha(progressWheel, 0);
        progressWheel->StopAnimating();
        progressWheel->hide();
    }
    SetDefaultProgressLabel();
}

void KwUIWebPagePanel2::ShowProgressBox()
{
    if (progressBox) {
        // The animation gets guarded pointers and copies of the values, so it does not depend on
        // the panel's members when it runs.
        QPointer<QFrame> box = progressBox;
        const double x = progressBoxShownX_;
        const float alpha = progressBoxAlpha_;
        box->show();
        box->raise();
        KwViewAnimation::Animate(kBoxSlide, QEasingCurve::OutQuad,
                                 [box, x, alpha] {
                                     QRectF frame = KwViewProps::Frame(box);
                                     frame.moveLeft(x);
                                     KwViewProps::SetFrame(box, frame);
                                     KwViewProps::SetAlpha(box, alpha);
                                 },
                                 {});
    }
    if (progressWheel && webView) {
        progressWheel->show();
        progressWheel->raise();
        progressWheel->move(webView->geometry().center() - progressWheel->rect().center());
        QPointer<KwActivityIndicator> wheel = progressWheel;
        KwViewAnimation::Animate(kWheelFade, QEasingCurve::OutQuad,
                                 [wheel] { KwViewProps::SetAlpha(wheel, 0.85f); }, {});
        // Stopped and started again so that the wheel begins afresh even if a previous fade-out
        // has not yet stopped it.
        progressWheel->StopAnimating();
        progressWheel->StartAnimating();
    }
}

void KwUIWebPagePanel2::HideProgressBox()
{
    if (progressBox) {
        QPointer<QFrame> box = progressBox;
        QPointer<KwUIWebPagePanel2> self(this);
        KwViewAnimation::Animate(
            kBoxSlide, QEasingCurve::OutQuad,
            [box] {
                QRectF frame = KwViewProps::Frame(box);
                frame.moveLeft(-frame.width());
                KwViewProps::SetFrame(box, frame);
                KwViewProps::SetAlpha(box, 0);
            },
            [self](bool) {
                // The default text returns only after the slide, so that the label does not change
                // while the box can still be seen.
                if (self) self->SetDefaultProgressLabel();
            });
    }
    if (progressWheel) {
        QPointer<KwActivityIndicator> wheel = progressWheel;
        KwViewAnimation::Animate(
            kWheelFade, QEasingCurve::OutQuad, [wheel] { KwViewProps::SetAlpha(wheel, 0); },
            [wheel](bool) {
                // Stops the wheel only if it is still clear when the fade ends; a ShowProgressBox
                // in between has asked for 0.85 and needs it turning.
                if (wheel && KwViewProps::Alpha(wheel) == 0) wheel->StopAnimating();
            });
    }
}

void KwUIWebPagePanel2::SetProgressLabel(const QString& text)
{
    if (!progressLabel) return;
    // A null text means "keep the text and only measure again"; an empty but non-null text does
    // clear the label.
    if (!text.isNull()) progressLabel->setText(text);
    SizeProgressBox();
}

void KwUIWebPagePanel2::SetDefaultProgressLabel()
{
    SetProgressLabel(progressBoxText0_);
}

// Buttons.

bool KwUIWebPagePanel2::CanBrowseBack() const
{
    return webView && webView->isBackwardAvailable();
}

bool KwUIWebPagePanel2::CanBrowseForward() const
{
    return webView && webView->isForwardAvailable();
}

void KwUIWebPagePanel2::OnBrowseBack()
{
    // Moves through the browser's own history without the steps of a load, so neither the box nor
    // the progress bar appears.
    if (webView) webView->backward();
    UpdateWebButtons();
}

void KwUIWebPagePanel2::OnBrowseForward()
{
    if (webView) webView->forward();
    UpdateWebButtons();
}

void KwUIWebPagePanel2::UpdateWebButtons()
{
    if (browseBackButton) browseBackButton->setEnabled(CanBrowseBack());
    if (browseForwardButton) browseForwardButton->setEnabled(CanBrowseForward());
    UpdateScrollButtons();
}

bool KwUIWebPagePanel2::CanPageUp() const
{
    return webView && webView->isVisible() && webView->verticalScrollBar()->value() > 0;
}

bool KwUIWebPagePanel2::CanPageDown() const
{
    return webView && webView->isVisible() &&
           webView->verticalScrollBar()->value() < webView->verticalScrollBar()->maximum();
}

bool KwUIWebPagePanel2::CanScrollToTop() const
{
    // Enabled only when more than one screenful has been scrolled: with a viewport 500 high, 500
    // is not enough and 501 is.
    return webView && webView->isVisible() &&
           webView->verticalScrollBar()->value() > webView->viewport()->height();
}

double KwUIWebPagePanel2::PageStep(double visibleHeight)
{
    // A viewport of 600 steps by 568, leaving 32 of the old view on screen; one of 140 would give
    // 108 and so steps by 120.
    return std::max(visibleHeight - 32, 120.0);
}

void KwUIWebPagePanel2::ScrollTo(double y)
{
    if (!webView) return;
    // The helper does the scrolling while it exists, that is from OnInitPage until Destroy;
    // otherwise the scroll bar is set directly.
    if (scrollBarButtons_)
        scrollBarButtons_->ScrollTo(y, true);
    else
        webView->verticalScrollBar()->setValue(int(std::lround(y)));
}

void KwUIWebPagePanel2::OnPageUp()
{
    if (webView) {
        const double step = PageStep(webView->viewport()->height());
        // Stops at the top: from 300 with a step of 568 the target would be -268 and becomes 0.
        ScrollTo(std::max(webView->verticalScrollBar()->value() - step, 0.0));
    }
    UpdateScrollButtons();
}

void KwUIWebPagePanel2::OnPageDown()
{
    if (webView) {
        const double step = PageStep(webView->viewport()->height());
        const double bottom = std::max(0, webView->verticalScrollBar()->maximum());
        // Stops at the end: from 900 with a step of 568 and a maximum of 1200 the target is 1200,
        // not 1468.
        ScrollTo(std::min(webView->verticalScrollBar()->value() + step, bottom));
    }
    UpdateScrollButtons();
}

void KwUIWebPagePanel2::OnScrollToTop()
{
    ScrollTo(0);
    UpdateScrollButtons();
}

void KwUIWebPagePanel2::UpdateScrollButtons()
{
    if (scrollBarButtons_) scrollBarButtons_->Update();
    if (scrollToTopButton) scrollToTopButton->setEnabled(CanScrollToTop());
}

QList<QToolButton*> KwUIWebPagePanel2::WebButtons() const
{
    QList<QToolButton*> buttons;
    for (QToolButton* button : {pageUpButton.data(), pageDownButton.data(), scrollToTopButton.data(),
                                browseBackButton.data(), browseForwardButton.data()})
        if (button) buttons.append(button);
    return buttons;
}

void KwUIWebPagePanel2::TintWebButtons(const QColor& color)
{
    for (QToolButton* button : WebButtons()) {
        KwViewProps::SetTintColor(button, color);
        // A clear tint hides the button, the same tint made opaque shows it again.
        KwViewProps::SetAlpha(button, float(color.alphaF()));
    }
    UpdateWebButtons();
}

void KwUIWebPagePanel2::ShowWebButtons(bool show)
{
    // Used as it stands only if no button has a valid tint of its own.
    QColor color = show ? KwViewProps::TintColor(this) : QColor(Qt::transparent);
    for (QToolButton* button : WebButtons()) {
        QColor tint = KwViewProps::TintColor(button);
        if (!tint.isValid()) continue;
        // Only the alpha changes, so the hue survives hiding and can be shown again later. The
        // last button with a valid tint decides the colour that TintWebButtons then gives to all
        // of them.
        tint.setAlphaF(show ? 1 : 0);
        color = tint;
    }
    TintWebButtons(color);
}
