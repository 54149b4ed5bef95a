/*
 * Lists the known metadata tags of the current video as a searchable table. OnPresentPage takes
 * the metadata from a snapshot, and before a table load UpdateActiveGroups works out which groups
 * have something to show; sections are positions in that list, not group numbers. The rows of one
 * group at a time are cached in activeGroupTags, so code that reads them first calls
 * UpdateActiveTags for its group. OnShowedPage relies on the table having been loaded by then,
 * because it judges from the group list whether the page is empty.
 */
#include "VideoMetadataPanel.h"

#include "ImageMetadataPanel.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwBarHelpers.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "core/KwAppServices.h"
#include "core/KwCommonWords.h"
#include "core/KwLocalize.h"
#include "imaging/KwAVMetadata.h"
#include "imaging/KwMetadataTags.h"
#include "model/WatermarkItemServices.h"
#include "widgets/KwPageSearchBar.h"
#include "widgets/KwTableCell.h"
#include "widgets/KwTableView.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtWidgets/QLabel>

VideoMetadataPanel::VideoMetadataPanel(QWidget* parent) : KwUITablePage(parent)
{
    setObjectName(QStringLiteral("VideoMetadataPanel"));
    SetPageTitle(KwLocalize(QStringLiteral("FILE-INFO > METADATA > TITLE")));
}

void VideoMetadataPanel::OnInitPage()
{
    KwUITablePage::OnInitPage();
    SetTableContentMode(kDynamicCells);
    SetTableSearchBarMode(2);
    SetAutoScrollPositionPreservation(QStringLiteral("video_metadata_y"));
}

void VideoMetadataPanel::OnPresentPage()
{
    // The metadata is taken before the base class presents the page, so whatever that starts
    // already sees the new video. The shared pointer keeps it alive while the page uses it.
    const std::shared_ptr<WatermarkItemSnapshot> item = GetWatermarkItemServices().TakeCurrentItemSnapshot();
    metadata = item && item->hasMainPage && item->isVideo ? item->videoMetadata : nullptr;
    emptyHandled_ = false;
    KwUITablePage::OnPresentPage();
}

void VideoMetadataPanel::OnShowPage()
{
    KwUITablePage::OnShowPage();
    KwApp_ShowNavBar(this, true, false);
    KwApp_HideToolBar(this, true, false);
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    SetAutoMeasureTableCells(true);
    ReloadTable();
}

void VideoMetadataPanel::OnShowedPage()
{
    KwUITablePage::OnShowedPage();
    // The flag is cleared with each presentation, so the alert comes at most once even if this
    // method runs again before the page has gone.
    if (emptyHandled_ || (metadata && !activeGroups.empty())) return;
    // Nothing to list: the page goes and says why.
    emptyHandled_ = true;
    KwApp_PlaySound(KwSoundCode("UIex"), false);
    KwApp_DismissPage(this);
    KwApp_PresentAlert(KwLocalize(QStringLiteral("FILE-INFO > VIDEO > ERROR-1")),
                       KwLocalize(QStringLiteral("FILE-INFO > VIDEO > ERROR-2")), {COMMON_STR_OK});
}

void VideoMetadataPanel::ShowHelpItem()
{
    if (!helpItem_) {
        helpItem_ =
            new QAction(QIcon::fromTheme(QStringLiteral("help-browser")), QStringLiteral("Help"), this);
        helpItem_->setObjectName(QStringLiteral("metadataHelpItem"));
        connect(helpItem_, &QAction::triggered, this, &VideoMetadataPanel::OnHelpButton);
    }
    // Runs on every page update, so the button is added only if it is absent. It follows
    // UpdateDefaultSearchNavBar in OnUpdatePage, so it extends the items present after that call,
    // and the left items are passed back unchanged.
    QList<QAction*> right = GetRightBarItems();
    if (right.contains(helpItem_)) return;
    right.append(helpItem_);
    KwApp_SetNavBarButtons(this, GetLeftBarItems(), right, false);
}

void VideoMetadataPanel::OnUpdatePage()
{
    KwUITablePage::OnUpdatePage();
    UpdateDefaultSearchNavBar();
    ShowHelpItem();
}

void VideoMetadataPanel::OnHelpButton()
{
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    KwApp_LoadPage(QStringLiteral("HelpPanel"), this);
}

void VideoMetadataPanel::OnWillLoadTable()
{
    KwUITablePage::OnWillLoadTable();
    UpdateActiveGroups();
}

// An empty string means no value. The group is checked here but the tag is not: it must index an
// entry before the end of that group's tag table.
QString VideoMetadataPanel::TagValue(int group, int tag) const
{
    if (!metadata || group < 0 || group >= kGroupCount) return QString();
    const KwTagDef* tags = knownGroupTagDefs[group];
    return metadata->GetTag(KwStr(knownGroupDefs[group].key), KwStr(tags[tag].key)).GetQString();
}

