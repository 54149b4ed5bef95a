/*
 * Implements a label with a copy menu, font zoom for text views, and a container that passes
 * clicks through its gaps. A label is set up in two delayed steps, InitLabel and then
 * ApplyTouchMode, after which mouse events can open the edit menu through ShowPopUpMenu. The zoom
 * keeps its state in dynamic properties of the text view and feeds wheel and pinch events to
 * KwApp_PinchTextView. The container rebuilds its mask from its children whenever they are added,
 * removed or changed.
 */
#include "KwUILabel.h"

#include "KwPageSearchBar.h"

#include "appkit/KwAppPageFacts.h"
#include "appkit/KwPopupMenu.h"
#include "appkit/KwViewProps.h"
#include "core/KwAsyncQueue.h"
#include "core/KwCommonWords.h"
#include "core/KwQtEdge.h"

#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QMenu>

#include <cmath>

namespace {

// The do-nothing default lets InitLabel call the hook without testing for null.
void NoAppearance(KwUILabel*) {}
// Read while painting, by each label whose own alignment is AlignDefault.
int gClassAlignment = KwUILabel::AlignMiddle;

constexpr int kLongPressMs = 500;

// Runs the work on the main queue after the delay, or drops it if the owner has been destroyed by
// then. This is what allows callers to capture a bare this.
void Later(QObject* owner, double seconds, std::function<void()> work)
{
    const QPointer<QObject> guard(owner);
    _KwAsyncCreateTask("", __FILE__, __LINE__, "MAIN-QUEUE", seconds, false, true,
                       [guard, work = std::move(work)] {
                           if (guard) work();
                       });
}

} // namespace

KwService<KwUILabelAppearanceHook> gLabelClassAppearance("labels' class appearance",
                                                         "tests (nothing by default)", &NoAppearance);

KwUILabel::KwUILabel(QWidget* parent) : QLabel(parent)
{
    Init();
}

KwUILabel::KwUILabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    Init();
}

void KwUILabel::Init()
{
    appearanceCallback_ = nullptr;
    verticalAlignment_ = (alignment() & Qt::AlignTop) ? AlignTop : AlignDefault;
    longPress_ = new QTimer(this);
    longPress_->setSingleShot(true);
    longPress_->setInterval(kLongPressMs);
    connect(longPress_, &QTimer::timeout, this, [this] {
        // Cleared before the menu opens, so the release that follows a long press is not handled
        // as the end of a press.
        pressed_ = false;
        KwRunAtQtEdge("KwUILabel::OnLongPress", [this] { ShowPopUpMenu(pressPoint_); });
    });
    // The delay lets the creator set the parent, tag and callback first. It also lets a subclass's
    // InitLabel run, which a virtual call from this constructor would not reach.
    Later(this, 0.1, [this] { InitLabel(); });
}

void KwUILabel::SetClassAppearanceCallback(void (*callback)(KwUILabel* label))
{
    gLabelClassAppearance.Install(callback);
}

// Only stores the callback and repaints; InitLabel is what calls it.
void KwUILabel::SetAppearanceCallback(AppearanceCallback callback)
{
    appearanceCallback_ = std::move(callback);
    update();
}

void KwUILabel::SetClassVerticalAlignment(int alignment)
{
    // Existing labels are not repainted here; they pick the value up at their next paint.
    gClassAlignment = alignment;
}

void KwUILabel::SetVerticalAlignment(int alignment)
{
    verticalAlignment_ = alignment;
    update();
    updateGeometry();
}

// Never returns AlignDefault: a class-wide value of AlignDefault falls back to the middle.
int KwUILabel::GetVerticalAlignment() const
{
    if (verticalAlignment_ != AlignDefault) return verticalAlignment_;
    return gClassAlignment == AlignDefault ? AlignMiddle : gClassAlignment;
}

