/*
 * Builds and runs the rows that edit a record's export options. AddKindRows creates the controls,
 * and UpdateControls carries values between them and the live record, then works out which reset
 * buttons show and which rows are enabled. The switch handlers write the record and then call
 * UpdateControls, while the two menus leave the writing to it. A menu's index is tied to the type
 * tables by position. The location choice put aside while all metadata is stripped is remembered
 * per record id.
 */
#include "ExportOpsWatermarkPage.h"

#include "InsertFileNameTagPage.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwPagePresentation.h"
#include "core/KwCommonWords.h"
#include "core/KwFileType.h"
#include "core/KwLocalize.h"
#include "shell/AppSettingsPanel.h"
#include "widgets/KwTableCell.h"
#include "widgets/KwUIMenuSwitch.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <cmath>

namespace {} // namespace

// Position links a type to its menu item: entry i here must be item i of the menu built in
// AddKindRows, and the array sizes return as loop bounds and clamps below. The quality row also
// relies on HEIC being entry 1 and JPEG entry 2.
const char* const ExportOpsWatermarkPage::kPhotoTypes[5] = {"", AVFileTypeHEIC, kUTTypeJPEG, kUTTypePNG,
                                                            kUTTypeGIF};
// AVI is not offered: the export cannot write it, and a choice that stores nothing would silently fall
// back to the default.
const char* const ExportOpsWatermarkPage::kVideoTypes[4] = {"", kUTTypeQuickTimeMovie, AVFileTypeAppleM4V,
                                                            kUTTypeMPEG4};

// The search starts at 1 because entry 0 is the empty default, which is also the answer when
// nothing matches. The comparison is case-sensitive, so a type that differs only in case counts as
// unknown.
int ExportOpsWatermarkPage::PhotoTypeIndex(const KwStr& type)
{
    const QString text = type.GetQString();
    for (int i = 1; i < 5; ++i)
        if (text == QLatin1String(kPhotoTypes[i])) return i;
    return 0;
}

// Works as PhotoTypeIndex does, over the shorter table: the MPEG-4 type gives 3, an empty or
// unlisted one gives 0.
int ExportOpsWatermarkPage::VideoTypeIndex(const KwStr& type)
{
    const QString text = type.GetQString();
    for (int i = 1; i < 4; ++i)
        if (text == QLatin1String(kVideoTypes[i])) return i;
    return 0;
}

ExportOpsWatermarkPage::ExportOpsWatermarkPage(QWidget* parent) : WatermarkPropsPanel(parent)
{
    watermarkType = Watermark::TYPE_EXPORT_OPS;
}

namespace {

// A long row title takes two lines in a narrow inspector rather than being cut.
void WrapRowTitle(KwTableCell* cell)
{
    if (!cell) return;
    // The title is found by its object name; a cell without such a label is left as it is.
    if (auto* title = cell->findChild<QLabel*>(QStringLiteral("rowTitle"))) title->setWordWrap(true);
}

} // namespace

