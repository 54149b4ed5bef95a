/*
 * Builds a searchable table of the current photo's metadata tags and lets the embedded form of the
 * page select and copy rows. TakeMetadata fetches the photo's metadata; each table load then
 * filters groups and tags against the search text and freezes the result in a snapshot of sections
 * and rows. The table callbacks, height measuring, selection and copying read that snapshot, so
 * they agree with each other until the next load. Stand-alone and embedded use share this path but
 * differ in styling, navigation bar and selection. In embedded use the set of selected paths
 * decides what is selected, and the table is made to follow it.
 */
#include "ImageMetadataPanel.h"

#include "TSCatalystMetadataCell.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwBarHelpers.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwSkin.h"
#include "appkit/KwSkinFonts.h"
#include "appkit/KwViewProps.h"
#include "core/KwAppIcon.h"
#include "core/KwLocalize.h"
#include "core/KwPrint.h"
#include "imaging/KwImageMetadata.h"
#include "imaging/KwMetadataTags.h"
#include "model/WatermarkItemServices.h"
#include "model/WatermarkMetadataTokens.h"
#include "widgets/KwPageSearchBar.h"
#include "widgets/KwTableView.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QStringDecoder>
#include <QtGui/QAccessible>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>

namespace {

const char* const kCellIdentifier = "MetadataCell";
const char* const kCopyHint =
    "Click fields to select or deselect them, then right-click for Copy or Copy tags.";

// Kept at file scope because the copy function is static, so all pages share one last message. It
// is updated on every successful copy, even when no accessibility client is active.
QString gLastAnnouncement;

// Packs section and row into one hash key, section in the upper 32 bits: section 1, row 2 gives
// 0x100000002. The casts to uint32_t keep a negative row from spreading its sign bits into the
// section half.
uint64_t PathKey(KwCellPath path)
{
    return (uint64_t(uint32_t(path.section)) << 32) | uint32_t(path.row);
}

// A control character that a value shows as nothing (tabs and line breaks are kept).
bool IsDroppedControl(char32_t c)
{
    if (c == '\n' || c == '\t') return false;
    // Besides the C0 and C1 controls this drops the replacement character, the byte order mark and
    // the bidirectional embedding, override and isolate marks, which would otherwise reorder the
    // text shown around them. A carriage return would be dropped here too, so PlainDisplayText
    // turns it into a line feed first.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFD || c == 0xFEFF ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QIcon MenuIcon(const char* name)
{
    // A missing icon gives an empty QIcon, and the menu entry then shows its text alone.
    const QImage image = KwApp_GetIcon(KwStr(name), KwGSize{16, 16});
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

} // namespace

ImageMetadataPanel::ImageMetadataPanel(QWidget* parent) : KwUITablePage(parent)
{
    setObjectName(QStringLiteral("ImageMetadataPanel"));
    SetPageTitle(KwLocalize(QStringLiteral("FILE-INFO > METADATA > TITLE")));
}

ImageMetadataPanel::~ImageMetadataPanel() = default;

// ---- Metadata and values

void ImageMetadataPanel::TakeMetadata()
{
    // Works on a snapshot of the item, so the checks and the values below belong to the same
    // photo. Without a photo, and for a video, both members are cleared, and the next table load
    // has no sections.
    const std::shared_ptr<WatermarkItemSnapshot> item = GetWatermarkItemServices().TakeCurrentItemSnapshot();
    if (!item || !item->hasMainPage || item->isVideo) {
        metadata.reset();
        currentSource_.clear();
        return;
    }
    metadata = item->imageMetadata;
    // The item stands for the photo: its place in the set and its file name.
    currentSource_ = QStringLiteral("%1\n%2").arg(item->index).arg(item->fileName);
}

// Walks the text by code point and counts kept characters, not UTF-16 units: a surrogate pair
// counts once, so 4000 emoji fit although they take 8000 units. Null stays null, because
// UpdateActiveTags leaves out a row by testing for null.
QString ImageMetadataPanel::PlainDisplayText(const QString& text)
{
    if (text.isNull()) return QString();
    QString shown;
    shown.reserve(std::min<qsizetype>(text.size(), kMaxValueLength + 1));
    qsizetype kept = 0;
    bool cut = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        qsizetype length = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            length = 2;
        } else if (text[i].isSurrogate()) {
            // Half of a surrogate pair is not a character, so it is skipped and does not count
            // towards the limit.
            continue;
        }
        if (c == '\r') {
            // A carriage return ends a line, together with a line feed after it.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) continue;
            // Both line ending styles come out as one line feed: in "a\r\nb" the return is skipped
            // and the feed is kept, while in "a\rb" the return itself becomes the feed.
            c = '\n';
        }
        if (IsDroppedControl(c)) {
            i += length - 1;
            continue;
        }
        // Tested only after the dropped characters have been skipped, so the text counts as cut
        // only when a further visible character exists. Exactly 4000 kept characters get no
        // ellipsis, even if control characters follow them.
        if (kept >= kMaxValueLength) {
            cut = true;
            break;
        }
        shown.append(text.mid(i, length));
        ++kept;
        i += length - 1;
    }
    while (shown.endsWith(QLatin1Char('\n')) || shown.endsWith(QLatin1Char(' '))) shown.chop(1);
    // Added after the trailing spaces and line breaks are removed, so the ellipsis directly
    // follows the last remaining character. A cut value can therefore be one character longer than
    // kMaxValueLength.
    if (cut) shown.append(QChar(0x2026));
    return shown;
}

