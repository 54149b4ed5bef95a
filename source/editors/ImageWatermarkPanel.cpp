/*
 * Edits a watermark that is drawn from a picture: the picture itself, its size and its tint. A
 * picture from the file dialog, the clipboard or a drop goes through LoadPicture, which decodes it
 * on a worker and hands it back to the main thread, where SetWatermarkImage stores it and
 * refreshes canvas and page. Thumbnails and the transparency repair take the same round trip.
 * These results carry the record's id and a guarded page pointer, so one that comes back after the
 * page has closed or moved to another record is dropped. The warning sign is worked out from the
 * record and the size of the current photo.
 */
#include "ImageWatermarkPanel.h"

#include "EditorSync.h"

#include "appkit/KwAlert.h"
#include "appkit/KwAppClipboard.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwProgressWheel.h"
#include "canvas/CanvasView.h"
#include "core/KwAsyncQueue.h"
#include "core/KwCommonWords.h"
#include "core/KwLocalize.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwImageDecoder.h"
#include "model/WatermarkStore.h"
#include "shell/AppSettingsPanel.h"
#include "shell/HelpPanel.h"
#include "shell/MainPanel.h"
#include "widgets/KwTableCell.h"

#include <QtCore/QEvent>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>

// Shared by all pages of this class, so the choice holds from one watermark to the next: true
// shows the picture's file name, false its dimensions.
bool ImageWatermarkPanel::imageInfoNameVsSize = true;

