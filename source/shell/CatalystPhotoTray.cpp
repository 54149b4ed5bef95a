/*
 * Shows the host's photos and videos as a horizontal strip of cards with sort, batch, add, remove
 * and size controls. Refresh rebuilds controls and cards from the host's callbacks, after
 * UpdateOrder has renewed the two-way map between items (the host's indexes) and slots (places in
 * the strip). Up to kMaxRealCards every item has a card; above that only the slots near the view
 * do. LoadThumbnails queues decodes for a background task, whose results return to the main thread
 * through HandOverThumbnails and ApplyThumbnail. The updating flag keeps scroll and layout signals
 * from re-entering the card code.
 */
#include "CatalystPhotoTray.h"
#include "CatalystFileDropHandler.h"
#include "ShellSettingsTable.h"

#include "appkit/KwSkin.h"
#include "canvas/CanvasPhotoDisplay.h"
#include "core/KwAsyncQueue.h"
#include "core/KwPrint.h"
#include "core/KwSettings.h"
#include "core/KwStatus.h"
#include "imaging/KwImageDecoder.h"
#include "media/KwMediaAssets.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <numeric>

namespace {

constexpr int kThumbnailPixels = 320;
constexpr int kScrollerTop = 32, kScrollerHeight = 126;

// A thumbnail of at most 320 pixels on its long side: photos go through the imaging library's preview
// decode, which reads every format the application does (HEIC and AVIF too) already scaled (a JPEG
// decodes at a fraction of its size, a HEIF from its own thumbnail) and upright; videos give a frame.
// A JPEG that carries a thumbnail of its own, of its shape, whose shorter side covers the largest card on
// this screen (minShortSide) shows that one: a few kilobytes decoded instead of every block of the photo,
// which a batch would otherwise pay beside its exports.
QImage DecodeThumbnail(const QString& path, bool video, int minShortSide)
{
    QImage image;
    if (video) {
        image = KwMediaAssets::ExtractVideoFrame(KwFilePath(path), -1, false).GetQImage();
    } else {
        QByteArray bytes;
        // An unreadable file ends as a null image, which ApplyThumbnail does not cache, so the
        // card goes on showing its number.
        if (!KwImageDecoder::ReadFile(path, &bytes)) return QImage();
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        const size_t size = size_t(bytes.size());
        // The decoder's checks hold for thumbnails too: a forged, damaged or truncated file gives none,
        // whatever thumbnail it carries.
        KwImageDecoder::Info info;
        if (KwImageDecoder::ReadInfo(data, size, &info) && KwImageDecoder::IsCompleteJpeg(data, size)) {
            const QImage own = CanvasPhotoDisplay::DecodeExifThumbnail(bytes);
            // Compares the shorter side because the card is filled by it. At a pixel ratio of 1
            // the limit is 98 and an embedded 160 x 120 picture is used; at a ratio of 2 the limit
            // is 196 and the photo itself is decoded.
            if (!own.isNull() && std::min(own.width(), own.height()) >= minShortSide) image = own;
        }
        if (image.isNull())
            image = KwImageDecoder::Decode(data, size, 1, kThumbnailPixels, path.toUtf8().constData())
                        .GetUprightQImage();
    }
    // Small pictures are returned as they are, not enlarged; a larger one is fitted into the
    // square, so a video frame of 1920 x 1080 becomes 320 x 180.
    if (image.isNull() || (image.width() <= kThumbnailPixels && image.height() <= kThumbnailPixels))
        return image;
    return image.scaled(kThumbnailPixels, kThumbnailPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QColor TintColour(const QPalette& palette)
{
    const QColor tint = KwApp_MakeColor("#UI-TINT-COLOR", 1);
    return tint.isValid() ? tint : palette.color(QPalette::Highlight);
}

QColor SeparatorColour(const QPalette& palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.22f);
    return colour;
}

QColor TertiaryFillColour(const QPalette& palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.09f);
    return colour;
}

QColor SecondaryLabelColour(const QPalette& palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.6f);
    return colour;
}

QFont TrayFont(int pixels, bool semibold)
{
    QFont font;
    font.setPixelSize(pixels);
    if (semibold) font.setWeight(QFont::DemiBold);
    return font;
}

// The spinning wheel beside the title while the status marks running work.
class ActivityWheel : public QWidget
{
public:
    explicit ActivityWheel(QWidget* parent) : QWidget(parent)
    {
        // Twelve steps of 80 ms make one turn in just under a second.
        timer.setInterval(80);
        QObject::connect(&timer, &QTimer::timeout, this, [this] {
            step = (step + 1) % 12;
            update();
        });
        hide();
    }
    // The timer runs only while the wheel is to be seen, so an idle tray causes no repaints.
    void SetSpinning(bool spinning)
    {
        setVisible(spinning);
        if (spinning)
            timer.start();
        else
            timer.stop();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        const double radius = std::min(width(), height()) / 2.0;
        for (int i = 0; i < 12; ++i) {
            QColor colour = palette().color(QPalette::WindowText);
            // Opacity rises with the spoke's distance behind the step: at step 0 spoke 0 has 0.15
            // and spoke 11 has 1.0; at step 1 the full spoke is spoke 0. The bright spoke thus
            // moves on clockwise by one place per tick.
            colour.setAlphaF(float(0.15 + 0.85 * ((i + 12 - step) % 12) / 11.0));
            painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
            painter.rotate(30);
        }
    }

private:
    QTimer timer;
    int step = 0;
};

} // namespace

// ---- Card

CatalystPhotoTrayCard::CatalystPhotoTrayCard(QWidget* parent) : QAbstractButton(parent)
{
    // A click must not take the focus to the card: the arrow keys are handled by the scroll view,
    // to which MakeCard's click handler gives the focus.
    setFocusPolicy(Qt::NoFocus);
    // Makes Qt emit customContextMenuRequested, which MakeCard connects to ShowCardMenu.
    setContextMenuPolicy(Qt::CustomContextMenu);
}

