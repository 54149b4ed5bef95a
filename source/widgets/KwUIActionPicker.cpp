/*
 * Builds and runs a modal sheet of action buttons, one current picker at a time. Create stores the
 * actions and flags, CreateViews builds the whole widget tree from them, and Layout places it as a
 * grid or as rows. The buttons hold no picker of their own: they read layout, tint and scroll area
 * through gActionPicker, so that pointer has to be set before views are built. A tap on an action
 * goes through OnActionButtonTap to Dismiss, whose completion performs the action before Destroy
 * empties the picker. The cancel button and outside taps share one path into Dismiss.
 */
#include "KwUIActionPicker.h"
#include "appkit/KwAppScroll.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwSkin.h"
#include "appkit/KwViewProps.h"
#include "core/KwAppIcon.h"
#include "core/KwCommonWords.h"
#include "core/KwDefs.h"
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <cmath>

// Only the starting height: LayoutButtonsInList stretches or shrinks the sheet from here to suit
// its rows, while the grid keeps it and scrolls.
double KwUIActionPicker::PAGE_HEIGHT = 240;
double KwUIActionPicker::PAGE_CORNER = 14;
double KwUIActionPicker::ACTION_BUTTON_W = 61;
double KwUIActionPicker::ACTION_BUTTON_H = 90;

namespace {

// Means that no default was chosen. It is compared as a whole value, and Create swaps it for 0 so
// that its bits are not read as flags.
constexpr uint32_t kUnsetFlags = 234487808u;
uint32_t gDefaultFlags = kUnsetFlags;
// A QPointer, so it turns null by itself when the widget is deleted.
QPointer<KwUIActionPicker> gActionPicker;
// Both jobs belong to the file, not to a picker. Destroy clears them, and Create may destroy the
// previous picker, so set them after Create.
std::function<void()> gCancelButtonJob;
std::function<void()> gActionButtonJob;
constexpr double kMargin = 10;       // between the sheet and the window's edges
constexpr double kCancelHeight = 44; // the cancel button below the sheet
constexpr double kTitleHeight = 33;

// The lowest layout bit wins when several are set: 0x4 | 0x8 gives 0x4. With none set the result
// is the grid.
uint32_t LayoutOf(uint32_t flags)
{
    for (uint32_t bit : {0x2u, 0x4u, 0x8u, 0x10u})
        if (flags & bit) return bit;
    return 0x2;
}

uint32_t CurrentLayout()
{
    return gActionPicker ? gActionPicker->GetLayout() : 0x2;
}

bool IsGridLayout(uint32_t layout)
{
    return layout == 0x2 || layout == 0x10;
}

} // namespace

// Actions.

std::shared_ptr<KwUIAction> KwUIAction::Create(const QString& title, const QString& iconName, bool isEnabled,
                                               Perform perform)
{
    auto action = std::make_shared<KwUIAction>();
    action->title = title;
    // Without an icon name the image stays null, and paintEvent then draws the title alone.
    if (!iconName.isEmpty()) action->image = KwApp_GetIcon(KwStr(iconName), KwGSize{-1, -1});
    action->isEnabled = isEnabled;
    action->perform = std::move(perform);
    return action;
}

// Action buttons.

KwUIActionButton::KwUIActionButton(std::shared_ptr<KwUIAction> action, QWidget* parent)
    : QAbstractButton(parent), action_(std::move(action))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (action_) setText(action_->title);
    // Does nothing while there is no current picker, which is one reason why Create sets
    // gActionPicker before it builds the buttons.
    UpdateHighlight();
}

QRectF KwUIActionButton::GetImageFrame() const
{
    const double w = width(), h = height();
    const uint32_t layout = CurrentLayout();
    if (IsGridLayout(layout)) {
        // The icon is a centred square in the tile: for a button 61 wide, 4.575 in from the left
        // and top and 51.85 on each side.
        const double bw = w;
        return QRectF(0.075 * bw, 0.075 * bw, 0.85 * bw, 0.85 * bw);
    }
    if (layout == 0x4) {
        // In the list the icon sits at the right. A row 32 high gives a side of 28.8, starting at
        // w - 36.8.
        const double i = 0.9 * h;
        return QRectF(w - 8 - i, (h - i) / 2, i, i);
    }
    // In the alert the icon hangs 6 to the left of the title, so its place follows the width of
    // the text.
    const double i = 0.8 * h;
    const QRectF title = GetTitleFrame();
    return QRectF(title.x() - 6 - i, (h - i) / 2, i, i);
}

