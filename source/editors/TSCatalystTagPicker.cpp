/*
 * Lists the text tags a user can insert, each with its value for the current photo, and hands the
 * chosen one to a callback. Rows are built once, when the dialog opens: the standard table comes
 * first, then the metadata keys present in the photo, and one expansion through the watermark
 * store fills in their values. Searching and the availability switch refilter those rows without
 * expanding them again. The filtered rows and the list widget are kept in the same order, so a
 * list index leads straight to its row. The dialog deletes itself on closing, and the callback
 * runs at most once.
 */
#include "TSCatalystTagPicker.h"

#include "EditorControls.h"

#include "core/KwCommonWords.h"
#include "core/KwLocalize.h"
#include "imaging/KwImageMetadata.h"
#include "imaging/KwMetadataTags.h"
#include "model/WatermarkStore.h"
#include "shell/MainPanel.h"

#include <QtCore/QSet>
#include <QtCore/QUuid>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Each entry holds group, token and title. Table order is display order, and these tokens take
// precedence: a metadata key that yields the same token is left out of the list.
const TSCatalystStandardTextTag kStandardTags[] = {
    {"IMAGE INFO", "%FNAM", "File Name"},
    {"IMAGE INFO", "%FDAT", "File Modification Date"},
    {"IMAGE INFO", "%YEAR", "Year photo was taken"},
    {"IMAGE INFO", "%SEAS", "Season photo was taken"},
    {"IMAGE INFO", "%FSIZ", "File Size"},
    {"IMAGE INFO", "%ORNT", "Image Orientation"},
    {"IMAGE INFO", "%DIMS", "Image Dimensions"},
    {"IMAGE INFO", "%DIMX", "Image Width"},
    {"IMAGE INFO", "%DIMY", "Image Height"},
    {"IMAGE INFO", "%MPIX", "Image Megapixels"},
    {"IMAGE INFO", "%RESO", "Image Resolution (DPI)"},
    {"IMAGE INFO", "%MOVD", "Video Duration"},
    {"IMAGE INFO", "%DSIZ", "Decompressed Image Size"},
    {"IMAGE INFO", "%AUTH", "Image Author"},
    {"IMAGE INFO", "%CPRT", "Image Copyright"},
    {"IMAGE INFO", "%CMTS", "Image Comments"},
    {"IMAGE INFO", "%KEYW", "Image Keywords"},
    {"BATCH PROCESSING", "%WCNT", "Photo Counter"},
    {"LOCATION (GPS)", "%PLRAW", "Image Location (Raw)"},
    {"LOCATION (GPS)", "%PLOC", "Image Location"},
    {"LOCATION (GPS)", "%PAREA", "Image Location Area"},
    {"LOCATION (GPS)", "%PCITY", "Image Location City"},
    {"LOCATION (GPS)", "%PPROV", "Image Location Province (State)"},
    {"LOCATION (GPS)", "%PCOUN", "Image Location Country"},
    {"LOCATION (GPS)", "%GPS_LA", "(GPS) Latitude"},
    {"LOCATION (GPS)", "%GPS_LO", "(GPS) Longitude"},
    {"LOCATION (GPS)", "%GPS_DI", "(GPS) Direction"},
    {"LOCATION (GPS)", "%GPS_SP", "(GPS) Speed"},
    {"LOCATION (GPS)", "%WLRAW", "Watermarking Location (Raw)"},
    {"LOCATION (GPS)", "%WLOC", "Watermarking Location"},
    {"LOCATION (GPS)", "%WAREA", "Watermarking Location Area"},
    {"LOCATION (GPS)", "%WCITY", "Watermarking City"},
    {"LOCATION (GPS)", "%WPROV", "Watermarking Province (State)"},
    {"LOCATION (GPS)", "%WCOUN", "Watermarking Country"},
    {"CAMERA", "%CAM_INFO", "Camera Info"},
    {"CAMERA", "%CAM_TIFF", "TIFF Camera Info"},
    {"CAMERA", "%CAM_EXIF", "EXIF Camera Info"},
    {"CAMERA", "%CAM_SHUT", "Camera \"Shutter\" Value"},
    {"CAMERA", "%CAM_APER", "Camera \"Aperture\" Value"},
    {"CAMERA", "%CAM_EXPT", "Camera \"Exposure Time\" Value"},
    {"CAMERA", "%CAM_FOCL", "Camera \"Focal Length\" Value"},
    {"CAMERA", "%CAM_FNUM", "Camera \"FNumber\" Value"},
    {"CAMERA", "%CAM_ISS", "Camera \"ISO Speed\" Value"},
    {"CAMERA", "%CAM_ISR", "Camera \"ISO Speed Ratings\" Value"},
    {"CAMERA", "%CAM_SENS", "Camera \"Sensing Method\""},
    {"CAMERA", "%CAM_DZUM", "Camera \"Digital Zoom\" Value"},
    {"CAMERA", "%CAM_FLSH", "Camera \"Flash\""},
    {"MISC. DETAILS", "%FOCAL_PLANE", "Focal Plane Resolution"},
    {"MISC. DETAILS", "%SUBJ_DIST", "Subject Distance"},
    {"MISC. DETAILS", "%COLOR_SPC", "Color Space"},
    {"MISC. DETAILS", "%FILE_SRC", "File Source"},
    {"MISC. DETAILS", "%EXP_MODE", "Exposure Mode"},
    {"MISC. DETAILS", "%WHITE_BAL", "White Balance"},
    {"MISC. DETAILS", "%CONTRAST", "Contrast"},
    {"MISC. DETAILS", "%SATURATION", "Saturation"},
    {"MISC. DETAILS", "%SHARPNESS", "Sharpness"},
    {"MISC. DETAILS", "%AUX_LENSI", "(EXIF-AUX) Lens Info"},
    {"MISC. DETAILS", "%AUX_LENSM", "(EXIF-AUX) Lens Model"},
    {"MISC. DETAILS", "%AUX_LENSN", "(EXIF-AUX) Lens ID"},
    {"MISC. DETAILS", "%AUX_IMGN", "(EXIF-AUX) Image Number"},
    {"MISC. DETAILS", "%AUX_SERN", "(EXIF-AUX) Serial Number"},
    {"MISC. DETAILS", "%IPTC_OBJ", "(IPTC) Object Name"},
    {"PHOTO CREATION DATE", "%PDATE1", "Photo Date, Short Format"},
    {"PHOTO CREATION DATE", "%PDATE2", "Photo Date, Medium Format"},
    {"PHOTO CREATION DATE", "%PDATE3", "Photo Date, Long Format"},
    {"PHOTO CREATION DATE", "%PYEAR", "Photo Year"},
    {"PHOTO CREATION DATE", "%PMON1", "Photo Month, Short Format"},
    {"PHOTO CREATION DATE", "%PMON2", "Photo Month, Long Format"},
    {"PHOTO CREATION DATE", "%PWDAY1", "Photo Weekday, Short Format"},
    {"PHOTO CREATION DATE", "%PWDAY2", "Photo Weekday, Long Format"},
    {"PHOTO CREATION DATE", "%PTIME1", "Photo Time, Short Format"},
    {"PHOTO CREATION DATE", "%PTIME2", "Photo Time, Medium Format"},
    {"PHOTO CREATION DATE", "%PTIME3", "Photo Time, Long Format"},
    {"WATERMARKING DATE", "%WDATE1", "Watermarking Date, Short Format"},
    {"WATERMARKING DATE", "%WDATE2", "Watermarking Date, Medium Format"},
    {"WATERMARKING DATE", "%WDATE3", "Watermarking Date, Long Format"},
    {"WATERMARKING DATE", "%WYEAR", "Watermarking Year"},
    {"WATERMARKING DATE", "%WMON1", "Watermarking Month, Short Format"},
    {"WATERMARKING DATE", "%WMON2", "Watermarking Month, Long Format"},
    {"WATERMARKING DATE", "%WWDAY1", "Watermarking Weekday, Short Format"},
    {"WATERMARKING DATE", "%WWDAY2", "Watermarking Weekday, Long Format"},
    {"WATERMARKING DATE", "%WTIME1", "Watermarking Time, Short Format"},
    {"WATERMARKING DATE", "%WTIME2", "Watermarking Time, Medium Format"},
    {"WATERMARKING DATE", "%WTIME3", "Watermarking Time, Long Format"},
};