QString ImageMetadataPanel::DisplayValue(const KwImageMetadata& data, const char* group, const char* key)
{
    QString text = data.GetStrTag(group, key);
    if (text.isNull()) {
        // Only a byte array is tried as text. A tag that is absent, or whose raw value has another
        // type, answers null and gets no row.
        const QVariant raw = data.GetTagValue(group, key);
        if (!raw.isValid() || raw.typeId() != QMetaType::QByteArray) return QString();
        // Binary data shows only when it is printable text.
        QByteArray bytes = raw.toByteArray().left(qsizetype(kMaxValueLength) * 4);
        while (bytes.endsWith('\0')) bytes.chop(1);
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString decoded = decoder.decode(bytes);
        // One invalid UTF-8 sequence is enough to treat the whole value as binary, so no
        // half-readable text is shown.
        if (decoder.hasError()) return QString();
        for (const QChar c : decoded)
            if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\r') &&
                c != QLatin1Char('\t'))
                return QString();
        text = decoded;
    }
    return PlainDisplayText(text);
}

// ---- Filter

void ImageMetadataPanel::UpdateActiveGroups()
{
    // Resetting the index to -1 matters: UpdateActiveTags returns early for the group it already
    // holds, and would otherwise keep results from an earlier photo or search text. Afterwards the
    // tag and value lists hold the last group examined, not the first one shown.
    activeGroupIndex = -1;
    activeGroups.clear();
    activeGroupTags.clear();
    activeGroupValues.clear();
    for (int g = 0; g < kGroupCount; ++g) {
        UpdateActiveTags(g);
        if (!activeGroupTags.empty()) activeGroups.push_back(g);
    }
}

void ImageMetadataPanel::UpdateActiveTags(int group)
{
    // The lists are a cache for a single group. Whoever changes the metadata or the search text
    // must go through UpdateActiveGroups, which invalidates it.
    if (group == activeGroupIndex) return;
    activeGroupIndex = group;
    activeGroupTags.clear();
    activeGroupValues.clear();
    if (!metadata || group < 0 || group >= kGroupCount || !knownSubDictDefs[group].key) return;
    const KwTagDef& def = knownSubDictDefs[group];
    // A match on the group's title lets through every tag of the group that has a value. With a
    // group titled "GPS", searching for "gps" shows all its filled tags, even those whose own
    // title and value do not contain the word.
    const bool titleMatches = KwApp_DoesMatchPageSearchBarString(this, QString::fromUtf8(def.name), true);
    const KwTagDef* tags = knownDictTagDefs[group];
    // The tag table ends with an entry whose key is null. The index stored below is the position
    // in that table, which CatalystBuildMetadataSnapshot uses to find the tag again.
    for (int i = 0; tags && tags[i].key; ++i) {
        const QString value = DisplayValue(*metadata, def.key, tags[i].key);
        if (value.isNull()) continue;
        if (titleMatches ||
            KwApp_DoesMatchPageSearchBarString(this, QString::fromUtf8(tags[i].name), false) ||
            KwApp_DoesMatchPageSearchBarString(this, value, false)) {
            // The two lists grow together, so the same position in both describes one tag.
            activeGroupTags.push_back(i);
            activeGroupValues.push_back(value);
        }
    }
}

