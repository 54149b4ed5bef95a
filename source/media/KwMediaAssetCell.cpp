/*
 * Draws one row of the grid and turns its mouse events into selections. Init gives the row its
 * items, Update then fetches their images, from memory or by requests whose answers arrive in
 * OnThumbnail, and paintEvent draws from vectors that run parallel to assets_. A gesture may begin
 * on one row and end on another, so clicks, ranges and drags keep their state in one ClickState
 * for all rows; the selection itself stays with the picker. A click goes from press to release to
 * OnTap, a held press starts a drag that OnPan and PanScroll carry on.
 */
#include "KwMediaAssetCell.h"

#include "KwMediaAssetPicker.h"
#include "KwMediaThumbnailCache.h"

#include "appkit/KwSkin.h"
#include "core/KwAppColor.h"
#include "core/KwMainThread.h"
#include "widgets/KwUIBadge.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLineF>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// The click and drag state that all rows share (main thread).
struct ClickState
{
    float thumbSize = 100;
    bool expectingDoubleTap = false;
    int doubleTapWindow = 0; // counts the clicks, so that an old window's end leaves a newer one alone
    // Set by a long press and cleared 100 ms after its release; taps are ignored meanwhile.
    bool didPress = false;
    bool doubleTapSelect = false;
    bool dragSelecting = false;
    // The state a drag gives to the items it passes: the opposite of what its first item had.
    bool hitSelect0 = false;
    // The last tap but one and the last tap, -1 for none; a double click's range starts at the
    // former.
    int hitRow000 = -1, hitCol000 = -1;
    int hitRow00 = -1, hitCol00 = -1;
    int hitRow0 = -1, hitAsset0 = -1;
    int scrollDir = 0;
    QPointer<KwMediaAssetPicker> dragPicker;
    QPoint lastPan;
    QPointer<QTimer> scrollTimer;
};

ClickState& Clicks()
{
    static ClickState state;
    return state;
}

// How close to the grid's top or bottom edge the pointer scrolls a drag selection (points).
constexpr int kEdgeZone = 24;
constexpr int kLongPressMs = 160;
constexpr int kPanScrollMs = 650;
// Limits when a tap becomes a new range start; whether a click counts as double is Qt's own
// decision in mouseDoubleClickEvent.
constexpr int kDoubleTapWindowMs = 500;

QColor SkinColor(const char* name, const QColor& fallback)
{
    return KwApp_GetColor(name, fallback);
}

} // namespace

KwMediaAssetCell::KwMediaAssetCell(QWidget* parent) : QWidget(parent), longPress_(new QTimer(this))
{
    // Qt no longer clears the background, so paintEvent has to fill the whole widget, even without
    // a picker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    longPress_->setSingleShot(true);
    longPress_->setInterval(kLongPressMs);
    connect(longPress_, &QTimer::timeout, this, [this] {
        if (pressed_) OnLongPressBegan(pressPoint_);
    });
}

KwMediaAssetCell::~KwMediaAssetCell()
{
    CancelAsyncImageRequests();
}

void KwMediaAssetCell::Init(KwMediaAssetPicker* picker, int row, std::vector<int> assets)
{
    // First, while picker_ and requests_ still name the old row's cache and requests; later the
    // ids would be lost.
    CancelAsyncImageRequests();
    picker_ = picker;
    row_ = row;
    assets_ = std::move(assets);
    const size_t count = assets_.size();
    requests_.assign(count, 0);
    images_.assign(count, QImage());
    failed_.assign(count, 0);
    animation_.assign(count, 1.0f);
    while (badges_.size() > count) {
        delete badges_.back();
        badges_.pop_back();
    }
    imagesRequested_ = false;
}

int KwMediaAssetCell::GetAssetIndex(int column) const
{
    return column >= 0 && column < int(assets_.size()) ? assets_[size_t(column)] : -1;
}

void KwMediaAssetCell::Reset()
{
    CancelAsyncImageRequests();
    assets_.clear();
    requests_.clear();
    images_.clear();
    failed_.clear();
    animation_.clear();
    for (KwUIBadge* badge : badges_) badge->hide();
    row_ = -1;
    imagesRequested_ = false;
}

void KwMediaAssetCell::CancelAsyncImageRequests()
{
    if (!picker_) return;
    KwMediaThumbnailCache* cache = picker_->GetThumbnailCache();
    for (int& request : requests_) {
        if (request != 0 && cache) cache->Cancel(request);
        request = 0;
    }
}

