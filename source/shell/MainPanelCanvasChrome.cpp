// The indicators over the canvas: the info banner, the current-photo label, the pin icon and the
// filter's position mark.
#include "MainPanel.h"

#include "CatalystBarIcons.h"
#include "CatalystCanvasChrome.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwSkin.h"
#include "canvas/CanvasEyeDropper.h"
#include "canvas/CanvasGestureMath.h"
#include "canvas/CanvasView.h"
#include "core/KwAppColor.h"
#include "core/KwClock.h"
#include "core/KwStatus.h"
#include "media/KwMediaAssets.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkStore.h"

#include <QtCore/QPropertyAnimation>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

namespace C = CatalystCanvasChrome;

// Stands in infoBannerShowTime_ for "no end time set": ResetInfoBanner stores it, and
// PresentInfoBanner replaces it with a real time once the slide-in starts. CheckInfoBanner must
// test for it, and for 0, before doing arithmetic, or the remaining time would come out huge and
// the check would re-arm itself every second without end.
constexpr double kResetMarker = FLT_MAX;

// Black for a lightness above one half, white for the rest: grey 128 (about 0.502) gives black,
// grey 127 (about 0.498) gives white.
QColor Contrast(const QColor& colour)
{
    return colour.lightnessF() > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

// The pin's pictures: the anchor mark, the same mark on a cropped photo, the red lock.
QIcon PinPicture(int kind, double scale)
{
    // The picture is drawn at device resolution: a scale of 1.5 gives 31.5, rounded to 32 pixels a
    // side.
    const int pixels = int(std::lround(21 * scale));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Set before the painter opens, so that the coordinates below stay in the 21-unit logical
    // square at any scale.
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = kind == 2 ? QColor(220, 40, 40) : CatalystTintColour();
    // The shape spans 2 to 19 and the 1.5 outline adds 0.75 on each side, so the mark ends at
    // 19.75 and is not clipped by the 21-unit picture.
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(fill);
    if (kind == 1)
        p.drawRoundedRect(QRectF(2, 2, 17, 17), 3, 3);
    else
        p.drawEllipse(QRectF(2, 2, 17, 17));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    if (kind == 2) {
        p.drawRect(QRectF(6.5, 9.5, 8, 6));
        p.setPen(QPen(Qt::white, 1.4));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: 180 * 16 is
        // the upper half of the ellipse, the shackle. It ends at y = 9, where the pen's square
        // caps reach the lock's body at 9.5.
        p.drawArc(QRectF(8, 5.5, 5, 7), 0, 180 * 16);
    } else {
        p.drawEllipse(QPointF(10.5, 10.5), 2.5, 2.5);
    }
    // The painter must let go of the image before its pixels are converted.
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

// Creates the four indicators hidden; the update methods below place and show them. The label is a
// child of the panel and the other three are children of canvasArea, which is why those methods
// map between the two coordinate systems. The object names are also the selectors of the style
// sheets, so renaming one drops its styling.
void MainPanel::BuildCanvasChrome()
{
    infoView = new QWidget(canvasArea);
    infoView->setObjectName(QStringLiteral("infoView"));
    infoTitleLabel = new QLabel(infoView);
    infoTitleLabel->setObjectName(QStringLiteral("infoTitleLabel"));
    infoMessageLabel = new QLabel(infoView);
    infoMessageLabel->setObjectName(QStringLiteral("infoMessageLabel"));
    infoTitleLabel->setGeometry(12, 6, 100, 20);
    infoMessageLabel->setGeometry(12, 26, 100, 16);
    infoView->resize(120, 46);
    // Needs the size set just above: the banner is parked by its height, here at y = -10 - 46 =
    // -56.
    ResetInfoBanner();

    currPhotoInfoLabel = new QLabel(this);
    currPhotoInfoLabel->setObjectName(QStringLiteral("currPhotoInfoLabel"));
    currPhotoInfoLabel->hide();

    pinIcon = new QToolButton(canvasArea);
    pinIcon->setObjectName(QStringLiteral("pinIcon"));
    pinIcon->setAutoRaise(true);
    // The same 21 logical units that PinPicture draws, so the icon is not rescaled.
    pinIcon->setFixedSize(21, 21);
    pinIcon->setIconSize(QSize(21, 21));
    pinIcon->setToolTip(tr("Position of the watermark"));
    pinIcon->setAccessibleName(tr("Watermark Position"));
    pinIcon->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    pinIcon->hide();
    connect(pinIcon, &QToolButton::clicked, this, &MainPanel::OnTouchPinIcon);

    filterXYPosMark = new QWidget(canvasArea);
    filterXYPosMark->setObjectName(QStringLiteral("filterXYPosMark"));
    filterXYPosMark->resize(17, 17);
    // Presses and drags over the mark go on to the canvas under it.
    filterXYPosMark->setAttribute(Qt::WA_TransparentForMouseEvents);
    filterXYPosMark->setStyleSheet(
        QStringLiteral("#filterXYPosMark { border: 2px solid white; border-radius: 8px; "
                       "background: rgba(0, 0, 0, 90); }"));
    filterXYPosMark->hide();
}

// ---- Info banner

void MainPanel::ResetInfoBanner()
{
    // Brings the banner back to its hidden, parked state from any point of its life and takes the
    // colours from the current skin again.
    if (!infoView) return;
    infoBannerShowTime_ = kResetMarker;
    // The slides are children of infoView, so this finds them. Stopping one before its end does
    // not emit finished(), so a slide-out cut short here cannot hide the banner that
    // PresentInfoBanner shows next.
    for (QPropertyAnimation* running : infoView->findChildren<QPropertyAnimation*>()) running->stop();
    infoView->hide();
    infoView->move(infoView->x(), -10 - infoView->height());
    // The banner is the reverse of the skin: light paper gives a black background, and a dark pen
    // gives white text and border.
    const QColor paper = Contrast(KwApp_MakeColor("#UI-PAPER-1", 1));
    const QColor pen = Contrast(KwApp_MakeColor("#UI-PEN-COLOR", 1));
    infoView->setStyleSheet(
        QStringLiteral("#infoView { background: %1; border: 1.5px solid %2; border-radius: 10px; }"
                       "#infoView QLabel { color: %2; background: transparent; border: none; }")
            .arg(paper.name(), pen.name()));
}

void MainPanel::FitInfoBanner()
{
    // Takes the full texts from the property that PresentInfoBanner stores, not from the labels,
    // whose text may already be cut. It can therefore run again for another canvas width and
    // recover what was elided. Without the property both lines are empty.
    if (!infoView) return;
    const QStringList given = infoView->property("kwBannerLines").toStringList();
    const C::BannerLines lines = C::MakeBannerLines(given.value(0), given.value(1));
    // One line each, cut in the middle to the widest banner the canvas area holds.
    const double widest = std::clamp(canvasArea->width() - 16.0, 100.0, 310.0);
    // Measures with the label's own font, so fonts must be set before the fit. At the widest, 310,
    // the text gets 286 pixels; a canvas 200 wide gives 184 and 160. An empty text returns 0,
    // which hides the message label below.
    const auto fit = [widest](QLabel* label, const QString& text) {
        const QFontMetrics metrics(label->font());
        const QString shown = metrics.elidedText(text, Qt::ElideMiddle, int(widest) - 24);
        label->setText(shown);
        return shown.isEmpty() ? 0.0 : double(metrics.horizontalAdvance(shown)) + 2;
    };
    const double titleWidth = fit(infoTitleLabel, lines.title);
    const double messageWidth = fit(infoMessageLabel, lines.message);
    const double titleHeight = QFontMetrics(infoTitleLabel->font()).height();
    const double messageHeight = QFontMetrics(infoMessageLabel->font()).height();
    const C::BannerGeometry geometry = C::LayOutBanner(titleWidth, messageWidth, 4, titleHeight,
                                                       4 + 1.5 + titleHeight + 2, messageHeight, widest);
    infoTitleLabel->setGeometry(geometry.title.toRect());
    infoMessageLabel->setGeometry(geometry.message.toRect());
    infoMessageLabel->setVisible(messageWidth > 0);
    const int width = int(std::lround(geometry.width));
    // Centred, but not left of the canvas area: a banner of 100 in an area of 90 would start at -5
    // and is put at 0. The y is kept, so a refit does not move the banner up or down.
    infoView->setGeometry(std::max(0, (canvasArea->width() - width) / 2), infoView->y(), width,
                          int(std::lround(geometry.height)));
}

void MainPanel::PresentInfoBanner(const QString& line1, const QString& line2, double delay)
{
    if (!infoView) return;
    ResetInfoBanner();
    infoView->show();
    // Takes the photo label away for now; its 700 ms timer brings it back.
    UpdateCurrPhotoInfoLabel(true);
    QFont titleFont = infoTitleLabel->font();
    titleFont.setBold(true);
    infoTitleLabel->setFont(titleFont);
    QFont messageFont = infoMessageLabel->font();
    // Derived from the title's size, not the message's own, so repeated banners do not shrink it
    // further. A title of 9 points gives 7.5; one of 8 would give 6.5 and is held at 7.
    messageFont.setPointSizeF(std::max(7.0, titleFont.pointSizeF() - 1.5));
    infoMessageLabel->setFont(messageFont);
    infoView->setProperty("kwBannerLines", QStringList{line1, line2});
    FitInfoBanner();
    const int height = infoView->height();
    // Parked again because the fit may have changed the height that ResetInfoBanner used.
    infoView->move(infoView->x(), -height - 10);
    infoView->raise();

    const QPointer<MainPanel> self(this);
    QTimer::singleShot(int(delay * 1000), this, [self, height] {
        // A reset during the delay has hidden the banner, and then there is nothing to slide in.
        if (!self || !self->infoView || self->infoView->isHidden()) return;
        auto* slide = new QPropertyAnimation(self->infoView, "pos", self->infoView);
        slide->setDuration(int(C::kBannerSlideSeconds * 1000));
        slide->setStartValue(QPoint(self->infoView->x(), -height - 10));
        // Below the current photo's label, which stays readable beside it.
        QLabel* label = self->currPhotoInfoLabel;
        // A postponed label counts as shown: the call above has just hidden it, and it will return
        // while the banner is up. Testing visibility alone would let the banner rest on top of it.
        const bool labelShown =
            label && (label->isVisible() || self->infoLabelPostponed_) && self->HasMediaToWatermark();
        // The label's bottom edge goes from label to panel to canvasArea coordinates, the ones the
        // banner is placed in; -1 means no label.
        const double labelBottom =
            labelShown ? self->canvasArea->mapFrom(self, label->mapTo(self, QPoint(0, label->height()))).y()
                       : -1.0;
        slide->setEndValue(QPoint(self->infoView->x(), int(std::lround(C::BannerRestingTop(labelBottom)))));
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->start(QAbstractAnimation::DeleteWhenStopped);
        // On the interface's steady clock; a precise timer, as a coarse one may come before the time.
        self->infoBannerShowTime_ = KwClock_Seconds() + C::kBannerShowSeconds;
        // The time set above is when the banner may leave, counted from the start of the slide, so
        // the delay does not shorten its stay. CheckInfoBanner re-arms itself if this check comes
        // before that time.
        QTimer::singleShot(int(C::kBannerCheckSeconds * 1000), Qt::PreciseTimer, self, [self] {
            if (self) self->CheckInfoBanner();
        });
    });
}

void MainPanel::CheckInfoBanner()
{
    if (!infoView) return;
    if (infoView->isHidden()) return;
    const double showTime = infoBannerShowTime_;
    // Without a real end time there is nothing to wait for, and the banner slides out at once.
    if (showTime != 0 && showTime != kResetMarker) {
        const double left = showTime + 0.01 - KwClock_Seconds();
        if (left > 0) {
            // Its time is not up: a later banner moved it on, or the check came early. Looked at again
            // then (a second on at most), so that no banner stays up for want of a check.
            const QPointer<MainPanel> self(this);
            // With 0.4 s left the next check comes after 500 ms, with 5 s left after 1000 ms. The
            // extra 0.1 s puts the check past the end time instead of just before it.
            QTimer::singleShot(int(std::ceil(std::min(left + 0.1, 1.0) * 1000)), Qt::PreciseTimer, this,
                               [self] {
                                   if (self) self->CheckInfoBanner();
                               });
            return;
        }
    }
    // No start value is set, so the slide begins from wherever the banner stands at that moment.
    auto* slide = new QPropertyAnimation(infoView, "pos", infoView);
    slide->setDuration(int(C::kBannerSlideSeconds * 1000));
    slide->setEndValue(QPoint(infoView->x(), -infoView->height()));
    slide->setEasingCurve(QEasingCurve::InCubic);
    const QPointer<MainPanel> self(this);
    // The banner counts as visible until the slide has run to its end; hiding it earlier would cut
    // the movement off.
    connect(slide, &QPropertyAnimation::finished, this, [self] {
        if (!self) return;
        self->infoView->hide();
        self->UpdateCurrPhotoInfoLabel(true);
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Current-photo label

void MainPanel::UpdateCurrPhotoInfoLabel(bool postpone)
{
    // Works in two passes: a postponed call hides the label and starts a timer, whose call then
    // lays it out and shows it. If the description is still missing by then, the call postpones
    // itself again, so the label is retried every 700 ms until the item is ready.
    QLabel* label = currPhotoInfoLabel;
    if (!label) return;
    if (!pickedMediaAssets || pickedMediaAssets->IsEmpty() || currPhotoIndex < 0) {
        label->hide();
        return;
    }
    // Calls made while the timer runs are merged into it. The test comes after the one for a
    // missing photo, so that removing the photos hides the label without waiting.
    if (infoLabelPostponed_) return;
    const QString description = pickedMediaAssets->GetDescription(currPhotoIndex);
    // An item still being prepared has no description yet.
    if (description.isNull() || loadingPhoto) postpone = true;
    if (postpone) {
        infoLabelPostponed_ = true;
        label->hide();
        const QPointer<MainPanel> self(this);
        QTimer::singleShot(700, this, [self] {
            if (!self) return;
            // Cleared before the call, which would otherwise return at the pending test and leave
            // the label hidden for good.
            self->infoLabelPostponed_ = false;
            self->UpdateCurrPhotoInfoLabel(false);
        });
        return;
    }
    label->setText(QStringLiteral(" %1  ").arg(description));
    QFont font = label->font();
    font.setPointSizeF(17 * 0.75);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    // The tint, as dark (or light) as the pill's near-white needs to read it in either skin.
    const QColor tint = KwApp_MakeReadableColor(CatalystTintColour(), QColor(215, 215, 215));
    const QFontMetrics metrics(font);
    // The label's geometry is in panel coordinates, so the canvas area is mapped there first.
    QRect canvasFrame(canvasArea->mapTo(this, QPoint(0, 0)), canvasArea->size());
    // The pill stays clear of the clear button in the canvas's corner, on both sides so that it stays
    // centred.
    if (clearCanvasButton) {
        // A button whose right edge is at 35 reserves 31 on each side: a canvas 400 wide leaves
        // 338 for the pill. At 182 or less the canvas keeps its full width, as too little would
        // remain.
        const int reserve = std::max(0, clearCanvasButton->geometry().right() + 4 - 8);
        if (canvasFrame.width() > 2 * reserve + 120) canvasFrame.adjust(reserve, 0, -reserve, 0);
    }
    const QSizeF fitted(metrics.horizontalAdvance(label->text()), metrics.height());
    const QRectF frame = C::InfoLabelFrame(fitted, canvasFrame);
    // Cut only after the frame is known, since the frame is worked out from the full text's width.
    label->setText(metrics.elidedText(label->text(), Qt::ElideMiddle, int(frame.width()) - 8));
    const int radius = int(frame.height() / 2);
    label->setStyleSheet(
        QStringLiteral("#currPhotoInfoLabel { color: %1; border: 1px solid %1; border-radius: %2px; "
                       "background: rgba(255, 255, 255, 215); }")
            .arg(tint.name())
            .arg(radius));
    label->setAlignment(Qt::AlignCenter);
    if ((QRectF(label->geometry()).topLeft() - frame.topLeft()).manhattanLength() > 1.3113021850585938e-6 ||
        label->size() != frame.size().toSize())
        label->setGeometry(frame.toRect());
    label->show();
    label->raise();
}

// ---- Pin icon

QAbstractButton* MainPanel::GetPinIcon() const
{
    return pinIcon;
}

void MainPanel::UpdatePinIcon(bool animate)
{
    if (!pinIcon) return;
    // Everything is worked out anew on each call, so the pin follows changes of record, image
    // place, lock and screen scale once this is called.
    const Watermark* record = GetEditedWatermark();
    // The pin shows for the records that gestures move, on a photo or video.
    if (!record || !CanvasGestureMath::IsMovable(*record) || !canvasView->IsVisible() ||
        !HasMediaToWatermark() || GetCanvasEyeDropper().IsInEyeDropperMode()) {
        pinIcon->hide();
        return;
    }
    // The image rectangle is in the canvas view's coordinates and the pin lives in canvasArea,
    // hence the shift by the view's origin.
    const QRectF image = canvasView->GetImageRect();
    const QPointF origin = canvasView->mapTo(canvasArea, QPoint(0, 0));
    const QPointF centre = C::PinCentre(image.translated(origin), record->horPosPin, record->verPosPin);
    pinIcon->setGeometry(C::PinFrame(centre).toRect());
    int kind = 0;
    // The lock wins over the crop mark: a locked record shows the lock even when a selected
    // watermark crops the photo.
    if (record->isPositionLocked) {
        kind = 2;
    } else if (gWatermarkStore) {
        for (const Watermark& other : gWatermarkStore->watermarks)
            if (other.selected && WatermarkKinds::Draws(other.type, WatermarkDrawing::Crop)) kind = 1;
    }
    pinIcon->setProperty("catalystPinKind", kind);
    pinIcon->setIcon(PinPicture(kind, devicePixelRatioF()));
    pinIcon->show();
    pinIcon->raise();
    const double now = KwGetReferenceTime();
    // A pop lasts 330 ms and the next must wait more than 510 ms, so two never animate the
    // geometry at once. After a pop at 10.0 s, a call at 10.3 only places the pin and one at 10.6
    // pops again. A stored 0 means no pop has run yet.
    if (animate && (lastPinAnimationTime_ == 0 || now - lastPinAnimationTime_ > 0.51)) {
        lastPinAnimationTime_ = now;
        auto* pop = new QPropertyAnimation(pinIcon, "geometry", pinIcon);
        const QRect end = pinIcon->geometry();
        const QRect start(end.center() - QPoint(7, 7), QSize(15, 15));
        pop->setDuration(330);
        pop->setStartValue(start);
        pop->setEndValue(end);
        pop->setEasingCurve(QEasingCurve::OutBack);
        pop->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void MainPanel::OnTouchPinIcon()
{
    // Played before the test below, so the press is heard even when a page over the canvas keeps
    // the panel from opening.
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    if (!IsCanvasOnTop()) return;
    // Set before the panel is opened, so that the request for the position part is already in
    // place during the call.
    openPositionPanel = true;
    OpenEditWatermarkPanelByDoubleTap();
}

// ---- Filter mark

void MainPanel::ShowFilterXYPosMark(float x, float y)
{
    if (!filterXYPosMark) return;
    // Shifted into canvasArea's coordinates, the parent of the mark, as for the pin.
    const QRectF image = canvasView->GetImageRect().translated(canvasView->mapTo(canvasArea, QPoint(0, 0)));
    const QPointF centre = C::FilterMarkCentre(image, x, y);
    // move() takes the top left corner, so half the mark's 17 pixels come off: a centre at x = 100
    // gives 91.5, rounded to 92.
    filterXYPosMark->move(int(std::lround(centre.x() - filterXYPosMark->width() / 2.0)),
                          int(std::lround(centre.y() - filterXYPosMark->height() / 2.0)));
    filterXYPosMark->show();
    filterXYPosMark->raise();
}

void MainPanel::HideFilterXYPosMark()
{
    if (filterXYPosMark) filterXYPosMark->hide();
}
