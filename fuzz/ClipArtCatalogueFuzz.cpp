// Reads arbitrary bytes as the clip-art catalogue: the text before the first NUL byte is "ClipArt.ini",
// the rest a list file ("list.txt") that the catalogue may name. The reader answers items that can be
// found again, in bounded time and memory.
#include "FuzzHome.h"

#include "core/KwFilePath.h"
#include "model/ClipArtStore.h"
#include "model/WatermarkSettingsTable.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir* gHome = nullptr;

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) __builtin_trap();
    file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    gHome = &FuzzHome();
    QDir(gHome->path()).mkpath(QStringLiteral("catalogue"));
    new QCoreApplication(*argc, *argv);
    // No bundle is newer than this one: the thumbnail cache is never emptied for an input.
    (void)WatermarkSettingsTable::kClipArtBundleVersion.Set(FLT_MAX);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16)) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = bytes.indexOf('\0');
    const QString folder = gHome->path() + QStringLiteral("/catalogue/");
    Write(folder + QStringLiteral("ClipArt.ini"), split < 0 ? bytes : bytes.left(split));
    Write(folder + QStringLiteral("list.txt"), split < 0 ? QByteArray() : bytes.mid(split + 1));
    ClipArtStore store;
    store.Load(KwFilePath(KwStr(folder + QStringLiteral("ClipArt.ini"))));
    for (const ClipArt& item : store.items) {
        if (!store.FindItem(item.id)) __builtin_trap();
        (void)store.FindItemByName(item.fileName);
    }
    (void)store.FindFirstBorderFrame();
    return 0;
}
