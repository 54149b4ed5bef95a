#include "PhotoEditExt.h"

#include "AppDelegate.h"
#include "AppMain.h"
#include "MainPanel.h"
#include "PhotoExportJob.h"
#include "PhotoExtWarningPanel.h"

#include "canvas/StillPhotoLayerBuilder.h"
#include "core/KwAppServices.h"
#include "core/KwFilePath.h"
#include "core/KwFileType.h"
#include "core/KwStatus.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwImageDecoder.h"
#include "model/WatermarkStore.h"
#include "platform/PlatformBundle.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>
#include <QtWidgets/QApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void PrintLine(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

// The name a file is written under beside its final place, hidden and unique; it keeps the final name's
// extension, which decides the type written.
QString SiblingTemporaryPath(const QFileInfo& output)
{
    const QString suffix = output.suffix();
    return output.absolutePath() + QStringLiteral("/.") + output.fileName() + QStringLiteral(".tessaro-") +
           QString::number(QRandomGenerator::global()->generate64(), 36) +
           (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
}

bool HasActiveWatermark()
{
    if (!gWatermarkStore) return false;
    for (const Watermark& record : gWatermarkStore->watermarks)
        if (record.selected) return true;
    return false;
}

} // namespace

bool PhotoEditExt::IsEditCommand(int argc, char** argv)
{
    return argc > 1 && std::strcmp(argv[1], kEditOption) == 0;
}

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
        const QString key = QFileInfo(output).absoluteFilePath();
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

bool PhotoEditExt::EditPhoto(const QString& input, const QString& output, QString* error)
{
    const QFileInfo in(input), out(output);
    if (!in.exists()) {
        *error = QStringLiteral("The file does not exist.");
        return false;
    }
    if (out.isDir()) {
        *error = QStringLiteral("%1 is a folder.").arg(output);
        return false;
    }
    if (!QFileInfo(out.absolutePath()).isDir()) {
        *error = QStringLiteral("The folder %1 does not exist.").arg(out.absolutePath());
        return false;
    }
    if (out.exists() && in.canonicalFilePath() == out.canonicalFilePath()) {
        *error = QStringLiteral("The output would replace the photo itself; choose another name.");
        return false;
    }
    if (!HasActiveWatermark()) {
        *error = QStringLiteral("No watermark is active: choose the watermarks in Tessaro+ first.");
        return false;
    }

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
    bytes = QByteArray();
    QSize size(info.width, info.height);
    if (KwImage::IsQuarterTurn(info.orientation)) size.transpose();
    const QSize finalSize = PhotoExtWarningPanel::GetFinalPhotoSize(size.width(), size.height());
    if (finalSize != size)
        PrintLine(QStringLiteral("tessaro: %1: reduced from %2 x %3 to %4 x %5 pixels")
                      .arg(input)
                      .arg(size.width())
                      .arg(size.height())
                      .arg(finalSize.width())
                      .arg(finalSize.height()));

    // The request as the export takes it, the watermarks laid out on the written size.
    PhotoExportRequest request;
    request.sourcePath = KwFilePath(in.absoluteFilePath());
    request.itemType = KwFileTypeOfExt(KwStr(in.suffix()));
    if (request.itemType.IsEmpty()) request.itemType = KwStr(kUTTypeJPEG);
    request.snapshot = StillPhotoLayerBuilder_TakeSnapshot();
    const KwGSize written{float(finalSize.width()), float(finalSize.height())};
    request.snapshot.realSize = request.snapshot.canvasSize = written;
    request.snapshot.workingSize = MainPanel::GetWorkingSizeOf(written);
    request.snapshot.isVideo = false;
    PhotoExportJob_TakeSettings(&request);
    request.versionText = PlatformBundle::Version();
    if (finalSize != size) request.photoSize = finalSize;

    const QString temporary = SiblingTemporaryPath(out);
    KwStatus status;
    PhotoExportOutcome outcome;
    const bool done = PhotoExportJob_Run(request, KwFilePath(temporary), &status, {}, &outcome);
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
    if (writtenPath != temporary && writtenSuffix.compare(out.suffix(), Qt::CaseInsensitive) != 0) {
        const QString stem =
            out.suffix().isEmpty() ? finalPath : finalPath.left(finalPath.size() - out.suffix().size() - 1);
        finalPath = stem + QStringLiteral(".") + writtenSuffix;
        PrintLine(QStringLiteral("tessaro: %1: written as %2").arg(input, finalPath));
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

int PhotoEditExt::Main(int argc, char** argv, void (*installLibraries)())
{
    // No window: the offscreen platform draws the text with the machine's fonts without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    KwFilePath::SetupAppGroupDir(WatermarkStore::kAppGroupIdentifier);
    QApplication app(argc, argv);
    TessaroNameApplication();
    if (gAppName.isEmpty()) gAppName = PlatformBundle::ExecutableName();
    if (gAppVersion.isEmpty()) gAppVersion = PlatformBundle::Version();

    QStringList inputs, outputs;
    QString error;
    if (!PlanOutputs(QCoreApplication::arguments().mid(2), &inputs, &outputs, &error)) {
        PrintLine(QStringLiteral("tessaro: ") + error);
        return 2;
    }
    if (installLibraries) installLibraries();
    AppDelegate::EnsureGlobalStores();

    // The size choice carries over from the last finished edit.
    PhotoExtWarningPanel::Open();
    PhotoExtWarningPanel::DeleteSettings();
    int failures = 0;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        if (PhotoEditExt::EditPhoto(inputs[i], outputs[i], &error)) continue;
        PrintLine(QStringLiteral("tessaro: %1: %2").arg(inputs[i], error));
        ++failures;
    }
    (void)PhotoExtWarningPanel::Close();
    PhotoExtWarningPanel::SaveSettings();
    return failures == 0 ? 0 : 1;
}