// The text folded for a search: lower case, accents dropped.
QString Folded(const QString& text)
{
    // Compatibility decomposition splits "É" into "E" and a combining accent. The loop drops the
    // accent as a non-spacing mark and case folding leaves "e", so "cafe" finds "Café". Query and
    // row must both pass through here to be comparable.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) folded.append(c);
    return folded.toCaseFolded();
}

} // namespace

const std::vector<TSCatalystStandardTextTag>& TSCatalystStandardTextTags()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<TSCatalystStandardTextTag> tags(std::begin(kStandardTags),
                                                             std::end(kStandardTags));
    return tags;
}

// Fills value and available in place. Pieces are matched to rows by position alone, so the token
// order must equal the row order and the separator must survive the expansion unchanged.
void TSCatalystFillTagValues(std::vector<TSCatalystTagRow>& rows)
{
    // Stands in for a value when there is no store or the expansion yields too few pieces.
    const QString na = COMMON_STR_NA;
    // One expansion of every token, joined by a separator no value holds.
    const QString separator =
        QStringLiteral("\x1F%1\x1F").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Joining lets the store run once for the whole list instead of once per row. With tokens A, B
    // and C the text is A-sep-B-sep-C, and splitting the result gives values 0, 1 and 2.
    QStringList tokens;
    tokens.reserve(qsizetype(rows.size()));
    for (const TSCatalystTagRow& row : rows) tokens.append(row.token);
    QStringList pieces;
    if (gWatermarkStore)
        pieces = gWatermarkStore->FinalizeWatermarkText(tokens.join(separator).toUtf8().constData())
                     .split(separator);
    for (size_t i = 0; i < rows.size(); ++i) {
        TSCatalystTagRow& row = rows[i];
        row.value = qsizetype(i) < pieces.size() ? pieces[qsizetype(i)] : na;
        // A token that comes back unchanged was not expanded, so it counts as unavailable, just
        // like an empty value or the "not available" word.
        row.available = !row.value.isEmpty() && row.value != na && row.value != row.token;
    }
}