// The label's own callback replaces the class one, and a negative tag opts out of the class one.
// The touch mode is worked out after the callback, so a callback that disables the label also
// turns its menu off.
void KwUILabel::InitLabel()
{
    if (appearanceCallback_)
        appearanceCallback_(this);
    else if (KwViewProps::Tag(this) >= 0)
        gLabelClassAppearance.Get()(this);
    update();
    int mode = TouchNone;
    if (isEnabled() && !testAttribute(Qt::WA_TransparentForMouseEvents)) {
        mode = TouchTap;
        if (QWidget* cell = KwAppPageFacts::Get().parentTableCell(this)) {
            // Climbs from the cell to the nearest item view, which alone decides the mode.
            for (QWidget* up = cell; up; up = up->parentWidget()) {
                if (auto* table = qobject_cast<QAbstractItemView*>(up)) {
                    // A table that selects rows keeps the tap: the label answers a long press.
                    if (table->selectionMode() != QAbstractItemView::NoSelection) mode = TouchLongPress;
                    break;
                }
            }
        }
    }
    MakeLabelTouchable(mode);
}

void KwUILabel::MakeLabelTouchable(int mode)
{
    // Adds a second delay, so a new label ignores clicks for about 0.2 s in all.
    Later(this, 0.1, [this, mode] { ApplyTouchMode(mode); });
}

// Drops a press in progress, so one begun under the old mode cannot open the menu under the new
// one. Unknown modes become TouchNone.
void KwUILabel::ApplyTouchMode(int mode)
{
    longPress_->stop();
    pressed_ = false;
    touchMode_ = (mode == TouchTap || mode == TouchLongPress) ? mode : TouchNone;
}

// Accepting the press makes the label receive the matching release. The point is kept because the
// long-press timer has no event to take it from.
void KwUILabel::mousePressEvent(QMouseEvent* event)
{
    if (touchMode_ == TouchNone || event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
    pressed_ = true;
    pressPoint_ = event->position().toPoint();
    if (touchMode_ == TouchLongPress) longPress_->start();
    event->accept();
}

// A press is dropped if the pointer is released outside the label. In long-press mode an early
// release stops the timer and nothing opens.
void KwUILabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_) return QLabel::mouseReleaseEvent(event);
    pressed_ = false;
    longPress_->stop();
    if (touchMode_ == TouchTap && rect().contains(event->position().toPoint()))
        ShowPopUpMenu(event->position().toPoint());
    event->accept();
}

bool KwUILabel::IsPopupMenuShown() const
{
    // The menu is shared, so this is also true while another view has it open.
    QMenu* menu = KwApp_GetEditMenu();
    return menu && menu->isVisible();
}

QList<QAction*> KwUILabel::GetPopUpMenuItems()
{
    const QString text = GetTextToCopy();
    if (text.isEmpty()) return {};
    QMenu* menu = KwApp_GetEditMenu();
    QAction* copy = KwApp_CreateMenuItem(this, KwStr(COMMON_STR_COPY), [this] { OnCopyMenuItem(); });
    QAction* cancel = KwApp_CreateMenuItem(this, KwStr(COMMON_STR_CANCEL), [this] { OnCancelMenuItem(); });
    // With the menu as parent, its clear() deletes the actions, so each opening can make new ones
    // without piling them up.
    copy->setParent(menu);
    cancel->setParent(menu);
    return {copy, cancel};
}

// Works as a toggle: a call while the menu is visible closes it, whichever label opened it, and
// returns false. A label without text to copy ends the same way.
bool KwUILabel::ShowPopUpMenu(QPoint point)
{
    QMenu* menu = KwApp_GetEditMenu();
    if (!menu) return false;
    if (!menu->isVisible()) {
        const QList<QAction*> items = GetPopUpMenuItems();
        if (!items.isEmpty()) {
            // Removes the previous actions. The new ones already have the menu as parent but are
            // not in its list yet, so they survive.
            menu->clear();
            menu->addActions(items);
            // Below the label, centred on the touch.
            const QPoint anchor = mapToGlobal(QPoint(point.x() - menu->sizeHint().width() / 2, height()));
            menu->popup(anchor);
            PlayTouchAnimation();
            return true;
        }
    }
    menu->hide();
    menu->clear();
    return false;
}

void KwUILabel::HidePopupMenu(bool flash)
{
    QMenu* menu = KwApp_GetEditMenu();
    if (!menu || !menu->isVisible()) return;
    if (flash) PlayTouchAnimation();
    KwApp_EndActiveTextInput();
    menu->hide();
    menu->clear();
}