namespace {

// The help topic of the picture warnings.
constexpr int kPictureWarningHelpTopic = 20;

// Fractions are cut off, not rounded: 1200.9 by 800.2 gives "1200x800".
QString SizeText(double width, double height)
{
    return QStringLiteral("%1x%2").arg(qlonglong(std::trunc(width))).arg(qlonglong(std::trunc(height)));
}

QString ProblemOf(KwDecodeFailure failure)
{
    // A picture over the limit and one that did not fit into memory get the same text. Values
    // without a case of their own count as damaged.
    switch (failure) {
    case KwDecodeFailure::Unreadable: return KwLocalize("WATERMARK > BITMAP > UNREADABLE");
    case KwDecodeFailure::NotAnImage: return KwLocalize("WATERMARK > BITMAP > NOT-A-PICTURE");
    case KwDecodeFailure::TooLarge:
    case KwDecodeFailure::NoMemory: return KwLocalize("WATERMARK > BITMAP > TOO-LARGE");
    default: return KwLocalize("WATERMARK > BITMAP > DAMAGED");
    }
}

// The photo the sizes refer to.
KwGSize CurrentPhotoSize()
{
    // Without a main panel the size is 0 by 0, so callers must not divide by it unchecked;
    // UpdateMetricsUI tests for this.
    return gMainPanel ? gMainPanel->GetImageSize() : KwGSize{0, 0};
}

// The local files the contents name (any name: the decoder decides by the content).
QStringList LocalFiles(const QMimeData* data)
{
    // Links to remote addresses are left out, so nothing is fetched over the network for a paste
    // or a drop.
    QStringList files;
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

bool OffersPicture(const QMimeData* data)
{
    // A quick test without decoding, used while a drag hovers as well as for paste and drop. Any
    // local file passes, so a text file is accepted here and refused later by the decoder.
    return data && (KwApp_MimeDataHasImage(data) || !LocalFiles(data).isEmpty());
}

} // namespace

ImageWatermarkPanel::ImageWatermarkPanel(QWidget* parent) : WatermarkPropsPanel(parent) {}

ImageWatermarkPanel::~ImageWatermarkPanel()
{
    // The dialog is a child of the window, not of this page, so it would stay open after the page
    // is gone.
    if (fileDialog_) delete fileDialog_.data();
}

// ---- Rows

void ImageWatermarkPanel::AddPictureRow(bool withPaste, bool withWarning)
{
    // The paste button and the warning sign are optional parts of the row. UpdateImageWarning and
    // the size slider test for the sign before using it, so a page built without one still works.
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("imageArea"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    imageView = new QLabel;
    imageView->setObjectName(QStringLiteral("imageView"));
    imageView->setAlignment(Qt::AlignCenter);
    imageView->setFixedSize(96, 96);
    imageView->setFrameShape(QFrame::Box);
    // Both lines are needed for drops: the label must accept them, and the filter passes its drag
    // and drop events to eventFilter of this page.
    imageView->setAcceptDrops(true);
    imageView->installEventFilter(this);
    // A child of the picture label that covers its whole 96 by 96 area, so the "+" lies over the
    // empty picture instead of taking up space in the layout.
    imageIsMissingLabel = new QLabel(imageView);
    imageIsMissingLabel->setObjectName(QStringLiteral("imageIsMissingLabel"));
    imageIsMissingLabel->setAlignment(Qt::AlignCenter);
    imageIsMissingLabel->setText(QStringLiteral("+"));
    imageIsMissingLabel->setGeometry(0, 0, 96, 96);
    // Presses go through the "+" to the picture below and from there up to the row, where
    // eventFilter looks for them.
    imageIsMissingLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    imageInfoLabel = new QToolButton;
    imageInfoLabel->setObjectName(QStringLiteral("imageInfoLabel"));
    imageInfoLabel->setAutoRaise(true);
    imageInfoLabel->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(imageInfoLabel, &QToolButton::clicked, this, [this] { OnImageNameVsSizeInfo(); });
    auto* top = new QHBoxLayout;
    top->addWidget(imageView);
    if (withWarning) {
        imageSizeWarningButton = new QToolButton;
        imageSizeWarningButton->setObjectName(QStringLiteral("imageSizeWarningButton"));
        imageSizeWarningButton->setText(QStringLiteral("\u26A0"));
        imageSizeWarningButton->setAutoRaise(true);
        imageSizeWarningButton->setToolTip(KwLocalize("WATERMARK > BITMAP > WARNING"));
        imageSizeWarningButton->hide();
        connect(imageSizeWarningButton, &QToolButton::clicked, this, [this] { OnImageWarningButton(); });
        top->addWidget(imageSizeWarningButton, 0, Qt::AlignTop);
    }
    top->addStretch(1);
    auto* buttons = new QVBoxLayout;
    pickImageButton = new QToolButton;
    pickImageButton->setObjectName(QStringLiteral("pickImageButton"));
    pickImageButton->setText(KwLocalize("WATERMARK > BITMAP > PICK"));
    connect(pickImageButton, &QToolButton::clicked, this, [this] { OnPickImage(); });
    buttons->addWidget(pickImageButton);
    if (withPaste) {
        pasteImageButton = new QToolButton;
        pasteImageButton->setObjectName(QStringLiteral("pasteImageButton"));
        pasteImageButton->setText(KwLocalize("WATERMARK > BITMAP > PASTE"));
        connect(pasteImageButton, &QToolButton::clicked, this, [this] { OnPasteImage(); });
        buttons->addWidget(pasteImageButton);
    }
    buttons->addStretch(1);
    top->addLayout(buttons);
    column->addLayout(top);
    column->addWidget(imageInfoLabel);
    imageCell = AddRow(QString(), {area}, 140);
    // Lets the page see presses that no button in the row has taken; see OnPictureRowPressed.
    imageCell->installEventFilter(this);
}

void ImageWatermarkPanel::AddScaleRow()
{
    scaleSlider = new EditorSlider;
    scaleSlider->setObjectName(QStringLiteral("scaleSlider"));
    // The range for a size given as a share of the photo's shorter edge, from 7 % to 150 %.
    // UpdateMetricsUI replaces it when the size is in pixels.
    scaleSlider->SetRange(0.07f, 1.5f);
    scaleTextBox = NumberBox("scaleTextBox", 'F');
    scaleUnitLabel = new QLabel;
    scaleUnitLabel->setObjectName(QStringLiteral("scaleUnitLabel"));
    scaleCell = AddRow(QStringLiteral("EDITOR > SIZE"), {scaleSlider, scaleTextBox, scaleUnitLabel});
    connect(scaleSlider, &QSlider::sliderReleased, this, [this] {
        if (CanvasView* canvas = Canvas()) canvas->UpdateSelectedWatermark(true);
        // The warning is looked at again once the size has settled.
        if (imageSizeWarningButton) imageSizeWarningButton->hide();
        const QPointer<ImageWatermarkPanel> self(this);
        // The check waits 2.5 seconds after the release. It reads the record as it is then, so
        // another drag in the meantime is taken into account.
        QTimer::singleShot(2500, this, [self] {
            if (self && self->LiveWatermark()) self->UpdateImageWarning();
        });
    });
}

void ImageWatermarkPanel::AddTintRow()
{
    tintSlider = new EditorSlider;
    tintSlider->setObjectName(QStringLiteral("tintSlider"));
    // The strength of the tint. UpdateControls shows 0 for an untinted record, whatever strength
    // is stored in it.
    tintSlider->SetRange(0, 1);
    tintColorButton = new PickColorButton;
    tintColorButton->setObjectName(QStringLiteral("tintColorButton"));
    connect(tintColorButton, &QAbstractButton::clicked, this, [this] { OnPickTintColor(); });
    tintCell = AddRow(QStringLiteral("EDITOR > TINT"), {tintSlider, tintColorButton});
}

void ImageWatermarkPanel::AddKindRows()
{
    AddPictureRow(true, true);
    AddScaleRow();
    AddTintRow();
}

void ImageWatermarkPanel::OnInitPage()
{
    // Only a type that is still unset becomes a plain graphic, so a page that was given another
    // type keeps it. This comes before the base call, which thus finds a type in place.
    if (watermarkType == 0) watermarkType = Watermark::TYPE_GRAPHIC;
    WatermarkPropsPanel::OnInitPage();
}

void ImageWatermarkPanel::OnShowPage()
{
    WatermarkPropsPanel::OnShowPage();
    UpdateImageView();
    UpdateImageWarning();
}

bool ImageWatermarkPanel::ValidateWatermark()
{
    if (!WatermarkPropsPanel::ValidateWatermark()) return false;
    Watermark* record = LiveWatermark();
    if (!record) return false;
    // Graphics and signatures are incomplete without a picture file. Other types edited on such a
    // page are not held to this.
    if (record->type == Watermark::TYPE_GRAPHIC || record->type == Watermark::TYPE_SIGNATURE)
        return !record->imageFileName.IsEmpty();
    return true;
}

// ---- Refresh

void ImageWatermarkPanel::UpdateControls()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    WatermarkPropsPanel::UpdateControls();
    // The record is looked up again instead of being kept across the base refresh, so the code
    // below does not work with a pointer from before that call.
    record = LiveWatermark();
    if (!record) return;
    // A slider the user is dragging is left alone; setting it would pull the handle from under the
    // pointer.
    if (tintSlider && !tintSlider->IsTracked())
        tintSlider->SetValue(record->imageTinted ? record->imageTintK : 0);
    if (tintColorButton) tintColorButton->SetRGB(record->colorR, record->colorG, record->colorB);
    // The warning follows the record a moment later (one check for a burst of changes).
    if (!warningCheck_) {
        // Changes during the wait do not restart it, so the check comes 300 ms after the first
        // change of a burst even if more keep coming. The timer disposes of itself once it has
        // fired.
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            timer->deleteLater();
            if (LiveWatermark()) UpdateImageWarning();
        });
        warningCheck_ = timer;
        timer->start(300);
    }
}

