/*
 * Puts a page into a Qt::Popup window beside the control it came from and turns a close asked by
 * the system into a normal page dismissal. The setters store shared settings, and
 * KwApp_ShowPopover reads them for the size, title, outline and position, so they must be set
 * before it runs; the size, title and outline setters also change a popover that is already up. A
 * system close goes from KwPopoverWindow to AppPopoverWatcher and on to KwApp_DismissPage.
 * KwApp_TakePopoverWindow marks the window as released, after which its close is accepted.
 */
#include "KwPopover.h"

#include "KwAlert.h"
#include "KwNavPage.h"
#include "KwPagePresentation.h"
#include "KwPresentedPages.h"

#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

KwGSize popoverSize{0, 0};
bool popoverArrowDirection = false;
QString popoverNavTitle;
QColor popoverOutlineColor;
QPointer<QAction> popoverOriginButton;
QPointer<QWidget> popoverOriginView;

namespace {

constexpr int kPopoverStyle = 7;
constexpr int kPopoverFrame = 1;

// The popup window around a popover page: draws the outline and turns a close asked by the system
// into a dismissal through the watcher.
class KwPopoverWindow : public QWidget
{
public:
    KwPopoverWindow(QWidget* parent, KwPage* page) : QWidget(parent, Qt::Popup), page_(page)
    {
        setObjectName(QStringLiteral("popoverWindow"));
        // Closing must not delete the window: the page becomes its child below and would be
        // destroyed with it.
        setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(kPopoverFrame, kPopoverFrame, kPopoverFrame, kPopoverFrame);
        layout->setSpacing(0);
        page->setParent(this);
        layout->addWidget(page);
    }
    void SetOutline(const QColor& color)
    {
        outline_ = color;
        update();
    }
    // The page is going: the next close is ours.
    void Release() { released_ = true; }
    KwPage* Page() const { return page_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        QColor line = outline_.isValid() ? outline_ : palette().color(QPalette::Mid);
        // The caller's colour is drawn at 87% of its own alpha, so an alpha of 0.5 becomes 0.435;
        // the palette's colour is used as it is.
        if (outline_.isValid()) line.setAlphaF(0.87f * line.alphaF());
        painter.setPen(QPen(line, kPopoverFrame));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    void closeEvent(QCloseEvent* event) override
    {
        // page_ turns null when the page is deleted, and then there is nothing left to dismiss, so
        // the window may close.
        if (released_ || !page_) {
            event->accept();
            return;
        }
        event->ignore();
        AppPopoverWatcher::This()->ShouldDismissPopover(page_);
    }

private:
    QPointer<KwPage> page_;
    QColor outline_;
    bool released_ = false;
};

KwPopoverWindow* WindowOf(const KwPage* page)
{
    return page && page->IsPopover() ? dynamic_cast<KwPopoverWindow*>(page->parentWidget()) : nullptr;
}

QWidget* OriginWidget()
{
    // A visible view wins over the button; a hidden one falls through to the first visible widget
    // that shows the action.
    if (popoverOriginView && popoverOriginView->isVisible()) return popoverOriginView;
    if (popoverOriginButton)
        for (QObject* object : popoverOriginButton->associatedObjects())
            if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->isVisible()) return widget;
    return nullptr;
}

// Places the popover under its origin (over it when there is no room below and any side is allowed),
// kept on the screen; without an origin, centred on the presenter's window.
void PlacePopover(QWidget* window, QWidget* presenterWindow)
{
    const QSize size = window->size();
    QRect area = presenterWindow->screen() ? presenterWindow->screen()->availableGeometry() : QRect();
    QPoint topLeft;
    if (QWidget* origin = OriginWidget()) {
        const QRect anchor(origin->mapToGlobal(QPoint(0, 0)), origin->size());
        topLeft = QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + 1);
        // With a screen area of rows 0 to 799, an origin at row 700 that is 20 high and a popover
        // 200 high, placing it below would start at row 720 and end past 799, so the top goes to
        // 500. With the flag off, the clamp below would put it at 600, over the origin.
        if (popoverArrowDirection && area.isValid() && topLeft.y() + size.height() > area.bottom() &&
            anchor.top() - size.height() >= area.top())
            topLeft.setY(anchor.top() - size.height());
    } else {
        const QRect frame(presenterWindow->mapToGlobal(QPoint(0, 0)), presenterWindow->size());
        topLeft = frame.center() - QPoint(size.width() / 2, size.height() / 2);
    }
    if (area.isValid()) {
        // QRect::right() is left plus width minus one, hence the + 1. The inner max keeps the
        // upper bound from falling below the lower one, which std::clamp does not allow; a window
        // larger than the screen area then sits at its left and top edges.
        topLeft.setX(
            std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - size.width() + 1)));
        topLeft.setY(
            std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - size.height() + 1)));
    }
    window->move(topLeft);
}

QSize PopoverSizeOf(KwPage* page)
{
    if (popoverSize.width > 0 && popoverSize.height > 0)
        return QSize(int(popoverSize.width), int(popoverSize.height));
    QSize size = page->size();
    // Without an explicit size the hint counts, raised to at least 320 by 240: a hint of 200 by
    // 400 gives 320 by 400.
    if (!page->testAttribute(Qt::WA_Resized)) size = page->sizeHint().expandedTo(QSize(320, 240));
    return size;
}

} // namespace

