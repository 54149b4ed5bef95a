/*
 * Runs the command-line edit: it watermarks photos and videos with the saved settings and no
 * window. Main plans the input and output pairs, takes one request on the main thread, and
 * RunOnWorkers spreads the items over threads. Each worker calls EditPhoto or EditVideo, which
 * wait in the begin callback until the shared memory budget has room and give it back through end.
 * Results are told in input order on the calling thread, whatever order they finish in. Arguments
 * must be planned before anything is taken or written, since a refusal there ends the program.
 */
#include "PhotoEditExt.h"

#include "AppDelegate.h"
#include "AppMain.h"
#include "AppSettingsPanel.h"
#include "CommandLineArguments.h"
#include "MainPanel.h"
#include "PhotoExportJob.h"
#include "PhotoExtWarningPanel.h"
#include "VideoExportJob.h"

#include "canvas/StillPhotoLayerBuilder.h"
#include "core/KwAppServices.h"
#include "core/KwFilePath.h"
#include "core/KwFileType.h"
#include "core/KwMainThread.h"
#include "core/KwStatus.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwImageDecoder.h"
#include "media/KwMediaAssetType.h"
#include "media/KwMediaAssets.h"
#include "model/WatermarkStore.h"
#include "platform/PlatformBundle.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

void PrintLine(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

// The name a file is written under beside its final place, hidden and unique; it keeps the final name's
// extension, which decides the type written.
QString SiblingTemporaryPath(const QFileInfo& output)
{
    // For /out/a.jpg this gives /out/.a.jpg.tessaro-, a random number in base 36, and .jpg.
    // Staying in the same folder lets the final rename work within one file system.
    const QString suffix = output.suffix();
    return output.absolutePath() + QStringLiteral("/.") + output.fileName() + QStringLiteral(".tessaro-") +
           QString::number(QRandomGenerator::global()->generate64(), 36) +
           (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
}

// One selected record is enough; without a store there is none.
bool HasActiveWatermark()
{
    if (!gWatermarkStore) return false;
    for (const Watermark& record : gWatermarkStore->watermarks)
        if (record.selected) return true;
    return false;
}

} // namespace

// The option counts only as the first argument, which is why Main can drop exactly two entries
// before planning.
bool PhotoEditExt::IsEditCommand(int argc, char** argv)
{
    return argc > 1 && std::strcmp(argv[1], kEditOption) == 0;
}

// Pairs each input with its output, in order. The last argument is the folder, or the output
// itself when there is just one input. On failure the lists may already hold earlier pairs, so
// callers must not use them.
bool PhotoEditExt::PlanOutputs(const QStringList& arguments0, QStringList* inputs, QStringList* outputs,
                               QString* error)
{
    QStringList arguments = arguments0;
    // "--" ends the options, for names that begin with a dash.
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--")) arguments.removeFirst();
    if (arguments.size() < 2) {
        *error = QStringLiteral("usage: tessaro --edit INPUT OUTPUT, or tessaro --edit INPUT... FOLDER");
        return false;
    }
    const QString last = arguments.takeLast();
    const QFileInfo target(last);
    const bool intoFolder = target.isDir();
    if (!intoFolder && arguments.size() > 1) {
        *error = QStringLiteral("%1 is not a folder: several photos are written into an existing folder.")
                     .arg(last);
        return false;
    }
    QSet<QString> taken;
    for (const QString& input : arguments) {
        const QString output =
            intoFolder ? QDir(target.absoluteFilePath()).filePath(QFileInfo(input).fileName()) : last;
        // A video may be written under another extension (WrittenVideoPath).
        const QString key =
            IsVideoFile(input) ? WrittenVideoPath(output) : QFileInfo(output).absoluteFilePath();
        // Two inputs a/x.jpg and b/x.jpg going into one folder would both become x.jpg there, and
        // the second would replace the first.
        if (taken.contains(key)) {
            *error =
                QStringLiteral("Two photos would be written to %1; give them different names.").arg(output);
            return false;
        }
        taken.insert(key);
        inputs->append(input);
        outputs->append(output);
    }
    return true;
}

// Leaves the source path, the type and the sizes open, since they differ by photo; EditPhoto fills
// them in on its own copy.
PhotoExportRequest PhotoEditExt::TakeRequest()
{
    KW_ASSERT_MAIN_THREAD();
    // The watermarks and the settings, taken once for every photo of the run.
    PhotoExportRequest request;
    request.snapshot = StillPhotoLayerBuilder_TakeSnapshot();
    // The request starts out as a photo's; EditVideo sets the flag to true in its own copy of the
    // snapshot.
    request.snapshot.isVideo = false;
    PhotoExportJob_TakeSettings(&request);
    request.versionText = PlatformBundle::Version();
    return request;
}

bool PhotoEditExt::PlanArguments(const QList<QByteArray>& given, CommandLinePaths* paths, QStringList* inputs,
                                 QStringList* outputs, QStringList* shown, QString* error)
{
    const bool dashes = !given.isEmpty() && given.first() == "--";
    const QList<QByteArray> names = dashes ? given.mid(1) : given;
    const bool intoFolder = names.size() > 1 && CommandLineArguments::IsFolder(names.last());
    QStringList arguments;
    if (dashes) arguments << QStringLiteral("--");
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Only the last of two or more names, when it is no folder, is an output. For a.jpg b.jpg,
        // the first is an existing file and the second an output. A lone name also goes through
        // here, and PlanOutputs then answers with the usage text.
        if (i + 1 < names.size() || intoFolder || names.size() < 2) {
            arguments << paths->Existing(names[i]);
            continue;
        }
        // The output is written beside its place and moved there: never over an input.
        for (qsizetype j = 0; j < i; ++j) {
            if (CommandLineArguments::IsSameFile(names[j], names[i])) {
                *error = QStringLiteral("%1: the output would replace the input itself; choose another name.")
                             .arg(CommandLineArguments::Text(names[i]));
                return false;
            }
        }
        arguments << paths->Output(names[i]);
    }
    if (!PlanOutputs(arguments, inputs, outputs, error)) return false;
    for (qsizetype i = 0; i < inputs->size(); ++i) {
        // PlanOutputs takes only the last name away and keeps the order, so inputs[i] still
        // belongs to names[i].
        shown->append(CommandLineArguments::Text(names[i]));
        // Into a folder, a name that is no UTF-8 keeps its bytes.
        if (intoFolder && !CommandLineArguments::IsTextName(names[i])) {
            // Without a slash lastIndexOf gives -1, and the whole name is kept.
            const QByteArray name = names[i].mid(names[i].lastIndexOf('/') + 1);
            (*outputs)[i] = paths->Output(CommandLineArguments::AbsolutePath(names.last()) + '/' + name);
        }
    }
    return true;
}