// The control members are null until this has run, which is why UpdateControls tests for a menu
// before it goes on. Only the quality and location cells are kept, because those two are disabled
// and enabled later.
void ExportOpsWatermarkPage::AddKindRows()
{
    photoTypeResetButton = EditorControls_NewResetButton("photoTypeResetButton");
    photoFileTypeMenuSwitch =
        KwUIMenuSwitch::NewWithItems({Text("WATERMARK > EXPORT-OPS > PHOTO-TYPE-00"), QStringLiteral("HEIC"),
                                      QStringLiteral("JPEG"), QStringLiteral("PNG"), QStringLiteral("GIF")});
    photoFileTypeMenuSwitch->setObjectName(QStringLiteral("photoFileTypeMenuSwitch"));
    photoFileTypeMenuSwitch->setMinimumWidth(120);
    // The menu's handler stores nothing itself: UpdateControls reads the new index back and writes
    // the matching type into the record.
    connect(photoFileTypeMenuSwitch, &KwUIMenuSwitch::valueChanged, this, [this] {
        HighlightRowByTouch(photoFileTypeMenuSwitch);
        UpdateControls();
    });
    connect(photoTypeResetButton, &QToolButton::clicked, this, [this] { OnResetPhotoTypeButton(); });
    WrapRowTitle(AddRow(QStringLiteral("EDITOR > EXPORT-OPS > PHOTO-TYPE"),
                        {photoTypeResetButton, photoFileTypeMenuSwitch}));

    photoQualitySlider = new EditorSlider;
    photoQualitySlider->setObjectName(QStringLiteral("photoQualitySlider"));
    // The range makes the slider hold a fraction, which the box shows in percent: the default of
    // 0.924 reads 92.4.
    photoQualitySlider->SetRange(0, 1);
    photoQualityTexter = new QLineEdit;
    photoQualityTexter->setObjectName(QStringLiteral("photoQualityTexter"));
    photoQualityTexter->setFixedWidth(64);
    photoQualityTexter->setAlignment(Qt::AlignRight);
    SetInputType(photoQualityTexter, 'F');
    photoQualityResetButton = EditorControls_NewResetButton("photoQualityResetButton");
    connect(photoQualityResetButton, &QToolButton::clicked, this, [this] { OnResetPhotoQualityButton(); });
    photoQualityCell_ = AddRow(QStringLiteral("EDITOR > EXPORT-OPS > PHOTO-QUALITY"),
                               {photoQualityResetButton, photoQualitySlider, photoQualityTexter});

    videoFileTypeResetButton = EditorControls_NewResetButton("videoFileTypeResetButton");
    // The items must stay in the order of kVideoTypes. A new type needs an item here, a table
    // entry, and a larger bound in VideoTypeIndex and in the clamp of UpdateControls.
    videoFileTypeMenuSwitch =
        KwUIMenuSwitch::NewWithItems({Text("WATERMARK > EXPORT-OPS > VIDEO-TYPE-00"), QStringLiteral("MOV"),
                                      QStringLiteral("M4V"), QStringLiteral("MP4")});
    videoFileTypeMenuSwitch->setObjectName(QStringLiteral("videoFileTypeMenuSwitch"));
    videoFileTypeMenuSwitch->setMinimumWidth(120);
    connect(videoFileTypeMenuSwitch, &KwUIMenuSwitch::valueChanged, this, [this] {
        HighlightRowByTouch(videoFileTypeMenuSwitch);
        UpdateControls();
    });
    connect(videoFileTypeResetButton, &QToolButton::clicked, this, [this] { OnResetVideoTypeButton(); });
    WrapRowTitle(AddRow(QStringLiteral("EDITOR > EXPORT-OPS > VIDEO-TYPE"),
                        {videoFileTypeResetButton, videoFileTypeMenuSwitch}));

    AddStaticSection();
    stripAllMetadataSwitch = EditorControls_NewSwitch("stripAllMetadataSwitch");
    connect(stripAllMetadataSwitch, &EditorSwitch::SwitchToggled, this,
            [this] { OnStripAllMetadataSwitch(); });
    AddRow(QStringLiteral("EDITOR > EXPORT-OPS > STRIP-ALL"), {stripAllMetadataSwitch});
    stripGPSMetadataSwitch = EditorControls_NewSwitch("stripGPSMetadataSwitch");
    connect(stripGPSMetadataSwitch, &EditorSwitch::SwitchToggled, this,
            [this] { OnStripGPSMetadataSwitch(); });
    stripGPSCell_ = AddRow(QStringLiteral("EDITOR > EXPORT-OPS > STRIP-GPS"), {stripGPSMetadataSwitch});
    keepCreatedDateSwitch = EditorControls_NewSwitch("keepCreatedDateSwitch");
    connect(keepCreatedDateSwitch, &EditorSwitch::SwitchToggled, this, [this] { OnKeepCreatedDateSwitch(); });
    AddRow(QStringLiteral("EDITOR > EXPORT-OPS > KEEP-CREATED"), {keepCreatedDateSwitch});
    keepModifiedDateSwitch = EditorControls_NewSwitch("keepModifiedDateSwitch");
    connect(keepModifiedDateSwitch, &EditorSwitch::SwitchToggled, this,
            [this] { OnKeepModifiedDateSwitch(); });
    AddRow(QStringLiteral("EDITOR > EXPORT-OPS > KEEP-MODIFIED"), {keepModifiedDateSwitch});

    AddStaticSection();
    saveToAlbumResetButton = EditorControls_NewResetButton("saveToAlbumResetButton");
    connect(saveToAlbumResetButton, &QToolButton::clicked, this, [this] { OnResetSaveToAlbumButton(); });
    saveToAlbumTexter = new QLineEdit;
    saveToAlbumTexter->setObjectName(QStringLiteral("saveToAlbumTexter"));
    AddRow(QStringLiteral("EDITOR > EXPORT-OPS > ALBUM"), {saveToAlbumResetButton, saveToAlbumTexter});
    fileNamePatternButton = new QPushButton;
    fileNamePatternButton->setObjectName(QStringLiteral("fileNamePatternButton"));
    fileNamePatternButton->setFlat(true);
    connect(fileNamePatternButton, &QPushButton::clicked, this, [this] { OnFileNamePatternButton(); });
    AddRow(QStringLiteral("EDITOR > EXPORT-OPS > FILE-NAME"), {fileNamePatternButton});
}