KwPage* KwApp_GetPopover(KwPage* page)
{
    if (!page) page = KwApp_GetTopPage();
    if (auto* window = page ? dynamic_cast<KwPopoverWindow*>(page->window()) : nullptr) return window->Page();
    for (int guard = 0; page && guard < KW_PRESENTED_PAGES_CAPACITY; ++guard) {
        if (page->IsPopover()) return page;
        if (page->GetPageKind() == KwPage::Kind::Navigation) {
            page = page->GetShownChildPage();
            if (!page) return nullptr;
            if (page->IsPopover()) return page;
        }
        for (KwPage* child : page->GetChildPages())
            if (child->IsPopover()) return child;
        page = page->GetPresentedPage();
    }
    return nullptr;
}

void KwApp_SetPopoverOrigin(QObject* origin, const QRect& rect)
{
    Q_UNUSED(rect);
    if (auto* button = qobject_cast<QAction*>(origin))
        popoverOriginButton = button;
    else if (auto* view = qobject_cast<QWidget*>(origin))
        popoverOriginView = view;
}

void KwApp_SetPopoverSize(KwGSize size)
{
    popoverSize = size;
    popoverArrowDirection = true;
    KwPage* shown = KwApp_GetPopover(KwApp_GetRootPage());
    if (!shown || !(size.width > 0 && size.height > 0)) return;
    // The size is that of the page, so 300 by 200 makes a window of 302 by 202 with the frame on
    // both sides.
    if (KwPopoverWindow* window = WindowOf(shown))
        window->resize(int(size.width) + 2 * kPopoverFrame, int(size.height) + 2 * kPopoverFrame);
}

void KwApp_SetPopoverNavTitle(const QString& title)
{
    popoverNavTitle = title;
    if (KwPage* shown = KwApp_GetPopover(KwApp_GetRootPage())) shown->SetPageTitle(title);
}

void KwApp_SetPopoverOutlineColor(const QColor& color)
{
    popoverOutlineColor = color.isValid() ? color : QColor(Qt::black);
    if (KwPopoverWindow* window = WindowOf(KwApp_GetPopover(KwApp_GetRootPage())))
        window->SetOutline(popoverOutlineColor);
}

void KwApp_ClearPopoverSettings()
{
    popoverSize = KwGSize{0, 0};
    popoverArrowDirection = false;
    popoverNavTitle = QString();
    popoverOutlineColor = QColor();
}

bool KwApp_WantsPopover(const KwPage* page)
{
    // An alert is refused before the style is looked at, so even style 7 does not make it a
    // popover.
    if (!page || page->GetPageKind() == KwPage::Kind::Alert) return false;
    if (page->GetPresentationStyle() == kPopoverStyle) return true;
    return popoverSize.width > 0 && popoverSize.height > 0 && OriginWidget();
}

void KwApp_ShowPopover(KwPage* page, KwPage* presenter)
{
    QWidget* presenterWindow = presenter->window();
    page->SetPresentationStyle(kPopoverStyle);
    page->SetPopover(true);
    presenter->SetPresentedPage(page);
    page->SetBeingPresented(true);
    page->LoadViewIfNeeded();
    if (!popoverNavTitle.isNull()) page->SetPageTitle(popoverNavTitle);
    const QSize size = PopoverSizeOf(page);
    auto* window = new KwPopoverWindow(presenterWindow, page);
    if (popoverOutlineColor.isValid()) window->SetOutline(popoverOutlineColor);
    window->resize(size.width() + 2 * kPopoverFrame, size.height() + 2 * kPopoverFrame);
    PlacePopover(window, presenterWindow);
    // The appearance calls run page code that may delete the page, so this guard is checked after
    // them.
    const QPointer<KwPage> guard(page);
    {
        KwPageHostScope scope;
        page->PageWillAppear();
        if (!guard) return;
        page->show();
        window->show();
        page->PageDidAppear();
    }
    if (guard) page->SetBeingPresented(false);
}

QWidget* KwApp_TakePopoverWindow(const KwPage* page)
{
    KwPopoverWindow* window = WindowOf(page);
    // Without the release, the window would ignore a close() and start another dismissal.
    if (window) window->Release();
    return window;
}

AppPopoverWatcher* AppPopoverWatcher::This()
{
    static auto* watcher = new AppPopoverWatcher;
    return watcher;
}

bool AppPopoverWatcher::ShouldDismissPopover(KwPage* page)
{
    if (!page) return false;
    // For a navigation stack the page on top decides whether the alerts are told, yet the whole
    // stack is handed over for dismissal. The alerts are told first.
    KwPage* shown = page->GetPageKind() == KwPage::Kind::Navigation ? page->GetShownChildPage() : page;
    if (shown && shown->GetPageKind() == KwPage::Kind::Alert) KwApp_OnAlertPopoverDismissed();
    KwApp_DismissPage(page);
    return false;
}

void AppPopoverWatcher::DidDismissPopover(KwPage* page)
{
    if (page) KwApp_DismissPage(page);
}

void AppPopoverWatcher::OnCancelNavButton()
{
    if (KwPage* page = KwApp_GetPopover(nullptr)) KwApp_DismissPage(page);
}
