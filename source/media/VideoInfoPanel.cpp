/*
 * Fills a tabbed page of facts about the current video and lets a slider choose the frame that the
 * host's canvas previews. BuildRows creates the rows once, OnShowPage writes their texts from the
 * host's metadata, and OnTabSelected decides which of them are visible. The slider's value goes
 * into a file-wide preview time, from which the time label is placed and a delayed worker task
 * grabs the frame; the image then returns to the main thread. The chosen tab and the preview time
 * are file-wide as well, so they outlive a single panel. Worker tasks share the debounce state
 * through shared pointers and reach the panel only through a QPointer on the main thread.
 */
#include "VideoInfoPanel.h"

#include "KwMediaAssets.h"
#include "KwMediaInfoHost.h"

#include "appkit/KwAppAnimation.h"
#include "core/KwAsyncQueue.h"
#include "core/KwClock.h"
#include "core/KwCommonWords.h"
#include "core/KwLocalize.h"
#include "core/KwStrFormat.h"
#include "imaging/KwAVMetadata.h"
#include "widgets/KwTableCell.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace {

// In seconds, while the slider counts milliseconds. OnPreviewTimeSlider writes it and
// InitPreviewTimeControls restores the slider from it.
double gPreviewFrameTime = 0;
int gSelectedVideoSection = 0;
// Atomic because the worker tasks raise it while another thread may read it.
std::atomic<int> gGrabCount{0};

} // namespace

// The debounce state is held by shared pointers because a waiting task can outlive the panel and
// still has to read it. The order of the tabs must match the indices 0 to 2 that OnTabSelected
// tests.
VideoInfoPanel::VideoInfoPanel(QWidget* parent)
    : MediaInfoPanel(parent), previewFrameChangeTime(std::make_shared<std::atomic<double>>(kNoFrameChange)),
      previewFrameMove(std::make_shared<std::atomic<uint64_t>>(0))
{
    SetPageTitle(KwLocalize(QStringLiteral("MEDIA-INFO > VIDEO-TITLE")));
    // QTabBar makes the first added tab current and signals it, which would ask for rows that
    // BuildRows has still to create.
    tabBar->blockSignals(true); // the rows do not exist yet
    for (const char* key :
         {"MEDIA-INFO > TAB > FILE", "MEDIA-INFO > TAB > VIDEO", "MEDIA-INFO > TAB > RIGHTS"})
        tabBar->addTab(KwLocalize(QString::fromLatin1(key)));
    tabBar->blockSignals(false);
}

VideoInfoPanel::~VideoInfoPanel()
{
    // A grab still waiting finds no grab due.
    previewFrameChangeTime->store(kNoFrameChange);
}

// Truncates rather than rounds: 29.97 frames a second over 10 s is 299.7 and gives 299. The upper
// bound keeps the conversion to an integer within the range of long long.
long long VideoInfoPanel::GetFrameCount(double frameRate, double duration)
{
    const double frames = frameRate * duration;
    if (!std::isfinite(frames) || frames <= 0 || frames > 9.0e15) return 0;
    return (long long)frames;
}

long long VideoInfoPanel::GetUncompressedSize(float width, float height, long long frames)
{
    // The product is tried in floating point first, so that the integer product below cannot
    // overflow: 9.0e18 lies under the long long limit of about 9.22e18. For 1920 x 1080 and 299
    // frames the result is 4 * 1920 * 1080 * 299 = 2480025600 bytes.
    const double bytes = 4.0 * double((long long)width) * double((long long)height) * double(frames);
    if (!std::isfinite(bytes) || bytes <= 0 || bytes > 9.0e18) return 0;
    return 4LL * (long long)width * (long long)height * frames;
}

double VideoInfoPanel::GetPreviewFrameTime()
{
    return gPreviewFrameTime;
}

// Changes the stored time only; a slider already on screen keeps its position until
// InitPreviewTimeControls runs again.
void VideoInfoPanel::ResetPreviewFrame()
{
    gPreviewFrameTime = 0;
}