void ExportOpsWatermarkPage::OnInitPage()
{
    WatermarkPropsPanel::OnInitPage();
    // Set again after the base's initialisation, so that the page keeps its kind whatever that
    // call leaves in the field.
    watermarkType = Watermark::TYPE_EXPORT_OPS;
}

// Runs after each touch and works in both directions: a value may go from the record to a control
// or from a control to the record. The base goes first, and the record is fetched after it.
// Without a record, or before the rows are built, nothing further is done.
void ExportOpsWatermarkPage::UpdateControls()
{
    WatermarkPropsPanel::UpdateControls();
    Watermark* record = LiveWatermark();
    if (!record || !photoFileTypeMenuSwitch) return;

    // 1. Photo type: the menu and the record follow each other; an unknown type shows the default.
    int32_t photoIndex = PhotoTypeIndex(record->exportPhotoFileType);
    // The index goes in as the record's choice and may come out as the user's. With PNG stored and
    // GIF picked it goes in as 3 and comes out as 4, and the type at position 4 is then stored.
    photoFileTypeMenuSwitch->Update(&photoIndex);
    // The index is used on the table just below, so it is first held within the table's five
    // entries.
    photoIndex = std::clamp<int32_t>(photoIndex, 0, 4);
    if (record->exportPhotoFileType.GetQString() != QLatin1String(kPhotoTypes[photoIndex]))
        record->exportPhotoFileType = KwStr(kPhotoTypes[photoIndex]);
    // The button shows only while there is something to reset, that is, while the type is not the
    // default.
    photoTypeResetButton->setVisible(photoIndex != 0);

    // 2. Quality: for HEIC and JPEG only; shown as the preferences show the default quality, in percent.
    const bool lossy = photoIndex == 1 || photoIndex == 2;
    // Choosing PNG or GIF only disables the row; no branch here puts the quality back to its
    // default.
    if (photoQualityCell_) photoQualityCell_->setEnabled(lossy);
    photoQualitySlider->setEnabled(lossy);
    photoQualityTexter->setEnabled(lossy);
    // A changed quality is held to 0..1 before it stays in the record, so a result of 1.3 is
    // stored as 1.
    if (SyncNumericControlValue(&record->exportPhotoQuality, photoQualitySlider, photoQualityTexter, nullptr))
        record->exportPhotoQuality = std::clamp(record->exportPhotoQuality, 0.0f, 1.0f);
    // The comparison allows a tiny difference, because a quality that has been through the percent
    // text and back may miss the default by a rounding error.
    photoQualityResetButton->setVisible(std::fabs(kDefaultPhotoQuality - record->exportPhotoQuality) >=
                                        1.1920928955078125e-6f);

    // 3. Video type.
    int32_t videoIndex = VideoTypeIndex(record->exportVideoFileType);
    // The same exchange as for the photo type, with four entries: an unlisted type starts as 0,
    // and unless the menu gives another index the record's text is replaced by the empty default.
    videoFileTypeMenuSwitch->Update(&videoIndex);
    videoIndex = std::clamp<int32_t>(videoIndex, 0, 3);
    if (record->exportVideoFileType.GetQString() != QLatin1String(kVideoTypes[videoIndex]))
        record->exportVideoFileType = KwStr(kVideoTypes[videoIndex]);
    videoFileTypeResetButton->setVisible(videoIndex != 0);

    // 4. Metadata: while everything is stripped, the location switch shows on and takes no touches.
    SyncCheckControlValue(&record->exportStripAllMetadata, stripAllMetadataSwitch);
    SyncCheckControlValue(&record->exportStripGPSMetadata, stripGPSMetadataSwitch);
    if (record->exportStripAllMetadata) {
        // Signals are held back while the switch is set by code; otherwise the change could reach
        // OnStripGPSMetadataSwitch, which plays the sound and calls this method again.
        const QSignalBlocker blocker(stripGPSMetadataSwitch);
        stripGPSMetadataSwitch->setChecked(true);
    }
    stripGPSMetadataSwitch->setEnabled(!record->exportStripAllMetadata);
    if (stripGPSCell_) stripGPSCell_->setEnabled(!record->exportStripAllMetadata);

    // 5. The album: its placeholder is the export-folder setting.
    SyncTextEditControlValue(&record->exportCustomAlbumName, saveToAlbumTexter);
    // Judged by the box's text, so it has to follow the sync that brings box and record together.
    saveToAlbumResetButton->setVisible(!saveToAlbumTexter->text().isEmpty());
    const QString folder = AppSettingsPanel::GetExportFolderName0();
    saveToAlbumTexter->setPlaceholderText(folder.isEmpty() ? COMMON_STR_NA : folder);

    // 6. Dates.
    SyncCheckControlValue(&record->exportKeepCreatedDate, keepCreatedDateSwitch);
    SyncCheckControlValue(&record->exportKeepModifiedDate, keepModifiedDateSwitch);

    // The file-name pattern.
    fileNamePatternButton->setText(record->exportFileNamePattern.IsEmpty()
                                       ? Text("EDITOR > EXPORT-OPS > FILE-NAME-NONE")
                                       : record->exportFileNamePattern.GetQString());
}