// Binds the card to an item of the host, not to a slot. A new item discards the old picture and
// shows the number counted from 1 until a thumbnail comes; the same item again changes nothing, so
// its picture stays.
void CatalystPhotoTrayCard::SetItem(int item_)
{
    if (item == item_) return;
    item = item_;
    thumbnail = QImage();
    setProperty("tag", CatalystPhotoTray::kCardTagBase + item);
    setObjectName(QStringLiteral("catalystPhotoTrayCard%1").arg(item));
    setText(QString::number(item + 1));
    update();
}

// A null image takes the picture away and brings the number back, since paintEvent draws the text
// only without a picture.
void CatalystPhotoTrayCard::SetThumbnail(const QImage& image)
{
    thumbnail = image;
    setText(image.isNull() ? QString::number(item + 1) : QString());
    update();
}

void CatalystPhotoTrayCard::SetCurrent(bool current_)
{
    if (current == current_) return;
    current = current_;
    setAccessibleDescription(current ? tr("Selected") : QString());
    update();
}

void CatalystPhotoTrayCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, 7, 7);
    painter.fillPath(shape, TertiaryFillColour(palette()));
    if (!thumbnail.isNull()) {
        // Aspect fill: the middle of the picture covers the card.
        const QSizeF size = QSizeF(thumbnail.size()).scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
        // The target is centred and may reach beyond the card, which the clip below cuts off. On a
        // card of 60 the bounds are 59 wide, and a 320 x 240 picture is drawn about 78.7 x 59,
        // losing nearly 10 on the left and on the right.
        const QRectF target(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2,
                            size.width(), size.height());
        painter.save();
        painter.setClipPath(shape);
        painter.drawImage(target, thumbnail);
        // Lifts the clip, so that the border drawn last is not cut along the shape's edge.
        painter.restore();
    } else {
        painter.setFont(TrayFont(13, true));
        painter.setPen(SecondaryLabelColour(palette()));
        painter.drawText(bounds, Qt::AlignCenter, text());
    }
    if (isDown()) painter.fillPath(shape, QColor(0, 0, 0, 40));
    const double border = current ? 2.0 : 0.5;
    painter.setPen(QPen(current ? TintColour(palette()) : SeparatorColour(palette()), border));
    painter.setBrush(Qt::NoBrush);
    // A pen paints half its width on either side of the path. Moving the outline in by that half
    // keeps the whole stroke inside the widget: 1 for the current card's border of 2.
    painter.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 7, 7);
}

// ---- Scroller

CatalystPhotoTrayScrollView::CatalystPhotoTrayScrollView(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("catalystPhotoTrayScroll"));
    setFrameShape(QFrame::NoFrame);
    // Both bars are hidden but still work: the horizontal one holds the scroll position that
    // GetOffset and SetOffset use, and its valueChanged signal drives OnScrolled.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The tray sets the strip's size itself in Refresh; a resizable widget would be stretched to
    // the viewport instead.
    setWidgetResizable(false);
    setFocusPolicy(Qt::StrongFocus);
    // The cards lie on the tray's own background.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
}

int CatalystPhotoTrayScrollView::GetOffset() const
{
    return horizontalScrollBar()->value();
}

// Without a widget the content counts as exactly as wide as the view, which leaves nothing to
// scroll.
int CatalystPhotoTrayScrollView::GetContentWidth() const
{
    return widget() ? widget()->width() : viewport()->width();
}

// Callers may pass any position, as those that centre a card or page past an end do. With content
// 900 wide in a view of 600 the limit is 300, so 450 becomes 300 and a negative value becomes 0.
void CatalystPhotoTrayScrollView::SetOffset(double x)
{
    const int limit = std::max(GetContentWidth() - viewport()->width(), 0);
    horizontalScrollBar()->setValue(int(std::lround(std::clamp(x, 0.0, double(limit)))));
}

void CatalystPhotoTrayScrollView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    // With Shift or Alt held, or with no handler set, the key goes to the scroll area's own
    // handling below.
    if (arrow && !(mods & (Qt::ShiftModifier | Qt::AltModifier)) && onArrow) {
        // Command on a Mac keyboard is Control here: one page of cards.
        onArrow(event->key() == Qt::Key_Left ? -1 : 1,
                (mods & (Qt::ControlModifier | Qt::MetaModifier)) != 0);
        // Accepting ends the event here. Passed on to the tray, the same key would move the
        // selection a second time through its keyPressEvent.
        event->accept();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

// ---- Scrollbar

CatalystPhotoTrayScrollbar::CatalystPhotoTrayScrollbar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("catalystPhotoTrayScrollbar"));
    setAccessibleName(tr("Photo tray scroll position"));
    // Reached by Tab but not by a click, so scrolling with the mouse leaves the arrow keys with
    // the cards.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

// The thumb's share of the track is the view's share of the content, at least 32 and at most the
// whole track. For a track of 564, a view of 600, content of 2400 and an offset of 900, the width
// is 141 and the position is halfway through the remaining 423, at 211.5. The inner maxima keep
// both divisions from dividing by zero.
QRectF CatalystPhotoTrayScrollbar::ThumbRect() const
{
    const double b = width();
    if (!scrollView) return QRectF(0, 4, b, 8);
    const double v = scrollView->viewport()->width();
    const double c = std::max<double>(scrollView->GetContentWidth(), v);
    const double o = scrollView->GetOffset();
    const double w = std::min(std::max(v * b / std::max(c, 1.0), 32.0), b);
    const double f = std::clamp(o / std::max(c - v, 1.0), 0.0, 1.0);
    return QRectF(f * (b - w), 4, w, 8);
}

// Has to be called after each change of offset, content width or view width, because the thumb is
// computed while painting and nothing is stored here. Content up to one pixel wider than the view
// still hides the bar.
void CatalystPhotoTrayScrollbar::SyncWithScrollView()
{
    if (!scrollView) return;
    const double v = scrollView->viewport()->width();
    const double c = scrollView->GetContentWidth();
    const double o = scrollView->GetOffset();
    setVisible(c > v + 1);
    setAccessibleDescription(
        QString::asprintf("%.0f%%", 100 * std::clamp(o / std::max(c - v, 1.0), 0.0, 1.0)));
    update();
}