// ---- Snapshot

void ImageMetadataPanel::CatalystBuildMetadataSnapshot()
{
    QElapsedTimer timer;
    timer.start();
    std::vector<TSCatalystMetadataSection> sections;
    size_t rowCount = 0;
    const std::vector<int32_t> groups = activeGroups;
    for (const int32_t g : groups) {
        UpdateActiveTags(g);
        const KwTagDef& def = knownSubDictDefs[g];
        TSCatalystMetadataSection section;
        section.title = QString::fromUtf8(def.name);
        const KwTagDef* tags = knownDictTagDefs[g];
        for (size_t i = 0; i < activeGroupTags.size(); ++i) {
            const KwTagDef& tag = tags[activeGroupTags[i]];
            section.rows.push_back(
                {QString::fromUtf8(tag.name), activeGroupValues[i],
                 TSCatalystTokenForMetadataKeys(QString::fromUtf8(def.key), QString::fromUtf8(tag.key))});
        }
        rowCount += section.rows.size();
        sections.push_back(std::move(section));
    }
    if (!catalystEmbeddedInInfoTab) {
        catalystMetadataSections = std::move(sections);
        catalystMetadataHeights.clear();
        return;
    }
    // Selected paths are only section and row numbers, so after a change of photo, filter or
    // values they could point at other tags. The selection is kept only when both the photo and
    // every section are equal to the previous load, as on a plain reload.
    if (currentSource_ != catalystMetadataSourcePath || sections != catalystMetadataSections) {
        catalystMetadataSelectedPaths.clear();
        if (KwTableView* table = GetTargetTable())
            for (const KwCellPath& path : table->IndexPathsForSelectedRows()) table->DeselectRow(path, false);
    }
    catalystMetadataSourcePath = currentSource_;
    catalystMetadataSections = std::move(sections);
    catalystMetadataHeights.clear();
    KwPrint("TS_METADATA_SNAPSHOT: %lu sections, %lu rows, %.2f ms",
            static_cast<unsigned long>(catalystMetadataSections.size()), static_cast<unsigned long>(rowCount),
            double(timer.nsecsElapsed()) / 1e6);
}

// The pointer leads into the snapshot and is valid only until the next table load, so callers that
// keep a row copy it. Converting to size_t turns a negative index into a huge one, which then
// fails the range check and answers null.
const TSCatalystMetadataRow* ImageMetadataPanel::CatalystMetadataRow(KwCellPath path) const
{
    if (!path || size_t(path.section) >= catalystMetadataSections.size()) return nullptr;
    const TSCatalystMetadataSection& section = catalystMetadataSections[size_t(path.section)];
    if (size_t(path.row) >= section.rows.size()) return nullptr;
    return &section.rows[size_t(path.row)];
}

// ---- Table

void ImageMetadataPanel::OnWillLoadTable()
{
    KwUITablePage::OnWillLoadTable();
    UpdateActiveGroups();
    // Both modes answer from the rows taken here; the embedded page also keeps them for its selection.
    CatalystBuildMetadataSnapshot();
}

bool ImageMetadataPanel::OnWantReloadTable()
{
    // A hidden embedded page refuses to reload, which saves measuring rows nobody sees. Showing it
    // goes through OnShowPage, which takes the current photo and reloads.
    if (catalystEmbeddedInInfoTab && !IsInWindow()) return false;
    return true;
}

