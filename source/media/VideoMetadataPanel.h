#pragma once

#include "widgets/KwUITablePage.h"

#include <cstdint>
#include <memory>
#include <vector>

class KwAVMetadata;

// The video metadata page: the metadata items of the current video, one section per key space (Common,
// QuickTime User Data, QuickTime Metadata, in that order) that has a known tag with a value, one row per
// such tag (its label on the left, its value as plain text on the right), filtered by the page's search
// bar (the group's title at its start, the label or the value anywhere; case and accents ignored). The
// information page pushes it by its name "VideoMetadataPanel". A video without any known tag value
// closes the page once it has appeared and says so in an alert. Main thread only.
class VideoMetadataPanel : public KwUITablePage
{
    Q_OBJECT

public:
    // The number of groups; the index of the table's end entry, which has no tags.
    static constexpr int kGroupCount = 3;

    explicit VideoMetadataPanel(QWidget* parent = nullptr);

    // The current video's metadata, taken from the main page when the page is presented; null without
    // a video.
    std::shared_ptr<KwAVMetadata> metadata;
    std::vector<int32_t> activeGroups;
    int32_t activeGroupIndex = -1;
    std::vector<int32_t> activeGroupTags;

    void OnInitPage() override;
    void OnPresentPage() override;
    void OnShowPage() override;
    void OnShowedPage() override;
    void OnUpdatePage() override;
    void OnWillLoadTable() override;

    int GetNumberOfSections() override;
    QString GetSectionHeaderTitle(int section) override;
    int GetNumberOfCells(int section) override;
    KwTableCell* GetNewCellAtPath(KwCellPath path) override;
    void OnUpdateCell(KwTableCell* cell, KwCellPath path) override;

    void OnHelpButton();
    void UpdateActiveGroups();
    void UpdateActiveTags(int group);

    // The value a row shows for a tag: plain text, a date's "T" between day and time as a blank.
    static QString DisplayValue(const QString& label, const QString& value);

private:
    QString TagValue(int group, int tag) const;
    void ShowHelpItem();
    QAction* helpItem_ = nullptr;
    bool emptyHandled_ = false;
};
