// The editing command `tessaro --edit` as a whole process, beside the floor: tessaro_jpeg_floor, a program
// of its own linked only to libjpeg-turbo (decode and encode at quality 95 with the source's subsampling,
// its APP1 segments copied, one thread), run as a process of its own on the same photo; for a folder of
// photos, that program on each photo by xargs -P$(nproc).
//
// The driver makes a temporary home (the shared data root, settings, data and caches), makes a
// 24-megapixel camera-like JPEG and 50 of 12 megapixels with tessaro_export_bench, and writes the store of
// that data root in a child of its own: a text with a shadow and a logo at 50 %, both active, the logo
// below the text. The store is written as the program reads it: the child chooses the shared data root
// the way the program does (KwFilePath::SetupAppGroupDir) before anything is read or written, so the store
// file, the logo's picture and the settings land where `tessaro --edit` looks for them. The first edit is
// checked: it must succeed at the photo's own size with the watermarks drawn, else the figures mean
// nothing.
//
// Each run is a fresh process; the command and the floor alternate, and the ratios are the medians of the
// per-round ratios. The export quality is the program's default (0.954, written as quality 95). The
// machine's load is printed beside each figure.
//
//   tessaro_edit_bench [rounds]      the whole photo (the size rule's reduction turned off), the 50
//                                    photos into a folder, then the user's default (the photo reduced by
//                                    the size rule)
//   tessaro_edit_bench setup full|reduce   writes the store and the size choice (child)
//   tessaro_edit_bench check EDITED PLAIN WIDTH HEIGHT   checks a first edit (child)
//
// TESSARO_BENCH_PNG_DIR, when set, receives a quarter-size PNG of the first edit, to look at.
#include "BenchProcess.h"
#include "BenchWatermarks.h"
#include "support/ProgramLibraryInstall.h"

#include "core/KwFilePath.h"
#include "imaging/KwImage.h"
#include "imaging/KwImageDecoder.h"
#include "model/WatermarkSettingsTable.h"
#include "model/WatermarkStore.h"
#include "shell/PhotoExtWarningPanel.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kFolderPhotos = 50;

// ---- The store the command reads

// The child that writes the store: the libraries installed as the program installs them, the shared data
// root chosen first, a new store with the logo and then the text, both active (the logo below the text),
// written at once; the size choice saved for the next edit.
int Setup(int argc, char** argv, bool reduce)
{
    KwFilePath::SetupAppGroupDir(WatermarkStore::kAppGroupIdentifier);
    QApplication application(argc, argv);
    InstallLibrariesAsTheProgramDoes();
    // The one-time crop record is made already: the store stays as written here.
    if (!WatermarkSettingsTable::kHadInstagramWatermark.Set(true)) return 1;
    {
        WatermarkStore store;
        const Watermark* logo = store.NewWatermark(Watermark::TYPE_GRAPHIC);
        if (!logo) return 1;
        const double logoId = logo->id;
        if (!store.SetWatermarkImage(logoId, KwImage(BenchLogo()), KwStr("logo.png"))) return 1;
        MakeBenchLogo(store.FindWatermark(logoId));
        const Watermark* text = store.NewWatermark(Watermark::TYPE_TEXT);
        if (!text) return 1;
        const double textId = text->id;
        MakeBenchText(store.FindWatermark(textId));
        // The active list, bottom to top (the window keeps it; the command draws in its order).
        KwArray<double> ids;
        ids.NewItem(0, &logoId);
        ids.NewItem(1, &textId);
        store.SetActiveWatermarkIds(ids);
        store.GotModified(0);
        if (!store.FlushPendingSave()) return 1;
        int active = 0;
        for (const Watermark& record : store.watermarks) active += record.selected ? 1 : 0;
        if (active != 2 || store.activeWatermarkIds.numberOfItems != 2) {
            std::fprintf(stderr, "setup: %d records active, %d ids in the active list\n", active,
                         store.activeWatermarkIds.numberOfItems);
            return 1;
        }
    }
    PhotoExtWarningPanel::reducePhotoSize = reduce;
    PhotoExtWarningPanel::dontShowAgain = false;
    PhotoExtWarningPanel::SaveSettings();
    return 0;
}

// ---- The driver

// The share of pixels that differ from the floor's output by more than a re-encoding would make
// them: where the watermarks were drawn.
double ChangedShare(const QImage& edited, const QImage& plain)
{
    if (edited.size() != plain.size() || edited.isNull()) return 0;
    long long changed = 0;
    for (int y = 0; y < edited.height(); y += 2)
        for (int x = 0; x < edited.width(); x += 2) {
            const QRgb a = edited.pixel(x, y), b = plain.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                    std::abs(qBlue(a) - qBlue(b)) >
                60)
                ++changed;
        }
    return double(changed) / (double((edited.width() + 1) / 2) * double((edited.height() + 1) / 2));
}

