/*
 * Finds the navigation page that a page belongs to, shows, hides and colours its bars, and turns
 * bar items (QAction) into live buttons that report press and release. Most calls pass through the
 * parent search first, where a null page stands for the front one. An item carries its own state:
 * dynamic properties hold its picture before recolouring, and a child object points to its live
 * button. Filling a tool bar looks for that child, so an item has to be made live before the bar
 * is filled for its button to appear. Comparing items and making buttons share one routine that
 * gets an item's picture.
 */
#include "KwBarHelpers.h"

#include "KwApp.h"
#include "KwAppIcons.h"
#include "KwNavPage.h"
#include "KwPage.h"
#include "KwPresentedPages.h"
#include "KwSkin.h"
#include "KwViewProps.h"
#include "KwViewTree.h"

#include "core/KwAppColor.h"
#include "core/KwAppIcon.h"
#include "core/KwGeometry.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwImage.h"

#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidgetAction>

#include <algorithm>

namespace {

// The cast gives null both when no navigation page was found and when the page found is not a
// KwNavPage, so callers test one pointer only.
KwNavPage* NavOf(KwPage* page)
{
    return qobject_cast<KwNavPage*>(GetParentNavPage(page));
}

// Keeps an item's live button (a widget cannot be a child of an action).
class CustomViewHolder : public QObject
{
public:
    // Being a child of the item, the holder is found among the item's children and is deleted with
    // it.
    CustomViewHolder(QAction* item, QWidget* view) : QObject(item), view(view)
    {
        setObjectName(QStringLiteral("kwCustomView"));
    }
    // Turns null by itself when the button is deleted first, so the item never hands out a
    // dangling pointer.
    QPointer<QWidget> view;
};
// Dynamic properties on the item: the first marks it as already recoloured, the second keeps the
// picture from before recolouring.
constexpr char kTemplate[] = "kwTemplateImage";
constexpr char kTemplateSource[] = "kwTemplateSource";

// The tool bar's own colours where the skin names them, else white on the tint.
QColor PenColor()
{
    return KwApp_GetAssetColorOr("UI-Canvas-Toolbar-Pen", QColor(Qt::white));
}

// Deep enough for the pen to read on it (the dark skin's light blue is not).
QColor ToolbarPaper()
{
    return KwApp_MakeReadableColor(
        KwApp_GetAssetColorOr("UI-Canvas-Toolbar-Paper", KwApp_MakeColor("#UI-TINT-COLOR", 1)), PenColor());
}

QImage IconImage(const QIcon& icon)
{
    // The largest picture by area wins, so 32 x 32 (1024) is taken over 16 x 16 (256). An icon
    // that lists no sizes is asked for 64 x 64.
    if (icon.isNull()) return {};
    QList<QSize> sizes = icon.availableSizes();
    const QSize size =
        sizes.isEmpty() ? QSize(64, 64) : *std::max_element(sizes.begin(), sizes.end(), [](QSize a, QSize b) {
            return a.width() * a.height() < b.width() * b.height();
        });
    return icon.pixmap(size).toImage();
}

// The item's picture as a template: recoloured by the colour, kept with the picture it came from.
void MakeTemplate(QAction* item, const QColor& color)
{
    // Starts from the kept source when there is one, so that a second recolouring does not work on
    // an already tinted picture. An item without any picture is left unmarked and is tried again
    // the next time the bar is shown.
    QImage source = item->property(kTemplateSource).value<QImage>();
    if (source.isNull()) source = IconImage(item->icon());
    if (source.isNull()) return;
    item->setProperty(kTemplateSource, source);
    item->setProperty(kTemplate, true);
    item->setIcon(QIcon(QPixmap::fromImage(KwApp_TintUIImage(source, color, -1))));
}

// A missing bar counts as hidden. isHidden() asks for the bar's own state, so a bar that is shown
// inside a window not on screen still counts as shown.
bool IsBarHidden(QWidget* bar)
{
    return !bar || bar->isHidden();
}

QWidget* TopPageToolBarHidden(bool* hidden)
{
    // The null page selects the front navigation, whichever page the caller is working on.
    KwNavPage* nav = NavOf(nullptr);
    *hidden = !nav || IsBarHidden(nav->GetToolBar());
    return nav ? nav->GetToolBar() : nullptr;
}

// Runs the down block on every press (a double press too) and the up block when the press ends: a release
// inside or outside, or the button going away or hidden while pressed.
class PressTracker : public QObject
{
public:
    PressTracker(QWidget* button, std::function<void()> down, std::function<void()> up)
        : QObject(button), down(std::move(down)), up(std::move(up))
    {
        button->installEventFilter(this);
    }
    // The button owns the tracker, so this runs while the button is being destroyed. An up block
    // must therefore not rely on the button still being whole.
    ~PressTracker() override { End(); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        // Qt sends the second press of a double click as MouseButtonDblClick instead of a press.
        // Without this case the second release would have no down before it.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                pressed = true;
                if (down) down();
            }
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) End();
            break;
        case QEvent::Hide:
        case QEvent::EnabledChange: End(); break;
        default: break;
        }
        // Lets the event go on to the button, which still needs it for its own pressed look and
        // its clicked signal.
        return false;
    }

