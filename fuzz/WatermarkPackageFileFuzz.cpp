// Reads arbitrary bytes as a watermark package file (".ts+"): the first byte chooses whether the rest is
// the package's stream (packed here into a container, so that the stream's fields are reached) or the
// file itself. A refused package leaves the store's records and active list as they were; a package
// taken has a record for every id it gave.
#include "FuzzStore.h"

#include "core/KwFile.h"
#include "core/KwFilePath.h"
#include "core/KwZip.h"
#include "model/WatermarkPackage.h"
#include "model/WatermarkStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir* gHome = nullptr;
WatermarkStore* gStore = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The store lives in a private folder, never in the user's own.
    gStore = &FuzzStore(argc, argv);
    gHome = &FuzzHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 16)) return 0;
    const KwFilePath package(KwStr(gHome->path() + QStringLiteral("/pack 50% off.ts+")));
    if (data[0] & 1) {
        void* packed = nullptr;
        const long long length = KwFileZip1(data + 1, static_cast<long long>(size - 1), &packed);
        const bool saved = KwFileSave(package, packed, length);
        std::free(packed);
        if (!saved) __builtin_trap();
    } else if (!KwFileSave(package, data + 1, static_cast<long long>(size - 1))) {
        __builtin_trap();
    }
    const int records = gStore->watermarks.numberOfItems;
    const KwArray<double> active = gStore->activeWatermarkIds;
    WatermarkPackage::ImportResult result;
    if (WatermarkPackage::ImportWatermarkPackage(package, &result)) {
        for (int i = 0; i < result.ids.numberOfItems; ++i)
            if (!gStore->FindWatermark(result.ids.items[i])) __builtin_trap();
    } else {
        if (gStore->watermarks.numberOfItems != records) __builtin_trap();
        if (gStore->activeWatermarkIds.numberOfItems != active.numberOfItems) __builtin_trap();
        for (int i = 0; i < active.numberOfItems; ++i)
            if (gStore->activeWatermarkIds.items[i] != active.items[i]) __builtin_trap();
    }
    // The store does not grow without end across inputs.
    while (gStore->watermarks.numberOfItems > 8) gStore->DeleteWatermark(gStore->watermarks.items[8].id);
    return 0;
}