// The offset is clamped by the scroll view, whose valueChanged signal also lets the tray renew its
// cards and thumbnails. The sync here repaints the thumb even when the offset did not change.
void CatalystPhotoTrayScrollbar::MoveToOffset(double x)
{
    if (!scrollView) return;
    scrollView->SetOffset(x);
    SyncWithScrollView();
}

void CatalystPhotoTrayScrollbar::Increment()
{
    // A page is nine tenths of the view, so a strip of the old content stays in sight: 540 in a
    // view of 600.
    if (scrollView) MoveToOffset(scrollView->GetOffset() + 0.9 * scrollView->viewport()->width());
}

void CatalystPhotoTrayScrollbar::Decrement()
{
    if (scrollView) MoveToOffset(scrollView->GetOffset() - 0.9 * scrollView->viewport()->width());
}

void CatalystPhotoTrayScrollbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(TertiaryFillColour(palette()));
    painter.drawRoundedRect(QRectF(0, 4, width(), 8), 4, 4);
    painter.setBrush(SecondaryLabelColour(palette()));
    painter.drawRoundedRect(ThumbRect(), 4, 4);
}

void CatalystPhotoTrayScrollbar::mousePressEvent(QMouseEvent* event)
{
    if (!scrollView || event->button() != Qt::LeftButton) return;
    const QRectF thumb = ThumbRect();
    const double x = event->position().x();
    // Only a press on the thumb starts a drag; one beside it moves a page towards the pointer and
    // leaves dragging off, so later moves do nothing.
    if (x >= thumb.left() && x <= thumb.right()) {
        dragging = true;
        dragLastX = x;
    } else if (x < thumb.left()) {
        Decrement();
    } else {
        Increment();
    }
}

void CatalystPhotoTrayScrollbar::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging || !scrollView) return;
    const double x = event->position().x();
    const double travel = width() - ThumbRect().width();
    // A thumb as wide as the track cannot travel, and dividing by zero must be avoided.
    if (travel > 0) {
        const double v = scrollView->viewport()->width();
        const double c = scrollView->GetContentWidth();
        // Scales pointer movement from the thumb's travel to the content's. With a travel of 423
        // and 1800 of hidden content, 10 pixels on the track scroll by about 43.
        MoveToOffset(scrollView->GetOffset() + (x - dragLastX) * std::max(c - v, 0.0) / travel);
    }
    // Each move counts from the one before, so the position is brought up to date even when
    // nothing could be scrolled.
    dragLastX = x;
}

void CatalystPhotoTrayScrollbar::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
}

void CatalystPhotoTrayScrollbar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Right || event->key() == Qt::Key_PageDown)
        Increment();
    else if (event->key() == Qt::Key_Left || event->key() == Qt::Key_PageUp)
        Decrement();
    else
        QWidget::keyPressEvent(event);
}

// ---- Tray