// Builds the rows without values first and fills them together at the end. Null metadata or a
// video leaves just the standard tags.
std::vector<TSCatalystTagRow> TSCatalystBuildTagRows(const KwImageMetadata* metadata, bool isVideo)
{
    std::vector<TSCatalystTagRow> rows;
    QSet<QString> seen;
    for (const TSCatalystStandardTextTag& tag : TSCatalystStandardTextTags()) {
        rows.push_back({QString::fromUtf8(tag.token), QString::fromUtf8(tag.title),
                        QString::fromUtf8(tag.group), QString(), false});
        // Remembered so that the metadata pass below can skip tokens already listed.
        seen.insert(rows.back().token);
    }
    if (metadata && !isVideo) {
        // The two tables run in parallel: entry g of one names the group and entry g of the other
        // points to its keys. A null in either ends the walk, and a null key ends the inner list.
        for (int g = 0; knownSubDictDefs[g].key && knownDictTagDefs[g]; ++g) {
            const KwTagDef& group = knownSubDictDefs[g];
            for (const KwTagDef* key = knownDictTagDefs[g]; key->key; ++key) {
                // Empty names are passed over, and so are keys the photo has no value for; unlike
                // the standard tags, metadata rows appear only when the photo carries them.
                if (!*group.key || !*key->key || !metadata->GetTagValue(group.key, key->key).isValid())
                    continue;
                const QString token =
                    TSCatalystTokenForMetadataKeys(QString::fromUtf8(group.key), QString::fromUtf8(key->key));
                // Different keys may lead to one token; the first keeps its row, so no metadata
                // row repeats a token.
                if (seen.contains(token)) continue;
                seen.insert(token);
                rows.push_back(
                    {token, QString::fromUtf8(key->name), QString::fromUtf8(group.name), QString(), false});
            }
        }
    }
    // Must come last, since it expands the rows present at this moment.
    TSCatalystFillTagValues(rows);
    return rows;
}