int ImageMetadataPanel::GetNumberOfSections()
{
    return int(catalystMetadataSections.size());
}

QString ImageMetadataPanel::GetSectionHeaderTitle(int section)
{
    if (section < 0 || size_t(section) >= catalystMetadataSections.size()) return QString();
    return catalystMetadataSections[size_t(section)].title;
}

int ImageMetadataPanel::GetNumberOfCells(int section)
{
    if (section < 0 || size_t(section) >= catalystMetadataSections.size()) return 0;
    return int(catalystMetadataSections[size_t(section)].rows.size());
}

KwTableCell* ImageMetadataPanel::GetNewCellAtPath(KwCellPath path)
{
    const QString identifier = QLatin1String(kCellIdentifier);
    KwTableView* table = GetTargetTable();
    auto* cell =
        qobject_cast<TSCatalystMetadataCell*>(table ? table->DequeueReusableCell(identifier) : nullptr);
    if (!cell) {
        cell = new TSCatalystMetadataCell(identifier);
        cell->setContextMenuPolicy(Qt::CustomContextMenu);
        // Connected once, when the cell is created, because reused cells keep their connection.
        // The path is looked up at the moment of the click, since the cell may show another row by
        // then.
        connect(cell, &QWidget::customContextMenuRequested, this, [this, cell](const QPoint& pos) {
            CatalystShowMetadataContextMenu(GetCellPath(cell), cell->mapToGlobal(pos));
        });
    }
    InitNewCell(cell);
    OnUpdateCell(cell, path);
    return cell;
}

void ImageMetadataPanel::InitNewCell(KwTableCell* cell)
{
    if (catalystEmbeddedInInfoTab)
        CatalystStyleMetadataCell(qobject_cast<TSCatalystMetadataCell*>(cell));
    else
        KwUITablePage::InitNewCell(cell);
}

void ImageMetadataPanel::OnUpdateCell(KwTableCell* cell, KwCellPath path)
{
    auto* row = qobject_cast<TSCatalystMetadataCell*>(cell);
    if (!row) return;
    const TSCatalystMetadataRow* data = CatalystMetadataRow(path);
    // Without a row the labels are emptied, so a reused cell does not keep the text of the row it
    // showed before.
    row->metadataTitleLabel->setText(data ? data->title : QString());
    row->metadataValueLabel->setText(data ? data->value : QString());
    row->setAccessibleName(data ? data->title : QString());
    row->setAccessibleDescription(catalystEmbeddedInInfoTab ? QLatin1String(kCopyHint) : QString());
    row->LayoutMetadataLabels();
}

void ImageMetadataPanel::WillDisplayCell(KwTableView* table, KwTableCell* cell, KwCellPath path)
{
    KwUITablePage::WillDisplayCell(table, cell, path);
    if (!catalystEmbeddedInInfoTab || !cell) return;
    CatalystStyleMetadataCell(qobject_cast<TSCatalystMetadataCell*>(cell));
    // A cell coming into view may have been used for another row, so its selected state and its
    // copy actions are set again from the page's own selection.
    cell->SetSelected(catalystMetadataSelectedPaths.count(path) > 0, false);
    if (auto* row = qobject_cast<TSCatalystMetadataCell*>(cell)) row->LayoutMetadataLabels();
    UpdateCellActions(cell, path, CatalystSelectedMetadataRows());
}

// Lays the text out in one hidden label that is reused for every measurement. Plain text format
// makes markup in a value count as ordinary characters, and the result is at least one line high
// even for empty text.
float ImageMetadataPanel::MeasureLabel(const QString& text, const QFont& font, float width)
{
    if (!measuringLabel_) {
        measuringLabel_ = new QLabel(this);
        measuringLabel_->setObjectName(QStringLiteral("metadataMeasuringLabel"));
        measuringLabel_->setTextFormat(Qt::PlainText);
        measuringLabel_->setWordWrap(true);
        measuringLabel_->hide();
    }
    measuringLabel_->setFont(font);
    measuringLabel_->setText(text);
    const float line = float(QFontMetricsF(font).lineSpacing());
    const float fitted = float(measuringLabel_->heightForWidth(std::max(1, int(width))));
    return std::ceil(std::max(line, fitted));
}

