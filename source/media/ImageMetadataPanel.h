#pragma once

#include "widgets/KwUITablePage.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class KwImageMetadata;
class QLabel;
class QMenu;
class TSCatalystMetadataCell;

// One row of the metadata table: the tag's display title and value, and the text-watermark token that
// expands into that value (empty when none).
struct TSCatalystMetadataRow
{
    QString title, value, token;
    bool operator==(const TSCatalystMetadataRow&) const = default;
};

// One section: a metadata group's title and its shown rows.
struct TSCatalystMetadataSection
{
    QString title;
    std::vector<TSCatalystMetadataRow> rows;
    bool operator==(const TSCatalystMetadataSection&) const = default;
};

// The photo metadata page: the metadata of the current photo as a table, one section per group (EXIF,
// EXIF Aux, TIFF, IPTC, GPS, PNG, CIFF, DNG, Canon, Nikon) that has a known tag with a value, one row
// per such tag with its display title and value, filtered by the page's search bar (the group's title
// at its start, the tag's title or value anywhere; case and accents ignored).
//
// Stand-alone, it is pushed by the information page's metadata button with its navigation bar, search
// and help. Embedded ("catalystEmbeddedInInfoTab", set by the photo information page right after it
// loads the page by its name "ImageMetadataPanel"), it shows inside the metadata tab: rows are selected
// by clicking (the page's own set of paths is the truth), and the selected rows are copied as
// "title: value" lines or as "title: token" lines through the row's context menu ("Copy", "Copy tags")
// or the row's actions.
//
// Every value is plain text: control characters are dropped, binary data shows only when it is
// printable text (otherwise its row is left out), and a value is cut after kMaxValueLength characters,
// so a huge field stays fast to show and to measure. The metadata comes from the current item of the
// main page (WatermarkItemServices). Main thread only.
class ImageMetadataPanel : public KwUITablePage
{
    Q_OBJECT
    // The host sets it by name, as it loads pages by name.
    Q_PROPERTY(bool catalystEmbeddedInInfoTab MEMBER catalystEmbeddedInInfoTab)

public:
    static constexpr int kGroupCount = 10;
    static constexpr int kMaxValueLength = 4000;

    explicit ImageMetadataPanel(QWidget* parent = nullptr);
    ~ImageMetadataPanel() override;

    // Embedded mode; set by the host page after loading and before showing the page.
    bool catalystEmbeddedInInfoTab = false;
    // The current photo's metadata, taken from the main page whenever the page is presented or shown;
    // null without a photo (or for a video).
    std::shared_ptr<KwImageMetadata> metadata;
    // Groups that have shown tags, in group order; the shown tags (indexes into the group's tag table)
    // of the group activeGroupIndex (-1: none) and their display values.
    std::vector<int32_t> activeGroups;
    std::vector<int32_t> activeGroupTags;
    std::vector<QString> activeGroupValues;
    int32_t activeGroupIndex = -1;

    // Page hooks.
    void OnInitPage() override;
    void OnPresentPage() override;
    void OnShowPage() override;
    void OnUpdatePage() override;
    void OnSkinPage() override;

    // Table-page hooks.
    void OnWillLoadTable() override;
    bool OnWantReloadTable() override;
    int GetNumberOfSections() override;
    QString GetSectionHeaderTitle(int section) override;
    int GetNumberOfCells(int section) override;
    KwTableCell* GetNewCellAtPath(KwCellPath path) override;
    void InitNewCell(KwTableCell* cell) override;
    void OnUpdateCell(KwTableCell* cell, KwCellPath path) override;
    float GetCellHeight(KwCellPath path) override;
    void OnCellSelected(KwCellPath path) override;
    void OnCellDeselected(KwCellPath path) override;
    void WillDisplayCell(KwTableView* table, KwTableCell* cell, KwCellPath path) override;

    // Plays 'UIen' and opens the manual.
    void OnHelpButton();

    // The filter: which groups and tags are shown.
    void UpdateActiveGroups();
    void UpdateActiveTags(int group);

    // Embedded mode.
    void CatalystEmbeddedReloadIfReady();
    void CatalystUpdateMetadataAppearance();
    void CatalystStyleMetadataCell(TSCatalystMetadataCell* cell);
    const TSCatalystMetadataRow* CatalystMetadataRow(KwCellPath path) const;
    std::vector<TSCatalystMetadataRow> CatalystSelectedMetadataRows() const;
    void CatalystRestoreMetadataSelection();
    void CatalystToggleMetadataSelectionAt(KwCellPath path);
    void CatalystUpdateMetadataSelection();
    void CatalystBuildMetadataSnapshot();
    // The row's context menu (embedded mode, a path with a row): the selection becomes that row unless
    // it holds it already; "Copy" and "Copy tags" copy the selected rows. Shown at the global position
    // and answered (null when there is none); it deletes itself when closed.
    QMenu* CatalystShowMetadataContextMenu(KwCellPath path, const QPoint& globalPos);

    // Puts the rows on the clipboard, one "title: value" line each (the token in place of the value with
    // tags); nothing for no rows, and nothing at all when copying tags and a row has no token. Answers
    // whether it copied, and announces it.
    static bool CatalystCopyMetadataRows(const std::vector<TSCatalystMetadataRow>& rows, bool tags);
    // The last copy announcement ("Copied metadata values" or "Copied metadata tags").
    static QString LastCopyAnnouncement();

    // The display text of a tag of the metadata: null when the tag is absent or holds binary data.
    static QString DisplayValue(const KwImageMetadata& metadata, const char* group, const char* key);
    // A text as the page shows it: control characters dropped (line breaks kept), cut after
    // kMaxValueLength characters.
    static QString PlainDisplayText(const QString& text);

    const std::vector<TSCatalystMetadataSection>& GetSnapshot() const { return catalystMetadataSections; }
    const std::set<KwCellPath>& GetSelectedPaths() const { return catalystMetadataSelectedPaths; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Appearance
    {
        QFont titleFont, valueFont;
        QColor titleColor, valueColor, paperColor, cellColor;
        bool operator==(const Appearance&) const = default;
    };

    void TakeMetadata();
    bool IsInWindow() const;
    float MeasureLabel(const QString& text, const QFont& font, float width);
    void ShowHelpItem();
    // The row's "Copy" and "Copy tags" actions: for the selected rows when the row is one of them, else
    // for the row alone.
    void UpdateCellActions(KwTableCell* cell, KwCellPath path,
                           const std::vector<TSCatalystMetadataRow>& selected);

    std::vector<TSCatalystMetadataSection> catalystMetadataSections;
    std::unique_ptr<Appearance> catalystMetadataAppearance;
    QHash<uint64_t, float> catalystMetadataHeights;
    double catalystMetadataHeightWidth = -1;
    double catalystMetadataLayoutWidth = -1;
    QString catalystMetadataSourcePath;
    QString currentSource_;
    std::set<KwCellPath> catalystMetadataSelectedPaths;
    QLabel* measuringLabel_ = nullptr;
    QPointer<QAction> helpItem_;
};
