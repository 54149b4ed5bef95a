#pragma once

#include "core/KwArray.h"
#include "core/KwFilePath.h"
#include "core/KwStr.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

#include <cstdint>

class Watermark;

// The watermark package file ".ts+": watermarks with every file of their folders, carried from one
// installation to another. On disk it is the compressed container (core/KwZip.h) around this stream of
// little-endian int32 fields:
//
//   magic 0x2E74732B (on disk 2B 73 74 2E), version 100 (100 to 200 read), INI length L (>= 1),
//   the L bytes of the package INI (WatermarkStore::SavePackage; no terminating zero), one block per
//   watermark section of the INI that has a name, in section order, and a terminator 0.
//   A block: entry count N (0 to 64), then N entries: path length n (1 to 2047), the n bytes of the path
//   below the watermark's folder (beginning with "/") and one zero byte, data length D (>= 1), D bytes.
//
// Every byte of a package may be hostile. The reader checks the whole stream into a staging folder
// before it changes anything: any failure leaves the store, its active list and every watermark folder
// as they were. The writer writes only what the reader accepts.
class WatermarkPackage
{
public:
    static constexpr int32_t kMagic = 0x2E74732B;
    static constexpr int32_t kVersion = 100;
    static constexpr int32_t kLastVersion = 200;
    static constexpr int kMaxEntries = 64;
    static constexpr int kMaxPathLength = 2047;
    // The most watermark sections one package may hold.
    static constexpr int kMaxWatermarks = 10000;
    static constexpr const char* kExtension = "ts+";
    static constexpr const char* kTypeIdentifier = "TessaroPlus.WatermarkPackageFile";

    struct ExportResult
    {
        bool written = false;
        int watermarks = 0; // blocks written
        int entries = 0;    // files written
        int skipped = 0;    // folders, links, unreadable or empty files and names no reader takes
    };
    struct ImportResult
    {
        KwArray<double> ids;    // the imported records, in the package's order
        QStringList missingArt; // names of imported records left inactive for want of their picture
        QString failure;        // why the package was refused (for the log)
    };

    // Writes a package of the one record (null: every active record, in store order) at the path, safely
    // (the path holds its old content or the whole package). Main thread.
    static ExportResult ExportWatermarkPackage(const KwFilePath& path,
                                               const Watermark* singleWatermark = nullptr);
    // Writes the package of one record into the private temporary folder under its cleaned name; the
    // file's path, or the empty path when nothing could be written.
    static KwFilePath ExportSingleWatermarkToTempPackage(const Watermark* record);
    // The package's file name for the active watermarks ("<first>.ts+", "<first>, etc.ts+") or for one
    // record (its name cleaned of characters file names should not hold); "Watermark.ts+" when the name
    // gives no usable file name.
    static QString ActivePackageFileName();
    static QString SinglePackageFileName(const Watermark* record);

    // Reads the package at the path into the store: the records are merged (new ones in front, known
    // ids updated in place), their files put into their folders, every other record made inactive and
    // the imported ones active, flashed and unpinned. A picture watermark whose picture is missing (a QR
    // code's is made again from its text) stays inactive and is named in missingArt. False when the
    // package is refused; nothing is changed then. Main thread.
    [[nodiscard]] static bool ImportWatermarkPackage(const KwFilePath& path, ImportResult* result = nullptr);

    // The unpacked stream of a package file, checked against the container's claims; false (with the
    // reason) for anything that is not a whole container of at most 256 MiB.
    [[nodiscard]] static bool UnpackContainer(const KwFilePath& path, QByteArray* stream, QString* failure);
    // True for an entry path the reader takes: "/" then components that are not empty, ".", ".." and hold
    // no backslash or NUL, valid UTF-8, 1 to 2047 bytes.
    static bool IsAcceptedEntryPath(const QByteArray& path);
};