void ImageWatermarkPanel::UpdateMetricsUI(bool toggle)
{
    WatermarkPropsPanel::UpdateMetricsUI(toggle);
    Watermark* record = LiveWatermark();
    if (!record) return;
    if (scaleUnitLabel) UpdateMetricsUnitLabel(scaleUnitLabel, toggle);
    if (!scaleSlider) return;
    const KwGSize photo = CurrentPhotoSize();
    // Relative sizes refer to the shorter edge: for a photo of 3000 by 2000, m is 2000.
    const float m = std::min(photo.width, photo.height);
    const bool pixels = record->sizeInPixels == 1;
    // A reference into the record, so the conversion and the limits below change the stored size
    // itself and not just what is shown.
    float& scale = record->imageScale;
    // This must come before the clamp, which would let a NaN through unchanged.
    if (!std::isfinite(scale)) scale = 0.5f;
    // On a toggle sizeInPixels already holds the new unit while the number is still in the old
    // one. With m at 2000, 0.5 becomes 1000 pixels, and 1000 pixels become 0.5 again. Without a
    // photo the number is not converted, which also avoids a division by 0.
    if (toggle && m > 0) scale = pixels ? scale * m : scale / m;
    // The same limits in the current unit: for m at 2000, from 140 to 3000 pixels. Without a photo
    // the relative limits are used in both units.
    const float minimum = pixels && m > 0 ? 0.07f * m : 0.07f;
    const float maximum = pixels && m > 0 ? 1.5f * m : 1.5f;
    scaleSlider->SetRange(minimum, maximum);
    // This also catches sizes typed into the box, which InquireTextBoxes stores without limits: a
    // typed 300 % is stored as 3 and brought down to 1.5 here.
    scale = std::clamp(scale, minimum, maximum);
    if (pixels) scale = std::trunc(scale);
    if (!scaleSlider->IsTracked()) scaleSlider->SetValue(scale);
    // The box is not rewritten while it has the focus, since that would disturb the typing.
    // Otherwise 0.5 appears as 50, and pixels appear as they are.
    if (scaleTextBox && !scaleTextBox->hasFocus()) {
        const float shown = pixels ? scale : scale * 100;
        if (const auto text = EditorSync::FormatNumber(shown)) scaleTextBox->setText(*text);
    }
}

// ---- Reading the controls

void ImageWatermarkPanel::InquireSliders()
{
    CanvasView* canvas = Canvas();
    // Taken once at the start, so the later steps agree on whether the size is being dragged even
    // if the slider is let go meanwhile.
    const bool scaling = scaleSlider && scaleSlider->IsTracked();
    if (scaling && canvas) canvas->SetTracking(true);
    WatermarkPropsPanel::InquireSliders();
    Watermark* record = LiveWatermark();
    if (!record) return;
    // Moving the slider is what turns tinting on, even if it ends at 0. The image made with the
    // old tint is then marked as out of date.
    if (tintSlider && tintSlider->IsTracked()) {
        record->imageTintK = tintSlider->Value();
        record->imageTinted = true;
        DirtyWatermarkImage();
    }
    if (scaling) {
        if (record->sizeInPixels == 1) {
            // Pixel sizes are whole numbers and are rounded up, so 140.2 becomes 141.
            record->imageScale = std::ceil(scaleSlider->Value());
        } else {
            // Relative sizes go through InquireSlider with the snap positions 50 % and 100 %; the
            // list must end with kSnapEnd.
            static const float kSnaps[] = {0.5f, 1.0f, EditorSync::kSnapEnd};
            record->imageScale = InquireSlider(scaleSlider, kSnaps);
        }
        DirtyWatermarkImage();
    }
    if (canvas) canvas->UpdateSelectedWatermark(scaling || (tintSlider && tintSlider->IsTracked()));
    // Tracking ends only after the update above, so the canvas still counts as tracking while it
    // takes over the new size.
    if (scaling && canvas) canvas->SetTracking(false);
}

void ImageWatermarkPanel::InquireTextBoxes()
{
    WatermarkPropsPanel::InquireTextBoxes();
    Watermark* record = LiveWatermark();
    // An empty box is ignored, so clearing it to type a new number does not shrink the watermark
    // to 0 on the way.
    if (!record || !scaleTextBox || scaleTextBox->text().isEmpty()) return;
    // The box is read only when the user is or was last in it. Otherwise its text, possibly older
    // than the record, could overwrite a size set with the slider.
    if (!scaleTextBox->hasFocus() && focusedView != scaleTextBox) return;
    // Text that is not a number counts as 0, which UpdateMetricsUI raises to the smallest size. A
    // typed 75 becomes 0.75 for a relative size and stays 75 for pixels.
    const double typed = EditorSync::ParseNumber(scaleTextBox->text(), false).value_or(0);
    const float value = float(record->sizeInPixels == 1 ? typed : typed / 100);
    if (value != record->imageScale) {
        record->imageScale = value;
        DirtyWatermarkImage();
        if (CanvasView* canvas = Canvas()) canvas->UpdateSelectedWatermark(true);
    }
}

// ---- The picture

void ImageWatermarkPanel::OnPickImage()
{
    HighlightRowByTouch(pickImageButton);
    PlaySound("UIen");
    if (!LiveWatermark()) return;
    // One dialog at a time: a second press brings the open one to the front.
    if (fileDialog_) {
        fileDialog_->raise();
        return;
    }
    QFileDialog* dialog = NewPictureFileDialog(KwLocalize("WATERMARK > BITMAP > PICKER-TITLE"),
                                               QStringLiteral("pictureFileDialog"));
    const QPointer<ImageWatermarkPanel> self(this);
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& path) {
        if (self) self->OnImageFilePicked(path);
    });
    connect(dialog, &QFileDialog::rejected, this, [] { PlaySound("UIex"); });
    // open() returns at once and the page keeps running; the result arrives later through the
    // signals connected above.
    dialog->open();
}