QString VideoMetadataPanel::DisplayValue(const QString& label, const QString& value)
{
    QString shown = ImageMetadataPanel::PlainDisplayText(value);
    if (label.endsWith(QLatin1String("Date"))) {
        // Needs a full day before the T and a digit after it, so other text stays as it is:
        // 2021-05-04T10:20:30 becomes 2021-05-04 10:20:30.
        static const QRegularExpression dateTime(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})T(\\d)"));
        shown.replace(dateTime, QStringLiteral("\\1 \\2"));
    }
    return shown;
}

void VideoMetadataPanel::UpdateActiveGroups()
{
    // Dropping the cached index forces UpdateActiveTags to work afresh; otherwise a group cached
    // under an earlier search text or video would be returned unchanged.
    activeGroupIndex = -1;
    activeGroups.clear();
    activeGroupTags.clear();
    for (int g = 0; g < kGroupCount && knownGroupDefs[g].key; ++g) {
        UpdateActiveTags(g);
        if (!activeGroupTags.empty()) activeGroups.push_back(g);
    }
}

// Fills the one-group cache with the tags that have a value and pass the search. A match on the
// group's title keeps all its tags with values; otherwise the label or the value must match.
void VideoMetadataPanel::UpdateActiveTags(int group)
{
    if (group == activeGroupIndex) return;
    activeGroupIndex = group;
    activeGroupTags.clear();
    if (!metadata || group < 0 || group >= kGroupCount) return;
    const bool titleMatches =
        KwApp_DoesMatchPageSearchBarString(this, QString::fromUtf8(knownGroupDefs[group].name), true);
    const KwTagDef* tags = knownGroupTagDefs[group];
    for (int i = 0; tags && tags[i].key; ++i) {
        const QString value = TagValue(group, i);
        if (value.isEmpty()) continue;
        const QString label = QString::fromUtf8(tags[i].name);
        // The search looks at the value as displayed, so a date is found by typing it with the
        // blank that the row shows.
        if (titleMatches || KwApp_DoesMatchPageSearchBarString(this, label, false) ||
            KwApp_DoesMatchPageSearchBarString(this, DisplayValue(label, value), false))
            activeGroupTags.push_back(i);
    }
}

int VideoMetadataPanel::GetNumberOfSections()
{
    return int(activeGroups.size());
}

QString VideoMetadataPanel::GetSectionHeaderTitle(int section)
{
    if (section < 0 || size_t(section) >= activeGroups.size()) return QString();
    // With active groups 0 and 2, section 1 stands for group 2.
    return QString::fromUtf8(knownGroupDefs[activeGroups[size_t(section)]].name);
}

int VideoMetadataPanel::GetNumberOfCells(int section)
{
    if (section < 0 || size_t(section) >= activeGroups.size()) return 0;
    // The cache may hold another section's group, as UpdateActiveGroups leaves the last one it
    // tried there.
    UpdateActiveTags(activeGroups[size_t(section)]);
    return int(activeGroupTags.size());
}

KwTableCell* VideoMetadataPanel::GetNewCellAtPath(KwCellPath path)
{
    const QString identifier = QStringLiteral("MetadataCell");
    KwTableView* table = GetTargetTable();
    KwTableCell* cell = table ? table->DequeueReusableCell(identifier) : nullptr;
    if (!cell) {
        cell = new KwTableCell(KwTableCell::Style::Value1, identifier);
        // Set once when a cell is made, and kept when it is reused. Plain text shows any markup in
        // a tag literally.
        for (QLabel* label : {cell->GetTextLabel(), cell->GetDetailTextLabel()}) {
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
        }
    }
    InitNewCell(cell);
    OnUpdateCell(cell, path);
    return cell;
}

void VideoMetadataPanel::OnUpdateCell(KwTableCell* cell, KwCellPath path)
{
    if (!cell) return;
    // Both texts start empty and are written in every case, so a reused cell given a path without
    // a tag does not keep its old row.
    QString title, detail;
    // The cast turns a negative index into a huge one, so this single comparison rejects it as
    // well.
    if (path && size_t(path.section) < activeGroups.size()) {
        const int group = activeGroups[size_t(path.section)];
        UpdateActiveTags(group);
        if (size_t(path.row) < activeGroupTags.size()) {
            const int tag = activeGroupTags[size_t(path.row)];
            title = QString::fromUtf8(knownGroupTagDefs[group][tag].name);
            detail = DisplayValue(title, TagValue(group, tag));
        }
    }
    cell->GetTextLabel()->setText(title);
    if (QLabel* label = cell->GetDetailTextLabel()) label->setText(detail);
}
