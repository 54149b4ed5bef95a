#pragma once

#include "widgets/KwUITablePage.h"

#include <QtCore/QString>

// The file-name pattern page: one row per pattern; choosing one puts it into the edited export-options
// watermark and closes the page. Main thread only.
class InsertFileNameTagPage : public KwUITablePage
{
    Q_OBJECT

public:
    // The patterns the page offers.
    static const char* const kPatterns[];
    static int PatternCount();

    explicit InsertFileNameTagPage(QWidget* parent = nullptr);

    void OnInitPage() override;
    void OnCellSelected(KwCellPath path) override;
    void OnCancelNavButton();

    // The pattern expanded for the main page's current item, now.
    static QString ExpandFileNamePattern(const QString& pattern);

    bool cancel = false;
};