QFileDialog* ImageWatermarkPanel::NewPictureFileDialog(const QString& title, const QString& objectName)
{
    // Each ending is listed in lower and upper case, as in "*.png *.PNG", because file names can
    // be case-sensitive. A file such as "Logo.Png" can still be reached through the filter for all
    // files.
    QStringList patterns;
    for (const char* ext :
         {"png", "jpg", "jpeg", "heic", "heif", "avif", "gif", "tif", "tiff", "webp", "bmp"})
        patterns << QStringLiteral("*.%1").arg(QLatin1String(ext))
                 << QStringLiteral("*.%1").arg(QLatin1String(ext).toString().toUpper());
    // The window is the parent, so closing this page would not remove the dialog; the destructor
    // does that.
    auto* dialog = new QFileDialog(window(), title);
    dialog->setObjectName(objectName);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters({KwLocalize("WATERMARK > BITMAP > PICTURES") + QStringLiteral(" (") +
                                patterns.join(QLatin1Char(' ')) + QLatin1Char(')'),
                            KwLocalize("WATERMARK > BITMAP > ALL-FILES") + QStringLiteral(" (*)")});
    // A closed dialog deletes itself, so the page must not hold on to it afterwards. While it is
    // open, fileDialog_ lets OnPickImage find it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    fileDialog_ = dialog;
    return dialog;
}

void ImageWatermarkPanel::OnImageFilePicked(const QString& path)
{
    PlaySound("UIex");
    if (path.isEmpty()) return;
    // The path is copied into the function because it runs later on a worker, when the caller's
    // string may be gone.
    LoadPicture([path] { return DecodePictureFile(path); }, QFileInfo(path).fileName(), false);
}

void ImageWatermarkPanel::OnPasteImage()
{
    HighlightRowByTouch(pasteImageButton);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!LiveWatermark()) return;
    // Contents without a picture are reported here, because OnDropImage refuses them silently by
    // returning false.
    if (!OffersPicture(data)) {
        PlaySound("UIer");
        // If the translated Cancel text is empty, OK takes its place, so the alert has a button
        // with a label.
        const QString cancel = COMMON_STR_CANCEL;
        KwApp_PresentAlertPage(KwAlertSpec::FromTitles(KwLocalize("WATERMARK > BITMAP > PASTE-ERROR-01"),
                                                       KwLocalize("WATERMARK > BITMAP > PASTE-ERROR-02"),
                                                       {cancel.isEmpty() ? QString(COMMON_STR_OK) : cancel}),
                               {});
        return;
    }
    OnDropImage(data);
}

bool ImageWatermarkPanel::OnDropImage(const QMimeData* data)
{
    if (!data || !LiveWatermark() || !OffersPicture(data)) return false;
    // What the contents offer is taken now (on the main thread, bounded); it is decoded on the worker.
    KwClipboardPictures offers = KwApp_TakeClipboardPictures(data);
    // Files may be named in both lists; each is added only once, so a file that fails is not
    // decoded twice.
    for (const QString& file : LocalFiles(data))
        if (!offers.files.contains(file)) offers.files << file;
    QString fileName;
    // Only files bring a name. Raw picture data has none, so the name stays empty.
    if (offers.data.isEmpty() && !offers.files.isEmpty())
        fileName = QFileInfo(offers.files.first()).fileName();
    // The function works on its own copy of the offers, as the drag or clipboard contents may be
    // gone when the worker gets to it. The last argument marks the load as pasted only when no
    // file was involved, which decides the wording of messages and the call to GotModified.
    LoadPicture(
        [offers] {
            LoadedPicture result;
            // The offers are tried in order: encoded data, then files, then the ready-made image.
            // The first that decodes is used, so one damaged entry does not spoil the rest.
            for (const QByteArray& bytes : offers.data) {
                result = DecodePictureBytes(bytes, QString());
                if (!result.image.IsNull()) return result;
            }
            for (const QString& file : offers.files) {
                result = DecodePictureFile(file);
                if (!result.image.IsNull()) return result;
            }
            if (!offers.image.isNull()) {
                // A ready-made image does not pass through DecodePictureBytes, so the limit is
                // checked here. The product is formed in 64 bits: 50000 by 50000 is 2.5 billion,
                // more than a 32-bit int can hold.
                if (qint64(offers.image.width()) * offers.image.height() > kMaxPicturePixels)
                    return LoadedPicture{KwImage(), KwLocalize("WATERMARK > BITMAP > TOO-LARGE")};
                return LoadedPicture{KwImage(offers.image), QString()};
            }
            // The reason given by the last failed attempt is kept; the general one is used only if
            // there is none.
            if (result.problem.isEmpty()) result.problem = KwLocalize("WATERMARK > BITMAP > NOT-A-PICTURE");
            return result;
        },
        fileName, offers.files.isEmpty());
    // True means that loading has begun. Whether the picture can be used turns out later in
    // OnPictureLoaded.
    return true;
}

ImageWatermarkPanel::LoadedPicture ImageWatermarkPanel::DecodePictureBytes(const QByteArray& bytes,
                                                                           const QString& label)
{
    // Called on a worker, so it uses nothing of the page or the record and reports failure through
    // the text in problem.
    LoadedPicture result;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t size = size_t(bytes.size());
    // The header first: a picture too large for a watermark is refused before any pixel is decoded.
    KwImageDecoder::Info info;
    // A header that cannot be read is not refused here; the decoder below then finds the reason.
    if (KwImageDecoder::ReadInfo(data, size, &info) &&
        qint64(info.width) * qint64(info.height) > kMaxPicturePixels) {
        result.problem = KwLocalize("WATERMARK > BITMAP > TOO-LARGE");
        return result;
    }
    KwDecodeFailure failure = KwDecodeFailure::None;
    // Kept in a variable because the decoder gets a bare pointer into it, which must stay valid
    // during the call.
    const QByteArray name = label.toUtf8();
    const KwImage image = KwImageDecoder::Decode(data, size, 1.0f, 0, name.constData(), &failure);
    if (image.IsNull()) {
        // A null image without a stated reason is reported as damaged, so a failure does not end
        // without a message.
        result.problem = ProblemOf(failure == KwDecodeFailure::None ? KwDecodeFailure::Damaged : failure);
        return result;
    }
    // Checked again on the decoded picture, because the header may have been unreadable or have
    // stated another size.
    if (qint64(image.GetPixelWidth()) * image.GetPixelHeight() > kMaxPicturePixels) {
        result.problem = KwLocalize("WATERMARK > BITMAP > TOO-LARGE");
        return result;
    }
    result.image = image;
    return result;
}