QRectF KwUIActionButton::GetTitleFrame() const
{
    const double w = width(), h = height();
    const uint32_t layout = CurrentLayout();
    // The title takes what is left below the square tile: a 61 by 90 button leaves a strip 25
    // high, starting at 65.
    if (IsGridLayout(layout)) return QRectF(0, w + 4, w, std::max(0.0, h - w - 4));
    // Leaves a gap of 6 before the icon: in a row 32 high the title ends at w - 42.8 and the icon
    // starts at w - 36.8.
    if (layout == 0x4) return QRectF(6, 0, std::max(0.0, w - 20 - 0.9 * h), h);
    // The alert: the title sized to fit and centred, the icon just left of it.
    const double room = std::max(0.0, w - 20 - 0.8 * h);
    const double textWidth = std::min(room, double(fontMetrics().horizontalAdvance(text())));
    return QRectF((w - textWidth) / 2, 0, textWidth, h);
}

QRectF KwUIActionButton::GetTileFrame() const
{
    if (IsGridLayout(CurrentLayout())) return QRectF(0, 0, width(), width());
    return QRectF(0, 0, width(), 0.5);
}

float KwUIActionButton::GetAlpha() const
{
    return action_ && action_->isEnabled ? 1.0f : 0.35f;
}

bool KwUIActionButton::IsLit() const
{
    // The checked state counts as well as the press, because a chosen button is left checked and
    // so stays lit while the sheet goes away.
    return action_ && action_->isEnabled && (isDown() || isChecked());
}

// Carries the action's enabled flag over to the widget. Changing isEnabled on an action does not
// alter the widget's own state until this runs again; updating_ turns a nested call into a no-op.
void KwUIActionButton::UpdateHighlight()
{
    if (updating_ || !gActionPicker) return;
    updating_ = true;
    const bool enabled = action_ && action_->isEnabled;
    setEnabled(enabled);
    // A disabled button lets the mouse through to the widgets behind it instead of swallowing the
    // press.
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    update();
    updating_ = false;
}

void KwUIActionButton::ScrollIntoView()
{
    QWidget* content = parentWidget();
    QScrollArea* area = gActionPicker ? gActionPicker->GetScrollView() : nullptr;
    if (!content || !area) return;
    const QRect frame = geometry().adjusted(-12, -12, 12, 12);
    // ensureVisible takes a point and margins around it, so the centre with half the width and
    // height covers the whole frame, including the 12 added on each side.
    area->ensureVisible(frame.center().x(), frame.center().y(), frame.width() / 2, frame.height() / 2);
}

// Runs the action at once, without sound, jobs or dismissal, unlike OnActionButtonTap. An enabled
// action with no block still returns true.
bool KwUIActionButton::PerformAction()
{
    if (!action_ || !action_->isEnabled) return false;
    // Has to come before setChecked, which Qt ignores on a button that is not checkable.
    setCheckable(true);
    setChecked(true);
    if (action_->perform) action_->perform();
    return true;
}

void KwUIActionButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
}

void KwUIActionButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    UpdateHighlight();
}

void KwUIActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(GetAlpha());
    const bool grid = IsGridLayout(CurrentLayout());
    const bool lit = IsLit() || isDown();
    const QColor lightColor = KwApp_GetSkinColor("SKIN_COLOR_LIGHT", float(KW_UNSET));
    // A skin colour with zero alpha would leave the tile invisible, so white takes its place.
    const QColor tileColor =
        lit ? QColor(0, 0, 0, 26) : (lightColor.alpha() ? lightColor : QColor(Qt::white));
    if (grid) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tileColor);
        painter.drawRoundedRect(GetTileFrame(), 12, 12);
    } else {
        if (lit) painter.fillRect(rect(), QColor(0, 0, 0, 26));
        painter.fillRect(GetTileFrame(), QColor(0, 0, 0, 41)); // the separator, black at 0.16
    }
    if (action_ && !action_->image.isNull()) {
        // A copy: painting on it detaches its pixels, so the tint does not reach the image held by
        // the action, and a later colour starts from the original icon.
        QImage image = action_->image;
        const QColor tint = gActionPicker ? gActionPicker->GetIconTintColor() : QColor();
        if (tint.isValid()) {
            QPainter tinter(&image);
            // SourceIn keeps the icon's alpha and replaces its colours, so the fill takes the
            // shape of the icon.
            tinter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tinter.fillRect(image.rect(), tint);
        }
        const QRectF box = GetImageFrame();
        // Scales to fit without distortion: a 100 by 50 image in a box of 51.85 becomes 51.85 by
        // 25.925, then is centred.
        const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted),
                          image);
    }
    // The skin's text colour (dark on the light skin, light on the dark one).
    const QColor textColor = KwApp_MakeColor("#UI-TEXT-COLOR", float(KW_UNSET));
    painter.setPen(textColor);
    QFont font = painter.font();
    const QRectF titleBox = GetTitleFrame();
    // The title shrinks to fit, down to three quarters of its size.
    for (double scale = 1.0; scale >= 0.75; scale -= 0.05) {
        QFont shrunk = font;
        shrunk.setPointSizeF(font.pointSizeF() * scale);
        const QFontMetricsF metrics(shrunk);
        const QRectF needed = metrics.boundingRect(titleBox, (grid ? Qt::TextWordWrap : 0), text());
        // A wrapped grid title must fit both the box and three lines; a row title must fit the
        // width on one line. The scale test accepts the small font even if the text is still too
        // big, so the loop does not end without setting one.
        if ((grid ? needed.height() <= std::min(titleBox.height(), 3 * metrics.lineSpacing() + 1)
                  : needed.width() <= titleBox.width()) ||
            scale < 0.8) {
            painter.setFont(shrunk);
            break;
        }
    }
    if (grid)
        painter.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
    else
        painter.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(titleBox.width())));
}

// The picker.

