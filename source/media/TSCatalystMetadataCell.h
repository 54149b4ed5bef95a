#pragma once

#include "widgets/KwTableCell.h"
#include "widgets/KwTableView.h"

class QLabel;

// A row of the photo metadata page: the tag's title on the left, its value on the right (right-aligned,
// both wrapping over as many lines as they need) and a check mark in front while the row is selected.
// The labels show plain text only. Main thread.
class TSCatalystMetadataCell : public KwTableCell
{
    Q_OBJECT

public:
    explicit TSCatalystMetadataCell(const QString& reuseIdentifier = QString(), QWidget* parent = nullptr);

    QLabel* metadataTitleLabel = nullptr;
    QLabel* metadataValueLabel = nullptr;
    QLabel* metadataSelectionLabel = nullptr;

    QLabel* textLabel() const { return metadataTitleLabel; }
    QLabel* detailTextLabel() const { return metadataValueLabel; }

    // The width the value takes in a row of that width, and the title's.
    static float ValueWidthFor(float width);
    static float TitleWidthFor(float width);

    // Lays the labels out for the cell's size, and shows the check mark while the row is selected.
    void LayoutMetadataLabels();

protected:
    void resizeEvent(QResizeEvent* event) override;
};