int KwMediaAssetCell::GetPendingRequestCount() const
{
    return int(std::count_if(requests_.begin(), requests_.end(), [](int request) { return request != 0; }));
}

void KwMediaAssetCell::Update()
{
    if (!picker_) return;
    imagesRequested_ = true;
    KwMediaThumbnailCache* cache = picker_->GetThumbnailCache();
    const int side = picker_->GetThumbnailPixels();
    for (size_t i = 0; i < assets_.size(); ++i) {
        const KwMediaAssetPicker::Asset* asset = picker_->GetAsset(assets_[i]);
        if (!asset) continue;
        // Update may run again while images are on their way; a request left standing would have
        // no id to cancel it by.
        if (requests_[i] != 0) cache->Cancel(requests_[i]);
        requests_[i] = 0;
        images_[i] = cache->GetMemoryImage(asset->path, side);
        failed_[i] = cache->HasFailed(asset->path, side);
        // Asks only for what is neither in memory nor known to fail; OnThumbnail sets the id back
        // to 0.
        if (images_[i].isNull() && !failed_[i]) requests_[i] = cache->Request(asset->path, side);
    }
    LayoutMarks();
    update();
}

void KwMediaAssetCell::LayoutMarks()
{
    if (!picker_) return;
    const int mode = picker_->GetMode();
    const float thumb = GetThumbSize();
    for (size_t i = 0; i < assets_.size(); ++i) {
        // The file-type caption looks at the file's first bytes, once per item.
        if (mode == 3) picker_->ReadAssetType(assets_[i]);
        const KwMediaAssetPicker::Asset* asset = picker_->GetAsset(assets_[i]);
        KwMediaAssetPicker::CaptionTint tint = KwMediaAssetPicker::CaptionTint::Pen;
        const QString text = asset ? KwMediaAssetPicker::GetCaption(*asset, mode, &tint) : QString();
        // A badge lays itself out for its first text: a new text gets a new badge.
        if (badges_.size() > i && badges_[i]->GetText() != text) {
            delete badges_[i];
            // The slot stays, so that badges_ keeps matching the columns; it is filled again just
            // below.
            badges_[i] = nullptr;
        }
        if (badges_.size() <= i) badges_.push_back(nullptr);
        if (!badges_[i]) {
            auto* badge = new KwUIBadge(this);
            badge->SetFixedHeight(32);
            badge->SetBackgroundOuterOutline(QColor(255, 255, 255, 128), 1.5f);
            badge->SetBackgroundColor(SkinColor("#UI-PAPER-COLOR", Qt::white));
            badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            badges_[i] = badge;
        }
        KwUIBadge* badge = badges_[i];
        static const float kFontSizes[] = {12, 10, 10, 15.5f, 10, 12.5f};
        badge->SetMaxWidth(thumb - 13);
        badge->SetTextFontSize(mode >= 0 && mode <= 5 ? kFontSizes[mode] : 12);
        badge->SetTextColor(tint == KwMediaAssetPicker::CaptionTint::Amber ? KwApp_GetAmberTintColor()
                            : tint == KwMediaAssetPicker::CaptionTint::Red
                                ? KwApp_MakeRedTintColor(1)
                                : SkinColor("#UI-PEN-COLOR", Qt::black));
        badge->SetText(text);
        const QRectF frame = GetThumbnailFrame(int(i));
        // 5% in from the corner: for column 1 and a thumb of 100 the frame starts at 101.5, so the
        // badge goes to x = 106, y = 5.
        badge->move(
            QPoint(int(frame.left() + frame.width() * 0.05), int(frame.top() + frame.height() * 0.05)));
        badge->setVisible(!text.isEmpty());
    }
}

void KwMediaAssetCell::Refresh()
{
    // A repaint is enough after a change of selection, since paintEvent asks the picker for it
    // each time.
    update();
}

void KwMediaAssetCell::OnThumbnail(const QString& path, int side, const QImage& image)
{
    if (!picker_ || side != picker_->GetThumbnailPixels()) return;
    for (size_t i = 0; i < assets_.size(); ++i) {
        const KwMediaAssetPicker::Asset* asset = picker_->GetAsset(assets_[i]);
        // Matching by path rather than by request id leaves a reused row untouched by answers for
        // its former items.
        if (!asset || asset->path != path) continue;
        requests_[i] = 0;
        images_[i] = image;
        failed_[i] = image.isNull();
        update();
    }
}