private:
    void End()
    {
        // Several endings can follow one press, such as a release and then a hide; the flag lets
        // only the first run the block. It is cleared before the call, so an up block that hides
        // or disables the button does not come back in here.
        if (!pressed) return;
        pressed = false;
        if (up) up();
    }
    std::function<void()> down, up;
    bool pressed = false;
};

} // namespace

KwPage* GetParentNavPage(KwPage* page)
{
    if (!page) {
        // Refreshes presentedPages, whose first entry then serves as the starting page.
        EnumeratePresentedPages(nullptr, false, false);
        page = presentedPages[0];
    }
    while (page) {
        if (page->GetPageKind() == KwPage::Kind::Navigation) return page;
        // A tab bar page is searched downwards, through its selected child. An index outside the
        // list (-1 for no selection, say) gives null and ends the search.
        if (page->GetPageKind() == KwPage::Kind::TabBar) {
            const QList<KwPage*> children = page->GetChildPages();
            const int index = page->GetSelectedChildIndex();
            page = index >= 0 && index < children.size() ? children[index] : nullptr;
            continue;
        }
        // A page inside a navigation answers at once; otherwise the search climbs to the page that
        // owns the parent widget.
        if (KwPage* nav = KwApp_GetNavParent(page)) return nav;
        page = page->parentWidget() ? KwApp_GetParentPage(page->parentWidget()) : nullptr;
    }
    return nullptr;
}

QWidget* KwApp_GetNavBar(KwPage* page)
{
    KwNavPage* nav = NavOf(page);
    return nav ? nav->GetBar() : nullptr;
}

QToolBar* KwApp_ShowToolBar(KwPage* page, bool show, bool animated)
{
    Q_UNUSED(animated);
    KwNavPage* nav = NavOf(page);
    QToolBar* toolbar = nav ? nav->GetToolBar() : nullptr;
    if (!toolbar) return nullptr;
    toolbar->setVisible(show);
    // Colours and item pictures are set only on showing; hiding leaves them as they are.
    if (!show) return toolbar;

    const QColor pen = PenColor();
    // HexArgb below keeps the alpha in the style sheet: a white pen at 0.4 becomes #66ffffff, as
    // 0.4 x 255 is 102, or 0x66.
    QColor disabled = pen;
    disabled.setAlphaF(0.4);
    KwViewProps::ApplyBackgroundColor(toolbar, KwApp_MakeColor("#UI-PAPER-COLOR", 1));
    KwViewProps::SetTintColor(toolbar, pen);
    toolbar->setStyleSheet(QStringLiteral("QToolBar { background: %1; border: none; }"
                                          "QToolButton { color: %2; font-size: 17px; font-weight: 600; }"
                                          "QToolButton:disabled { color: %3; }")
                               .arg(ToolbarPaper().name(QColor::HexArgb), pen.name(QColor::HexArgb),
                                    disabled.name(QColor::HexArgb)));
    if (KwPage* top = nav->GetTopPage()) {
        // Items marked as templates are skipped, so each picture is recoloured here once and not
        // at every showing.
        for (QAction* item : top->GetToolbarItems())
            if (!item->property(kTemplate).toBool()) MakeTemplate(item, pen);
    }
    toolbar->updateGeometry();
    toolbar->update();
    KwApp_Skin(toolbar, page);
    return toolbar;
}

bool KwApp_HideToolBar(KwPage* page, bool hide, bool animated)
{
    // The state is read from the front navigation before and after, while the change goes to the
    // given page's bar. The answer is true only when the front bar was hidden already and still
    // is, so a call that has just hidden it answers false.
    bool before = false, after = false;
    TopPageToolBarHidden(&before);
    KwApp_ShowToolBar(page, !hide, animated);
    TopPageToolBarHidden(&after);
    return before && after;
}