namespace {

// What every input and output must be: false with the reason.
bool CheckPaths(const QFileInfo& in, const QFileInfo& out, QString* error)
{
    if (!in.exists()) {
        *error = QStringLiteral("The file does not exist.");
        return false;
    }
    if (out.isDir()) {
        *error = QStringLiteral("%1 is a folder.").arg(out.filePath());
        return false;
    }
    if (!QFileInfo(out.absolutePath()).isDir()) {
        *error = QStringLiteral("The folder %1 does not exist.").arg(out.absolutePath());
        return false;
    }
    // Canonical paths see through symbolic links. The existence test comes first because a missing
    // file has an empty canonical path.
    if (out.exists() && in.canonicalFilePath() == out.canonicalFilePath()) {
        *error = QStringLiteral("The output would replace the input itself; choose another name.");
        return false;
    }
    return true;
}

} // namespace

// Writes one photo under a temporary name and renames it only when the export has succeeded, so a
// failed run leaves an earlier output as it was. begin and end are called as a pair around the
// export alone; the earlier returns call neither. Several workers call this at once with the same
// taken request, which is copied and never changed.
bool PhotoEditExt::EditPhoto(const QString& input, const QString& output, const PhotoExportRequest& taken,
                             QString* error, QStringList* notes, const std::function<void(int64_t)>& begin,
                             const std::function<void(int64_t)>& end)
{
    const QFileInfo in(input), out(output);
    if (!CheckPaths(in, out, error)) return false;

    // The upright size from the header; a file that no decoder takes goes no further.
    QByteArray bytes;
    KwImageDecoder::Info info;
    if (!KwImageDecoder::ReadFile(in.absoluteFilePath(), &bytes)) {
        *error = QStringLiteral("The file cannot be read (not a regular file, unreadable or too large).");
        return false;
    }
    KwDecodeFailure failure = KwDecodeFailure::None;
    if (!KwImageDecoder::ReadInfo(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                                  &info, &failure) ||
        info.width <= 0 || info.height <= 0) {
        *error = failure == KwDecodeFailure::TooLarge
                     ? QStringLiteral("The photo is too large: at most %1 million pixels, and %2 pixels on a "
                                      "side, can be watermarked.")
                           .arg(KW_IMAGE_MAX_PIXELS / 1000000)
                           .arg(KW_IMAGE_MAX_SIDE)
                     : QStringLiteral("The photo could not be decoded: the file is damaged or not a photo.");
        return false;
    }
    // Only the header was needed. The bytes are let go before begin, which may wait a long time
    // for room that doesn't count them.
    bytes = QByteArray();
    QSize size(info.width, info.height);
    // The header gives the size as stored: 4000 x 3000 with a quarter turn is 3000 x 4000 upright.
    if (KwImage::IsQuarterTurn(info.orientation)) size.transpose();
    const QSize finalSize = PhotoExtWarningPanel::GetFinalPhotoSize(size.width(), size.height());
    if (finalSize != size)
        notes->append(QStringLiteral("reduced from %1 x %2 to %3 x %4 pixels")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(finalSize.width())
                          .arg(finalSize.height()));

    // The request as the export takes it, the watermarks laid out on the written size.
    PhotoExportRequest request = taken;
    request.sourcePath = KwFilePath(in.absoluteFilePath());
    request.itemType = KwFileTypeOfExt(KwStr(in.suffix()));
    // A suffix with no known type is treated as JPEG for the item's type.
    if (request.itemType.IsEmpty()) request.itemType = KwStr(kUTTypeJPEG);
    const KwGSize written{float(finalSize.width()), float(finalSize.height())};
    // The snapshot comes from the shared request, so its sizes are replaced with this photo's
    // written size before the layout; the working size then follows from the active crop.
    request.snapshot.realSize = request.snapshot.canvasSize = written;
    request.snapshot.workingSize = MainPanel::GetWorkingSizeOf(written, taken.snapshot.ActiveCrop());
    // Left unset when the photo keeps its size.
    if (finalSize != size) request.photoSize = finalSize;

    const QString temporary = SiblingTemporaryPath(out);
    KwStatus status;
    PhotoExportOutcome outcome;
    // Kept in a variable so that end gives back exactly the amount that begin counted.
    const int64_t memory = PhotoExportJob_MemoryEstimate(request);
    if (begin) begin(memory);
    const bool done = PhotoExportJob_Run(request, KwFilePath(temporary), &status, {}, &outcome);
    if (end) end(memory);
    // The job may report another path than the temporary one, or none at all; discard therefore
    // removes both names when they differ.
    const QString writtenPath = outcome.path.IsEmpty() ? temporary : outcome.path.GetQString();
    const auto discard = [&] {
        QFile::remove(temporary);
        if (writtenPath != temporary) QFile::remove(writtenPath);
    };
    if (!done) {
        discard();
        if (outcome.hiddenTextRefused) // the export's own refusal, as the window shows it
            *error = MainPanel::HiddenTextRefusalTitle() + QStringLiteral(". ") +
                     MainPanel::HiddenTextRefusalMessage();
        else if (status.GetMessage().isEmpty())
            *error = QStringLiteral("The photo could not be watermarked.");
        else
            *error = status.GetMessage();
        return false;
    }

    // The type really written may have another extension than the one asked for.
    QString finalPath = out.absoluteFilePath();
    const QString writtenSuffix = QFileInfo(writtenPath).suffix();
    // If /out/a.png was asked for and the job wrote a .jpg, the stem is the first 6 of 10
    // characters and the result is /out/a.jpg. Letter case alone changes nothing: a request for
    // a.JPG keeps its name.
    if (writtenPath != temporary && writtenSuffix.compare(out.suffix(), Qt::CaseInsensitive) != 0) {
        const QString stem =
            out.suffix().isEmpty() ? finalPath : finalPath.left(finalPath.size() - out.suffix().size() - 1);
        finalPath = stem + QStringLiteral(".") + writtenSuffix;
        notes->append(QStringLiteral("written as %1").arg(finalPath));
    }
    if (std::rename(QFile::encodeName(writtenPath).constData(), QFile::encodeName(finalPath).constData()) !=
        0) {
        *error = QStringLiteral("%1 cannot be written: %2")
                     .arg(finalPath, QString::fromLocal8Bit(std::strerror(errno)));
        discard();
        return false;
    }
    return true;
}

