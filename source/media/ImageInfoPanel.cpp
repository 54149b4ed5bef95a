/*
 * Shows what is known about the current photo in five tabs that share one table of rows. BuildRows
 * creates the rows for the first four tabs at once, OnShowPage fills them from the host and its
 * image metadata, and OnTabSelected then decides which are visible. The fifth tab hides the table
 * and shows a separately registered page embedded in this panel. The fourth tab looks for text
 * hidden in the image file, using a password. The selected tab and the last password live outside
 * the panel object, so they outlast it and are shared by later panels.
 */
#include "ImageInfoPanel.h"

#include "KwMediaInfoHost.h"

#include "appkit/KwAppAnimation.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwKeyboard.h"
#include "appkit/KwPagePresentation.h"
#include "core/KwCommonWords.h"
#include "core/KwLocalize.h"
#include "core/KwStrFormat.h"
#include "imaging/KwImageMetadata.h"
#include "widgets/KwTableCell.h"

#include <QtCore/QStringDecoder>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <vector>

namespace {

// Index of the tab to reopen, 0 to 4 in the order the constructor adds them. OnTabSelected and
// OnHidePage write it; OnShowPage checks its range before use.
int gSelectedSection = 0;
// The password of the last detection: in memory for the rest of the run, never written anywhere.
QString& RememberedPassword()
{
    // Created on first use and returned by reference, so callers read, assign and clear the same
    // string.
    static QString password;
    return password;
}

// A text of printable characters only (binary maker notes show nothing).
QString PrintableOrEmpty(const QString& text)
{
    // One unprintable character rejects the whole text rather than being dropped, since the rest
    // of a binary value would be noise. An empty text passes through as empty.
    for (const QChar c : text)
        if (!c.isPrint() && c != QLatin1Char('\n') && c != QLatin1Char('\t')) return {};
    return text;
}

} // namespace

ImageInfoPanel::ImageInfoPanel(QWidget* parent) : MediaInfoPanel(parent)
{
    SetPageTitle(KwLocalize(QStringLiteral("MEDIA-INFO > PHOTO-TITLE")));
    tabBar->blockSignals(true); // the rows do not exist yet
    // The order of the keys fixes the tab indices that OnTabSelected tests as plain numbers: 0
    // file, 1 image, 2 rights, 3 hidden text, 4 metadata. A new or moved tab needs those tests,
    // and the limit of 5 there, changed too.
    for (const char* key :
         {"MEDIA-INFO > TAB > FILE", "MEDIA-INFO > TAB > IMAGE", "MEDIA-INFO > TAB > RIGHTS",
          "MEDIA-INFO > TAB > HIDDEN-TEXT", "FILE-INFO > PHOTO-METADATA"})
        tabBar->addTab(KwLocalize(QString::fromLatin1(key)));
    tabBar->blockSignals(false);
}

ImageInfoPanel::~ImageInfoPanel() = default;

// Clears only the state kept outside the panels. The next panel shown starts on the first tab, and
// OnShowPage leaves its password field alone because an empty remembered password is not copied
// into it.
void ImageInfoPanel::ResetRememberedState()
{
    RememberedPassword().clear();
    gSelectedSection = 0;
}

// --- Values ---

long long ImageInfoPanel::GetUncompressedSize(float width, float height)
{
    // Four bytes per pixel, whatever the file's own colour model. Both sides are cut to whole
    // pixels and multiplied as 64-bit integers, so large pictures neither overflow nor lose digits
    // to float rounding: 4000 x 3000 gives 48,000,000 bytes.
    return 4LL * (long long)width * (long long)height;
}