QImage KwMediaAssetCell::GetThumbnail(int column) const
{
    return column >= 0 && column < int(images_.size()) ? images_[size_t(column)] : QImage();
}

bool KwMediaAssetCell::HasThumbnailFailed(int column) const
{
    return column >= 0 && column < int(failed_.size()) && failed_[size_t(column)];
}

KwUIBadge* KwMediaAssetCell::GetBadge(int column) const
{
    return column >= 0 && column < int(badges_.size()) ? badges_[size_t(column)] : nullptr;
}

// ---- Geometry

float KwMediaAssetCell::ThumbSizeForWidth(float width)
{
    // Negated like this, the test also catches NaN.
    if (!(width > 0)) return 100;
    // As many columns as fit with at least 100 points and a gap of 1 each: 320 gives int(3.17) = 3
    // columns of (321 - 3) / 3 = 106, and 3 * 106 + 2 gaps = 320. A row under 101 gets one column.
    const int columns = std::max(1, int(width / 101));
    return (width + 1 - float(columns)) / float(columns);
}

float KwMediaAssetCell::GetThumbSize()
{
    return Clicks().thumbSize;
}

void KwMediaAssetCell::SetThumbSize(float size)
{
    Clicks().thumbSize = size;
}

float KwMediaAssetCell::GetThumbnailWidth()
{
    return Clicks().thumbSize + 1;
}

QRectF KwMediaAssetCell::GetThumbnailFrame(int column) const
{
    const float thumb = GetThumbSize();
    // The half point puts the 1-wide border on whole pixels; each column starts thumb + 1 after
    // the last, so at 106 column 2 starts at 214.5.
    return QRectF(0.5 + double(column) * (thumb + 1), 0.5, thumb, thumb);
}

int KwMediaAssetCell::HitTest(QPointF point)
{
    // Also sets the size shared by all rows, so the frames tested fit the present width. A point
    // in the gap between two frames gives -1: with thumbs of 106, x = 107 lies between 106.5 and
    // 107.5.
    SetThumbSize(ThumbSizeForWidth(float(width())));
    for (int i = 0; i < int(assets_.size()); ++i)
        if (GetThumbnailFrame(i).contains(point)) return i;
    return -1;
}

void KwMediaAssetCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutMarks();
}

// ---- Drawing

void KwMediaAssetCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor paper = SkinColor("#UI-PAPER-2", QColor(242, 242, 247));
    painter.fillRect(rect(), paper);
    if (!picker_) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QColor border = SkinColor("#UI-BORDER-COLOR", QColor(200, 200, 200));
    border.setAlphaF(0.7f);
    const bool deleting = picker_->IsPickingToDelete();
    for (int i = 0; i < int(assets_.size()); ++i) {
        const QRectF frame = GetThumbnailFrame(i);
        const float phase = animation_[size_t(i)];
        painter.save();
        if (phase < 1) {
            // The selection's bounce: from 0.9 of the size and 0.7 alpha back to whole.
            const double scale = 0.9 + 0.1 * (phase - 0.7) / 0.3;
            // Moving the centre to the origin and back makes the item shrink about its middle:
            // phase 0.85 gives scale 0.95.
            painter.translate(frame.center());
            painter.scale(scale, scale);
            painter.translate(-frame.center());
            painter.setOpacity(phase);
        }
        painter.fillRect(frame, paper);
        const QImage& image = images_[size_t(i)];
        if (!image.isNull()) {
            // Aspect fit: 200 by 100 in a frame of 100 is drawn as 100 by 50, centred, with paper
            // above and below.
            QSizeF drawn = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
            QRectF target(QPointF(0, 0), drawn);
            target.moveCenter(frame.center());
            painter.drawImage(target, image);
        } else if (failed_[size_t(i)]) {
            // A photo that cannot be read shows the placeholder.
            painter.setPen(QColor::fromRgbF(0.7f, 0.7f, 0.7f));
            QFont font = painter.font();
            font.setPixelSize(std::max(8, int(frame.height() * 0.4)));
            painter.setFont(font);
            painter.drawText(frame, Qt::AlignCenter, QStringLiteral("⌧"));
        }
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
        if (picker_->IsAssetSelected(assets_[size_t(i)])) {
            // The selection mark in the bottom-right corner: a check, or the trash can while deleting.
            const double d = std::clamp(frame.width() * 0.22, 14.0, 26.0);
            // The mark is 22% of the frame within 14 to 26: 22 at 100, 14 at 50, 26 at 150; the
            // glyph is laid out in fractions of it.
            const QRectF mark(frame.right() - d - 4, frame.bottom() - d - 4, d, d);
            painter.setPen(QPen(Qt::white, 1.5));
            painter.setBrush(deleting ? QColor(220, 50, 47) : QColor(10, 132, 255));
            painter.drawEllipse(mark);
            QPainterPath glyph;
            if (deleting) {
                glyph.addRect(QRectF(mark.left() + d * 0.32, mark.top() + d * 0.34, d * 0.36, d * 0.42));
                glyph.moveTo(mark.left() + d * 0.25, mark.top() + d * 0.3);
                glyph.lineTo(mark.right() - d * 0.25, mark.top() + d * 0.3);
            } else {
                glyph.moveTo(mark.left() + d * 0.27, mark.top() + d * 0.52);
                glyph.lineTo(mark.left() + d * 0.44, mark.top() + d * 0.68);
                glyph.lineTo(mark.left() + d * 0.74, mark.top() + d * 0.34);
            }
            painter.setPen(
                QPen(Qt::white, std::max(1.5, d * 0.1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(glyph);
        }
        painter.restore();
    }
}

// ---- Selecting one item

void KwMediaAssetCell::SelectAsset(bool selected, int column)
{
    const int index = GetAssetIndex(column);
    if (!picker_ || index < 0) return;
    ClickState& clicks = Clicks();
    const bool current = picker_->IsAssetSelected(index);
    // No drag is running yet, so this item sets the direction: starting on an unselected item
    // makes the drag select, on a selected one deselect.
    if (clicks.hitRow0 == -1) clicks.hitSelect0 = !current;
    if (selected != current) {
        QPointer<KwMediaAssetCell> self(this);
        picker_->SelectAsset(selected, index);
        // Picking one item finishes the pick, which may take the grid away.
        if (!self || !picker_ || !picker_->isVisible()) return;
    }
    AnimateAssetSelection(column);
    picker_->ScrollToRow(row_, 0, true);
}

void KwMediaAssetCell::ToggleAssetSelected(int column)
{
    const int index = GetAssetIndex(column);
    if (!picker_ || index < 0) return;
    SelectAsset(!picker_->IsAssetSelected(index), column);
}

void KwMediaAssetCell::AnimateAssetSelection(int column)
{
    if (column < 0 || column >= int(animation_.size())) return;
    // A bounce still running is left to finish; a second animation would fight over the same
    // value.
    if (animation_[size_t(column)] < 1) {
        update();
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.7);
    animation->setEndValue(1.0);
    animation->setDuration(150);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, column](const QVariant& value) {
        if (column < int(animation_.size())) animation_[size_t(column)] = value.toFloat();
        update();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, column] {
        // Must end at 1 exactly: anything less counts as still running and would block the next
        // bounce.
        if (column < int(animation_.size())) animation_[size_t(column)] = 1;
        update();
    });
    animation_[size_t(column)] = 0.7f;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Clicks

void KwMediaAssetCell::ResetClickState()
{
    // A scroll timer still running needs no stop: PanScroll returns once scrollDir is 0.
    // doubleTapWindow keeps its count, so that old timers still miss newer windows.
    ClickState& clicks = Clicks();
    clicks.expectingDoubleTap = false;
    clicks.hitRow000 = clicks.hitRow00 = clicks.hitCol00 = clicks.hitCol000 = -1;
    clicks.hitRow0 = clicks.hitAsset0 = -1;
    clicks.doubleTapSelect = false;
    clicks.didPress = false;
    clicks.dragSelecting = false;
    clicks.scrollDir = 0;
}

bool KwMediaAssetCell::IsDragSelecting()
{
    return Clicks().dragSelecting;
}

bool KwMediaAssetCell::IsExpectingDoubleTap()
{
    return Clicks().expectingDoubleTap;
}

int KwMediaAssetCell::GetScrollDirection()
{
    return Clicks().scrollDir;
}

void KwMediaAssetCell::OnTap(QPointF point)
{
    ClickState& clicks = Clicks();
    if (!picker_ || picker_->IsScrolling() || clicks.didPress) return;
    const int column = HitTest(point);
    clicks.hitAsset0 = column;
    if (column < 0) return;
    if (!picker_->IsMultiPickingAllowed()) {
        SelectAsset(true, column);
        return;
    }
    QPointer<KwMediaAssetCell> self(this);
    ToggleAssetSelected(column);
    if (!self || !picker_) return;
    // The second tap of a double click toggles its item back but must not move the range start.
    if (clicks.expectingDoubleTap) return;
    clicks.expectingDoubleTap = true;
    const int window = ++clicks.doubleTapWindow;
    // The application is the context, so the window closes even if this row is deleted; the number
    // keeps a window opened before ResetClickState from closing a newer one.
    QTimer::singleShot(kDoubleTapWindowMs, QCoreApplication::instance(), [window] {
        if (Clicks().doubleTapWindow == window) Clicks().expectingDoubleTap = false;
    });
    // Tap A, later double-click B: B's first tap moves A to hitRow000 and takes A's state, its
    // second tap stops above, and OnDoubleTap gives that state to A through B.
    clicks.hitRow000 = clicks.hitRow00;
    clicks.hitRow00 = row_;
    clicks.hitCol000 = clicks.hitCol00;
    clicks.hitCol00 = column;
    if (clicks.hitRow000 >= 0)
        clicks.doubleTapSelect =
            picker_->IsAssetSelected(picker_->GetAssetIndex(clicks.hitRow000, clicks.hitCol000));
}

void KwMediaAssetCell::OnDoubleTap(QPointF point)
{
    ClickState& clicks = Clicks();
    if (!picker_ || picker_->IsScrolling() || clicks.didPress) return;
    if (!picker_->IsMultiPickingAllowed()) return;
    const int column = HitTest(point);
    if (column < 0) return;
    // The range start becomes the last tap again, so the next double click extends from the same
    // item. After a single tap hitRow000 is -1 and no range is made.
    clicks.hitRow00 = clicks.hitRow000;
    clicks.hitCol00 = clicks.hitCol000;
    if (row_ >= 0 && clicks.hitRow00 >= 0)
        picker_->SelectAssetsInRange(clicks.doubleTapSelect, clicks.hitRow00, clicks.hitCol00, row_, column);
}

void KwMediaAssetCell::OnLongPressBegan(QPointF point)
{
    ClickState& clicks = Clicks();
    if (!picker_ || picker_->IsScrolling()) return;
    QPointer<KwMediaAssetCell> self(this);
    // Before didPress is set, or OnTap would return; it toggles the first item and through
    // SelectAsset fixes hitSelect0.
    OnTap(point);
    if (!self || !picker_ || !picker_->isVisible()) return;
    clicks.didPress = true;
    clicks.dragSelecting = true;
    clicks.dragPicker = picker_;
    clicks.hitRow0 = clicks.hitAsset0 >= 0 ? row_ : -1;
    picker_->SetDragSelectActive(true);
}

void KwMediaAssetCell::OnLongPressEnded()
{
    ClickState& clicks = Clicks();
    // The delay swallows a tap that comes right on the heels of the release; with no row captured,
    // the timer may outlive this one.
    QTimer::singleShot(100, QCoreApplication::instance(), [] { Clicks().didPress = false; });
    if (!clicks.dragSelecting) return;
    clicks.dragSelecting = false;
    if (clicks.dragPicker) clicks.dragPicker->SetDragSelectActive(false);
}

void KwMediaAssetCell::OnPan(KwMediaAssetPicker* picker, QPoint viewportPoint)
{
    ClickState& clicks = Clicks();
    if (!clicks.dragSelecting || !picker) return;
    clicks.lastPan = viewportPoint;
    const int height = picker->GetTableView()->viewport()->height();
    // In a viewport 600 high, y below 24 scrolls up and y above 576 down.
    clicks.scrollDir = viewportPoint.y() < kEdgeZone ? -1 : viewportPoint.y() > height - kEdgeZone ? 1 : 0;
    int column = -1;
    KwMediaAssetCell* cell = picker->GetCellAt(viewportPoint, &column);
    if (clicks.scrollDir != 0) {
        if (cell && column >= 0) {
            clicks.hitRow0 = cell->row_;
            clicks.hitAsset0 = column;
        }
        if (!clicks.scrollTimer || !clicks.scrollTimer->isActive()) PanScroll();
        return;
    }
    if (!cell || column < 0) return;
    if (cell->row_ != clicks.hitRow0 || column != clicks.hitAsset0) {
        const int index = cell->GetAssetIndex(column);
        // Items take the drag's state rather than flip, so passing over one twice does not undo
        // it.
        if (picker->IsAssetSelected(index) == clicks.hitSelect0)
            cell->AnimateAssetSelection(column);
        else
            cell->ToggleAssetSelected(column);
        clicks.hitRow0 = cell->row_;
        clicks.hitAsset0 = column;
    }
}

// One step of edge scrolling: moves one row, applies the drag's state to the item under the
// pointer and starts the timer for the next step. It ends by itself when the pointer leaves the
// edge, the drag stops or no row is left.
void KwMediaAssetCell::PanScroll()
{
    ClickState& clicks = Clicks();
    KwMediaAssetPicker* picker = clicks.dragPicker;
    if (!picker || clicks.scrollDir == 0 || !clicks.dragSelecting) return;
    int row = -1;
    if (clicks.scrollDir < 0 && clicks.hitRow0 >= 1)
        row = clicks.hitRow0 - 1;
    else if (clicks.scrollDir > 0 && clicks.hitRow0 >= 0 && clicks.hitRow0 + 1 < picker->GetNumberOfRows())
        row = clicks.hitRow0 + 1;
    if (row < 0) return;
    picker->ScrollToRow(row, clicks.scrollDir < 0 ? 1 : 3, false);
    clicks.hitRow0 = row;
    clicks.hitAsset0 = -1;
    // The rows passing under the pointer take the drag's state.
    int column = -1;
    KwMediaAssetCell* cell = picker->GetCellAt(clicks.lastPan, &column);
    // After the scroll the pointer may lie over a row other than the one stepped to; that one is
    // left alone.
    if (cell && column >= 0 && cell->row_ == row) {
        if (picker->IsAssetSelected(cell->GetAssetIndex(column)) != clicks.hitSelect0)
            cell->ToggleAssetSelected(column);
        clicks.hitAsset0 = column;
    }
    if (!clicks.scrollTimer) {
        // Owned by the application, not a row, since rows are reused while the drag scrolls.
        clicks.scrollTimer = new QTimer(QCoreApplication::instance());
        clicks.scrollTimer->setSingleShot(true);
        clicks.scrollTimer->setInterval(kPanScrollMs);
        QObject::connect(clicks.scrollTimer, &QTimer::timeout, [] { PanScroll(); });
    }
    clicks.scrollTimer->start();
}

void KwMediaAssetCell::OnPanEnded()
{
    ClickState& clicks = Clicks();
    // hitRow0 at -1 lets the next press choose the drag's state afresh in SelectAsset.
    clicks.hitRow0 = clicks.hitAsset0 = -1;
    clicks.scrollDir = 0;
    if (clicks.scrollTimer) clicks.scrollTimer->stop();
}

// ---- Pointer events

void KwMediaAssetCell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    pressPoint_ = event->position();
    longPress_->start();
    // Accepting the press makes Qt send the moves and the release here too, even outside the row.
    event->accept();
}