// Takes the text before the menu closes. The delegate is a plain pointer that the label does not
// own, so it must be reset before the delegate is destroyed.
void KwUILabel::OnCopyMenuItem()
{
    const QString text = GetTextToCopy();
    if (text.isNull()) return;
    HidePopupMenu(true);
    QGuiApplication::clipboard()->setText(text);
    if (delegate_) delegate_->OnTextCopied(text);
}

void KwUILabel::OnCancelMenuItem()
{
    HidePopupMenu(false);
}

// In a table cell the first shown sibling label with a text, at most 12 higher or lower, is joined
// on. The left one comes first, so "Size" at x 10 and "4 MB" at x 120 give "Size: 4 MB" whichever
// is copied. A hidden or empty label gives a null string.
QString KwUILabel::GetTextToCopy() const
{
    if (isHidden() || text().isEmpty()) return QString();
    if (KwAppPageFacts::Get().parentTableCell(this) && parentWidget()) {
        for (QObject* child : parentWidget()->children()) {
            auto* other = qobject_cast<QLabel*>(child);
            if (!other || other == this || other->isHidden() || other->text().isEmpty()) continue;
            if (std::abs(other->geometry().y() - geometry().y()) > 12) continue;
            return other->x() >= x() ? text() + QStringLiteral(": ") + other->text()
                                     : other->text() + QStringLiteral(": ") + text();
        }
    }
    return text();
}

void KwUILabel::PlayTouchAnimation()
{
    flashing_ = true;
    update();
    Later(this, 0.25, [this] {
        flashing_ = false;
        update();
    });
}

void KwUILabel::paintEvent(QPaintEvent* event)
{
    // Drawn before the text so that it lies beneath it. The block ends this painter before the
    // next one starts, as a widget takes only one painter at a time.
    if (flashing_) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(path, QColor(0, 0, 0, 26));
    }
    const int alignment = GetVerticalAlignment();
    // The base class draws centred text, rich text and pixmaps; only plain text at the top or
    // bottom is placed here.
    if (alignment == AlignMiddle || textFormat() == Qt::RichText || !pixmap().isNull())
        return QLabel::paintEvent(event);
    const QRect box = contentsRect();
    const int flags = int(this->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter |
                      (wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QFontMetricsF metrics(font());
    const double textHeight =
        wordWrap() ? metrics.boundingRect(QRectF(box), flags, text()).height() : std::ceil(metrics.height());
    QRectF target(box);
    // The text is drawn centred in a shifted box: with a box 40 high and text 16 high, d is 12,
    // and moving up by 12 puts the text's top at the box's top. Text that is too tall stays
    // centred.
    if (textHeight < box.height()) {
        const double d = (box.height() - textHeight) * 0.5;
        target.translate(0, alignment == AlignTop ? -d : d);
    }
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(target, flags, text());
}

// Pinch zoom.

namespace {

class PinchZoomFilter : public QObject
{
public:
    // The view owns the filter, and the object name is how KwApp_SetTextViewZoomEnabled finds it
    // again.
    explicit PinchZoomFilter(QWidget* view) : QObject(view) { setObjectName(QStringLiteral("kwPinchZoom")); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        Q_UNUSED(watched);
        // The events reach the text view or its viewport; the text view owns the filter.
        auto* view = qobject_cast<QWidget*>(parent());
        // Tested on every event, so switching the zoom off needs no removal of the filter.
        if (!view || !KwApp_IsTextViewZoomEnabled(view)) return false;
        if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // A wheel turn without Ctrl goes through and scrolls as usual. A handled one is
            // consumed, so the view does not scroll while zooming.
            if (!(wheel->modifiers() & Qt::ControlModifier) || wheel->angleDelta().y() == 0) return false;
            KwApp_PinchTextView(view, wheel->angleDelta().y());
            return true;
        }
        if (event->type() == QEvent::NativeGesture) {
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            if (gesture->gestureType() != Qt::ZoomNativeGesture) return false;
            KwApp_PinchTextView(view, gesture->value());
            return true;
        }
        return false;
    }
};

} // namespace