KwUIActionPicker::KwUIActionPicker(QWidget* parent) : KwPage(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

KwUIActionPicker::~KwUIActionPicker()
{
    // Another picker may have become current since, and its pointer must survive this one's end.
    if (gActionPicker == this) gActionPicker = nullptr;
}

KwUIActionPicker* KwUIActionPicker::Create(const KwUIActionList& actions, const QString& title,
                                           uint32_t flags)
{
    // A picker that is already dismissing is left to finish, since its completion may still have
    // an action to perform. Any other is emptied now and deleted later, as this call may come from
    // inside one of its own events. The pointer is saved first because Destroy clears
    // gActionPicker.
    if (gActionPicker && !gActionPicker->isDismissing_) {
        KwUIActionPicker* old = gActionPicker;
        old->Destroy();
        old->deleteLater();
    }
    auto* picker = new KwUIActionPicker();
    gActionPicker = picker;
    picker->actions_ = actions;
    // Falls back in two steps: 0 or unset takes the default, and a default that is itself unset
    // becomes 0. With a title the flags then end up as 0x40, which LayoutOf reads as the grid.
    picker->flags_ = flags == 0 || flags == kUnsetFlags ? gDefaultFlags : flags;
    if (picker->flags_ == kUnsetFlags) picker->flags_ = 0;
    picker->title_ = title;
    picker->SetPageTitle(title);
    if (!title.isEmpty()) picker->flags_ |= FlagHasTitle;
    picker->CreateViews();
    return picker;
}

KwUIActionPicker* KwUIActionPicker::GetCurrent()
{
    return gActionPicker;
}

void KwUIActionPicker::SetDefaultFlags(uint32_t flags)
{
    // Affects only pickers created from now on, since Create copies the value into flags_.
    gDefaultFlags = flags;
}

uint32_t KwUIActionPicker::GetDefaultFlags()
{
    return gDefaultFlags;
}

void KwUIActionPicker::SetFlags(uint32_t flags)
{
    // Replaces every flag, the layout bits included. FlagHasTitle comes back in CreateViews when
    // there is a title.
    flags_ = flags;
    CreateViews();
}

void KwUIActionPicker::SetActions(const KwUIActionList& actions)
{
    actions_ = actions;
    CreateViews();
}

void KwUIActionPicker::SetTitle(const QString& title)
{
    title_ = title;
    SetPageTitle(title);
    CreateViews();
}

void KwUIActionPicker::SetLayout(uint32_t layout)
{
    // Swaps the layout bits and keeps the rest: flags 0x42 with layout 0x4 become 0x44.
    flags_ = (flags_ & ~uint32_t(LayoutMask)) | (layout & LayoutMask);
    CreateViews();
}

uint32_t KwUIActionPicker::GetLayout() const
{
    return LayoutOf(flags_);
}

void KwUIActionPicker::SetHelpButtonIcon(const QString& iconName)
{
    helpIcon_ = KwApp_GetIcon(KwStr(iconName), KwGSize{-1, -1});
    CreateViews();
}

void KwUIActionPicker::SetCancelButtonTitle(const QString& title)
{
    cancelTitle_ = title;
    CreateViews();
}

void KwUIActionPicker::SetActionButtonJob(std::function<void()> job)
{
    gActionButtonJob = std::move(job);
}

void KwUIActionPicker::SetCancelButtonJob(std::function<void()> job)
{
    gCancelButtonJob = std::move(job);
}

void KwUIActionPicker::SetHelpButtonJob(std::function<void()> job)
{
    helpButtonJob_ = std::move(job);
}

void KwUIActionPicker::SetIconTintColor(const QColor& color)
{
    iconTint_ = color;
    if (scrollView_) KwViewProps::SetTintColor(scrollView_, color);
    update();
}

QColor KwUIActionPicker::GetIconTintColor() const
{
    // Without FlagIconTint the stored colour is held back, and the invalid colour returned makes
    // the buttons paint their icons untinted.
    return (flags_ & FlagIconTint) ? iconTint_ : QColor();
}

// Rebuilds everything, and most setters end here. Pointers taken earlier from GetActionButtons,
// GetScrollView and the like are stale after such a call, so fetch them again.
void KwUIActionPicker::CreateViews()
{
    DestroyViews();
    rootView_ = new QWidget(this);
    rootView_->setGeometry(rect());
    rootView_->setAttribute(Qt::WA_TranslucentBackground);
    // Lets eventFilter see presses that land on the root view, outside the sheet and the cancel
    // button.
    rootView_->installEventFilter(this);

    const QColor paper = KwApp_MakeColor("#UI-PAPER-1", float(KW_UNSET));
    const QColor text = KwApp_MakeColor("#UI-TEXT-COLOR", float(KW_UNSET));
    mainView_ = new QWidget(rootView_);
    mainView_->setObjectName(QStringLiteral("ActionPickerSheet"));
    // The selector names the sheet alone, so its background and rounded corners do not spread to
    // the child widgets.
    mainView_->setStyleSheet(QStringLiteral("#ActionPickerSheet { background: %1; border-radius: %2px; }")
                                 .arg(paper.name(QColor::HexArgb))
                                 .arg(PAGE_CORNER));
    mainView_->setAttribute(Qt::WA_StyledBackground);
    if (!title_.isEmpty()) {
        flags_ |= FlagHasTitle;
        titleLabel_ = new QLabel(title_, mainView_);
        titleLabel_->setAlignment(Qt::AlignCenter);
        QPalette palette = titleLabel_->palette();
        palette.setColor(QPalette::WindowText, text);
        titleLabel_->setPalette(palette);
        QFont font = titleLabel_->font();
        font.setBold(true);
        titleLabel_->setFont(font);
    }
    // The icon decides whether there is a help button; a job set without an icon has nothing to
    // trigger it.
    if (!helpIcon_.isNull()) {
        helpButton_ = new QPushButton(mainView_);
        helpButton_->setIcon(QIcon(QPixmap::fromImage(helpIcon_)));
        helpButton_->setFlat(true);
        connect(helpButton_, &QPushButton::clicked, this, &KwUIActionPicker::OnHelpButtonTap);
    }
    scrollView_ = new QScrollArea(mainView_);
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The layout methods size the content themselves. A resizable widget would be stretched to the
    // viewport instead.
    scrollView_->setWidgetResizable(false);
    scrollView_->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scrollView_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    // The scroll area takes ownership of the content here, and the buttons are children of the
    // content, so all of them go with rootView_.
    scrollView_->setWidget(content);
    if (iconTint_.isValid()) KwViewProps::SetTintColor(scrollView_, iconTint_);
    for (const auto& action : actions_) {
        auto* button = new KwUIActionButton(action, content);
        connect(button, &QAbstractButton::clicked, this, [this, button] { OnActionButtonTap(button); });
        actionButtons_.append(button);
    }
    cancelButton_ = new QPushButton(cancelTitle_.isEmpty() ? COMMON_STR_CANCEL : cancelTitle_, rootView_);
    cancelButton_->setObjectName(QStringLiteral("ActionPickerCancel"));
    cancelButton_->setStyleSheet(
        QStringLiteral(
            "#ActionPickerCancel { background: %1; color: %2; border-radius: %3px; font-weight: bold; }")
            .arg(paper.name(QColor::HexArgb))
            .arg(KwApp_MakeColor("#UI-TINT", float(KW_UNSET)).name())
            .arg(PAGE_CORNER));
    connect(cancelButton_, &QPushButton::clicked, this, &KwUIActionPicker::OnCancelButtonTap);
    // A child added to a parent that is already visible stays hidden until shown, which matters
    // when a setter rebuilds the views of an open picker.
    rootView_->show();
    Layout();
}

void KwUIActionPicker::DestroyViews()
{
    // Forgetting the pointers is enough, since these widgets all live under rootView_ and are
    // deleted with it.
    actionButtons_.clear();
    titleLabel_ = nullptr;
    helpButton_ = nullptr;
    scrollView_ = nullptr;
    cancelButton_ = nullptr;
    mainView_ = nullptr;
    if (rootView_) {
        // The views may be torn down from inside one of their own events (a click that dismisses the
        // picker): they go at the next turn of the event loop.
        rootView_->hide();
        rootView_->removeEventFilter(this);
        // Until the deferred deletion the old widgets still exist and could emit clicks; this
        // stops them from reaching the picker.
        for (QObject* child : rootView_->findChildren<QObject*>()) child->disconnect(this);
        rootView_->deleteLater();
    }
    rootView_ = nullptr;
}

void KwUIActionPicker::resizeEvent(QResizeEvent* event)
{
    KwPage::resizeEvent(event);
    Layout();
}

// Works upwards from the bottom: margin, cancel button, gap of 8, sheet. A page of 400 by 800
// gives a width of 380 at x 10, the cancel button at 746 and the sheet at 498. On wider pages the
// width stops at 480 and the sheet is centred. Needs the views to exist.
void KwUIActionPicker::PlaceSheet()
{
    rootView_->setGeometry(rect());
    const double width = std::min(double(this->width()) - 2 * kMargin, 480.0);
    const double x = (this->width() - width) / 2;
    const double cancelY = height() - kMargin - kCancelHeight;
    cancelButton_->setGeometry(QRectF(x, cancelY, width, kCancelHeight).toRect());
    mainView_->setGeometry(QRectF(x, cancelY - 8 - PAGE_HEIGHT, width, PAGE_HEIGHT).toRect());
}

void KwUIActionPicker::Layout()
{
    // A resize can arrive before the views are built or after they are destroyed.
    if (!rootView_) return;
    // Puts the sheet back to PAGE_HEIGHT on every pass. The list layout grows from the current
    // geometry, so without this its growth would add up from one resize to the next.
    PlaceSheet();
    if (IsGridLayout(GetLayout()))
        LayoutButtonsInGrid();
    else
        LayoutButtonsInList();
}

// Works out the grid from numbers alone, touching no widgets. For a sheet of 380 by 240 with a
// title and 7 buttons of 61 by 90: usable is 374 and cell 72, giving 5 columns and 2 rows. The
// content is 232 high against a scroll frame of 207, so it scrolls.
KwUIActionPicker::GridLayout KwUIActionPicker::LayoutGridFor(double mainWidth, double mainHeight,
                                                             bool hasTitle, int count, double bw, double bh)
{
    GridLayout grid;
    const double top = hasTitle ? kTitleHeight : 0;
    grid.scrollFrame = QRectF(0, top, mainWidth, mainHeight - top);
    const double usable = mainWidth - 6;
    const double cell = bw + 11;
    // The inner limit prevents a division by zero, and the outer one keeps at least one column on
    // a very narrow sheet, as columns is a divisor below.
    grid.columns = std::max(1, int(std::floor(std::max(0.0, usable))) / std::max(1, int(std::floor(cell))));
    const int rows = (count + grid.columns - 1) / grid.columns;
    grid.contentSize = QSizeF(mainWidth, rows * (bh + 14) + 24);
    // Shares the leftover width among the columns: (374 - 360) / 5 + 72 = 74.8. The first button
    // then starts at 9.9, and the fifth ends 9.9 short of the right edge.
    grid.pitch = (usable - grid.columns * cell) / grid.columns + cell;
    grid.firstX = (grid.pitch - bw) * 0.5 + 3;
    grid.firstY = 12;
    double x = grid.firstX, y = grid.firstY;
    for (int i = 0; i < count; ++i) {
        grid.frames.append(QRectF(x, y, bw, bh));
        x += grid.pitch;
        if ((i + 1) % grid.columns == 0) {
            x = grid.firstX;
            y += bh + 14;
        }
    }
    return grid;
}

// Negative when the rows need less than there is, so a short list shrinks the sheet: 3 rows in 207
// give 96 - 207 = -111. Only growth is limited by the room: 12 rows want 177 but get 100 if that
// is all there is.
double KwUIActionPicker::ListGrowth(int count, double scrollHeight, double room)
{
    return std::min(count * LIST_ROW - scrollHeight, std::max(0.0, room));
}

// The part of a row left over at the end: 307 gives 19, leaving 288, or 9 whole rows. When all
// rows fit, the height is already a multiple of LIST_ROW and nothing is trimmed.
double KwUIActionPicker::ListTrim(double scrollHeight)
{
    return scrollHeight > 0 ? std::fmod(scrollHeight, LIST_ROW) : 0;
}

void KwUIActionPicker::LayoutButtonsInGrid()
{
    const GridLayout grid =
        LayoutGridFor(mainView_->width(), mainView_->height(), (flags_ & FlagHasTitle) != 0,
                      int(actionButtons_.size()), ACTION_BUTTON_W, ACTION_BUTTON_H);
    if (titleLabel_) titleLabel_->setGeometry(0, 0, mainView_->width(), int(kTitleHeight));
    if (helpButton_) helpButton_->setGeometry(mainView_->width() - 33, 0, 33, 33);
    scrollView_->setGeometry(grid.scrollFrame.toRect());
    scrollView_->widget()->resize(grid.contentSize.toSize());
    const bool scrolls = grid.contentSize.height() > grid.scrollFrame.height();
    scrollView_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    for (int i = 0; i < actionButtons_.size(); ++i) actionButtons_[i]->setGeometry(grid.frames[i].toRect());
}

void KwUIActionPicker::LayoutButtonsInList()
{
    const double top = (flags_ & FlagHasTitle) ? kTitleHeight : 0;
    QRectF main = mainView_->geometry();
    double scrollHeight = main.height() - top;
    // The sheet grows upwards for the rows, but never past the top margin of the window.
    const double d = ListGrowth(int(actionButtons_.size()), scrollHeight, main.y() - kMargin);
    // Only the top edge moves, here and for the trim, so the sheet keeps its distance from the
    // cancel button.
    main.adjust(0, -d, 0, 0);
    scrollHeight += d;
    const double trim = ListTrim(scrollHeight);
    main.adjust(0, trim, 0, 0);
    scrollHeight -= trim;
    mainView_->setGeometry(main.toRect());
    if (titleLabel_) titleLabel_->setGeometry(0, 0, mainView_->width(), int(top));
    if (helpButton_) helpButton_->setGeometry(mainView_->width() - 33, 0, 33, 33);
    scrollView_->setGeometry(0, int(top), mainView_->width(), int(scrollHeight));
    const double content = actionButtons_.size() * LIST_ROW;
    const bool scrolls = content > scrollHeight;
    scrollView_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Rows stop short of the scroll bar, which would otherwise cover the icons at their right end.
    const int width =
        scrollView_->width() - (scrolls ? scrollView_->verticalScrollBar()->sizeHint().width() : 0);
    scrollView_->widget()->resize(width, int(content));
    for (int i = 0; i < actionButtons_.size(); ++i)
        actionButtons_[i]->setGeometry(0, int(LIST_ROW * i), width, int(LIST_ROW));
}

void KwUIActionPicker::DismissCurrent()
{
    if (gActionPicker && !gActionPicker->isDismissing_) gActionPicker->Dismiss();
}

// If the page is not up, this returns at once and the completion is not run. Otherwise the
// completion runs when KwApp_DismissPage calls back, ahead of Destroy.
void KwUIActionPicker::Dismiss(std::function<void()> completion)
{
    if (!KwApp_IsPageUp(this)) return;
    KwApp_PlaySound(KwSoundCode("UIex"), false);
    // Has to happen while the scroll view and the actions still exist. The key comes from the
    // first action's title, so pickers that begin with the same title share it.
    if (!actions_.isEmpty() && scrollView_)
        KwApp_PreserveScrollY(scrollView_, QStringLiteral("KwUIActionPicker-%1").arg(actions_.first()->title),
                              0);
    isDismissing_ = true;
    // The picker may be deleted before the callback runs. The completion is called either way, and
    // only Destroy depends on the picker.
    QPointer<KwUIActionPicker> self(this);
    KwApp_DismissPage(this, [self, completion = std::move(completion)] {
        if (completion) completion();
        if (self) self->Destroy();
    });
}

bool KwUIActionPicker::IsCurrentUp()
{
    return gActionPicker && gActionPicker->IsUp();
}

bool KwUIActionPicker::IsUp() const
{
    return rootView_ && isVisible() && gActionPicker && !gActionPicker->isDismissing_;
}

void KwUIActionPicker::DestroyCurrent()
{
    if (gActionPicker) gActionPicker->Destroy();
}

// Empties the picker but does not delete the widget. It is reached from several places, such as
// hiding, freeing and the end of a dismissal, so it has to tolerate repeated calls; destroying_
// stops a nested one.
void KwUIActionPicker::Destroy()
{
    if (destroying_) return;
    destroying_ = true;
    isDismissing_ = false;
    flags_ = 0;
    DestroyViews();
    helpButtonJob_ = nullptr;
    gCancelButtonJob = nullptr;
    gActionButtonJob = nullptr;
    actions_.clear();
    if (gActionPicker == this) gActionPicker = nullptr;
    destroying_ = false;
}

void KwUIActionPicker::OnHidePage()
{
    KwPage::OnHidePage();
    Destroy();
}

void KwUIActionPicker::OnFreePage()
{
    Destroy();
    KwPage::OnFreePage();
}

bool KwUIActionPicker::IsOutside(QPoint point) const
{
    // The point and both geometries are in root view coordinates. The gap of 8 between the sheet
    // and the cancel button counts as outside.
    if (mainView_ && mainView_->isVisible() && mainView_->geometry().contains(point)) return false;
    if (cancelButton_ && cancelButton_->isVisible() && cancelButton_->geometry().contains(point))
        return false;
    return true;
}

bool KwUIActionPicker::eventFilter(QObject* watched, QEvent* event)
{
    // Qt passes a press that a child ignores up to its parents, so presses on the sheet can arrive
    // here too. That is why the position decides, not the widget.
    if (watched == rootView_ && event->type() == QEvent::MouseButtonPress) {
        const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (IsOutside(point)) {
            OnOutsideTap();
            return true;
        }
    }
    return KwPage::eventFilter(watched, event);
}

void KwUIActionPicker::OnOutsideTap()
{
    if (flags_ & FlagNoOutsideCancel) return;
    OnCancelButtonTap();
}

void KwUIActionPicker::OnCancelButtonTap()
{
    // A job replaces the cancel sound rather than adding to it, and runs while the picker has not
    // yet been dismissed. Outside taps come through here as well.
    if (gCancelButtonJob)
        gCancelButtonJob();
    else
        KwApp_PlaySound(KwSoundCode("UIca"), false);
    Dismiss();
}

void KwUIActionPicker::OnHelpButtonTap()
{
    KwApp_PlaySound(KwSoundCode("UIac"), false);
    // The picker stays open after the help job.
    if (helpButtonJob_) helpButtonJob_();
}

void KwUIActionPicker::OnActionButtonTap(KwUIActionButton* button)
{
    if (!button) return;
    button->setCheckable(true);
    button->setChecked(true);
    // Runs for whichever action was chosen, before the dismissal, and takes the place of the
    // sound.
    if (gActionButtonJob)
        gActionButtonJob();
    else
        KwApp_PlaySound(KwSoundCode("UIex"), false);
    // The action runs once the picker has gone; the button is kept alive until then.
    const std::shared_ptr<KwUIAction> action = button->GetAction();
    Dismiss([action] {
        if (action && action->isEnabled && action->perform) action->perform();
    });
}