// Returns the horizontal and vertical resolution as whole numbers, or the N/A text when there is
// no metadata or no usable horizontal value.
QString ImageInfoPanel::GetDPIStrOf(const KwImageMetadata* metadata)
{
    if (!metadata || !metadata->GetProperties()) return COMMON_STR_NA;
    // The resolution the file states: the top-level DPI entries, else the TIFF resolution in its unit
    // (2 inches, the default; 3 centimetres).
    float dpiX = metadata->GetNumTag(nullptr, "DPIWidth");
    float dpiY = metadata->GetNumTag(nullptr, "DPIHeight");
    // The horizontal value alone picks the source; both axes are then read from the TIFF entries,
    // so the two numbers never mix sources.
    if (dpiX == 0) {
        dpiX = metadata->GetNumTag(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFXResolution);
        dpiY = metadata->GetNumTag(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFYResolution);
        const int unit =
            int(metadata->GetNumTag(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFResolutionUnit));
        // Pixels per centimetre become pixels per inch: 118 x 2.54 = 299.72, which the cut to int
        // below shows as 299. A unit of 0 is left as it is and so counts as inches.
        if (unit == 3)
            dpiX *= 2.54f, dpiY *= 2.54f;
        else if (unit == 1)
            dpiX = dpiY = 0; // no unit: an aspect ratio, not a resolution
    }
    // Converting a NaN, an infinity or a value beyond the int range is undefined in C++, so such
    // values become 0 first. A fraction below 1 also ends as 0 and is reported as N/A.
    const int x = std::isfinite(dpiX) && std::fabs(dpiX) < 1e6f ? int(dpiX) : 0;
    const int y = std::isfinite(dpiY) && std::fabs(dpiY) < 1e6f ? int(dpiY) : 0;
    if (x == 0) return COMMON_STR_NA;
    return KwStr(KwLocalize(QStringLiteral("MEDIA-INFO > DPI")), x, y).GetQString();
}

// For callers without metadata at hand: takes it from the host, and passes null when no page is
// open, which GetDPIStrOf turns into N/A.
QString ImageInfoPanel::GetDPIStr()
{
    KwMediaInfoHost* host = gMediaInfoHost.Get();
    return GetDPIStrOf(host->HasMainPage() ? host->GetImageMetadata() : nullptr);
}