// Answers from the record, not from the widgets, with the same two conditions that UpdateControls
// uses. A change to either condition must be made in both places, or a row and its controls would
// disagree.
bool ExportOpsWatermarkPage::ShallEnableCell(KwTableCell* cell)
{
    Watermark* record = LiveWatermark();
    if (record && cell == photoQualityCell_) {
        const int index = PhotoTypeIndex(record->exportPhotoFileType);
        return index == 1 || index == 2;
    }
    if (record && cell == stripGPSCell_) return !record->exportStripAllMetadata;
    return WatermarkPropsPanel::ShallEnableCell(cell);
}

void ExportOpsWatermarkPage::PlayToggleSound()
{
    // The sound setting is read at each toggle, so a change to it takes effect at once.
    if (AppSettingsPanel::IsUISoundOn()) KwApp_PlaySound(KwSoundCode("UIto"), false);
}

void ExportOpsWatermarkPage::OnResetPhotoTypeButton()
{
    OnResetButton(photoTypeResetButton, [this] {
        // The record is fetched when the action runs instead of being captured beforehand, so the
        // action cannot hold a pointer to a record that has since gone.
        if (Watermark* record = LiveWatermark()) record->exportPhotoFileType = KwStr();
    });
}

void ExportOpsWatermarkPage::OnResetPhotoQualityButton()
{
    OnResetButton(photoQualityResetButton, [this] {
        // Quality has no empty state, so its reset stores the default number itself;
        // UpdateControls then finds no difference and hides the button.
        if (Watermark* record = LiveWatermark()) record->exportPhotoQuality = kDefaultPhotoQuality;
    });
}