float ImageMetadataPanel::GetCellHeight(KwCellPath path)
{
    // Must come before the cache lookup: a changed font clears the cached heights, and a lookup
    // made first could answer with a height for the old font.
    if (catalystEmbeddedInInfoTab) CatalystUpdateMetadataAppearance();
    KwTableView* table = GetTargetTable();
    const float w = table ? float(table->viewport()->width()) : float(width());
    if (std::fabs(w - catalystMetadataHeightWidth) > 0.5) {
        catalystMetadataHeightWidth = w;
        catalystMetadataHeights.clear();
    }
    const auto cached = catalystMetadataHeights.constFind(PathKey(path));
    if (cached != catalystMetadataHeights.constEnd()) return *cached;
    const TSCatalystMetadataRow* row = CatalystMetadataRow(path);
    if (!row) return 44;
    const QFont titleFont = catalystMetadataAppearance ? catalystMetadataAppearance->titleFont : font();
    const QFont valueFont = catalystMetadataAppearance ? catalystMetadataAppearance->valueFont : font();
    // The taller of the two labels decides, with 12 added and 44 as the minimum. A title 18 high
    // gives 30 and is raised to 44; a value 54 high gives 66, and the row becomes 66.
    float h =
        std::max(MeasureLabel(row->title, titleFont, TSCatalystMetadataCell::TitleWidthFor(w)) + 12, 44.0f);
    h = std::max(MeasureLabel(row->value, valueFont, TSCatalystMetadataCell::ValueWidthFor(w)) + 12, h);
    catalystMetadataHeights.insert(PathKey(path), h);
    return h;
}

// ---- Selection (embedded mode)

void ImageMetadataPanel::OnCellSelected(KwCellPath path)
{
    if (!catalystEmbeddedInInfoTab) {
        KwUITablePage::OnCellSelected(path);
        return;
    }
    CatalystToggleMetadataSelectionAt(path);
}

// Toggles exactly as selecting does. Either table event means the row was clicked, and the page's
// set, not the table, decides what the click results in.
void ImageMetadataPanel::OnCellDeselected(KwCellPath path)
{
    if (!catalystEmbeddedInInfoTab) return;
    CatalystToggleMetadataSelectionAt(path);
}

void ImageMetadataPanel::CatalystToggleMetadataSelectionAt(KwCellPath path)
{
    if (CatalystMetadataRow(path)) {
        // erase answers how many paths it removed; 0 means the row was not selected, so it is
        // added.
        if (!catalystMetadataSelectedPaths.erase(path)) catalystMetadataSelectedPaths.insert(path);
    }
    CatalystRestoreMetadataSelection();
    CatalystUpdateMetadataSelection();
}

// Makes the table match the page's set in both directions: extra rows are deselected, missing ones
// selected, without animation or scrolling. Paths the table does not have are passed over.
void ImageMetadataPanel::CatalystRestoreMetadataSelection()
{
    KwTableView* table = GetTargetTable();
    if (!table) return;
    for (const KwCellPath& path : table->IndexPathsForSelectedRows())
        if (!catalystMetadataSelectedPaths.count(path)) table->DeselectRow(path, false);
    for (const KwCellPath& path : catalystMetadataSelectedPaths)
        if (table->HasRow(path)) table->SelectRow(path, false, KwTableView::ScrollPosition::None);
    for (KwTableCell* cell : table->VisibleCells())
        if (auto* row = qobject_cast<TSCatalystMetadataCell*>(cell)) row->LayoutMetadataLabels();
}

std::vector<TSCatalystMetadataRow> ImageMetadataPanel::CatalystSelectedMetadataRows() const
{
    std::vector<TSCatalystMetadataRow> rows;
    for (const KwCellPath& path : catalystMetadataSelectedPaths) // ascending path order
        if (const TSCatalystMetadataRow* row = CatalystMetadataRow(path)) rows.push_back(*row);
    return rows;
}