// The child that checks the first edit: written whole at the expected size, the watermarks drawn (where
// the floor's output has the photo's own size to compare with). In a child, so that the driver
// stays small: a forked child's peak memory counts the driver's resident pages until it runs the program.
int Check(const QString& edited, const QString& plain, QSize expected)
{
    const QImage picture = KwImageDecoder::DecodeFile(edited, 1).GetUprightQImage();
    if (picture.size() != expected) {
        std::fprintf(stderr, "the edit is %d x %d, not %d x %d\n", picture.width(), picture.height(),
                     expected.width(), expected.height());
        return 1;
    }
    const QString looks = qEnvironmentVariable("TESSARO_BENCH_PNG_DIR");
    if (!looks.isEmpty())
        picture.scaled(picture.size() / 4, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .save(QDir(looks).filePath(
                QStringLiteral("edit-%1x%2.png").arg(expected.width()).arg(expected.height())));
    const QImage reference = KwImageDecoder::DecodeFile(plain, 1).GetUprightQImage();
    if (picture.size() != reference.size()) return 0; // reduced: nothing to compare with
    const double share = ChangedShare(picture, reference);
    std::printf("  the edit differs from the floor's output on %.1f %% of its pixels\n", share * 100);
    return share > 0.005 ? 0 : 1;
}

// A child of this driver (see BenchProcess.h).
BenchRun RunChild(const std::vector<std::string>& arguments)
{
    return RunBenchChild(arguments[0].c_str(), arguments);
}

// The first edit of the photo and the floor's output, checked by a child.
bool CheckFirstEdit(const std::string& self, const std::vector<std::string>& edit,
                    const std::vector<std::string>& plain, QSize expected)
{
    return RunChild(edit).ok && RunChild(plain).ok &&
           RunChild({self, "check", edit.back(), plain.back(), std::to_string(expected.width()),
                     std::to_string(expected.height())})
               .ok;
}

void Compare(const char* title, const std::vector<std::string>& edit, const std::vector<std::string>& floor,
             int rounds, int photos)
{
    BenchPrintComparison(title, "tessaro --edit:", "floor:", BenchCompare(edit, floor, rounds), photos);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "setup" && argc == 3) return Setup(argc, argv, std::string(argv[2]) == "reduce");
    if (mode == "check" && argc == 6)
        return Check(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                     QSize(std::atoi(argv[4]), std::atoi(argv[5])));

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    for (const char* sub : {"appgroup", "data", "cache", "config"})
        QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    qputenv("TESSARO_TEST_APP_GROUP_PATH", dir.filePath("appgroup").toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());

    const std::string self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath().toStdString();
    const std::string program = TESSARO_PROGRAM_PATH, exportBench = TESSARO_EXPORT_BENCH_PATH,
                      floorProgram = TESSARO_JPEG_FLOOR_PATH;
    const std::string photo = dir.filePath("photo 24mp.jpg").toStdString(),
                      edited = dir.filePath("edited.jpg").toStdString(),
                      plainOut = dir.filePath("plain.jpg").toStdString();
    if (!RunChild({exportBench, "make", photo, "6000", "4000"}).ok) return 1;
    const std::vector<std::string> edit{program, "--edit", photo, edited};
    const std::vector<std::string> plain{floorProgram, photo, plainOut};

    if (!RunChild({self, "setup", "full"}).ok) return 1;
    if (!CheckFirstEdit(self, edit, plain, QSize(6000, 4000))) {
        std::fprintf(stderr, "the edit of the whole photo is not watermarked as set up\n");
        return 1;
    }
    Compare("One 24-megapixel photo through tessaro --edit, its whole size, one process each", edit, plain,
            rounds, 1);

    // 50 photos of 12 megapixels into a folder, at their whole size, beside the floor on all cores.
    const QString batch = dir.filePath("batch"), edits = dir.filePath("edits");
    QDir().mkpath(batch);
    QDir().mkpath(edits);
    const std::string first = QDir(batch).filePath("00.jpg").toStdString();
    if (!RunChild({exportBench, "make", first, "4000", "3000"}).ok) return 1;
    std::vector<std::string> editFolder{program, "--edit"};
    for (int i = 0; i < kFolderPhotos; ++i) {
        const QString name = QDir(batch).filePath(QStringLiteral("%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        if (i > 0 && !QFile::copy(QString::fromStdString(first), name)) return 1;
        editFolder.push_back(name.toStdString());
    }
    editFolder.push_back(edits.toStdString());
    Compare("50 photos of 12 megapixels through tessaro --edit IN... FOLDER, their whole size", editFolder,
            BenchFolderFloor(floorProgram, batch.toStdString(), dir.filePath("floor-out").toStdString()),
            rounds, kFolderPhotos);

    if (!RunChild({self, "setup", "reduce"}).ok) return 1;
    const QSize reduced = PhotoExtWarningPanel::GetFinalPhotoSize(6000, 4000);
    if (!CheckFirstEdit(self, edit, plain, reduced)) {
        std::fprintf(stderr, "the reduced edit is not as expected\n");
        return 1;
    }
    char title[160];
    std::snprintf(title, sizeof title,
                  "The same photo reduced by the size rule to %d x %d (the default), beside the floor at "
                  "6000 x 4000",
                  reduced.width(), reduced.height());
    Compare(title, edit, plain, rounds, 1);
    return 0;
}