void KwMediaAssetCell::mouseMoveEvent(QMouseEvent* event)
{
    // A drag selection goes on whichever row the pointer's events reach: the row it began on may have
    // scrolled away and been reused.
    if (Clicks().dragSelecting) {
        // Viewport coordinates, because the row itself moves as the grid scrolls.
        if (picker_) OnPan(picker_, mapTo(picker_->GetTableView()->viewport(), event->position().toPoint()));
        event->accept();
        return;
    }
    if (!pressed_) return QWidget::mouseMoveEvent(event);
    // More than 10 points cancels the long press only: pressed_ stays set, so the release still
    // counts as a tap.
    if (QLineF(event->position(), pressPoint_).length() > 10) {
        // A move before the press is long is no press.
        longPress_->stop();
    }
    event->accept();
}

void KwMediaAssetCell::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    longPress_->stop();
    // The long press has already toggled its item, so its release ends the drag and makes no tap.
    if (Clicks().dragSelecting || Clicks().didPress) {
        pressed_ = false;
        doubleClicked_ = false;
        OnPanEnded();
        OnLongPressEnded();
        event->accept();
        return;
    }
    if (!pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    const QPointF point = event->position();
    QPointer<KwMediaAssetCell> self(this);
    OnTap(point);
    // The tap may have finished the pick and deleted this row. The range comes after it, since
    // OnTap prepares the range start.
    if (self && doubleClicked_) {
        doubleClicked_ = false;
        OnDoubleTap(point);
    }
    event->accept();
}

void KwMediaAssetCell::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    // Each click of a double click is a click too: the release that follows handles both.
    pressed_ = true;
    pressPoint_ = event->position();
    doubleClicked_ = true;
    event->accept();
}