bool TSCatalystTagRowMatches(const TSCatalystTagRow& row, const QString& query, bool availableOnly)
{
    // Applies before the search text is looked at, so an empty query still hides unavailable rows
    // in this mode.
    if (availableOnly && !row.available) return false;
    // Trimmed, so a query of spaces matches like an empty one.
    const QString wanted = Folded(query.trimmed());
    if (wanted.isEmpty()) return true;
    // The query is one substring, not separate words, and may run across fields: "name image"
    // finds the row "%FNAM File Name IMAGE INFO". The four-argument arg() replaces the places in
    // one pass, which matters because tokens begin with "%" and a value may contain something like
    // "%1".
    return Folded(QStringLiteral("%1 %2 %3 %4").arg(row.token, row.title, row.group, row.value))
        .contains(wanted);
}

// ---- The dialog

TSCatalystTagPicker::TSCatalystTagPicker(QWidget* parent, ChooseHandler handler, Options options)
    : QDialog(parent), insertHandler(std::move(handler)), showCount_(options.showCount)
{
    setObjectName(QStringLiteral("TSCatalystTagPicker"));
    setWindowTitle(KwLocalize("TAG-PICKER > TITLE"));
    // The dialog frees itself once closed, so an owner must not keep a plain pointer to it past
    // that point.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    resize(600, 700);

    MainPanel* main = gMainPanel;
    // A snapshot: the values are those of the photo loaded now and do not follow later changes
    // while the dialog is open. Without a main panel the standard tags are still listed.
    tagRows = TSCatalystBuildTagRows(main ? main->GetImageMetadata() : nullptr, main && main->DidPickVideo());

    auto* layout = new QVBoxLayout(this);
    searchField = new QLineEdit;
    searchField->setObjectName(QStringLiteral("tagSearchField"));
    searchField->setPlaceholderText(KwLocalize("TAG-PICKER > SEARCH"));
    searchField->setClearButtonEnabled(true);
    layout->addWidget(searchField);

    availability =
        new EditorSegments({KwLocalize("TAG-PICKER > ALL-TAGS"), KwLocalize("TAG-PICKER > AVAILABLE-TAGS")});
    availability->setObjectName(QStringLiteral("tagAvailability"));
    availability->SetSelectedIndex(options.availableOnly ? 1 : 0);
    layout->addWidget(availability);

    auto* labelsRow = new QHBoxLayout;
    auto* labelsText = new QLabel(KwLocalize("TAG-PICKER > INCLUDE-LABELS"));
    labelsText->setWordWrap(true);
    includeLabels = new EditorSwitch;
    includeLabels->setObjectName(QStringLiteral("tagIncludeLabels"));
    includeLabels->setAccessibleName(KwLocalize("TAG-PICKER > INCLUDE-LABELS-SHORT"));
    includeLabels->setChecked(options.includeLabels);
    labelsRow->addWidget(labelsText, 1);
    labelsRow->addWidget(includeLabels);
    layout->addLayout(labelsRow);

    list = new QListWidget;
    list->setObjectName(QStringLiteral("tagList"));
    // Lets the view measure one item and reuse its size, which holds because every item has two
    // lines and wrapping is off.
    list->setUniformItemSizes(true);
    list->setWordWrap(false);
    list->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(list, 1);

    footerLabel = new QLabel;
    footerLabel->setObjectName(QStringLiteral("tagCountLabel"));
    // Keeps the label from interpreting its text as markup.
    footerLabel->setTextFormat(Qt::PlainText);
    footerLabel->setVisible(showCount_);
    layout->addWidget(footerLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancelButton = new QPushButton(COMMON_STR_CANCEL);
    cancelButton->setObjectName(QStringLiteral("tagCancelButton"));
    // Return in the search field would otherwise press this button, as dialogs do with an
    // auto-default button, and close the picker.
    cancelButton->setAutoDefault(false);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(searchField, &QLineEdit::textChanged, this, [this] { filterTags(); });
    connect(availability, &EditorSegments::SegmentTapped, this, [this] { filterTags(); });
    // Activation covers the keyboard and a click covers the mouse. One gesture can raise both
    // signals, so ChooseRow guards against a second run.
    connect(list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { ChooseRow(list->row(item)); });
    connect(list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ChooseRow(list->row(item)); });
    // Fills the list for the first time. It uses the list and the footer without checking them, so
    // both must exist by now.
    filterTags();
    searchField->setFocus();
}

