// Reads arbitrary bytes as a watermark package (".ts+", the package INI) into a store that already holds
// a record: the load ends with a store whose records and active list agree, and a save and a second
// load of the result work.
#include "FuzzStore.h"

#include "core/KwFile.h"
#include "core/KwFilePath.h"
#include "model/WatermarkStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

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
    if (size > (1u << 16)) return 0;
    const KwFilePath package(KwStr(gHome->path() + QStringLiteral("/pack 1.ts+")));
    if (!KwFileSave(package, data, static_cast<long long>(size))) __builtin_trap();
    KwArray<double> ids;
    gStore->LoadPackage(package, &ids);
    for (int i = 0; i < ids.numberOfItems; ++i)
        if (!gStore->FindWatermark(ids.items[i])) __builtin_trap();
    // What was read saves as a package and reads again (an input that gave no record has nothing to
    // write: most inputs, so the pass stays quick).
    if (ids.numberOfItems > 0) {
        const KwFilePath again(KwStr(gHome->path() + QStringLiteral("/again.ts+")));
        gStore->SavePackage(again, nullptr);
        KwArray<double> second;
        gStore->LoadPackage(again, &second);
    }
    // The store goes back to one record as it was: every record it keeps is repaired, written and read
    // again with each later input, and costs each input as much as one of the package's own.
    for (int last = gStore->watermarks.numberOfItems - 1; last >= 0; --last)
        gStore->DeleteWatermark(gStore->watermarks.items[last].id);
    gStore->NewWatermark(Watermark::TYPE_TEXT)->name = "Kept";
    return 0;
}