QWidget* KwApp_ShowNavBar(KwPage* page, bool show, bool animated)
{
    Q_UNUSED(animated);
    QWidget* bar = KwApp_GetNavBar(page);
    if (!bar) return nullptr;
    bar->setVisible(show);
    if (!show) return bar;
    KwViewProps::ApplyBackgroundColor(bar, KwApp_MakeColor("#UI-PAPER-COLOR", 1));
    bar->updateGeometry();
    bar->update();
    return bar;
}

bool KwApp_HideNavBar(KwPage* page, bool hide, bool animated)
{
    // As for the tool bar, the state comes from the front navigation, and true means hidden both
    // before and after.
    const auto hidden = [] { return IsBarHidden(KwApp_GetNavBar(nullptr)); };
    const bool before = hidden();
    KwApp_ShowNavBar(page, !hide, animated);
    return before && hidden();
}

void KwApp_FillToolBar(QToolBar* toolbar, const QList<QAction*>& items)
{
    if (!toolbar) return;
    // A live button sits in a box of its own on the bar: the box goes, the button (the item's) stays.
    for (QAction* old : toolbar->actions()) {
        // The buttons must leave the box before its action is deleted below, because that deletes
        // the box with all its children.
        if (QWidget* box = toolbar->widgetForAction(old); box && box->property("kwLiveButtonBox").toBool()) {
            for (QWidget* button : KwApp_GetSubViews(box)) {
                button->hide();
                button->setParent(nullptr);
            }
        }
        toolbar->removeAction(old);
        // Only actions that the bar made itself in addWidget() are deleted. The items belong to
        // the caller and are merely taken off.
        if (qobject_cast<QWidgetAction*>(old) && old->parent() == toolbar) delete old;
    }
    for (QAction* item : items) {
        if (QWidget* custom = KwApp_GetBarButtonCustomView(item)) {
            auto* box = new QWidget;
            box->setProperty("kwLiveButtonBox", true);
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(custom);
            custom->show();
            // The bar wraps the box in a QWidgetAction of its own, which is what the clearing loop
            // above finds on the next fill.
            toolbar->addWidget(box);
            continue;
        }
        toolbar->addAction(item);
    }
}

QWidget* KwApp_GetBarButtonCustomView(const QAction* item)
{
    if (!item) return nullptr;
    // The holder class has no Q_OBJECT macro, so qobject_cast could not tell it apart;
    // dynamic_cast can.
    for (QObject* child : item->children())
        if (auto* holder = dynamic_cast<CustomViewHolder*>(child)) return holder->view;
    return nullptr;
}

bool KwApp_IsBarButtonCustomView(const QWidget* view)
{
    return view && view->property("kwLiveBarButton").toBool();
}