CatalystPhotoTray::CatalystPhotoTray(Host host_, QWidget* parent)
    : QWidget(parent), host(std::move(host_)), thumbnailJobs(std::make_shared<ThumbnailJobs>()),
      self(std::make_shared<CatalystPhotoTray*>(this))
{
    setObjectName(QStringLiteral("catalystPhotoTray"));
    setAccessibleName(tr("Photos tray"));
    setFixedHeight(kHeight);
    setMinimumWidth(320);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    // Has to be known before the Refresh at the end of the constructor, which sorts by it.
    sortMode = ReadStoredSortMode();

    title = new QLabel(this);
    title->setObjectName(QStringLiteral("catalystPhotoTrayTitle"));
    title->setFont(TrayFont(13, true));
    activity = new ActivityWheel(this);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("catalystPhotoTrayStatus"));
    status->setFont(TrayFont(12, false));
    status->setForegroundRole(QPalette::PlaceholderText);
    status->hide();

    batchButton = new QPushButton(tr("Batch Process All"), this);
    batchButton->setObjectName(QStringLiteral("catalystPhotoTrayBatchButton"));
    batchButton->setFont(TrayFont(13, true));
    batchButton->setAccessibleName(tr("Batch Process All Photos"));
    // Refresh casts this button's graphics effect to QGraphicsOpacityEffect without a check, so
    // the effect must be installed before the first Refresh and stay of this type.
    batchButton->setGraphicsEffect(new QGraphicsOpacityEffect(batchButton));
    connect(batchButton, &QPushButton::clicked, this, [this] {
        // The same callback serves both labels of the button: while a batch runs Refresh calls it
        // "Cancel Batch", and it is for the host to tell start from cancel.
        if (host.batch) host.batch();
    });

    sortButton = new QPushButton(tr("Sort ▾"), this);
    sortButton->setObjectName(QStringLiteral("catalystPhotoTraySortButton"));
    sortButton->setAccessibleName(tr("Sort photos in tray"));
    auto* sortMenu = new QMenu(tr("Sort Photos"), sortButton);
    const QStringList titles = SortModeTitles();
    for (int mode = 0; mode < titles.size(); ++mode) {
        QAction* action = sortMenu->addAction(titles[mode], this, [this, mode] { SetSortMode(mode); });
        action->setCheckable(true);
        action->setData(mode);
    }
    // The ticks are set when the menu opens, so SetSortMode need not know about the menu.
    connect(sortMenu, &QMenu::aboutToShow, this, [this, sortMenu] {
        for (QAction* action : sortMenu->actions()) action->setChecked(action->data().toInt() == sortMode);
    });
    sortButton->setMenu(sortMenu);
    // The title carries the arrow.
    sortButton->setStyleSheet(QStringLiteral("QPushButton::menu-indicator{image:none;width:0px;}"));

    // The footer lives in the page's bottom row; without a page it stays inside the tray, hidden.
    footer = new QWidget(parent ? parent : this);
    footer->setObjectName(QStringLiteral("catalystTrayControlsFooter"));
    if (!parent) footer->hide();
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(10, 2, 10, 2);
    footerLayout->setSpacing(6);
    footerLayout->addStretch(1);
    addButton = new QPushButton(tr("Add…"), footer);
    addButton->setAccessibleName(tr("Add Photos to Tray"));
    connect(addButton, &QPushButton::clicked, this, [this] {
        // Asked again at the click, because the button is disabled only by a Refresh and a batch
        // may have begun since the last one.
        if (IsBatchRunning()) return;
        KwPrint("[Ts+ Drop] tray add action: emptyState=0 secondsSinceDrop=%.2f",
                KwGetReferenceTime() - gCatalystLastTrayDropT0);
        if (host.add) host.add();
    });
    removeAllButton = new QPushButton(tr("Remove All"), footer);
    removeAllButton->setAccessibleName(tr("Remove All Photos from Tray"));
    connect(removeAllButton, &QPushButton::clicked, this, [this] {
        if (IsBatchRunning()) return;
        if (host.removeAll) host.removeAll();
        SetStatus(tr("Tray cleared"), false);
    });
    footerLayout->addWidget(addButton);
    footerLayout->addWidget(removeAllButton);
    sizeGroup = new QButtonGroup(this);
    const char* sizeNames[] = {"S", "M", "L", "XL"};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QToolButton(footer);
        button->setText(QString::fromLatin1(sizeNames[i]));
        button->setCheckable(true);
        button->setAccessibleName(tr("Photo thumbnail size"));
        // The button's id is its size index, the number that SetCardSize and CardSideOf take.
        sizeGroup->addButton(button, i);
        footerLayout->addWidget(button);
    }
    // idClicked is emitted for clicks only, not for setChecked. Choosing the button here, or again
    // in SetCardSize, therefore starts no further call.
    sizeGroup->button(1)->setChecked(true);
    connect(sizeGroup, &QButtonGroup::idClicked, this, &CatalystPhotoTray::SetCardSize);

    emptyState = new QPushButton(this);
    emptyState->setObjectName(QStringLiteral("catalystPhotoTrayEmptyState"));
    emptyState->setAccessibleName(tr("Add photos or a folder"));
    emptyState->setAccessibleDescription(
        tr("Click to choose one or more photos or a folder, or drag them here"));
    emptyState->setFlat(true);
    auto* hint = new QLabel(tr("Drag & drop one or more photos, or a folder\n—or click to select photos or "
                               "folders from anywhere—\nJPEG · PNG · HEIC · TIFF · GIF · BMP · DNG · AVIF"),
                            emptyState);
    hint->setObjectName(QStringLiteral("catalystPhotoTrayHint"));
    hint->setFont(TrayFont(15, false));
    hint->setForegroundRole(QPalette::PlaceholderText);
    // The label covers much of the button; without this it would take the clicks meant for it.
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(emptyState, &QPushButton::clicked, this, [this] {
        if (IsBatchRunning()) return;
        const double sinceDrop = KwGetReferenceTime() - gCatalystLastTrayDropT0;
        KwPrint("[Ts+ Drop] tray add action: emptyState=1 secondsSinceDrop=%.2f", sinceDrop);
        // The click that ends a drop on the empty tray is no request to add more.
        if (sinceDrop < 2.0) {
            KwPrint("[Ts+ Drop] suppressed empty-tray click immediately after drop");
            return;
        }
        if (host.add) host.add();
    });

    scroll = new CatalystPhotoTrayScrollView(this);
    strip = new QWidget();
    strip->setObjectName(QStringLiteral("catalystPhotoTrayStrip"));
    strip->setBackgroundRole(QPalette::Window);
    strip->setAutoFillBackground(true);
    // The strip was made without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(strip);
    scroll->onArrow = [this](int step, bool page) { OnArrow(step, page); };
    connect(scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { OnScrolled(); });
    scrollbar = new CatalystPhotoTrayScrollbar(this);
    scrollbar->SetScrollView(scroll);

    // Comes after all children are made, since LayOut places each of them. Refresh reads the
    // viewport's size, so it must follow LayOut.
    LayOut();
    Refresh();
}

// Clears the pointer that the hand-over task on the main queue checks before touching the tray. A
// decode still running holds the shared jobs object and a weak pointer only, so it can finish
// after the tray is gone, and its results are dropped.
CatalystPhotoTray::~CatalystPhotoTray()
{
    *self = nullptr;
}

void CatalystPhotoTray::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

void CatalystPhotoTray::LayOut()
{
    const int w = width();
    title->setGeometry(14, 2, 112, 28);
    activity->setGeometry(128, 6, 20, 20);
    status->setGeometry(152, 2, std::max(w - 500, 0), 28);
    // The maxima keep the buttons from sliding over the left edge of a narrow tray. At a width of
    // 800 the status ends at 452, Sort covers 542 to 624 and the batch button 638 to 786.
    batchButton->setGeometry(std::max(w - 162, 14), 2, 148, 28);
    sortButton->setGeometry(std::max(w - 258, 152), 2, 82, 28);
    scroll->setGeometry(0, kScrollerTop, w, kScrollerHeight);
    scrollbar->setGeometry(18, kScrollerTop + kScrollerHeight, std::max(w - 36, 1), 16);
    scrollbar->SyncWithScrollView();
    emptyState->setGeometry(scroll->geometry());
    if (auto* hint = emptyState->findChild<QLabel*>()) {
        const int ew = emptyState->width(), eh = emptyState->height();
        const int picture = std::min(eh - 12, 46);
        // For an empty state of 800 x 126 the picture counts 46 and the text 520, so left is 108
        // and the hint starts at 172.
        const int textWidth = std::clamp(ew - 52 - picture, 220, 520);
        // The hint stands where the picture and the text would stand together, centred.
        const int left = std::max((ew - picture - textWidth - 18) / 2, 14);
        hint->setGeometry(left + picture + 18, 0, textWidth, eh);
    }
    // Refresh rebuilds cards, so it runs only when the viewport really changed. While updating is
    // set the old size is kept, and the next LayOut still sees the difference.
    if (scroll->viewport()->size() != lastScrollSize && !updating) {
        lastScrollSize = scroll->viewport()->size();
        Refresh();
    }
}

// A title's position is its sort mode: the menu stores that index as the action's data and
// UpdateOrder looks the title up by it. Another title also needs the range check in SetSortMode
// widened.
QStringList CatalystPhotoTray::SortModeTitles()
{
    return {tr("Import order"), tr("Name (A–Z)"), tr("Created (oldest first)"), tr("Created (newest first)"),
            tr("Recently added")};
}

int CatalystPhotoTray::ReadStoredSortMode()
{
    return ShellSettingsTable::kPhotoTraySort.Get();
}