void KwApp_SetTextViewZoomEnabled(QWidget* textView, bool enabled)
{
    if (!textView) return;
    textView->setProperty("kwZoomEnabled", enabled);
    // A filter left from an earlier call is reused, so repeated enabling adds no second one.
    if (!enabled || textView->findChild<QObject*>(QStringLiteral("kwPinchZoom"), Qt::FindDirectChildrenOnly))
        return;
    // Fills in only limits that are unset or 0, so those given earlier through
    // KwApp_SetTextViewFontSizeLimits are kept.
    if (textView->property("kwMinFontSize").toFloat() == 0) textView->setProperty("kwMinFontSize", 8.0f);
    if (textView->property("kwMaxFontSize").toFloat() == 0) textView->setProperty("kwMaxFontSize", 42.0f);
    auto* filter = new PinchZoomFilter(textView);
    textView->installEventFilter(filter);
    // A scroll area gets its wheel events through the viewport, so the filter has to watch both.
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(textView))
        scroll->viewport()->installEventFilter(filter);
    textView->grabGesture(Qt::PinchGesture);
}

bool KwApp_IsTextViewZoomEnabled(const QWidget* textView)
{
    return textView && textView->property("kwZoomEnabled").toBool();
}

void KwApp_SetTextViewFontSizeLimits(QWidget* textView, float minSize, float maxSize)
{
    if (!textView) return;
    textView->setProperty("kwMinFontSize", minSize);
    textView->setProperty("kwMaxFontSize", maxSize);
}

// Only the sign of the velocity counts, so a wheel delta of 120 is one point. At 41.5 points with
// a limit of 42 a step up ends at 42. The minimum is applied last and wins if the limits cross;
// with both limits unset the size becomes 0 and the font is left alone.
void KwApp_PinchTextView(QWidget* textView, double velocity)
{
    if (!KwApp_IsTextViewZoomEnabled(textView)) return;
    QFont font = textView->font();
    double size = font.pointSizeF() + (velocity > 0 ? 1 : -1);
    size = std::min(size, textView->property("kwMaxFontSize").toDouble());
    size = std::max(size, textView->property("kwMinFontSize").toDouble());
    if (size <= 0) return;
    font.setPointSizeF(size);
    textView->setFont(font);
}

// Touch-through container.

KwUITouchThroughView::KwUITouchThroughView(QWidget* parent) : QWidget(parent)
{
    UpdateTouchArea();
}

namespace {

// The children that take clicks: shown, not fully transparent, enabled and not passing clicks on.
QList<QWidget*> TouchableChildren(const QWidget* view)
{
    QList<QWidget*> touchable;
    for (QObject* object : view->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // isHidden() rather than isVisible() is tested, so children count even while the container
        // itself is not on screen yet.
        if (child && !child->isHidden() && KwViewProps::Alpha(child) != 0 && child->isEnabled() &&
            !child->testAttribute(Qt::WA_TransparentForMouseEvents))
            touchable.append(child);
    }
    return touchable;
}

} // namespace

// Tests the children's whole rectangles, in the container's coordinates.
bool KwUITouchThroughView::PointInside(QPoint point) const
{
    for (QWidget* child : TouchableChildren(this))
        if (child->geometry().contains(point)) return true;
    return false;
}

// Joins the children's rectangles into the widget's mask. A mask also limits what is drawn, so the
// container shows nothing of its own between the children.
void KwUITouchThroughView::UpdateTouchArea()
{
    QRegion area;
    for (QWidget* child : TouchableChildren(this)) area += child->geometry();
    // An empty mask would take every click: with nothing to touch the container lets all of them through.
    setAttribute(Qt::WA_TransparentForMouseEvents, area.isEmpty());
    if (area.isEmpty())
        clearMask();
    else
        setMask(area);
}

bool KwUITouchThroughView::event(QEvent* event)
{
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved) {
        auto* childEvent = static_cast<QChildEvent*>(event);
        // A new child is usually still hidden and adds no area yet; the filter catches its later
        // Show event.
        if (event->type() == QEvent::ChildAdded && childEvent->child()->isWidgetType())
            childEvent->child()->installEventFilter(this);
        const bool result = QWidget::event(event);
        UpdateTouchArea();
        return result;
    }
    return QWidget::event(event);
}

bool KwUITouchThroughView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::EnabledChange:
        // A child moved to another parent still has this filter, and the test ignores its events.
        // Alpha and mouse transparency raise none of the listed events themselves, so call
        // UpdateTouchArea after changing them.
        if (watched->parent() == this) UpdateTouchArea();
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}