ImageWatermarkPanel::LoadedPicture ImageWatermarkPanel::DecodePictureFile(const QString& path)
{
    QByteArray bytes;
    // A file that cannot be read gets its own message, distinct from one that was read but holds
    // no picture.
    if (!KwImageDecoder::ReadFile(path, &bytes))
        return LoadedPicture{KwImage(), ProblemOf(KwDecodeFailure::Unreadable)};
    return DecodePictureBytes(bytes, QFileInfo(path).fileName());
}

void ImageWatermarkPanel::LoadPicture(std::function<LoadedPicture()> load, const QString& fileName,
                                      bool pasted)
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    // The id goes along with the task, not the record pointer, which might no longer be valid when
    // the result arrives.
    const double id = record->id;
    ++loading_;
    KwApp_ShowProgressWheel(0);
    if (imageInfoLabel)
        imageInfoLabel->setText(
            KwLocalize(pasted ? "WATERMARK > BITMAP > PASTING" : "WATERMARK > BITMAP > IMPORTING"));
    const QPointer<ImageWatermarkPanel> self(this);
    _KwAsyncCreateTask("ImageWatermarkPanel: read picture", __FILE__, __LINE__, "AUTO-QUEUE", 0, false, true,
                       [self, id, load = std::move(load), fileName, pasted] {
                           // The slow part, on the worker. Everything that touches the page or the
                           // record happens in the second task on the main queue.
                           const LoadedPicture picture = load();
                           _KwAsyncCreateTask("ImageWatermarkPanel: read picture", __FILE__, __LINE__,
                                              "MAIN-QUEUE", 0, false, true,
                                              [self, id, picture, fileName, pasted] {
                                                  // Done before the page is tested, so the wheel shown
                                                  // at the start goes away even if the page was closed
                                                  // meanwhile.
                                                  KwApp_HideProgressWheel(0);
                                                  if (self)
                                                      self->OnPictureLoaded(id, picture, fileName, pasted);
                                              });
                       });
}

void ImageWatermarkPanel::OnPictureLoaded(double id, const LoadedPicture& picture, const QString& fileName,
                                          bool pasted)
{
    // The count goes down before any early return, so a result that is dropped still counts as
    // finished.
    loading_ = std::max(0, loading_ - 1);
    Watermark* record = LiveWatermark();
    // The page has gone on to another record meanwhile: the picture was for the other one.
    if (!record || record->id != id) return;
    if (picture.image.IsNull()) {
        // The previous picture stays.
        ShowImportError(picture.problem, pasted);
        // This also replaces the "importing" or "pasting" text in the information line, which
        // would otherwise stay after the error.
        UpdateImageView();
        return;
    }
    // Only a pasted picture that was really stored is reported through GotModified; one the store
    // refused changes nothing here.
    if (SetWatermarkImage(picture.image, fileName) && pasted) {
        if (WatermarkStore* store = gWatermarkStore) store->GotModified(0);
    }
}

void ImageWatermarkPanel::ShowImportError(const QString& problem, bool pasted)
{
    PlaySound("UIer");
    QString message =
        KwLocalize(pasted ? "WATERMARK > BITMAP > PASTE-ERROR-02" : "WATERMARK > BITMAP > IMPORT-ERROR-02");
    // The particular reason comes first, followed by the general advice as a paragraph of its own.
    if (!problem.isEmpty()) message = problem + QStringLiteral("\n\n") + message;
    KwApp_PresentAlertPage(
        KwAlertSpec::FromTitles(KwLocalize(pasted ? "WATERMARK > BITMAP > PASTE-ERROR-01"
                                                  : "WATERMARK > BITMAP > IMPORT-ERROR-01"),
                                message, {QString(COMMON_STR_OK)}),
        {});
}

bool ImageWatermarkPanel::SetWatermarkImage(const KwImage& picture, const QString& fileName)
{
    Watermark* record = LiveWatermark();
    WatermarkStore* store = gWatermarkStore;
    if (!record || !store) return false;
    // The id is what the store works with, and the record is looked up anew after the store calls
    // instead of being reused.
    const double id = record->id;
    bool stored = true;
    if (picture.IsNull()) {
        // A null picture removes the current one. The result is ignored, so the method returns
        // true in this case.
        static_cast<void>(store->SetWatermarkImage(id, KwImage(), KwStr()));
    } else {
        // The orientation is settled before storing, so it is the result of OrientImage that goes
        // to the store and not the picture as decoded.
        const KwImage upright = KwBitmap::OrientImage(picture, -1, float(KW_UNSET));
        stored = store->SetWatermarkImage(id, upright, KwStr(fileName));
        if (!stored) {
            // The store kept the previous picture file: its size is read again, and it stays the picture.
            static_cast<void>(store->AssureWatermarkImageSize(id));
            const QString cancel = COMMON_STR_CANCEL;
            KwApp_PresentAlertPage(KwAlertSpec::FromTitles(KwLocalize("WATERMARK > BITMAP > IMPORT-ERROR 01"),
                                                           KwLocalize("WATERMARK > BITMAP > IMPORT-ERROR 02"),
                                                           {QString(COMMON_STR_OK)}),
                                   {});
            Q_UNUSED(cancel);
        }
    }
    if (CanvasView* canvas = Canvas()) {
        // The canvas first takes over the changed records and only then selects this one, looked
        // up again after the synchronisation.
        canvas->SyncWatermarks(false);
        if (Watermark* live = LiveWatermark()) canvas->SelectWatermark(live);
    }
    UpdateWatermarkImage();
    UpdateControls();
    // Callers rely on this result: OnPictureLoaded before it calls GotModified, the transparency
    // repair to tell success from failure.
    return stored;
}