QImage GetBarButtonImage(QAction* item)
{
    if (!item) return {};
    // The picture from before recolouring comes first, so the result does not depend on the colour
    // the item wears now.
    const QImage own = item->property(kTemplateSource).value<QImage>();
    if (!own.isNull()) return own;
    const QImage icon = IconImage(item->icon());
    if (!icon.isNull()) return icon;
    // Drawn as a toolbar shows it, on a transparent 44 x 44 bar, then cropped to what it draws.
    QToolBar bar;
    bar.setAttribute(Qt::WA_TranslucentBackground);
    bar.setStyleSheet(QStringLiteral("QToolBar { background: transparent; border: none; }"));
    bar.resize(44, 44);
    const bool enabled = item->isEnabled();
    // A disabled item would be drawn greyed. It is enabled for the drawing only, and its state is
    // put back afterwards.
    item->setEnabled(true);
    bar.addAction(item);
    // At a screen scale of 2 the picture has 88 x 88 pixels and a ratio of 2, so the bar still
    // fills it as 44 x 44.
    QImage picture(bar.size() * qreal(std::max(1.0f, gScreenScale.load())),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(std::max(1.0f, gScreenScale.load()));
    picture.fill(Qt::transparent);
    bar.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    bar.removeAction(item);
    item->setEnabled(enabled);
    const KwImage cropped =
        KwBitmap::NewAutoCroppedImage(KwImage(picture, float(picture.devicePixelRatio())), {0, 0});
    return cropped.GetQImage();
}

QToolButton* KwApp_MakeBarButtonLive(QAction* item, const std::function<void()>& down,
                                     const std::function<void()>& up, bool custom)
{
    if (!item) return nullptr;
    // A button made earlier is returned unchanged, and the blocks of this call are then not
    // attached.
    if (auto* existing = qobject_cast<QToolButton*>(KwApp_GetBarButtonCustomView(item))) return existing;

    QColor tint;
    const QVariant own = item->property("kwTintColor");
    if (own.isValid() && own.value<QColor>().isValid()) {
        tint = own.value<QColor>();
    } else {
        bool hidden = false;
        QWidget* toolbar = TopPageToolBarHidden(&hidden);
        QWidget* standIn = toolbar && toolbar->parentWidget()
                               ? KwApp_FindSubViewWithTag(toolbar->parentWidget(), KW_TOOLBAR_STAND_IN_TAG)
                               : nullptr;
        if (!standIn) standIn = toolbar;
        const QVariant barTint = standIn ? standIn->property("kwTintColor") : QVariant();
        tint = barTint.isValid() ? barTint.value<QColor>() : KwApp_MakeColor("#UI-TINT-COLOR", 1);
    }

    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("KwLiveBarButton"));
    button->setProperty("kwLiveBarButton", true);
    button->setProperty("kwCustomButton", custom);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    KwViewProps::SetTag(button, KW_LIVE_BAR_BUTTON_TAG);
    KwViewProps::SetTintColor(button, tint);
    // The button is deleted later than its item, through deleteLater, so a click in between has to
    // find a null pointer here.
    QPointer<QAction> target(item);
    QObject::connect(button, &QToolButton::clicked, button, [target] {
        if (target) target->trigger();
    });
    if (down || up) new PressTracker(button, down, up);
    const QImage image = GetBarButtonImage(item);
    if (!image.isNull()) button->setIcon(QIcon(QPixmap::fromImage(KwApp_TintUIImage(image, tint, -1))));

    const float m = gIsLandscape ? 16 : 22;
    const float width = item->property("kwItemWidth").toFloat();
    // The padding is at least 2 a side. Upright without an item width, m is 22 and pad is max(-22,
    // 4) / 2 = 2, which makes 26 x 26; an item width of 60 gives pad 19 and a width of 60.
    const float pad = std::max(width - m, 4.0f) / 2;
    const float vpad = gIsLandscape ? 1 : 2;
    KwGRect frame{-pad, -vpad, m + 2 * pad, m + 2 * vpad};
    frame.PixelAlign();
    const QSize size = QRectF(frame).size().toSize();
    button->setFixedSize(size);
    button->setIconSize(QSize(int(m), int(m)));

    // From here on the item reports this button as its custom view. The button has no parent yet,
    // so the connection below ties its life to the item's.
    new CustomViewHolder(item, button);
    QObject::connect(item, &QObject::destroyed, button, &QObject::deleteLater);
    return button;
}

QToolButton* KwApp_MakeBarButtonSelectable(QAction* item, const QString& iconName, bool unused, bool selected)
{
    Q_UNUSED(unused);
    if (!item) return nullptr;
    const QImage icon =
        !iconName.isEmpty() ? KwApp_GetIcon(KwStr(iconName), {0, 0}) : GetBarButtonImage(item);
    const QImage chosen = KwApp_TintUIImage(icon, KwApp_MakeColor("#UI-TINT-COLOR", 1), -1);
    auto* button = qobject_cast<QToolButton*>(KwApp_GetBarButtonCustomView(item));
    if (!button) button = KwApp_MakeBarButtonLive(item, {}, {}, true);
    button->setCheckable(true);
    button->setChecked(selected);
    QIcon both = button->icon();
    // The tinted picture is added for the checked state only, so the unchecked button keeps the
    // icon it had.
    if (!chosen.isNull()) both.addPixmap(QPixmap::fromImage(chosen), QIcon::Normal, QIcon::On);
    button->setIcon(both);
    button->update();
    return button;
}

bool KwApp_AreBarButtonsEqual(QAction* a, QAction* b)
{
    if (a == b) return true;
    if (!a || !b) return false;
    // Texts decide only when both items have one; an item with a text and one without can still be
    // equal by style and picture.
    if (!a->text().isEmpty() && !b->text().isEmpty() && a->text() != b->text()) return false;
    if (a->property("kwItemStyle").toInt() != b->property("kwItemStyle").toInt()) return false;
    return KwBitmap::AreImagesIdentical(KwImage(GetBarButtonImage(a)), KwImage(GetBarButtonImage(b)), true);
}

bool KwApp_AreBarButtonSetsEqual(const QList<QAction*>* x, const QList<QAction*>* y)
{
    // An empty list counts the same as none, so null and empty are equal. Otherwise the items are
    // compared in order, and the same items in another order differ.
    if (x && x->isEmpty()) x = nullptr;
    if (y && y->isEmpty()) y = nullptr;
    if (!x || !y) return !x && !y;
    if (x->size() != y->size()) return false;
    for (qsizetype i = 0; i < x->size(); i++)
        if (!KwApp_AreBarButtonsEqual(x->at(i), y->at(i))) return false;
    return true;
}
