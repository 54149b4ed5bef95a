/*
 * Builds a two-column table row from plain labels and places them by hand, without a Qt layout.
 * The constructor makes the labels and gives them starting colours, and each resize runs
 * LayoutMetadataLabels, which takes the column widths from two static functions of the row width.
 * Selection is read during that layout, so a change of selection shows once the layout runs again.
 */
#include "TSCatalystMetadataCell.h"

#include "appkit/KwViewProps.h"

#include <QtGui/QPalette>
#include <QtWidgets/QLabel>

#include <algorithm>

namespace {

QLabel* NewLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Mouse events pass through the label to the widget beneath, so a click on the text still
    // reaches the row.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

TSCatalystMetadataCell::TSCatalystMetadataCell(const QString& reuseIdentifier, QWidget* parent)
    : KwTableCell(Style::Default, reuseIdentifier, parent)
{
    // The cell's own text label is never made: these labels take its place.
    metadataTitleLabel = NewLabel(GetContentView(), "metadataTitleLabel");
    metadataValueLabel = NewLabel(GetContentView(), "metadataValueLabel");
    metadataValueLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    metadataTitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Until the page styles the cell: the title in a secondary label colour, the value in the label colour.
    const QColor label = metadataTitleLabel->palette().color(QPalette::Active, QPalette::WindowText);
    QColor secondary = label;
    secondary.setAlphaF(0.6f);
    KwViewProps::SetTextColor(metadataTitleLabel, secondary);
    KwViewProps::SetTextColor(metadataValueLabel, label);
    // The check mark lies outside the content view, which holds the two measured labels only.
    metadataSelectionLabel = new QLabel(QStringLiteral("\u2713"), this);
    metadataSelectionLabel->setObjectName(QStringLiteral("metadataSelectionLabel"));
    metadataSelectionLabel->setTextFormat(Qt::PlainText);
    QFont check = metadataSelectionLabel->font();
    check.setPointSizeF(15);
    check.setWeight(QFont::DemiBold);
    metadataSelectionLabel->setFont(check);
    KwViewProps::SetTextColor(metadataSelectionLabel, QColor(0, 122, 255));
    metadataSelectionLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    metadataSelectionLabel->hide();
}

float TSCatalystMetadataCell::ValueWidthFor(float width)
{
    // At 400 wide the value gets 0.48 * 400 - 13.44 = 178.56; below about 236 the floor of 100
    // applies.
    return std::max(0.48f * width - 13.44f, 100.0f);
}

float TSCatalystMetadataCell::TitleWidthFor(float width)
{
    // The 74 is the 36 before the title, a gap of 10 and the 28 after the value: at 400 wide, 400
    // - 74 - 178.56 = 147.44.
    return std::max(width - 74 - ValueWidthFor(width), 60.0f);
}

void TSCatalystMetadataCell::LayoutMetadataLabels()
{
    const QWidget* content = GetContentView();
    const float w = float(content->width());
    const int h = std::max(content->height() - 12, 24);
    const float v = ValueWidthFor(w);
    const QRect title(36, 6, int(TitleWidthFor(w)), h);
    const QRect value(int(w - v - 28), 6, int(v), h);
    if (metadataTitleLabel->geometry() != title) metadataTitleLabel->setGeometry(title);
    if (metadataValueLabel->geometry() != value) metadataValueLabel->setGeometry(value);
    metadataSelectionLabel->setGeometry(8, 6, 20, h);
    metadataSelectionLabel->setVisible(IsSelected());
    // The check mark is a child of the cell itself, so it is raised to lie above the content view.
    metadataSelectionLabel->raise();
}

void TSCatalystMetadataCell::resizeEvent(QResizeEvent* event)
{
    KwTableCell::resizeEvent(event);
    LayoutMetadataLabels();
}