void ExportOpsWatermarkPage::OnResetVideoTypeButton()
{
    OnResetButton(videoFileTypeResetButton, [this] {
        if (Watermark* record = LiveWatermark()) record->exportVideoFileType = KwStr();
    });
}

void ExportOpsWatermarkPage::OnResetSaveToAlbumButton()
{
    OnResetButton(saveToAlbumResetButton, [this] {
        if (Watermark* record = LiveWatermark()) record->exportCustomAlbumName = KwStr();
        // The box is emptied together with the record, so that the next sync does not find the old
        // name still in it.
        if (saveToAlbumTexter) saveToAlbumTexter->clear();
    });
}

// Location stripping follows this switch. With location off, turning this on remembers false and
// stores true; turning it off again puts false back and drops the memory. The memory belongs to
// the page, so a record that already had everything stripped when the page was made has no entry.
void ExportOpsWatermarkPage::OnStripAllMetadataSwitch()
{
    HighlightRowByTouch(stripAllMetadataSwitch);
    PlayToggleSound();
    Watermark* record = LiveWatermark();
    if (!record) return;
    const bool on = stripAllMetadataSwitch->isChecked();
    // Acting only on a real change protects the remembered state: a second pass with the switch
    // still on would otherwise overwrite it with the forced true.
    if (on != record->exportStripAllMetadata) {
        if (on) {
            // Stripping everything strips the location too; what the location switch said is kept.
            stripGPSBeforeStripAll_[record->id] = record->exportStripGPSMetadata;
            record->exportStripGPSMetadata = true;
        } else if (const auto it = stripGPSBeforeStripAll_.find(record->id);
                   it != stripGPSBeforeStripAll_.end()) {
            // Back to what it was; without a remembered state it stays on (never silently off).
            record->exportStripGPSMetadata = it->second;
            stripGPSBeforeStripAll_.erase(it);
        }
        record->exportStripAllMetadata = on;
    }
    // Comes after the record is written, so that the sync finds switch and record in agreement and
    // the location row is enabled or disabled to match.
    UpdateControls();
}

void ExportOpsWatermarkPage::OnStripGPSMetadataSwitch()
{
    HighlightRowByTouch(stripGPSMetadataSwitch);
    PlayToggleSound();
    Watermark* record = LiveWatermark();
    if (!record) return;
    // While everything is stripped the touch is not stored, and UpdateControls sets the switch
    // back to on.
    if (!record->exportStripAllMetadata) record->exportStripGPSMetadata = stripGPSMetadataSwitch->isChecked();
    UpdateControls();
}

// The switch's state is copied, not inverted in the record, so a repeated signal does no harm.
void ExportOpsWatermarkPage::OnKeepCreatedDateSwitch()
{
    HighlightRowByTouch(keepCreatedDateSwitch);
    PlayToggleSound();
    if (Watermark* record = LiveWatermark())
        record->exportKeepCreatedDate = keepCreatedDateSwitch->isChecked();
    UpdateControls();
}

void ExportOpsWatermarkPage::OnKeepModifiedDateSwitch()
{
    HighlightRowByTouch(keepModifiedDateSwitch);
    PlayToggleSound();
    if (Watermark* record = LiveWatermark())
        record->exportKeepModifiedDate = keepModifiedDateSwitch->isChecked();
    UpdateControls();
}

// Only opens the page of name tags; the button's own text is renewed from the record's pattern by
// UpdateControls.
void ExportOpsWatermarkPage::OnFileNamePatternButton()
{
    HighlightRowByTouch(fileNamePatternButton);
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    auto* page = new InsertFileNameTagPage;
    page->setObjectName(QStringLiteral("InsertFileNameTagPage"));
    KwApp_PresentPage(page, this);
}