void ImageMetadataPanel::UpdateCellActions(KwTableCell* cell, KwCellPath path,
                                           const std::vector<TSCatalystMetadataRow>& selected)
{
    if (!cell) return;
    std::vector<TSCatalystMetadataRow> items;
    // A row inside the selection offers the whole selection, while any other row offers only
    // itself. With rows 1 and 3 selected, the actions on row 3 copy both and those on row 5 copy
    // row 5.
    if (!catalystMetadataSelectedPaths.empty() && catalystMetadataSelectedPaths.count(path))
        items = selected;
    else if (const TSCatalystMetadataRow* row = CatalystMetadataRow(path))
        items.push_back(*row);
    // actions() returns a copy of the list, so removing entries inside the loop does not disturb
    // it. The old actions hold rows captured earlier and are replaced, not updated.
    for (QAction* old : cell->actions()) {
        cell->removeAction(old);
        delete old;
    }
    if (items.empty()) return;
    auto* copy = new QAction(QStringLiteral("Copy"), cell);
    copy->setObjectName(QStringLiteral("metadataCopyAction"));
    connect(copy, &QAction::triggered, cell, [items] { CatalystCopyMetadataRows(items, false); });
    cell->addAction(copy);
    const bool tokens = std::all_of(items.begin(), items.end(),
                                    [](const TSCatalystMetadataRow& row) { return !row.token.isEmpty(); });
    // "Copy tags" is left out when even one of the rows has no token, matching
    // CatalystCopyMetadataRows, which would refuse to copy them.
    if (!tokens) return;
    auto* copyTags = new QAction(QStringLiteral("Copy tags"), cell);
    copyTags->setObjectName(QStringLiteral("metadataCopyTagsAction"));
    connect(copyTags, &QAction::triggered, cell, [items] { CatalystCopyMetadataRows(items, true); });
    cell->addAction(copyTags);
}

// Rebuilds the actions of every visible cell, because changing one row's selection changes what
// all the selected rows copy. Cells that are not visible get theirs in WillDisplayCell.
void ImageMetadataPanel::CatalystUpdateMetadataSelection()
{
    KwTableView* table = GetTargetTable();
    if (!table) return;
    const std::vector<TSCatalystMetadataRow> selected = CatalystSelectedMetadataRows();
    for (KwTableCell* cell : table->VisibleCells())
        UpdateCellActions(cell, table->IndexPathForCell(cell), selected);
}