void CatalystPhotoTray::SetSortMode(int mode)
{
    if (mode < 0 || mode > 4 || IsBatchRunning()) return;
    sortMode = mode;
    // A sort that cannot be kept applies until the end of the session.
    (void)ShellSettingsTable::kPhotoTraySort.Set(mode);
    // Count and identity of the items are unchanged by a new sort, so UpdateOrder would keep the
    // old order. Emptying it forces the sort, and renderedCount at -1 makes Refresh drop the cards
    // of a large set.
    order.clear();
    orderIdentity = nullptr;
    renderedCount = -1;
    Refresh();
}

// The side of an ordinary card; the current card and its neighbours are enlarged from it. An index
// outside 0 to 3 gets the medium side, as in SetCardSize.
int CatalystPhotoTray::CardSideOf(int sizeIndex)
{
    switch (sizeIndex) {
    case 0: return 46;
    case 2: return 76;
    case 3: return 98;
    default: return 60;
    }
}

void CatalystPhotoTray::SetCardSize(int sizeIndex)
{
    cardSize = (sizeIndex >= 0 && sizeIndex <= 3) ? sizeIndex : 1;
    if (sizeGroup->button(cardSize)) sizeGroup->button(cardSize)->setChecked(true);
    Refresh();
}

// Rebuilds both maps between slots and items when the number of items or the host's identity value
// changes. Without an identity callback only the number is compared, so an exchange of equally
// many items goes unnoticed.
void CatalystPhotoTray::UpdateOrder()
{
    const int n = ItemCount();
    const void* identity = host.identity ? host.identity() : nullptr;
    if (int(order.size()) == n && orderIdentity == identity && n > 0) {
        sortButton->setAccessibleDescription(SortModeTitles().value(sortMode));
        return;
    }
    order.resize(size_t(n));
    std::iota(order.begin(), order.end(), 0);
    if (sortMode == SortRecent) {
        // The newest import has the highest index, so reversing import order puts it first.
        std::reverse(order.begin(), order.end());
    } else if (sortMode != SortImport && n > 0) {
        // Names and dates are fetched once per item beforehand; asking the host inside the
        // comparison would repeat the calls many times during a sort.
        std::vector<QString> names(static_cast<size_t>(n));
        std::vector<double> dates(static_cast<size_t>(n), 0.0);
        for (int i = 0; i < n; ++i) {
            if (host.fileName) names[size_t(i)] = host.fileName(i);
            if (sortMode != SortName && host.date) dates[size_t(i)] = host.date(i);
        }
        auto byName = [&](int a, int b) {
            const int c = MainPanel_CatalystCompareNames(names[size_t(a)], names[size_t(b)]);
            // Equal names fall back to the item index, which gives std::sort a strict order and
            // the same result each time.
            return c != 0 ? c < 0 : a < b;
        };
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            if (sortMode == SortName) return byName(a, b);
            const double da = dates[size_t(a)], db = dates[size_t(b)];
            // A date of 0 or less means no date, and such items go last in both directions. Dates
            // of 0, 200 and 100 for items 0, 1 and 2 give the order 2, 1, 0 with the oldest first
            // and 1, 2, 0 with the newest first.
            if ((da > 0) != (db > 0)) return da > 0; // undated items last
            if (da > 0 && da != db) return sortMode == SortCreatedOldest ? da < db : da > db;
            return byName(a, b);
        });
    }
    slotOfItem.assign(size_t(n), 0);
    // Inverts the order: for order {2, 0, 1} the slots of items 0, 1 and 2 become {1, 2, 0}.
    for (int slot = 0; slot < n; ++slot) slotOfItem[size_t(order[size_t(slot)])] = slot;
    orderIdentity = identity;
    // Cards kept from the old order may stand for the wrong items, so the next Refresh of a large
    // set has to drop them.
    renderedCount = -1;
    sortButton->setAccessibleDescription(SortModeTitles().value(sortMode));
}

// An index outside the map comes back unchanged. OnArrow relies on that when nothing is current:
// -1 stays -1, just before the first slot.
int CatalystPhotoTray::SlotForAsset(int item) const
{
    if (item < 0 || item >= int(slotOfItem.size())) return item;
    return slotOfItem[size_t(item)];
}

int CatalystPhotoTray::AssetForSlot(int slot) const
{
    if (slot < 0 || slot >= int(order.size())) return slot;
    return order[size_t(slot)];
}

// Null is a normal answer in a large set, where items away from the view have no card.
CatalystPhotoTrayCard* CatalystPhotoTray::GetCard(int item) const
{
    const auto it = cards.find(item);
    return it == cards.end() ? nullptr : it->second;
}

QString CatalystPhotoTray::GetTitle() const
{
    return title->text();
}

// Makes the card and enters it in the map under its item, but leaves it unplaced and hidden; the
// caller sets its geometry and shows it. The click handler asks the card for its item when it
// runs.
CatalystPhotoTrayCard* CatalystPhotoTray::MakeCard(int item)
{
    auto* card = new CatalystPhotoTrayCard(strip);
    card->SetItem(item);
    connect(card, &QAbstractButton::clicked, this, [this, card] {
        if (IsBatchRunning()) return;
        // The arrow keys go to the cards from now on.
        scroll->setFocus(Qt::MouseFocusReason);
        if (host.select) host.select(card->GetItem());
    });
    connect(card, &QWidget::customContextMenuRequested, this,
            [this, card](const QPoint& at) { ShowCardMenu(card, at); });
    cards[item] = card;
    return card;
}

void CatalystPhotoTray::StyleCard(CatalystPhotoTrayCard* card, int item, bool isCurrent)
{
    const QString name = host.fileName ? host.fileName(item) : QString();
    card->setAccessibleName(name.isEmpty() ? tr("Photo %1").arg(item + 1) : name);
    card->setToolTip(name);
    card->SetCurrent(isCurrent);
}

// Removes the map entry by the card's item, so callers that loop over the cards go through a copy
// of the map. Deletion is put off because a click on this very card can lead here through
// host.select and a Refresh; hiding it takes it off the strip at once.
void CatalystPhotoTray::DropCard(CatalystPhotoTrayCard* card)
{
    cards.erase(card->GetItem());
    card->hide();
    card->deleteLater();
}