void ImageWatermarkPanel::UpdateWatermarkImage()
{
    // The drawn image is marked as out of date before the canvas is updated, so the update does
    // not draw the old picture again.
    DirtyWatermarkImage();
    if (CanvasView* canvas = Canvas()) canvas->UpdateSelectedWatermark(true);
    UpdateImageView();
}

void ImageWatermarkPanel::ShowMissingState()
{
    Watermark* record = LiveWatermark();
    if (!record) return;
    // The old thumbnail is taken away, or it would show behind the "+".
    if (imageView) imageView->setPixmap(QPixmap());
    if (imageIsMissingLabel) {
        imageIsMissingLabel->show();
        imageIsMissingLabel->raise();
    }
    if (imageInfoLabel) {
        const char* key = "WATERMARK > BITMAP > NOT-PICKED-YET";
        if (record->type == Watermark::TYPE_SIGNATURE) {
            const char* keys[] = {"WATERMARK > SIGNATURE > SCAN-IT", "WATERMARK > SIGNATURE > PICK-IT",
                                  "WATERMARK > SIGNATURE > DRAW-IT"};
            // The mode is tested against the size of the array before it is used as an index. Mode
            // 2 asks the user to draw a signature; a value outside 0 to 2 keeps the general text.
            if (record->signatureMode >= 0 && record->signatureMode <= 2) key = keys[record->signatureMode];
        }
        imageInfoLabel->setText(KwLocalize(key));
    }
}

void ImageWatermarkPanel::UpdateImageView()
{
    // Guards against a call that comes back here while a refresh is under way; the inner call
    // returns at once.
    if (refreshDepth_ > 0) return;
    ++refreshDepth_;
    Watermark* record = LiveWatermark();
    if (record) {
        UpdateImageWarning();
        // A default record may have no picture file and still be drawn, so it goes on to the
        // thumbnail. For others, a missing name or a width of 0 means that no picture is there.
        if (!record->isDefault && (record->imageFileName.IsEmpty() || record->imageWidth == 0)) {
            ShowMissingState();
        } else if (imageView) {
            const double id = record->id;
            // The worker gets a copy, since the main thread may change the live record meanwhile.
            // The size of the view is taken here too, because widgets belong to the main thread.
            const Watermark copy = *record;
            const QSize box = imageView->size();
            ++thumbnails_;
            const QPointer<ImageWatermarkPanel> self(this);
            _KwAsyncCreateTask("ImageWatermarkPanel: thumbnail", __FILE__, __LINE__, "AUTO-QUEUE", 0, false,
                               true, [self, id, copy, box] {
                                   const KwImage thumbnail = WatermarkStore::LoadWatermarkImage(
                                       copy, float(box.width()), float(box.height()), true);
                                   _KwAsyncCreateTask("ImageWatermarkPanel: thumbnail", __FILE__, __LINE__,
                                                      "MAIN-QUEUE", 0, false, true, [self, id, thumbnail] {
                                                          if (self) self->OnThumbnailMade(id, thumbnail);
                                                      });
                               });
        }
    }
    --refreshDepth_;
}

void ImageWatermarkPanel::OnThumbnailMade(double id, const KwImage& thumbnail)
{
    thumbnails_ = std::max(0, thumbnails_ - 1);
    Watermark* record = LiveWatermark();
    // The page has moved on to another record, whose picture this thumbnail would replace.
    if (!record || record->id != id) return;
    // The picture may have been removed while the thumbnail was being made.
    if (record->imageFileName.IsEmpty() && !record->isDefault) {
        ShowMissingState();
        return;
    }
    if (imageView) {
        QImage pixels = thumbnail.GetUprightQImage();
        // If no thumbnail could be made the view is emptied, and the "+" is shown below.
        imageView->setPixmap(pixels.isNull() ? QPixmap() : QPixmap::fromImage(pixels));
    }
    if (imageIsMissingLabel) imageIsMissingLabel->setVisible(thumbnail.IsNull());
    // The information line comes a moment later, once for a burst of thumbnails.
    if (infoLineWait_) infoLineWait_->stop();
    const QPointer<ImageWatermarkPanel> self(this);
    // The wait starts over with each thumbnail, so the text is written once after the last of
    // them. It is built from the record that is live by then, which is why no id is compared.
    infoLineWait_ = EditorControls_After(this, kInfoLineDelay, [self] {
        if (!self) return;
        // The wait is over, so it is forgotten before anything else; a later thumbnail must not
        // stop one that has already fired.
        self->infoLineWait_ = nullptr;
        Watermark* live = self->LiveWatermark();
        if (!live || (live->imageFileName.IsEmpty() && !live->isDefault)) return;
        if (self->imageInfoLabel) self->imageInfoLabel->setText(self->ImageInfoText());
    });
}

QString ImageWatermarkPanel::ImageInfoText()
{
    Watermark* record = LiveWatermark();
    if (!record) return QString();
    const QString path = record->imageFileName.GetQString();
    const QString name = QFileInfo(path).fileName();
    QString ext = QFileInfo(name).suffix().toUpper();
    const bool hasExt = !ext.isEmpty();
    // Without an ending in the name, the format is taken from how the picture was imported.
    if (!hasExt) ext = record->imageWasImportedFromJPEG ? QStringLiteral("JPEG") : QStringLiteral("PNG");
    const bool common = hasExt && (ext == QLatin1String("PNG") || ext == QLatin1String("JPG") ||
                                   ext == QLatin1String("JPEG"));
    // The format is added when transparency is in question or the ending is unusual. A 640 by 480
    // picture "logo.webp" gives "640 x 480 [WEBP]", while "logo.png" gives just "640 x 480".
    const bool showExt = record->imageTransparencyWarning || (hasExt && !common);
    // Only graphics can show their name; a signature shows its dimensions whatever the switch
    // says.
    if (record->type == Watermark::TYPE_GRAPHIC && imageInfoNameVsSize) return name;
    QString text = QStringLiteral("%1 x %2")
                       .arg(qlonglong(std::trunc(record->imageWidth)))
                       .arg(qlonglong(std::trunc(record->imageHeight)));
    if (showExt) text += QStringLiteral(" [%1]").arg(ext);
    return text;
}