// Tells which path a video really gets. PlanOutputs uses it to find clashes and EditVideo to
// write, so both must go through here to agree.
QString PhotoEditExt::WrittenVideoPath(const QString& output)
{
    // The container follows the output's name where it holds the video written; otherwise MP4.
    const QFileInfo out(output);
    const KwStr wanted = KwFileTypeOfExt(KwStr(out.suffix()));
    // The answer may be another type than the wanted one, and then the extension is replaced to
    // match it.
    const KwStr written = AppSettingsPanel::WrittenVideoType(wanted);
    if (!wanted.IsEmpty() && written.IsEqualNoCase(wanted)) return out.absoluteFilePath();
    const QString path = out.absoluteFilePath();
    const QString stem = out.suffix().isEmpty() ? path : path.left(path.size() - out.suffix().size() - 1);
    return stem + QStringLiteral(".") + KwFileTypeGetExt(written).GetQString();
}

// Asked once while planning and again by the worker, to choose between EditVideo and EditPhoto.
bool PhotoEditExt::IsVideoFile(const QString& path)
{
    return KwMediaAssets::GetMediaFileType(KwFilePath(QFileInfo(path).absoluteFilePath()))
        .IsOfType(KW_MEDIA_VIDEO);
}

bool PhotoEditExt::EditVideo(const QString& input, const QString& output, const PhotoExportRequest& taken,
                             const VideoExportSettings& settings, QString* error, QStringList* notes,
                             const std::function<void(int64_t)>& begin,
                             const std::function<void(int64_t)>& end)
{
    const QFileInfo in(input), out(output);
    if (!CheckPaths(in, out, error)) return false;
    const QString finalPath = WrittenVideoPath(output);
    if (finalPath != out.absoluteFilePath()) {
        // CheckPaths saw only the name asked for. With the input clip.mp4 and the output clip.xyz,
        // a change of extension to mp4 would lead back to the input.
        if (QFileInfo(finalPath).canonicalFilePath() == in.canonicalFilePath()) {
            *error = QStringLiteral("The output would replace the input itself (%1); choose another name.")
                         .arg(finalPath);
            return false;
        }
        notes->append(QStringLiteral("written as %1").arg(finalPath));
    }

    // The request as the window's export takes it, the watermarks laid out on the frames' own size.
    VideoExportRequest request;
    request.sourcePath = in.absoluteFilePath();
    request.settings = settings;
    // The callback below holds this by reference, so the taken request must outlive the run. Each
    // call lays out a fresh copy and leaves the shared one alone.
    const StillPhotoSnapshot& base = taken.snapshot;
    request.snapshotFor = [&base](QSize upright, QSize* working) {
        auto snapshot = std::make_shared<StillPhotoSnapshot>(base);
        const KwGSize size{float(upright.width()), float(upright.height())};
        snapshot->realSize = snapshot->canvasSize = size;
        snapshot->workingSize = MainPanel::GetWorkingSizeOf(size, base.ActiveCrop());
        snapshot->isVideo = true;
        *working = QSize(int(std::lround(snapshot->workingSize.width)),
                         int(std::lround(snapshot->workingSize.height)));
        return std::shared_ptr<const StillPhotoSnapshot>(std::move(snapshot));
    };
    // A video runs alone: its re-encoder takes every core.
    if (begin) begin(kPhotoExportMemoryBudget);
    // begin was given the whole budget, so it returned only once no counted memory was in flight;
    // a photo whose estimate is above 0 now waits until end gives the budget back.
    const KwVideoTranscoder::Result result = VideoExportJob_Run(request, finalPath);
    if (end) end(kPhotoExportMemoryBudget);
    if (result.outcome == KwVideoTranscoder::Outcome::Success) return true;
    if (result.sourceUnreadable)
        *error = QStringLiteral("The video could not be decoded: the file is damaged or not a video.");
    else
        *error =
            result.error.isEmpty() ? QStringLiteral("The video could not be watermarked.") : result.error;
    return false;
}