QString CatalystPhotoTray::TitleOf(int n) const
{
    if (n <= 0) return tr("Photos");
    // Photos and videos are counted as what they are.
    int videos = 0;
    // Without an isVideo callback the loop does not run and everything counts as photos. One photo
    // and two videos give "3 Items".
    for (int item = 0; item < n && host.isVideo; ++item) videos += host.isVideo(item) ? 1 : 0;
    if (videos == 0) return n == 1 ? tr("1 Photo") : tr("%1 Photos").arg(n);
    if (videos == n) return n == 1 ? tr("1 Video") : tr("%1 Videos").arg(n);
    return tr("%1 Items").arg(n);
}

void CatalystPhotoTray::Refresh()
{
    const int n = ItemCount();
    const bool batch = IsBatchRunning();
    // Resizing the strip and setting the offset can emit valueChanged, and OnScrolled would then
    // work on half-built cards. Each way out of this method clears the flag again.
    updating = true;
    UpdateOrder();
    // The host's index is forced into range, so a value left over from a longer list still marks
    // an existing card. c is an item and s its slot.
    const int c = n > 0 ? std::clamp(host.currentIndex ? host.currentIndex() : 0, 0, n - 1) : -1;
    const int s = n > 0 ? SlotForAsset(c) : -1;
    title->setText(TitleOf(n));
    const bool empty = n == 0;
    emptyState->setVisible(empty);
    scroll->setVisible(!empty);
    sortButton->setVisible(!empty);
    addButton->setVisible(!empty);
    removeAllButton->setVisible(!empty);
    sortButton->setEnabled(!batch);
    addButton->setEnabled(!batch);
    removeAllButton->setEnabled(!batch);
    batchButton->setText(batch ? tr("Cancel Batch") : tr("Batch Process All"));
    batchButton->setAccessibleName(batch ? tr("Cancel Batch Processing") : tr("Batch Process All Photos"));
    batchButton->setEnabled(n >= 2);
    static_cast<QGraphicsOpacityEffect*>(batchButton->graphicsEffect())->setOpacity(n >= 2 ? 1.0 : 0.35);

    const int d = CardSideOf(cardSize);
    const int h = scroll->viewport()->height();
    const int viewWidth = scroll->viewport()->width();
    if (n > kMaxRealCards) {
        // Cards of a large set are kept while the count and order stand, along with their
        // pictures; UpdateVirtualCards moves and restyles them.
        if (renderedCount != n) {
            for (auto [item, card] : std::unordered_map<int, CatalystPhotoTrayCard*>(cards)) DropCard(card);
        }
        renderedCount = n;
        // The strip is as wide as if all cards existed: 18 before the first, a gap of 10 after
        // each and 8 at the end. At the medium size 1000 items take 70026.
        const int contentWidth = n * (d + 10) + 26;
        strip->resize(contentWidth, h);
        // Puts the middle of the current card in the middle of the view. Slot 100 at the medium
        // size has its middle at 7048, so a view of 800 starts at 6648.
        scroll->SetOffset(18 + double(s) * (d + 10) + (d - viewWidth) / 2.0);
        // Must be cleared before UpdateVirtualCards, which returns at once while it is set.
        updating = false;
        scrollbar->SyncWithScrollView();
        UpdateVirtualCards();
        if (batch) SetStatus(tr("Processing %1 of %2…").arg(c + 1).arg(n), true);
        return;
    }

    renderedCount = n;
    // A small set is rebuilt whole each time; pictures already decoded come back from the cache in
    // LoadThumbnails.
    for (auto [item, card] : std::unordered_map<int, CatalystPhotoTrayCard*>(cards)) DropCard(card);
    if (empty) {
        strip->resize(scroll->viewport()->size());
        scrollbar->SyncWithScrollView();
        updating = false;
        return;
    }
    int x = 18;
    double middle = 18;
    std::vector<CatalystPhotoTrayCard*> made;
    made.reserve(size_t(n));
    for (int k = 0; k < n; ++k) {
        const int item = AssetForSlot(k);
        // The current card grows by 34 and its neighbours by 16, and the cards after them move
        // right to make room. Three medium cards with the middle one current have sides of 76, 94
        // and 76 and start at 18, 104 and 208. The cap at h - 8 keeps the largest size, 98 + 34,
        // within the strip.
        const int extra = k == s ? 34 : (k == s - 1 || k == s + 1) ? 16 : 0;
        const int e = std::min(d + extra, h - 8);
        CatalystPhotoTrayCard* card = MakeCard(item);
        card->setGeometry(x, std::max((h - e) / 2, 4), e, e);
        StyleCard(card, item, k == s);
        if (k == s) middle = x + e / 2.0;
        x += e + 10;
        made.push_back(card);
    }
    const int contentWidth = x + 8;
    // A row narrower than the view is centred: content of 302 in a view of 800 moves right by 249.
    // The remembered middle moves too, as the offset below is computed from it.
    if (contentWidth < viewWidth) {
        const int shift = (viewWidth - contentWidth) / 2;
        for (CatalystPhotoTrayCard* card : made) card->move(card->x() + shift, card->y());
        middle += shift;
    }
    strip->resize(std::max(viewWidth, contentWidth), h);
    for (CatalystPhotoTrayCard* card : made) card->show();
    // The cards were collected slot by slot, so the current slot is also the index into made.
    if (s >= 0) made[size_t(s)]->raise();
    scroll->SetOffset(middle - viewWidth / 2.0);
    // LoadThumbnails gives up while updating is set, so the flag is cleared first.
    updating = false;
    scrollbar->SyncWithScrollView();
    LoadThumbnails();
}