QString TSCatalystTagPicker::InsertionText(const TSCatalystTagRow& row, bool withLabels)
{
    // For the file name row this gives "File Name: %FNAM" with labels and "%FNAM" without.
    return withLabels ? QStringLiteral("%1: %2").arg(row.title, row.token) : row.token;
}

bool TSCatalystTagPicker::IsAvailableOnly() const
{
    return availability && availability->SelectedIndex() == 1;
}

bool TSCatalystTagPicker::IncludesLabels() const
{
    // Labels are included when there is no switch, whereas the availability filter counts as off
    // when its control is missing.
    return !includeLabels || includeLabels->isChecked();
}

void TSCatalystTagPicker::filterTags()
{
    const QString query = searchField ? searchField->text() : QString();
    const bool availableOnly = IsAvailableOnly();
    // Rebuilt together with the list below, in the same order; ChooseRow relies on list row n
    // being filteredRows[n].
    filteredRows.clear();
    for (const TSCatalystTagRow& row : tagRows)
        if (TSCatalystTagRowMatches(row, query, availableOnly)) filteredRows.push_back(row);
    // Painting is held back so that clearing and refilling show as one change.
    list->setUpdatesEnabled(false);
    list->clear();
    for (const TSCatalystTagRow& row : filteredRows) {
        // Plain text items: a value from a photo is shown as it stands.
        auto* item = new QListWidgetItem(
            QStringLiteral("%1  \u00B7  %2\n%3: %4").arg(row.title, row.token, row.group, row.value));
        item->setToolTip(KwLocalize("TAG-PICKER > ROW-HINT"));
        list->addItem(item);
    }
    list->setUpdatesEnabled(true);
    // The total is shown just for an unsearched list; as soon as a query is typed the footer goes
    // blank, because its wording speaks of totals.
    if (showCount_ && query.trimmed().isEmpty())
        footerLabel->setText(
            KwLocalize(availableOnly ? "KEYBOARD-EXT > TOTAL-TAGS-1" : "KEYBOARD-EXT > TOTAL-TAGS-2")
                .arg(filteredRows.size()));
    else
        footerLabel->clear();
}

void TSCatalystTagPicker::ChooseRow(int filteredIndex)
{
    // Refuses a second choice and an index outside the filtered rows, including the -1 the list
    // gives for an item it does not hold.
    if (chosen_ || filteredIndex < 0 || size_t(filteredIndex) >= filteredRows.size()) return;
    chosen_ = true;
    // Row, label choice and handler are copied out before closing, so the call below depends on no
    // member of a dialog that is about to be deleted.
    const TSCatalystTagRow row = filteredRows[size_t(filteredIndex)];
    const bool labels = IncludesLabels();
    const ChooseHandler handler = insertHandler;
    // Closes first, so the handler runs with the picker already out of the way and may move the
    // focus or open something else.
    accept();
    if (handler) handler(row, labels);
}

void TSCatalystTagPicker::cancel()
{
    // Closes without calling the handler; chosen_ stays false and nothing is inserted.
    reject();
}