int VideoInfoPanel::GetGrabCount()
{
    return gGrabCount.load();
}

// Rows appear in the order they are added here. The field pointers set here are used unchecked by
// OnShowPage, so this must have run before the page is shown.
void VideoInfoPanel::BuildRows()
{
    AddStaticSection();
    BuildFileRows(false);
    AddValueRow("uncompressedSizeField", "MEDIA-INFO > ROW > UNCOMPRESSED", &uncompressedSizeField);
    AddValueRow("compressionRateField", "MEDIA-INFO > ROW > COMPRESSION", &compressionRateField);
    AddValueRow("durationField", "MEDIA-INFO > ROW > DURATION", &durationField);
    AddValueRow("imageSizeField", "MEDIA-INFO > ROW > DIMENSIONS", &imageSizeField);
    AddValueRow("megapixelsField", "MEDIA-INFO > ROW > MEGAPIXELS", &megapixelsField);
    AddValueRow("orientationField", "MEDIA-INFO > ROW > ORIENTATION", &orientationField);
    AddValueRow("cameraField", "MEDIA-INFO > ROW > CAMERA", &cameraField);
    AddValueRow("codecField", "MEDIA-INFO > ROW > CODEC", &codecField);

    // The preview time: a slider in milliseconds with a small time label riding above its thumb.
    auto* sliderCell = new KwTableCell(KwTableCell::Style::Default);
    sliderCell->setObjectName(QStringLiteral("previewTimeCell"));
    auto* box = new QVBoxLayout(sliderCell->GetContentView());
    box->setContentsMargins(12, 4, 16, 4);
    auto* title = new QLabel(KwLocalize(QStringLiteral("MEDIA-INFO > ROW > PREVIEW-TIME")),
                             sliderCell->GetContentView());
    box->addWidget(title);
    // Leaves room above the slider for the time label, which no layout manages: its minimum height
    // of 14 plus the gap of 1 fits into these 16.
    box->addSpacing(16);
    previewTimeSlider = new QSlider(Qt::Horizontal, sliderCell->GetContentView());
    previewTimeSlider->setObjectName(QStringLiteral("previewTimeSlider"));
    box->addWidget(previewTimeSlider);
    // Shares its parent with the slider, so UpdatePreviewTimeControls can derive the label's
    // position directly from the slider's geometry.
    previewTimeField = new QLabel(sliderCell->GetContentView());
    previewTimeField->setObjectName(QStringLiteral("previewTimeField"));
    previewTimeField->setAlignment(Qt::AlignCenter);
    QFont small = previewTimeField->font();
    small.setPointSize(10);
    previewTimeField->setFont(small);
    // The tint colour with a thin white border.
    const QPalette colours = previewTimeField->palette();
    previewTimeField->setStyleSheet(
        QStringLiteral("background-color: %1; color: %2; border: 0.5px solid white;")
            .arg(colours.color(QPalette::Highlight).name(), colours.color(QPalette::HighlightedText).name()));
    AddStaticCell(sliderCell, 76);
    connect(previewTimeSlider, &QSlider::sliderPressed, this, &VideoInfoPanel::OnPreviewTimeSliderDown);
    connect(previewTimeSlider, &QSlider::sliderReleased, this, &VideoInfoPanel::OnPreviewTimeSliderUp);
    connect(previewTimeSlider, &QSlider::valueChanged, this, &VideoInfoPanel::OnPreviewTimeSlider);

    AddValueRow("frameRateField", "MEDIA-INFO > ROW > FRAME-RATE", &frameRateField);
    AddValueRow("numFramesField", "MEDIA-INFO > ROW > FRAMES", &numFramesField);
    AddValueRow("authorField", "MEDIA-INFO > ROW > AUTHOR", &authorField, 50);
    AddValueRow("copyrightField", "MEDIA-INFO > ROW > COPYRIGHT", &copyrightField, 50);
    AddValueRow("commentsField", "MEDIA-INFO > ROW > COMMENTS", &commentsField, 64);
}