// Keeps cards only for the slots in view and three more on either side, reusing those already
// there. Called after a Refresh of a large set and again on each scroll of one.
void CatalystPhotoTray::UpdateVirtualCards()
{
    const int n = ItemCount();
    if (updating || n <= kMaxRealCards) return;
    updating = true;
    const int d = CardSideOf(cardSize);
    const int q = d + 10;
    const int h = scroll->viewport()->height();
    // Takes off the left margin, so that dividing by the pitch q gives a slot. At the medium size
    // an offset of 6648 in a view of 800 gives 6630, first slot 94, and a range from 91 to 110.
    const double o = scroll->GetOffset() - 18;
    const int first = int(std::floor(o / q));
    // Takes the maximum before subtracting, so lo does not fall below 0.
    const int lo = std::max(first, 3) - 3;
    const int hi = std::min(n - 1, int(std::ceil((o + scroll->viewport()->width()) / q)) + 3);
    for (auto [item, card] : std::unordered_map<int, CatalystPhotoTrayCard*>(cards)) {
        const int slot = SlotForAsset(item);
        if (slot < lo || slot > hi) DropCard(card);
    }
    const int s = SlotForAsset(std::clamp(host.currentIndex ? host.currentIndex() : 0, 0, n - 1));
    CatalystPhotoTrayCard* currentCard = nullptr;
    for (int k = lo; k <= hi; ++k) {
        const int item = AssetForSlot(k);
        CatalystPhotoTrayCard* card = GetCard(item);
        const bool made = !card;
        if (made) card = MakeCard(item);
        // The current card and its neighbours grow about their middles.
        const int extra = k == s ? 34 : (k == s - 1 || k == s + 1) ? 16 : 0;
        const int e = std::min(d + extra, h - 8);
        // Slots keep their fixed pitch here, so a scroll offset converts to a slot by division.
        // Enlarged cards overlap instead of pushing others aside: at the medium size sides of 94
        // and 76 on a pitch of 70 overlap by 15, which is why the current card is raised
        // afterwards.
        const double middleX = 18 + double(k) * q + d / 2.0, middleY = std::max((h - d) / 2, 3) + d / 2.0;
        card->setGeometry(int(std::lround(middleX - e / 2.0)), int(std::lround(middleY - e / 2.0)), e, e);
        // Reused cards are styled as well, since the current slot may have changed since they were
        // made.
        StyleCard(card, item, k == s);
        if (made) card->show();
        if (k == s) currentCard = card;
    }
    if (currentCard) currentCard->raise();
    updating = false;
    LoadThumbnails();
}

void CatalystPhotoTray::OnScrolled()
{
    scrollbar->SyncWithScrollView();
    // Whoever set the flag loads the thumbnails itself when its cards are in place.
    if (updating) return;
    if (ItemCount() > kMaxRealCards)
        UpdateVirtualCards();
    else
        LoadThumbnails();
}

void CatalystPhotoTray::ShowCardMenu(CatalystPhotoTrayCard* card, const QPoint& at)
{
    // The item is copied first: the menu runs its own event loop, during which a Refresh can drop
    // the card, so the action must not use it.
    const int item = card->GetItem();
    QMenu menu(this);
    menu.addAction(QIcon::fromTheme(QStringLiteral("list-remove")), tr("Remove from Tray"), this,
                   [this, item] {
                       if (host.remove) host.remove(item);
                   });
    menu.exec(card->mapToGlobal(at));
}

void CatalystPhotoTray::SetStatus(const QString& text, bool active)
{
    // An empty text also stops the wheel, whatever active says.
    statusActive = active && !text.isEmpty();
    status->setText(text);
    status->setVisible(!text.isEmpty());
    static_cast<ActivityWheel*>(activity)->SetSpinning(statusActive);
}

QString CatalystPhotoTray::GetStatus() const
{
    return status->text();
}