// Processes the pairs on several threads and returns how many failed. Each worker takes the next
// index, does the work outside the lock and stores its result in that index's slot, while the
// calling thread waits on the slots in order. An error or a set of notes therefore never mixes
// with another item's.
int PhotoEditExt::RunOnWorkers(const QStringList& inputs, const QStringList& outputs,
                               const PhotoExportRequest& taken, const VideoExportSettings& videoSettings,
                               const std::function<void(qsizetype index, const Ended& ended)>& told)
{
    const qsizetype count = std::min(inputs.size(), outputs.size());
    // Guards next, inFlight, bytesInFlight and the slots of ended. The one condition variable
    // serves both the workers waiting for room and the calling thread waiting for a result.
    std::mutex lock;
    std::condition_variable changed;
    qsizetype next = 0;        // the next photo to take
    int inFlight = 0;          // photos being written
    int64_t bytesInFlight = 0; // the memory counted for them
    std::vector<std::optional<Ended>> ended(static_cast<size_t>(count));

    // The memory of the photos in flight stays within the export's budget; one alone may take more.
    const auto begin = [&](int64_t bytes) {
        std::unique_lock<std::mutex> guard(lock);
        // With 60% of the budget in flight, a photo needing 30% starts and one needing 50% waits.
        // The test for nothing in flight lets a photo larger than the whole budget start alone;
        // without it, that photo would wait forever.
        changed.wait(guard,
                     [&] { return inFlight == 0 || bytesInFlight + bytes <= kPhotoExportMemoryBudget; });
        ++inFlight;
        bytesInFlight += bytes;
    };
    const auto end = [&](int64_t bytes) {
        {
            const std::lock_guard<std::mutex> guard(lock);
            --inFlight;
            bytesInFlight -= bytes;
        }
        // Wakes all waiters, because a single wake could reach a thread whose own condition is
        // still false.
        changed.notify_all();
    };
    const auto work = [&] {
        for (;;) {
            qsizetype i = 0;
            {
                const std::lock_guard<std::mutex> guard(lock);
                if (next >= count) return;
                // Taken and advanced under the lock, so no two workers get the same item.
                i = next++;
            }
            Ended result;
            result.ok = IsVideoFile(inputs[i]) ? EditVideo(inputs[i], outputs[i], taken, videoSettings,
                                                           &result.error, &result.notes, begin, end)
                                               : EditPhoto(inputs[i], outputs[i], taken, &result.error,
                                                           &result.notes, begin, end);
            // A failed item always reaches the caller with some reason to print.
            if (!result.ok && result.error.isEmpty())
                result.error = QStringLiteral("The photo could not be watermarked.");
            {
                const std::lock_guard<std::mutex> guard(lock);
                ended[size_t(i)] = std::move(result);
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    // No more threads than items.
    const qsizetype workerCount = std::min<qsizetype>(PhotoExportJob_WorkerLimit(), count);
    for (qsizetype w = 0; w < workerCount; ++w) workers.emplace_back(work);
    // This thread tells each photo's end once the ends before it have been told.
    int failures = 0;
    for (qsizetype i = 0; i < count; ++i) {
        Ended result;
        {
            std::unique_lock<std::mutex> guard(lock);
            // If the second item ends before the first, its result stays in its slot until the
            // first has been told.
            changed.wait(guard, [&] { return ended[size_t(i)].has_value(); });
            result = std::move(*ended[size_t(i)]);
        }
        if (!result.ok) ++failures;
        // Called without the lock and on this thread alone, so the callback can use its own state
        // freely and the workers go on meanwhile.
        told(i, result);
    }
    // A worker may still be on its way out after its last result was told, and destroying a thread
    // that was not joined ends the program.
    for (std::thread& worker : workers) worker.join();
    return failures;
}

// Returns 0 when every item was written, 1 when at least one failed, and 2 when the arguments were
// refused.
int PhotoEditExt::Main(int argc, char** argv, void (*installLibraries)())
{
    // No window: the offscreen platform draws the text with the machine's fonts without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    KwFilePath::SetupAppGroupDir(WatermarkStore::kAppGroupIdentifier);
    QApplication app(argc, argv);
    TessaroNameApplication();
    if (gAppName.isEmpty()) gAppName = PlatformBundle::ExecutableName();
    if (gAppVersion.isEmpty()) gAppVersion = PlatformBundle::Version();

    // The names as bytes: one that is no UTF-8 is reached through a path the file code can open.
    QStringList inputs, outputs, shown;
    QString error;
    CommandLinePaths paths;
    // mid(2) drops the program's name and the edit option. Planning comes before the libraries and
    // stores are set up, so a mistyped command ends early.
    if (!PlanArguments(CommandLineArguments::Of(argc, argv).mid(2), &paths, &inputs, &outputs, &shown,
                       &error)) {
        PrintLine(QStringLiteral("tessaro: ") + error);
        return 2;
    }
    if (installLibraries) installLibraries();
    AppDelegate::EnsureGlobalStores();

    // The size choice carries over from the last finished edit; it is written back only when it changed.
    PhotoExtWarningPanel::Open();
    int failures = 0;
    // Without an active watermark nothing is written: each input gets the message and counts as
    // failed.
    if (!HasActiveWatermark()) {
        for (const QString& input : shown)
            PrintLine(QStringLiteral("tessaro: %1: No watermark is active: choose the watermarks in Tessaro+ "
                                     "first.")
                          .arg(input));
        failures = int(inputs.size());
    } else {
        // The photos on the export's workers, several at once (as the window's batch runs them), a video
        // alone; what each one has to say is told in the inputs' order, once its output has its name.
        const VideoExportSettings videoSettings = VideoExportJob_TakeSettings();
        int unsettled = 0;
        // TakeRequest runs on this thread before any worker starts, as its main-thread check
        // demands. The temporary request lives until RunOnWorkers returns, so the workers can
        // share it by reference.
        failures =
            RunOnWorkers(inputs, outputs, TakeRequest(), videoSettings, [&](qsizetype i, const Ended& ended) {
                for (const QString& note : ended.notes)
                    PrintLine(QStringLiteral("tessaro: %1: %2").arg(shown[i], note));
                QString settleError;
                // Settle is asked only after a successful edit, since a failed one has no output
                // to bring to its name. Its failures are counted apart because RunOnWorkers has
                // already counted that item as done.
                if (ended.ok && !paths.Settle(outputs[i], &settleError)) {
                    PrintLine(QStringLiteral("tessaro: %1: %2").arg(shown[i], settleError));
                    ++unsettled;
                }
                if (!ended.ok) PrintLine(QStringLiteral("tessaro: %1: %2").arg(shown[i], ended.error));
            });
        failures += unsettled;
    }
    (void)PhotoExtWarningPanel::Close();
    PhotoExtWarningPanel::SaveSettings();
    return failures == 0 ? 0 : 1;
}