void VideoInfoPanel::OnShowPage()
{
    MediaInfoPanel::OnShowPage();
    KwMediaInfoHost* host = gMediaInfoHost.Get();
    // Stands in when there is no main page or no video metadata, so the code below can read from
    // the pointer without null checks.
    KwAVMetadata empty;
    KwAVMetadata* metadata =
        host->HasMainPage() && host->GetVideoMetadata() ? host->GetVideoMetadata() : &empty;
    // Must be set before OnTabSelected runs, which shows the map row only if a location was
    // parsed.
    location = KwAVMetadata::ParseLocationStr(
        metadata->GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyLocation));
    InitMap();

    // Signals are held back while the remembered tab is restored, and OnTabSelected is then called
    // once by hand. That call is needed even if the index did not change, as it sets the
    // visibility of the rows.
    tabBar->blockSignals(true);
    tabBar->setCurrentIndex(
        gSelectedVideoSection >= 0 && gSelectedVideoSection < tabBar->count() ? gSelectedVideoSection : 0);
    tabBar->blockSignals(false);
    OnTabSelected();

    const long long frames = GetFrameCount(metadata->GetFrameRate(), metadata->GetDuration());
    const long long uncompressed = GetUncompressedSize(metadata->GetWidth(), metadata->GetHeight(), frames);
    uncompressedSizeField->setText(KwStrFormatDataSize(uncompressed).GetQString());
    compressionRateField->setText(
        GetCompressionStr(host->HasMainPage() ? host->GetImageFileSize() : 0, uncompressed));
    durationField->setText(
        KwStrFormatDuration(host->HasMainPage() ? host->GetVideoDuration() : 0).GetQString());
    frameRateField->setText(KwStr("%0.2f", double(metadata->GetFrameRate())).GetQString());
    numFramesField->setText(QString::number(frames));
    SetFieldText(codecField, metadata->GetCodecName().GetQString());
    SetFieldText(cameraField, metadata->GetCameraInfo().GetQString());

    auto tag = [metadata](const char* space, const char* key) {
        return metadata->GetTag(space, key).GetQString();
    };
    // Picks the first text that is more than white space and returns it untrimmed. An author of
    // two blanks is passed over in favour of the next tag in the list; if none has text, the
    // result is empty.
    auto first = [](std::initializer_list<QString> texts) {
        for (const QString& text : texts)
            if (!text.trimmed().isEmpty()) return text;
        return QString();
    };
    // Besides the QuickTime items, the plain tags other programs write (ffmpeg's artist, comment and
    // keywords reach us as user-data items).
    SetFieldText(keywordsField,
                 first({tag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyKeywords),
                        tag(AVMetadataKeySpaceQuickTimeUserData, AVMetadataQuickTimeUserDataKeyKeywords)}));
    SetFieldText(authorField,
                 first({tag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyAuthor),
                        tag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyAuthor),
                        tag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyArtist)}));
    SetFieldText(copyrightField,
                 first({tag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyCopyrights),
                        tag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyCopyright)}));
    SetFieldText(commentsField,
                 first({tag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyDescription),
                        tag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyDescription),
                        tag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyComment),
                        tag(AVMetadataKeySpaceQuickTimeUserData, AVMetadataQuickTimeUserDataKeyComment)}));

    QPointer<VideoInfoPanel> self(this);
    // The slider's set-up waits until the event loop has run for a while, since placing the time
    // label needs the slider's real geometry. The pointer check covers a panel destroyed in the
    // meantime.
    QTimer::singleShot(100, this, [self] {
        if (!self) return;
        self->InitPreviewTimeControls();
        self->OnTabSelected();
    });
}

void VideoInfoPanel::OnShowedPage()
{
    MediaInfoPanel::OnShowedPage();
    UpdatePreviewTimeControls();
}

