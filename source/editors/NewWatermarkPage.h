#pragma once

#include "appkit/KwPage.h"

class QListWidget;

// The page from which a new watermark is started, in the sidebar's Create tab: one row for each kind of
// the kind descriptor, in kind order, with the kind's icon and name. Choosing a row (a click, Return)
// opens the editor page of that kind by its page id in "creating" state; the editor makes the record.
class NewWatermarkPage : public KwPage
{
    Q_OBJECT

public:
    explicit NewWatermarkPage(QWidget* parent = nullptr);

    void OnInitPage() override;
    void ReloadPageTable() override;
    // Starts a new watermark of the kind: the main page is told that one is being made, with no edited
    // watermark, and the kind's editor is opened (docked in the inspector). False without a main page or
    // for a kind without an editor page.
    bool StartNewWatermark(int32_t type);

    QListWidget* GetKindList() const { return kinds_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fill();
    void StartRow(int row);

    QListWidget* kinds_ = nullptr;
};