void ImageWatermarkPanel::OnImageNameVsSizeInfo()
{
    imageInfoNameVsSize = !imageInfoNameVsSize;
    // The switch flips even without a picture file, but the line is then left alone so that its
    // prompt to pick one stays.
    if (imageInfoLabel && LiveWatermark() && !LiveWatermark()->imageFileName.IsEmpty())
        imageInfoLabel->setText(ImageInfoText());
    PlaySound("UIto");
}

void ImageWatermarkPanel::OnPickTintColor()
{
    HighlightRowByTouch(tintColorButton);
    PlaySound("UIen");
    if (gMainPanel) gMainPanel->OpenWatermarkPropertyPanel(2);
}

// ---- Drops

bool ImageWatermarkPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A press that reaches the picture's row itself (its buttons take their own presses).
    if (watched == imageCell && imageCell && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        OnPictureRowPressed();
    if (watched == imageView && imageView) {
        // Enter and move are both answered, since the drag may be accepted or refused anew as it
        // moves. The cast fits both, because Qt derives the enter event from the move event.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (LiveWatermark() && OffersPicture(drag->mimeData())) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            // A drop that brings no picture, or comes when no record is live, is not accepted and
            // goes on to the base class.
            if (OnDropImage(drop->mimeData())) {
                drop->acceptProposedAction();
                return true;
            }
        }
    }
    return WatermarkPropsPanel::eventFilter(watched, event);
}

// ---- Warnings

QSizeF ImageWatermarkPanel::CalculateFairImageSize()
{
    const KwGSize photo = CurrentPhotoSize();
    Watermark* record = LiveWatermark();
    // Without a picture width there are no proportions to work with, so the photo's size is
    // returned. This also keeps the divisions below away from 0.
    if (!record || record->imageWidth == 0) return QSizeF(photo.width, photo.height);
    // The drawn length of the picture's longer side: pixels as they stand, or the share of the photo's
    // shorter edge.
    const double L = record->sizeInPixels == 1
                         ? double(record->imageScale)
                         : double(std::min(photo.width, photo.height)) * double(record->imageScale);
    const double w = record->imageWidth, h = record->imageHeight;
    // The longer side gets L and the other follows the proportions. In a 3000 by 2000 photo at
    // scale 0.5, L is 1000: a 400 by 200 picture gives 1000 by 500, a 200 by 400 one gives 500 by
    // 1000.
    QSizeF size = w > h ? QSizeF(L, L * h / w) : QSizeF(L * w / h, L);
    // Each side is limited to 6400 on its own.
    size.setWidth(std::min(size.width(), 6400.0));
    size.setHeight(std::min(size.height(), 6400.0));
    return size;
}

bool ImageWatermarkPanel::IsImageWarningWanted()
{
    Watermark* record = LiveWatermark();
    if (!record || record->isDefault || record->imageWidth == 0 || record->imageHeight == 0) return false;
    const QSizeF fair = CalculateFairImageSize() * double(kFairShare);
    // Both sides must fall short of the required share of the drawn size; a picture that is large
    // enough in one direction gives no warning.
    const bool small = record->imageWidth < fair.width() && record->imageHeight < fair.height();
    // "Don't warn again" silences only the size warning. A transparency warning still shows.
    return (small && !record->imageNoResolutionWarning) || record->imageTransparencyWarning;
}

void ImageWatermarkPanel::UpdateImageWarning()
{
    // Pages built without the sign have nothing to update.
    if (!imageSizeWarningButton || !LiveWatermark()) return;
    const bool wanted = IsImageWarningWanted();
    imageSizeWarningButton->setVisible(wanted);
    if (wanted) imageSizeWarningButton->raise();
}

void ImageWatermarkPanel::OnPictureRowPressed()
{
    const Watermark* record = LiveWatermark();
    // In the rows of other types, such as signatures, a press beside the buttons does nothing.
    if (!record || record->type != Watermark::TYPE_GRAPHIC) return;
    if (IsImageWarningWanted() || record->imageNoResolutionWarning) OnImageWarningButton();
}