// Decides whether decoded bytes are real text or just noise. They must end with a NUL inside the
// buffer, hold at least one ASCII letter or digit, and be valid UTF-8. For example "..." is
// refused, while "Hi!" is accepted.
bool ImageInfoPanel::IsFoundText(const char* text, int size)
{
    if (!text || size <= 0) return false;
    const int length = int(qstrnlen(text, size_t(size)));
    if (length == 0 || length == size) return false; // not NUL-terminated inside the buffer
    bool alphanumeric = false;
    for (int i = 0; i < length && !alphanumeric; i++) {
        const char c = text[i];
        alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    if (!alphanumeric) return false;
    // Stateless makes a multi-byte character cut off at the end count as an error instead of being
    // held back for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(QByteArrayView(text, length));
    return !decoder.hasError() && !decoded.isEmpty();
}

// --- Rows ---

void ImageInfoPanel::BuildRows()
{
    // The rows of several tabs go into this one section. None is tied to a tab here, so a row
    // added below must also be listed in OnTabSelected to follow the tabs.
    AddStaticSection();
    BuildFileRows(false);
    AddValueRow("imageSizeField", "MEDIA-INFO > ROW > DIMENSIONS", &imageSizeField);
    AddValueRow("megapixelsField", "MEDIA-INFO > ROW > MEGAPIXELS", &megapixelsField);
    AddValueRow("uncompressedSizeField", "MEDIA-INFO > ROW > UNCOMPRESSED", &uncompressedSizeField);
    AddValueRow("compressionRateField", "MEDIA-INFO > ROW > COMPRESSION", &compressionRateField);
    AddValueRow("dpiField", "MEDIA-INFO > ROW > DPI", &dpiField);
    AddValueRow("orientationField", "MEDIA-INFO > ROW > ORIENTATION", &orientationField);
    AddValueRow("colorModelField", "MEDIA-INFO > ROW > COLOR-MODEL", &colorModelField);
    AddValueRow("profileNameField", "MEDIA-INFO > ROW > COLOR-PROFILE", &profileNameField);
    AddValueRow("cameraField", "MEDIA-INFO > ROW > CAMERA", &cameraField);
    AddValueRow("authorField", "MEDIA-INFO > ROW > AUTHOR", &authorField, 50);
    AddValueRow("copyrightField", "MEDIA-INFO > ROW > COPYRIGHT", &copyrightField, 50);
    AddValueRow("commentsField", "MEDIA-INFO > ROW > COMMENTS", &commentsField, 64);
    // The description is the comments' text; it is filled, and shown with the file rows of a video only.
    descriptionField = nullptr;

    // Hidden text: the password with its visibility toggle, the detect button and the result.
    hiddenTextCell = new KwTableCell(KwTableCell::Style::Default);
    hiddenTextCell->setObjectName(QStringLiteral("hiddenTextCell"));
    auto* box = new QVBoxLayout(hiddenTextCell->GetContentView());
    box->setContentsMargins(12, 8, 16, 8);
    auto* passwordRow = new QHBoxLayout;
    passwordTextField = new QLineEdit(hiddenTextCell->GetContentView());
    passwordTextField->setObjectName(QStringLiteral("passwordTextField"));
    passwordTextField->setEchoMode(QLineEdit::Password);
    passwordTextField->setPlaceholderText(KwLocalize(QStringLiteral("MEDIA-INFO > VEILPRINT-PASSWORD")));
    // Return in the field starts the same detection as the button, but without the button's tap
    // sound.
    connect(passwordTextField, &QLineEdit::returnPressed, this, &ImageInfoPanel::DetectVeilprint);
    passwordRow->addWidget(passwordTextField, 1);
    lockButton = new QToolButton(hiddenTextCell->GetContentView());
    lockButton->setObjectName(QStringLiteral("lockButton"));
    lockButton->setText(QStringLiteral("🔒"));
    connect(lockButton, &QToolButton::clicked, this, &ImageInfoPanel::OnUnlockPasswordButton);
    passwordRow->addWidget(lockButton);
    stegoDetectButton = new QPushButton(KwLocalize(QStringLiteral("MEDIA-INFO > VEILPRINT-DETECT")),
                                        hiddenTextCell->GetContentView());
    stegoDetectButton->setObjectName(QStringLiteral("stegoDetectButton"));
    connect(stegoDetectButton, &QPushButton::clicked, this, [this] {
        KwApp_PlaySound(KwSoundCode("UIta"), false);
        DetectVeilprint();
    });
    passwordRow->addWidget(stegoDetectButton);
    box->addLayout(passwordRow);
    progressWheel = new QProgressBar(hiddenTextCell->GetContentView());
    progressWheel->setObjectName(QStringLiteral("progressWheel"));
    // An equal minimum and maximum turn the bar into a busy indicator, as the decoding reports no
    // progress.
    progressWheel->setRange(0, 0);
    progressWheel->setMaximumHeight(6);
    progressWheel->setTextVisible(false);
    progressWheel->hide();
    box->addWidget(progressWheel);
    stegoSuccessLabel = new QLabel(KwLocalize(QStringLiteral("MEDIA-INFO > VEILPRINT-FOUND")),
                                   hiddenTextCell->GetContentView());
    stegoSuccessLabel->setObjectName(QStringLiteral("stegoSuccessLabel"));
    stegoSuccessLabel->hide();
    box->addWidget(stegoSuccessLabel);
    stegoTextField = new QLabel(hiddenTextCell->GetContentView());
    stegoTextField->setObjectName(QStringLiteral("stegoTextField"));
    stegoTextField->setWordWrap(true);
    // The text found comes from the image file, so it is shown literally; with automatic format
    // detection, markup inside it would be rendered.
    stegoTextField->setTextFormat(Qt::PlainText);
    stegoTextField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stegoTextField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stegoTextField->setFrameShape(QFrame::StyledPanel);
    stegoTextField->setMinimumHeight(120);
    box->addWidget(stegoTextField, 1);
    AddStaticCell(hiddenTextCell, 240);
}

// --- Life cycle ---

void ImageInfoPanel::OnInitPage()
{
    // The base page is set up first, so that the bar items set below are the ones that remain.
    MediaInfoPanel::OnInitPage();
    // The metadata tab replaces the bar's metadata button.
    SetBarItems({}, GetRightBarItems());
}

// Refills the fields each time the page is shown, then restores the tab. The fields must exist by
// now, so BuildRows has to run first.
void ImageInfoPanel::OnShowPage()
{
    MediaInfoPanel::OnShowPage();
    KwMediaInfoHost* host = gMediaInfoHost.Get();
    const bool hasPage = host->HasMainPage();
    KwImageMetadata empty;
    // The empty object stands in when there is no page or no metadata, so the reads below need no
    // null checks and simply find nothing.
    KwImageMetadata* metadata = hasPage && host->GetImageMetadata() ? host->GetImageMetadata() : &empty;

    KwGSize size = metadata->GetDimensions();
    // The host's size is used only if the metadata gives neither side; one known side is enough to
    // keep the metadata's values.
    if (size.width == 0 && size.height == 0 && hasPage) size = host->GetRealImageSize();
    const long long fileSize = hasPage ? host->GetImageFileSize() : 0;
    const long long uncompressed = GetUncompressedSize(size.width, size.height);
    uncompressedSizeField->setText(KwStrFormatDataSize(uncompressed).GetQString());
    compressionRateField->setText(GetCompressionStr(fileSize, uncompressed));
    imageSizeField->setText(GetDimensionsStr(size.width, size.height));
    megapixelsField->setText(GetMegapixelsStr(size.width, size.height));
    dpiField->setText(GetDPIStrOf(hasPage ? metadata : nullptr));

    // The TIFF entries come first; the EXIF ones are consulted only if the TIFF text is empty or
    // just spaces.
    QString camera = metadata->GetCameraInfoTIFF();
    if (camera.trimmed().isEmpty()) camera = metadata->GetCameraInfoEXIF();
    SetFieldText(cameraField, camera);
    SetFieldText(colorModelField, metadata->GetColorModel());
    SetFieldText(profileNameField, metadata->GetColorProfile());

    SetFieldText(keywordsField, metadata->GetKeywords());
    const QString comments =
        metadata->GetMultiTagStr({{kCGImagePropertyExifDictionary, kCGImagePropertyExifUserComment},
                                  {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCaptionAbstract},
                                  {kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFImageDescription}});
    SetFieldText(descriptionField, comments);
    SetFieldText(commentsField, comments);
    QString author = metadata->GetStrTag(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFArtist);
    // Without a named artist the EXIF maker note is tried. It is often binary, hence the filter,
    // which the artist entry itself does not pass through.
    if (author.trimmed().isEmpty())
        author = PrintableOrEmpty(
            metadata->GetStrTag(kCGImagePropertyExifDictionary, kCGImagePropertyExifMakerNote));
    SetFieldText(authorField, author);
    SetFieldText(
        copyrightField,
        metadata->GetMultiTagStr({{kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFCopyright},
                                  {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCopyrightNotice}}));

    // Removes the result of an earlier detection, which may belong to another photo.
    stegoSuccessLabel->hide();
    if (!RememberedPassword().isEmpty()) passwordTextField->setText(RememberedPassword());
    stegoTextField->setText(KwLocalize(QStringLiteral("KN0-d1-U1k.text")));

    // With signals blocked the index change triggers nothing by itself. The direct call to
    // OnTabSelected then runs once, also when the index stays the same and the tab bar would emit
    // no change.
    tabBar->blockSignals(true);
    tabBar->setCurrentIndex(gSelectedSection >= 0 && gSelectedSection < tabBar->count() ? gSelectedSection
                                                                                        : 0);
    tabBar->blockSignals(false);
    OnTabSelected();
}

void ImageInfoPanel::OnHidePage()
{
    MediaInfoPanel::OnHidePage();
    // Takes the keyboard away from the password field, so a hidden page does not keep receiving
    // input.
    if (passwordTextField) passwordTextField->clearFocus();
    if (tabBar) gSelectedSection = tabBar->currentIndex();
}

void ImageInfoPanel::OnFreePage()
{
    // The embedded page is taken out of its host first, so it is not destroyed as a child along
    // with it. deleteLater postpones the deletion until control returns to the event loop, after
    // handlers still running have finished.
    if (catalystMetadataPanel) {
        catalystMetadataPanel->setParent(nullptr);
        catalystMetadataPanel->deleteLater();
    }
    MediaInfoPanel::OnFreePage();
}

void ImageInfoPanel::CatalystReloadForCurrentPhoto()
{
    MediaInfoPanel::CatalystReloadForCurrentPhoto();
    // A page that is not on screen needs no refresh now, because CatalystShowMetadataTab calls its
    // OnShowPage when the tab is opened.
    if (catalystMetadataPanel && catalystMetadataPanel->isVisible()) catalystMetadataPanel->OnShowPage();
}

// Hides the container only. The page inside stays loaded, and CatalystShowMetadataTab(true) shows
// it again.
void ImageInfoPanel::CatalystDetachMetadataChrome()
{
    if (catalystMetadataHost) catalystMetadataHost->hide();
}

// --- Tabs ---

void ImageInfoPanel::OnTabSelected()
{
    KwApp_PlaySound(KwSoundCode("UIto"), false);
    int index = tabBar ? tabBar->currentIndex() : 0;
    // A tab bar without a current tab reports -1, which falls back to the file tab here.
    if (index < 0 || index >= 5) index = 0;
    gSelectedSection = index;
    KwMediaInfoHost* host = gMediaInfoHost.Get();
    const bool video = host->DidPickVideo();
    const double created = host->HasMainPage() ? host->GetImageFileCreatedDate() : 0;
    const double modified = host->HasMainPage() ? host->GetImageFileModifiedDate() : 0;

    const QList<QWidget*> fileRows{fileNameField, fileTypeField, createdDateField, fileSizeField,
                                   locationField};
    const QList<QWidget*> imageRows{imageSizeField,       megapixelsField,  uncompressedSizeField,
                                    compressionRateField, dpiField,         orientationField,
                                    colorModelField,      profileNameField, cameraField};
    const QList<QWidget*> rightsRows{authorField, copyrightField, commentsField};
    ShowRows(fileRows, index == 0);
    ShowFieldRow(descriptionField, index == 0 && video);
    ShowFieldRow(keywordsField, index == 0 && !video);
    ShowFieldRow(modifiedDateField, index == 0 && ShowsModifiedDate(created, modified));
    // The map needs a location as well as the file tab, so a photo without coordinates gets no
    // empty map cell.
    if (mapCell) ShowCell(mapCell, index == 0 && GetLocation().has_value());
    ShowRows(imageRows, index == 1);
    ShowRows(rightsRows, index == 2);
    if (hiddenTextCell) ShowCell(hiddenTextCell, index == 3);
    CatalystShowMetadataTab(index == 4);
    // Reloading comes last, once the visibility of the rows is settled. On the metadata tab the
    // table is hidden, so the reload waits for the next switch to another tab.
    if (index != 4) ReloadTable();
}

float ImageInfoPanel::GetCellHeight(KwCellPath path)
{
    return MediaInfoPanel::GetCellHeight(path);
}

// --- Metadata tab ---

void ImageInfoPanel::CatalystEnsureMetadataHost()
{
    // The container is created on first need and starts hidden; its stretch of 1 lets it take the
    // room the table leaves when hidden.
    if (!catalystMetadataHost) {
        catalystMetadataHost = new QWidget(this);
        catalystMetadataHost->setObjectName(QStringLiteral("catalystMetadataHost"));
        auto* box = new QVBoxLayout(catalystMetadataHost);
        box->setContentsMargins(0, 0, 0, 0);
        catalystMetadataHost->hide();
        if (auto* pageBox = qobject_cast<QVBoxLayout*>(layout())) pageBox->addWidget(catalystMetadataHost, 1);
    }
    if (catalystMetadataPanel || metadataLoadTried) return;
    // Set before the attempt, so an unregistered page or a failed load is not tried again at the
    // next visit to the tab.
    metadataLoadTried = true;
    const QString name = QStringLiteral("ImageMetadataPanel");
    if (!KwApp_IsPageRegistered(name)) return;
    KwPage* page = KwApp_LoadPage(name);
    if (!page) return;
    page->setProperty("catalystEmbeddedInInfoTab", true);
    catalystMetadataPanel = page;
    page->setParent(catalystMetadataHost);
    catalystMetadataHost->layout()->addWidget(page);
    page->show();
}

// Switches between the table and the metadata container, which take the same place in the page:
// one is hidden whenever the other is shown.
void ImageInfoPanel::CatalystShowMetadataTab(bool show)
{
    if (!show) {
        if (catalystMetadataHost) catalystMetadataHost->hide();
        GetTableView()->show();
        return;
    }
    CatalystEnsureMetadataHost();
    // Without a metadata page the tab shows nothing over the table.
    GetTableView()->hide();
    catalystMetadataHost->show();
    // The page may be absent after a failed load, while the container exists in any case.
    // Presenting and then showing it on each visit makes it follow the current photo.
    if (catalystMetadataPanel) {
        catalystMetadataPanel->setProperty("catalystEmbeddedInInfoTab", true);
        catalystMetadataPanel->OnPresentPage();
        catalystMetadataPanel->OnShowPage();
    }
}

// --- Hidden text ---

void ImageInfoPanel::OnDoneButton()
{
    // While the password is being typed, Done submits it instead of closing. Clearing the focus
    // first means that the next press reaches the base class.
    if (passwordTextField && passwordTextField->hasFocus()) {
        passwordTextField->clearFocus();
        DetectVeilprint();
        return;
    }
    MediaInfoPanel::OnDoneButton();
}

// Starts a search for hidden text in the current file. It shows the busy state at once and leaves
// the decoding to a timer, which reports either the text or the "missing" message.
void ImageInfoPanel::DetectVeilprint()
{
    const QString missing = KwLocalize(QStringLiteral("MEDIA-INFO > VEILPRINT-MISSING"));
    stegoTextField->clear();
    KwMediaInfoHost* host = gMediaInfoHost.Get();
    const QString name = host->HasMainPage() ? host->GetImageFileName() : QString();
    const QString path = host->HasMainPage() ? host->GetImageFilePath() : QString();
    if (name.isEmpty() || path.isEmpty()) {
        stegoTextField->setText(missing);
        KwApp_AnimateViewShake(stegoTextField, 0, 'H', {});
        progressWheel->hide();
        return;
    }
    stegoTextField->setText(KwLocalize(QStringLiteral("MEDIA-INFO > VEILPRINT-DETECTING")));
    progressWheel->show();
    stegoDetectButton->setEnabled(false);
    stegoSuccessLabel->hide();
    // Numbers each start so that only the newest one finishes. If start 4 is followed by start 5
    // before its timer fires, the first callback sees 5, returns, and leaves the busy state to the
    // second.
    const uint64_t generation = ++detectGeneration;
    QPointer<ImageInfoPanel> self(this);
    // The decoding runs on the interface thread and blocks it, so the 250 ms give the window time
    // to draw the busy state. The path is fixed at the start, but the password is read when the
    // timer fires.
    QTimer::singleShot(250, this, [self, generation, path, missing] {
        if (!self || generation != self->detectGeneration) return;
        const QString password = self->passwordTextField->text();
        // Kept before the outcome is known, so a password that finds nothing is also filled in
        // again next time.
        RememberedPassword() = password;
        std::vector<char> buffer(kHiddenTextBufferSize, 0);
        KwMediaInfoHost* host = gMediaInfoHost.Get();
        // The temporary UTF-8 arrays live until the end of this full expression, so their pointers
        // are valid during the call but must not be kept after it.
        const bool decoded = host->DecodeTextFromJpegFile(
            path.toUtf8().constData(), password.toUtf8().constData(), buffer.data(), kHiddenTextBufferSize);
        // Forces a terminator, so reading the buffer as a C string cannot run past its end. The
        // longest text is therefore one byte shorter than the buffer.
        buffer.back() = 0;
        // Success from the decoder is not enough: the bytes must also pass as text, or the result
        // counts as missing.
        if (decoded && IsFoundText(buffer.data(), kHiddenTextBufferSize)) {
            self->stegoSuccessLabel->show();
            self->stegoTextField->setText(QString::fromUtf8(buffer.data()));
            host->PlayFeedbackSound(8);
        } else {
            host->PlayFeedbackSound(9);
            self->stegoTextField->setText(missing);
            KwApp_AnimateViewShake(self->stegoTextField, 0, 'H', {});
        }
        self->progressWheel->hide();
        self->stegoDetectButton->setEnabled(true);
    });
}

void ImageInfoPanel::OnUnlockPasswordButton()
{
    // Holds the state before the click, so true means the password is about to be revealed. Sound,
    // echo mode and icon all derive from it and stay in step.
    const bool hidden = passwordTextField->echoMode() == QLineEdit::Password;
    KwApp_PlaySound(KwSoundCode(hidden ? "UIul" : "UIlo"), false);
    passwordTextField->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    lockButton->setText(hidden ? QStringLiteral("🔓") : QStringLiteral("🔒"));
}