void VideoInfoPanel::OnHidePage()
{
    MediaInfoPanel::OnHidePage();
    if (tabBar) gSelectedVideoSection = tabBar->currentIndex();
}

// Makes the current tab's rows visible, hides the others and remembers the tab for the next panel.
// An index outside 0 to 2, such as the -1 of a tab bar without tabs, counts as the first tab.
void VideoInfoPanel::OnTabSelected()
{
    int index = tabBar ? tabBar->currentIndex() : 0;
    if (index < 0 || index > 2) index = 0;
    gSelectedVideoSection = index;
    KwMediaInfoHost* host = gMediaInfoHost.Get();
    const double created = host->HasMainPage() ? host->GetImageFileCreatedDate() : 0;
    const double modified = host->HasMainPage() ? host->GetImageFileModifiedDate() : 0;
    ShowRows({fileNameField, fileTypeField, keywordsField, createdDateField, fileSizeField, locationField},
             index == 0);
    // Kept apart from the other file rows because it also depends on how the two dates compare.
    ShowFieldRow(modifiedDateField, index == 0 && ShowsModifiedDate(created, modified));
    if (mapCell) ShowCell(mapCell, index == 0 && location.has_value());
    ShowRows({uncompressedSizeField, compressionRateField, durationField, imageSizeField, megapixelsField,
              orientationField, cameraField, codecField, previewTimeSlider, frameRateField, numFramesField},
             index == 1);
    ShowRows({authorField, copyrightField, commentsField}, index == 2);
    ReloadTable();
    // The slider may have had no valid geometry while its row was hidden, so the label is placed
    // again after the reloaded table has had time to lay itself out.
    if (index == 1 && previewTimeField) {
        QPointer<VideoInfoPanel> self(this);
        QTimer::singleShot(100, this, [self] {
            if (self) self->UpdatePreviewTimeControls();
        });
    }
}

// --- Preview time ---

void VideoInfoPanel::InitPreviewTimeControls()
{
    const double duration =
        gMediaInfoHost.Get()->HasMainPage() ? gMediaInfoHost.Get()->GetVideoDuration() : 0;
    // Without the blocker, setRange and setValue could fire OnPreviewTimeSlider, which would
    // overwrite the stored time and ask for a grab the user did not make.
    const QSignalBlocker block(previewTimeSlider);
    // The range has to precede the value, because QSlider clamps a value to its current range. A
    // video of 12.5 s gives 0 to 12500; the cap of 2.0e6 s gives 2.0e9, which still fits an int.
    previewTimeSlider->setRange(
        0, std::isfinite(duration) && duration > 0 ? int(std::min(duration, 2.0e6) * 1000) : 0);
    previewTimeSlider->setValue(int(gPreviewFrameTime * 1000));
    previewTimeSlider->setEnabled(true);
    // A grab the user's last move asked for stays due (the page may show again meanwhile).
    UpdatePreviewTimeControls();
}

// Centres the label over the point of the slider that matches the preview time, then keeps it
// within the slider's ends. With the slider at x 12, 300 wide, and 5 s of 10 s, x is 12 + 150 - 25
// = 137. At 10 s it would be 287, whose right edge 337 passes 312, so it becomes 312 - 50 - 4 =
// 258.
void VideoInfoPanel::UpdatePreviewTimeControls()
{
    if (!previewTimeSlider || !previewTimeField) return;
    const double duration = previewTimeSlider->maximum() / 1000.0;
    const QRect slider = previewTimeSlider->geometry();
    const int labelWidth = 50;
    // A video without duration keeps the label at the slider's start.
    double x = slider.x();
    if (duration > 0) x = slider.x() + slider.width() * gPreviewFrameTime / duration - labelWidth / 2.0;
    if (x + labelWidth > slider.x() + slider.width()) x = slider.x() + slider.width() - labelWidth - 4;
    // Tested last so that the left end wins if the slider is narrower than the label.
    if (x < slider.x()) x = slider.x();
    const int height = std::max(previewTimeField->sizeHint().height(), 14);
    previewTimeField->setGeometry(int(std::lround(x)), std::max(0, slider.y() - height - 1), labelWidth,
                                  height);
    // Pads to five characters with two decimals: 3.5 is shown as 03.50.
    previewTimeField->setText(KwStr("%05.2f", gPreviewFrameTime).GetQString());
    previewTimeField->raise();
}