// Gives the cards near the view their pictures, from the cache where possible and otherwise by a
// decode. Safe to repeat on each scroll, as cards with a picture are passed over and the waiting
// list is replaced, not extended.
void CatalystPhotoTray::LoadThumbnails()
{
    const int n = ItemCount();
    if (n == 0 || updating || !host.filePath) return;
    const int offset = scroll->GetOffset();
    // Cards a little outside the view are included, so that their pictures can be ready before
    // they are scrolled in.
    const int left = offset - kThumbnailBand, right = offset + scroll->viewport()->width() + kThumbnailBand;
    // Decodes run from left to right.
    std::vector<CatalystPhotoTrayCard*> visible;
    for (const auto& [item, card] : cards)
        if (item < n && !card->HasThumbnail() && card->x() + card->width() >= left && card->x() <= right)
            visible.push_back(card);
    std::sort(visible.begin(), visible.end(),
              [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    std::deque<ThumbnailJobs::Request> wanted;
    QSet<QString> queued;
    // The photo being prepared gets its thumbnail from its preview.
    const int preparing = host.preparingIndex ? host.preparingIndex() : -1;
    for (CatalystPhotoTrayCard* card : visible) {
        const int item = card->GetItem();
        if (item == preparing) continue;
        const QString path = host.filePath(item);
        if (path.isEmpty()) continue;
        if (const QImage* cached = thumbnailCache.object(path)) {
            card->SetThumbnail(*cached);
            continue;
        }
        // One request serves a file that several items show; the other cards find it in the cache
        // on a later pass.
        if (queued.contains(path)) continue;
        queued.insert(path);
        wanted.push_back({path, item, host.isVideo && host.isVideo(item)});
    }
    // The waiting decodes are replaced by those of the cards near the view now: a card scrolled far
    // away costs nothing, however many there are.
    bool start = false;
    {
        const std::lock_guard lock(thumbnailJobs->lock);
        const QString running = thumbnailJobs->running;
        // That file is being decoded at this moment, and queueing it again would decode it twice.
        std::erase_if(wanted, [&](const ThumbnailJobs::Request& request) { return request.path == running; });
        thumbnailJobs->waiting = std::move(wanted);
        thumbnailRequests.clear();
        for (const ThumbnailJobs::Request& request : thumbnailJobs->waiting)
            thumbnailRequests.insert(request.path);
        if (!running.isEmpty()) thumbnailRequests.insert(running);
        start = !thumbnailJobs->draining && !thumbnailJobs->waiting.empty();
        // Set under the lock under which the task clears it on finding the list empty. A request
        // is thus either seen by the running task or starts a new one, and two tasks do not drain
        // the list together.
        if (start) thumbnailJobs->draining = true;
    }
    if (!start) return;
    // Sharp on the largest card: its side in this screen's pixels.
    const int minShortSide = int(std::ceil(CardSideOf(3) * devicePixelRatioF()));
    // A weak pointer lets the background task carry a way back to the tray without keeping it
    // alive.
    std::weak_ptr<CatalystPhotoTray*> weak = self;
    _KwAsyncCreateTask("tray thumbnails", __FILE__, __LINE__, "org.tessaro.plus.tray-thumbnails", 0, false,
                       true, [weak, jobs = thumbnailJobs, minShortSide] {
                           for (;;) {
                               ThumbnailJobs::Request request;
                               {
                                   const std::lock_guard lock(jobs->lock);
                                   if (jobs->waiting.empty()) {
                                       jobs->draining = false;
                                       jobs->running.clear();
                                       return;
                                   }
                                   // Taking the request and naming it as running happen under one
                                   // lock, so LoadThumbnails finds the file in one place or the
                                   // other.
                                   request = std::move(jobs->waiting.front());
                                   jobs->waiting.pop_front();
                                   jobs->running = request.path;
                               }
                               // Decoded without the lock, so the main thread does not wait for a
                               // picture in LoadThumbnails.
                               QImage image = DecodeThumbnail(request.path, request.video, minShortSide);
                               // Results go back to the main thread together: one hand-over at a
                               // time carries all that are done.
                               bool handOver = false;
                               {
                                   const std::lock_guard lock(jobs->lock);
                                   jobs->done.push_back({std::move(request), std::move(image)});
                                   // Only the result that finds no hand-over scheduled starts one.
                                   // If three decodes end before the main thread gets to it, one
                                   // task delivers all three.
                                   handOver = !jobs->handOverScheduled;
                                   jobs->handOverScheduled = true;
                               }
                               if (handOver) HandOverThumbnails(weak, jobs);
                           }
                       });
}

// Supplies the picture that LoadThumbnails leaves out for the item being prepared. It is scaled in
// a task and joins the same done list as the decodes, so it reaches the card by the same way.
void CatalystPhotoTray::SetPreparedThumbnail(int item, const QImage& picture)
{
    if (picture.isNull() || item < 0 || item >= ItemCount() || !host.filePath) return;
    const QString path = host.filePath(item);
    const CatalystPhotoTrayCard* card = GetCard(item);
    // A picture already cached or shown is kept, which also saves the scaling.
    if (path.isEmpty() || thumbnailCache.object(path) || (card && card->HasThumbnail())) return;
    thumbnailRequests.insert(path);
    std::weak_ptr<CatalystPhotoTray*> weak = self;
    _KwAsyncCreateTask("tray thumbnails", __FILE__, __LINE__, "AUTO-QUEUE", 0, false, true,
                       [weak, jobs = thumbnailJobs, path, item, picture] {
                           QImage image = picture;
                           if (image.width() > kThumbnailPixels || image.height() > kThumbnailPixels)
                               image = image.scaled(kThumbnailPixels, kThumbnailPixels, Qt::KeepAspectRatio,
                                                    Qt::SmoothTransformation);
                           bool handOver = false;
                           {
                               const std::lock_guard lock(jobs->lock);
                               jobs->done.push_back({{path, item, false}, std::move(image)});
                               handOver = !jobs->handOverScheduled;
                               jobs->handOverScheduled = true;
                           }
                           if (handOver) HandOverThumbnails(weak, jobs);
                       });
}

void CatalystPhotoTray::HandOverThumbnails(const std::weak_ptr<CatalystPhotoTray*>& weak,
                                           const std::shared_ptr<ThumbnailJobs>& jobs)
{
    _KwAsyncCreateTask("tray thumbnails", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true, [weak, jobs] {
        std::vector<ThumbnailJobs::Result> done;
        {
            const std::lock_guard lock(jobs->lock);
            // Emptying the list and clearing the flag under one lock loses no result: one added
            // afterwards finds the flag down and schedules its own hand-over.
            done.swap(jobs->done);
            jobs->handOverScheduled = false;
        }
        const auto tray = weak.lock();
        // The pointer can be gone altogether or already cleared by the destructor; both mean that
        // there is no tray to give the pictures to.
        if (!tray || !*tray) return;
        for (const ThumbnailJobs::Result& result : done)
            (*tray)->ApplyThumbnail(result.request.path, result.request.item, result.image);
    });
}

void CatalystPhotoTray::ApplyThumbnail(const QString& path, int item, const QImage& image)
{
    thumbnailRequests.remove(path);
    // A failed decode caches nothing: the next pass that finds the card without a picture tries again.
    if (image.isNull()) return;
    // The cache owns this copy and may discard it later, so LoadThumbnails copies what it finds
    // and keeps no pointer. The picture is filed by path even if its item has gone.
    thumbnailCache.insert(path, new QImage(image));
    // Items may have been removed or replaced during the decode, so the index alone proves
    // nothing: the picture is shown only if that item still has the same file.
    if (item >= ItemCount() || !host.filePath || host.filePath(item) != path) return;
    if (CatalystPhotoTrayCard* card = GetCard(item)) card->SetThumbnail(image);
}

void CatalystPhotoTray::OnArrow(int step, bool page)
{
    const int n = ItemCount();
    if (n < 2 || !host.select || IsBatchRunning()) return;
    // A page is the number of ordinary cards that fit the view, at least one: a view of 800 at the
    // medium size gives 800 / 70 = 11.
    if (page) step *= std::max(scroll->viewport()->width() / (CardSideOf(cardSize) + 10), 1);
    // A card chosen while an item loads counts as the current one.
    const int pending = host.pendingIndex ? host.pendingIndex() : -1;
    const int base = pending >= 0 ? pending : host.currentIndex ? host.currentIndex() : -1;
    const int baseSlot = SlotForAsset(base);
    // Steps are taken in slots, the order on screen, and stop at the ends. With no current item
    // the base is -1, and either arrow selects the first slot.
    const int target = std::clamp(baseSlot + step, 0, n - 1);
    if (target == baseSlot) return;
    host.select(AssetForSlot(target));
}

// Serves the arrow keys when the tray itself has the focus; the scroll view handles and accepts
// its own.
void CatalystPhotoTray::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        OnArrow(event->key() == Qt::Key_Left ? -1 : 1,
                (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