QWidget* ImageWatermarkPanel::OnImageWarningButton()
{
    PlaySound("UIwa");
    Watermark* record = LiveWatermark();
    if (!record) return nullptr;
    const QPointer<ImageWatermarkPanel> self(this);
    // The transparency warning goes first: if both apply, the size is not mentioned until this one
    // has been settled.
    if (record->imageTransparencyWarning) {
        const QString message =
            KwLocalize("Chv-Z9-JZF.text")
                .replace(QLatin1String("%1"), QFileInfo(record->imageFileName.GetQString()).fileName())
                .replace(QLatin1String("%2"), SizeText(record->imageWidth, record->imageHeight));
        KwAlertSpec spec =
            KwAlertSpec::FromTitles(KwLocalize("WATERMARK > BITMAP > TRANSPARENCY-TITLE"), message,
                                    {KwLocalize("WATERMARK > BITMAP > MAKE-TRANSPARENT"),
                                     KwLocalize("WATERMARK > BITMAP > IGNORE-WARNING"),
                                     QString(COMMON_STR_HELP), QString(COMMON_STR_CANCEL)});
        // Answers are positions in the button list, counted from 0, so 3 is Cancel. It has no
        // branch below and leaves the record as it is.
        spec.cancelId = 3;
        return KwApp_PresentAlertPage(spec, [self](int choice) {
            if (!self) return;
            // The alert stays open for as long as the user likes, so the record is looked up when
            // the answer comes.
            Watermark* live = self->LiveWatermark();
            if (!live) return;
            if (choice == 0) {
                self->AutoFixMissingImageTransparency();
            } else if (choice == 1) {
                // Clearing the flag hides the sign unless the size warning applies, and the
                // refresh drops the format from the information line if only the warning had put
                // it there.
                live->imageTransparencyWarning = false;
                self->UpdateImageWarning();
                self->UpdateImageView();
                self->UpdateControls();
            } else if (choice == 2) {
                HelpPanel::Open(kPictureWarningHelpTopic);
            }
        });
    }
    if (record->imageNoResolutionWarning) return nullptr;
    // The message names the full drawn size, not the reduced share that IsImageWarningWanted
    // compares with. In the example of CalculateFairImageSize it sets "400x200" against
    // "1000x500".
    const QSizeF fair = CalculateFairImageSize();
    const KwGSize photo = CurrentPhotoSize();
    const QString message =
        KwLocalize("6gM-AD-1MA.text")
            .replace(QLatin1String("%1"), SizeText(record->imageWidth, record->imageHeight))
            .replace(QLatin1String("%2"), SizeText(fair.width(), fair.height()))
            .replace(QLatin1String("%3"), SizeText(photo.width, photo.height));
    KwAlertSpec spec =
        KwAlertSpec::FromTitles(KwLocalize("WATERMARK > BITMAP > SIZE-TITLE"), message,
                                {QString(COMMON_STR_OK), KwLocalize("WATERMARK > BITMAP > DONT-WARN-AGAIN"),
                                 QString(COMMON_STR_HELP)});
    // Closing the alert counts as OK, which leaves the warning switched on.
    spec.cancelId = 0;
    return KwApp_PresentAlertPage(spec, [self](int choice) {
        if (!self) return;
        if (AppSettingsPanel::IsUISoundOn()) PlaySound("UIac");
        // Help needs no record, so it is handled before the record is looked up.
        if (choice == 2) {
            HelpPanel::Open(kPictureWarningHelpTopic);
            return;
        }
        Watermark* live = self->LiveWatermark();
        if (!live || choice != 1) return;
        live->imageNoResolutionWarning = true;
        self->UpdateImageWarning();
        self->UpdateImageView();
        self->UpdateControls();
    });
}

void ImageWatermarkPanel::AutoFixMissingImageTransparency()
{
    Watermark* record = LiveWatermark();
    // One repair at a time. The flag stays set until the delayed refresh at the end, so another
    // request before that is ignored.
    if (!record || repairPending_) return;
    const double id = record->id;
    // The path and the name are taken from the record here, on the main thread, so the worker does
    // not touch it.
    const KwFilePath path = WatermarkStore::GetWatermarkImagePath(record);
    const QString fileName = record->imageFileName.GetQString();
    if (fileName.isEmpty() || !path.HasPathDirs()) {
        PlaySound("UIer");
        return;
    }
    repairPending_ = true;
    KwApp_ShowProgressWheel(0);
    const QPointer<ImageWatermarkPanel> self(this);
    _KwAsyncCreateTask("ImageWatermarkPanel: repair transparency", __FILE__, __LINE__, "AUTO-QUEUE", 0, false,
                       true, [self, id, path, fileName] {
                           KwImage repaired;
                           {
                               // The inner block frees the bitmap before the result is posted, so
                               // its pixels are not held in memory any longer than needed.
                               KwBitmap bitmap;
                               if (bitmap.Load(path, KwGSize{0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1)) {
                                   KwBitmap::TransparencyType type = KwBitmap::TRANSPARENCY_NONE;
                                   QColor backdrop;
                                   bitmap.IsTransparent(&type, true, &backdrop);
                                   // IsTransparent is asked for the backdrop colour as well. If it
                                   // finds none, white is taken as the colour to make transparent.
                                   if (!backdrop.isValid()) backdrop = QColor(Qt::white);
                                   repaired =
                                       KwBitmap::MakeImageTransparent(bitmap.GetUIImage(1.0f), backdrop);
                               }
                           }
                           _KwAsyncCreateTask("ImageWatermarkPanel: repair transparency", __FILE__, __LINE__,
                                              "MAIN-QUEUE", 0, false, true, [self, id, repaired, fileName] {
                                                  KwApp_HideProgressWheel(0);
                                                  if (!self) return;
                                                  Watermark* live = self->LiveWatermark();
                                                  bool success = false;
                                                  // Nothing is stored if the page has turned to
                                                  // another record or the repair gave no picture; both
                                                  // count as failure.
                                                  if (live && live->id == id && !repaired.IsNull() &&
                                                      self->SetWatermarkImage(repaired, fileName)) {
                                                      live = self->LiveWatermark();
                                                      // Being stored is not enough: the record must have a
                                                      // file and a size, and its transparency warning must
                                                      // be gone. If the flag is still set after storing,
                                                      // the failure sound is played.
                                                      success = live && !live->imageFileName.IsEmpty() &&
                                                                live->imageWidth > 0 &&
                                                                !live->imageTransparencyWarning;
                                                  }
                                                  // The outcome is shown 1.5 seconds later, whether
                                                  // the repair worked or not.
                                                  QTimer::singleShot(1500, self, [self, success] {
                                                      if (!self) return;
                                                      // Reset before the record is tested, so that a page
                                                      // without a record at this moment can start a repair
                                                      // again later.
                                                      self->repairPending_ = false;
                                                      if (!self->LiveWatermark()) return;
                                                      self->UpdateImageWarning();
                                                      self->UpdateImageView();
                                                      self->UpdateControls();
                                                      if (AppSettingsPanel::IsUISoundOn())
                                                          PlaySound(success ? "UIrs" : "UIer");
                                                  });
                                              });
                       });
}