void VideoInfoPanel::OnPreviewTimeSliderDown()
{
    gMediaInfoHost.Get()->SetCanvasTracking(true);
    gMediaInfoHost.Get()->RevealCanvas(previewTimeSlider);
}

// Undoes what the press set up. A grab still waiting is not cancelled here, so the frame for the
// resting position arrives after the release.
void VideoInfoPanel::OnPreviewTimeSliderUp()
{
    gMediaInfoHost.Get()->SetCanvasTracking(false);
    gMediaInfoHost.Get()->ShowCanvasProgressWheel(false);
    gMediaInfoHost.Get()->UnRevealCanvas();
}

// Runs for every change of value, also one made by keyboard without a press. Each call starts its
// own delayed task, and the checks in the task drop those overtaken by a later move.
void VideoInfoPanel::OnPreviewTimeSlider()
{
    gPreviewFrameTime = previewTimeSlider->value() / 1000.0;
    UpdatePreviewTimeControls();
    KwMediaInfoHost* host = gMediaInfoHost.Get();
    host->ShowCanvasProgressWheel(true);
    previewFrameChangeTime->store(KwClock_Seconds() + 0.13);
    // The video file is taken now, on the main thread; the worker only decodes it.
    const KwFilePath path(KwStr(host->GetVideoFramePath()));
    const double time = gPreviewFrameTime;
    std::shared_ptr<std::atomic<double>> changeTime = previewFrameChangeTime;
    // Moves closer together than the waits all find their time come: only the latest move grabs.
    std::shared_ptr<std::atomic<uint64_t>> latest = previewFrameMove;
    // The number covers moves that the due time alone lets through. With moves at 0 and 0.005 s,
    // the due time is 0.135; the first task wakes at 0.14 and passes the time test, but its number
    // 1 is no longer the latest.
    const uint64_t move = ++*latest;
    // The worker only carries this pointer along; it is tested and used on the main thread, where
    // the panel is destroyed.
    QPointer<VideoInfoPanel> self(this);
    _KwAsyncCreateTask("VideoInfoPanel frame", __FILE__, __LINE__, "AUTO-QUEUE", 0.14, false, true,
                       [changeTime, latest, move, path, time, self] {
                           const double due = changeTime->load();
                           if (due == kNoFrameChange || move != latest->load()) return;
                           // The 0.01 allows for a task that wakes slightly early. With moves at 0
                           // and 0.05 s the due time is 0.18: the first task has given up at 0.14,
                           // and the second wakes at 0.19 and grabs.
                           if (due != 0 && KwClock_Seconds() < due - 0.01) return; // a later move grabs
                           // Counts each attempt that passes the debounce, including one that
                           // yields no image.
                           gGrabCount++;
                           const KwImage frame = path.IsEmpty()
                                                     ? KwImage()
                                                     : KwMediaAssets::ExtractVideoFrame(path, time, true);
                           _KwAsyncCreateTask("VideoInfoPanel frame shown", __FILE__, __LINE__, "MAIN-QUEUE",
                                              0, false, true, [frame, self] {
                                                  if (!self) return;
                                                  KwMediaInfoHost* host = gMediaInfoHost.Get();
                                                  host->ShowCanvasProgressWheel(false);
                                                  // An empty path or a failed extraction arrives as a
                                                  // null image and clears the canvas, so no earlier
                                                  // frame stays there for the new time.
                                                  if (!frame.IsNull())
                                                      host->ShowVideoPreviewImage(frame);
                                                  else
                                                      host->ClearCanvasImage();
                                              });
                       });
}