QMenu* ImageMetadataPanel::CatalystShowMetadataContextMenu(KwCellPath path, const QPoint& globalPos)
{
    if (!catalystEmbeddedInInfoTab || !CatalystMetadataRow(path)) return nullptr;
    if (!catalystMetadataSelectedPaths.count(path)) catalystMetadataSelectedPaths = {path};
    CatalystRestoreMetadataSelection();
    CatalystUpdateMetadataSelection();
    const std::vector<TSCatalystMetadataRow> rows = CatalystSelectedMetadataRows();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("metadataContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(MenuIcon("sf.doc.on.doc"), QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("metadataCopy"));
    // The rows are captured by value, so the menu copies what was selected when it opened, even if
    // the table reloads meanwhile.
    connect(copy, &QAction::triggered, this, [rows] { CatalystCopyMetadataRows(rows, false); });
    QAction* copyTags = menu->addAction(MenuIcon("sf.tag"), QStringLiteral("Copy tags"));
    copyTags->setObjectName(QStringLiteral("metadataCopyTags"));
    // all_of is true for an empty list, so emptiness is tested separately.
    copyTags->setEnabled(!rows.empty() &&
                         std::all_of(rows.begin(), rows.end(),
                                     [](const TSCatalystMetadataRow& row) { return !row.token.isEmpty(); }));
    connect(copyTags, &QAction::triggered, this, [rows] { CatalystCopyMetadataRows(rows, true); });
    menu->popup(globalPos);
    return menu;
}

bool ImageMetadataPanel::CatalystCopyMetadataRows(const std::vector<TSCatalystMetadataRow>& rows, bool tags)
{
    if (rows.empty()) return false;
    QStringList lines;
    lines.reserve(qsizetype(rows.size()));
    for (const TSCatalystMetadataRow& row : rows) {
        // Leaves before the clipboard is touched, so a refused copy keeps its former content and
        // the last announcement.
        if (tags && row.token.isEmpty()) return false;
        lines.append(QStringLiteral("%1: %2").arg(row.title, tags ? row.token : row.value));
    }
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    gLastAnnouncement =
        tags ? QStringLiteral("Copied metadata tags") : QStringLiteral("Copied metadata values");
    if (QAccessible::isActive()) {
        if (QWidget* focus = QApplication::focusWidget()) {
            // The alert is raised on the widget that has the focus, so the message is put into
            // that widget's description before the event is sent.
            focus->setAccessibleDescription(gLastAnnouncement);
            QAccessibleEvent event(focus, QAccessible::Alert);
            QAccessible::updateAccessibility(&event);
        }
    }
    return true;
}

QString ImageMetadataPanel::LastCopyAnnouncement()
{
    return gLastAnnouncement;
}

// ---- Appearance (embedded mode)

void ImageMetadataPanel::CatalystUpdateMetadataAppearance()
{
    if (!catalystEmbeddedInInfoTab) return;
    SetTableSelectionMode(2);
    Appearance now;
    now.titleFont = KwSkinFonts::GetFont("#UI-PRIMARY-FONT");
    now.valueFont = KwSkinFonts::GetFont("#UI-SECONDARY-FONT");
    now.titleColor = KwApp_GetColor("#UI-TEXT-COLOR", palette().color(QPalette::WindowText));
    now.valueColor = KwApp_GetColor("#UI-TINT", palette().color(QPalette::Highlight));
    now.paperColor = KwApp_GetColor("#UI-PAPER-2", palette().color(QPalette::Window));
    now.cellColor = KwApp_GetColor("#UI-CELL-COLOR", now.paperColor);
    if (catalystMetadataAppearance && *catalystMetadataAppearance == now) return;
    const bool hadOne = catalystMetadataAppearance != nullptr;
    catalystMetadataAppearance = std::make_unique<Appearance>(now);
    catalystMetadataHeights.clear();
    KwViewProps::SetBackgroundColor(this, now.paperColor);
    if (KwTableView* table = GetTargetTable()) {
        KwViewProps::SetBackgroundColor(table->viewport(), now.paperColor);
        for (KwTableCell* cell : table->VisibleCells())
            CatalystStyleMetadataCell(qobject_cast<TSCatalystMetadataCell*>(cell));
    }
    // The first appearance needs no reload of its own, as OnShowPage loads the table right after
    // it. A later change does, because row heights may differ.
    if (hadOne) ReloadTableSoonAnimated(false);
}

void ImageMetadataPanel::CatalystStyleMetadataCell(TSCatalystMetadataCell* cell)
{
    if (!cell) return;
    if (!catalystMetadataAppearance) CatalystUpdateMetadataAppearance();
    // Still null in stand-alone use, where no appearance is ever created, so the cell is left as
    // it is.
    if (!catalystMetadataAppearance) return;
    const Appearance& look = *catalystMetadataAppearance;
    cell->metadataTitleLabel->setFont(look.titleFont);
    KwViewProps::SetTextColor(cell->metadataTitleLabel, look.titleColor);
    cell->metadataValueLabel->setFont(look.valueFont);
    KwViewProps::SetTextColor(cell->metadataValueLabel, look.valueColor);
    cell->metadataValueLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    KwViewProps::SetBackgroundColor(cell, look.cellColor);
}

// ---- Life cycle

bool ImageMetadataPanel::IsInWindow() const
{
    // False also when a parent widget is hidden, for example while the host shows another tab.
    return isVisible();
}

void ImageMetadataPanel::OnInitPage()
{
    // Initialisation always starts as stand-alone, so a host must set the flag after this has run;
    // a value set earlier is lost.
    catalystEmbeddedInInfoTab = false;
    SetTableContentMode(kDynamicCells);
    SetAutoMeasureTableCells(true);
    KwUITablePage::OnInitPage();
    SetTableSearchBarMode(2);
    SetAutoScrollPositionPreservation(QStringLiteral("image_metadata_y"));
}

void ImageMetadataPanel::OnPresentPage()
{
    TakeMetadata();
    if (catalystEmbeddedInInfoTab) return;
    KwUITablePage::OnPresentPage();
}

// Takes the current photo again and reloads, but only while the embedded page is visible. In other
// cases it does nothing, and OnShowPage catches up later.
void ImageMetadataPanel::CatalystEmbeddedReloadIfReady()
{
    if (!catalystEmbeddedInInfoTab || !IsInWindow()) return;
    TakeMetadata();
    ReloadTable();
}

void ImageMetadataPanel::OnShowPage()
{
    // Comes before either kind of reload, so the table is built from the photo that is current now
    // and not from the one present when the page was last shown.
    TakeMetadata();
    if (catalystEmbeddedInInfoTab) {
        SetAutoMeasureTableCells(true);
        CatalystUpdateMetadataAppearance();
        CatalystEmbeddedReloadIfReady();
        return;
    }
    KwApp_ShowNavBar(this, true, false);
    KwUITablePage::OnShowPage();
    KwApp_HideToolBar(this, true, false);
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    if (!autoMeasureCells) SetAutoMeasureTableCells(true);
    ReloadTable();
    KwViewProps::SetBackgroundColor(this, palette().color(QPalette::Base));
    if (KwTableView* table = GetTargetTable())
        KwViewProps::SetBackgroundColor(table->viewport(), palette().color(QPalette::Base));
}

void ImageMetadataPanel::ShowHelpItem()
{
    if (!helpItem_) {
        helpItem_ =
            new QAction(QIcon::fromTheme(QStringLiteral("help-browser")), QStringLiteral("Help"), this);
        helpItem_->setObjectName(QStringLiteral("metadataHelpItem"));
        connect(helpItem_, &QAction::triggered, this, &ImageMetadataPanel::OnHelpButton);
    }
    QList<QAction*> right = GetRightBarItems();
    // The page can be updated many times; this check keeps the single help item from being added
    // again while it is still in the bar.
    if (right.contains(helpItem_.data())) return;
    right.append(helpItem_);
    KwApp_SetNavBarButtons(this, GetLeftBarItems(), right, false);
}

void ImageMetadataPanel::OnUpdatePage()
{
    KwUITablePage::OnUpdatePage();
    if (catalystEmbeddedInInfoTab) return;
    UpdateDefaultSearchNavBar();
    // Follows the search setup so that the help item is appended to the right-hand buttons as that
    // step left them.
    ShowHelpItem();
}

void ImageMetadataPanel::OnSkinPage()
{
    // Inside the information tab the page keeps its own appearance.
    if (catalystEmbeddedInInfoTab) CatalystUpdateMetadataAppearance();
}

void ImageMetadataPanel::resizeEvent(QResizeEvent* event)
{
    KwUITablePage::resizeEvent(event);
    if (!catalystEmbeddedInInfoTab) return;
    KwTableView* table = GetTargetTable();
    if (!table || !IsInWindow() || table->width() <= 0) return;
    // The stored width starts at -1, so the first resize while visible always counts. Later ones
    // reload only if the width changed, since a change of height alone does not affect line
    // wrapping.
    if (std::fabs(table->width() - catalystMetadataLayoutWidth) > 0.5) {
        catalystMetadataLayoutWidth = table->width();
        catalystMetadataHeights.clear();
        ReloadTableSoonAnimated(false);
    }
}

void ImageMetadataPanel::OnHelpButton()
{
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    KwApp_LoadPage(QStringLiteral("HelpPanel"), this);
}
