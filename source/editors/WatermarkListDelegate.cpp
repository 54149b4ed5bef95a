/*
 * Paints one row of the watermark list: thumbnail, name, and the marks at the right edge that
 * depend on the row's state. The static rect functions hold the layout, and paint draws into the
 * rects they return. The settings, check and pin rects are each placed from the one to their
 * right, so moving one moves those left of it and the end of the name. State comes from the
 * index's roles, except for arranging, which is asked of the model.
 */
#include "WatermarkListDelegate.h"

#include "WatermarkListModel.h"

#include "appkit/KwSkin.h"
#include "core/KwAppColor.h"
#include "model/Watermark.h"
#include "model/WatermarkKind.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>

WatermarkListDelegate::WatermarkListDelegate(const WatermarkListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model)
{}

QRect WatermarkListDelegate::IconRect(const QRect& row)
{
    const int side = WatermarkListModel::kThumbnailSide;
    return QRect(row.left() + 8, row.top() + (row.height() - side) / 2, side, side);
}

QRect WatermarkListDelegate::SettingsRect(const QRect& row)
{
    // QRect::right() is left + width - 1, so in a row from x = 0 and 300 wide it is 299, and this
    // rect starts at 263. The check mark then starts at 241 and the pin at 221.
    return QRect(row.right() - 8 - 28, row.top() + (row.height() - 28) / 2, 28, 28);
}

QRect WatermarkListDelegate::CheckRect(const QRect& row)
{
    const QRect settings = SettingsRect(row);
    return QRect(settings.left() - 22, row.top() + (row.height() - 18) / 2, 18, 18);
}

QRect WatermarkListDelegate::PinRect(const QRect& row)
{
    const QRect check = CheckRect(row);
    return QRect(check.left() - 20, row.top() + (row.height() - 18) / 2, 16, 18);
}

QRect WatermarkListDelegate::TitleRect(const QRect& row, bool withButtons)
{
    const int left = IconRect(row).right() + 10;
    // Without buttons the name ends where the settings rect begins, which keeps it clear of the
    // grip and of the button shown under the pointer. In the 300 wide row that is 263, against 217
    // with buttons.
    const int right = withButtons ? PinRect(row).left() - 4 : row.right() - 8 - 28;
    // A list too narrow for the marks gives a width of 0 instead of a negative one.
    return QRect(left, row.top(), std::max(0, right - left), row.height());
}

QSize WatermarkListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // A row takes the list's width, whatever it is (the name is cut to fit): a width of its own, kept by
    // the list from a wider moment, would give the list a scroll bar across over its check marks.
    return QSize(1, kRowHeight);
}

namespace {

void DrawCheck(QPainter* painter, const QRect& box, const QColor& color)
{
    QPainterPath path;
    // The points are fractions of the box, so the mark scales with it; in an 18 pixel box the low
    // corner lies about 7.6 across and 14.4 down.
    path.moveTo(box.left() + box.width() * 0.15, box.top() + box.height() * 0.55);
    path.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.8);
    path.lineTo(box.left() + box.width() * 0.88, box.top() + box.height() * 0.22);
    painter->setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The path is open, and a brush left by earlier drawing would fill its angle.
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

// Three sliders with their knobs: the settings of the watermark.
void DrawSettings(QPainter* painter, const QRect& box, const QColor& color)
{
    painter->setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    const qreal left = box.left() + 6, right = box.right() - 5;
    const qreal knobs[3] = {0.35, 0.7, 0.5};
    for (int line = 0; line < 3; ++line) {
        // The lines lie 8, 14 and 20 below the top, centred in the 28 pixel box; a box of another
        // height would need other offsets.
        const qreal y = box.top() + 8 + line * 6;
        painter->drawLine(QPointF(left, y), QPointF(right, y));
        painter->setBrush(color);
        painter->drawEllipse(QPointF(left + (right - left) * knobs[line], y), 2.2, 2.2);
    }
}

void DrawPin(QPainter* painter, const QRect& box, const QColor& color)
{
    painter->setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter->setBrush(color);
    // QRect::center() rounds down to whole pixels: for the 16 wide box it gives left + 7, and the
    // half pixel brings the head to the middle.
    const QPointF head(box.center().x() + 0.5, box.top() + 5);
    painter->drawEllipse(head, 4, 4);
    painter->drawLine(QPointF(box.left() + 2, box.top() + 10), QPointF(box.right() - 1, box.top() + 10));
    painter->drawLine(QPointF(head.x(), box.top() + 10), QPointF(head.x(), box.bottom()));
}

void DrawGrip(QPainter* painter, const QRect& box, const QColor& color)
{
    painter->setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    for (int line = -1; line <= 1; ++line) {
        const qreal y = box.center().y() + line * 5;
        painter->drawLine(QPointF(box.left() + 6, y), QPointF(box.right() - 6, y));
    }
}

} // namespace

void WatermarkListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    const bool active = index.data(WatermarkListModel::ActiveRole).toBool();
    const bool pinned = index.data(WatermarkListModel::PinnedRole).toBool();
    const bool current = index.data(WatermarkListModel::CurrentRole).toBool();
    const bool arranging = model_ && model_->IsArranging();
    const int kind = index.data(WatermarkListModel::KindRole).toInt();
    const QRect row = option.rect;
    const QPalette& palette = option.palette;
    const bool dark = KwApp_IsDarkSkinMode();
    QColor tint = KwApp_MakeColor("#UI-TINT-COLOR", 1);
    // The skin may give no valid colour; the palette's then stands in, as it does for the border.
    if (!tint.isValid()) tint = palette.color(QPalette::Highlight);
    QColor border = KwApp_MakeColor("#UI-BORDER-COLOR", 1);
    if (!border.isValid()) border = palette.color(QPalette::Mid);

    // The painter is shared with the view's other drawing, so the pen, brush, font and hints
    // changed here are put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The row: the edited watermark in a light blue, active ones on the alternate colour.
    QColor background = active ? palette.color(QPalette::AlternateBase) : palette.color(QPalette::Base);
    if (current) background = QColor::fromRgbF(0.0f, 0.48f, 1.0f, 0.14f);
    // The edited row's blue is translucent, so an opaque base goes under it; without that it would
    // blend with whatever was there before.
    painter->fillRect(row, palette.color(QPalette::Base));
    painter->fillRect(row, background);
    if (option.state & QStyle::State_HasFocus && option.state & QStyle::State_Selected)
        painter->fillRect(row, KwApp_MakeColorWithAlpha(tint, 0.08f));

    // The thumbnail on grey, in its border.
    const QRect icon = IconRect(row);
    painter->fillRect(icon, QColor::fromRgbF(dark ? 0.4f : 0.8f, dark ? 0.4f : 0.8f, dark ? 0.4f : 0.8f));
    const QPixmap pixmap = index.data(Qt::DecorationRole).value<QPixmap>();
    if (!pixmap.isNull()) {
        // Centring uses the size in logical units: a 96 pixel pixmap with a device ratio of 2
        // takes up 48, and its raw size would shift it off centre.
        const QSizeF size = pixmap.deviceIndependentSize();
        const QPointF at(icon.left() + (icon.width() - size.width()) / 2,
                         icon.top() + (icon.height() - size.height()) / 2);
        painter->drawPixmap(at, pixmap);
    }
    QColor frame = border;
    // An inactive row keeps the plain border. An active one is framed in the tint, or in green if
    // its kind draws a crop.
    if (active)
        frame =
            WatermarkKinds::Draws(kind, WatermarkDrawing::Crop) ? QColor::fromRgbF(0.06f, 0.5f, 0.0f) : tint;
    painter->setPen(QPen(frame, 1));
    painter->setBrush(Qt::NoBrush);
    // The half pixel inset keeps the one pixel line on whole pixels and inside the icon.
    painter->drawRoundedRect(QRectF(icon).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);

    // The name.
    const bool buttons = active && !arranging;
    const QRect title = TitleRect(row, buttons);
    QFont font = option.font;
    font.setPointSizeF(font.pointSizeF() * 1.1);
    painter->setFont(font);
    // The name of an active watermark in the tint, made as dark (light) as its row needs to read it.
    QColor rowColour = palette.color(QPalette::Base);
    if (active) rowColour = palette.color(QPalette::AlternateBase);
    if (current) {
        const QColor base = palette.color(QPalette::Base);
        // This is the opaque result of the blue above at 14% over the base, needed to judge
        // contrast: a white base gives 0.86, 0.927 and 1. Red has no added part because the blue's
        // red is 0. A change to the row's blue must be made here too.
        rowColour = QColor::fromRgbF(base.redF() * 0.86f, base.greenF() * 0.86f + 0.48f * 0.14f,
                                     base.blueF() * 0.86f + 0.14f);
    }
    painter->setPen(active ? KwApp_MakeReadableColor(tint, rowColour) : palette.color(QPalette::Text));
    const QString name = index.data(Qt::DisplayRole).toString();
    painter->drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(font).elidedText(name, Qt::ElideRight, title.width()));

    // Arranging is tested first, so the grip replaces the buttons on active rows and under the
    // pointer alike.
    if (arranging) {
        DrawGrip(painter, SettingsRect(row), palette.color(QPalette::PlaceholderText));
    } else if (buttons) {
        DrawCheck(painter, CheckRect(row), tint);
        DrawSettings(painter, SettingsRect(row), tint);
        // The pin's space is kept on every active row, so pinning does not change where the name
        // is cut.
        if (pinned) DrawPin(painter, PinRect(row), tint);
    } else if (option.state & QStyle::State_MouseOver) {
        // Under the pointer an inactive row offers its settings button too.
        DrawSettings(painter, SettingsRect(row), palette.color(QPalette::PlaceholderText));
    }
    // The separator.
    painter->setPen(QPen(KwApp_MakeColorWithAlpha(palette.color(QPalette::Text), 0.1f), 1));
    // The line starts at the name, leaving the thumbnail's column open. bottom() is the row's last
    // pixel, and the half centres the line on it, inside the row.
    painter->drawLine(QPointF(title.left(), row.bottom() + 0.5), QPointF(row.right(), row.bottom() + 0.5));
    painter->restore();
}
