// The watermark package file: its writer and its staged, all-or-nothing reader.
#include "WatermarkPackage.h"

#include "Watermark.h"
#include "WatermarkKind.h"
#include "WatermarkServices.h"
#include "WatermarkStore.h"
#include "WatermarkStoreIni.h"
#include "WatermarkStoreInternal.h"

#include "core/KwFile.h"
#include "core/KwMainThread.h"
#include "core/KwPrint.h"
#include "core/KwStatus.h"
#include "core/KwZip.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>
#include <QtCore/QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

using namespace WatermarkStoreInternal;

namespace {

// Deflate never packs better than about 1032 to 1: a container that claims more than that is lying.
constexpr long long kMaxInflateRatio = 1032;
// The largest file the writer reads from a watermark folder.
constexpr long long kMaxEntrySize = KW_ZIP_LARGEST_SIZE;

QByteArray NativePath(const KwFilePath& path)
{
    return QFile::encodeName(KwPathWithoutTrailingSlash(KwFileWritePath(path)));
}

void PutInt(QByteArray& out, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    out.append(bytes, 4);
}

// A bounded view of the unpacked stream: every read checks what is left.
class StreamReader
{
public:
    explicit StreamReader(const QByteArray& bytes) : at(bytes.constData()), left(bytes.size()) {}
    bool Int(int32_t* value)
    {
        if (left < 4) return false;
        const auto* b = reinterpret_cast<const unsigned char*>(at);
        *value = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
        at += 4;
        left -= 4;
        return true;
    }
    bool Bytes(qsizetype count, const char** bytes)
    {
        if (count < 0 || count > left) return false;
        *bytes = at;
        at += count;
        left -= count;
        return true;
    }
    qsizetype Left() const { return left; }

private:
    const char* at;
    qsizetype left;
};

// Reads the whole regular file without following a link at its last component and without waiting on a
// pipe; false for anything else or a file larger than limit.
bool ReadRegularFile(const QByteArray& path, long long limit, QByteArray* bytes, bool followLink)
{
    const int fd =
        ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit;
    if (ok) {
        bytes->resize(qsizetype(info.st_size));
        qsizetype done = 0;
        while (ok && done < bytes->size()) {
            const ssize_t got = ::read(fd, bytes->data() + done, size_t(bytes->size() - done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0)
                ok = false;
            else
                done += got;
        }
        // A file that grew while it was read is taken as it was measured.
    }
    ::close(fd);
    return ok;
}

// Writes a new file of the staging folder (flushed to the disk together, before the commit).
bool WriteNewFile(const QByteArray& path, const char* bytes, qsizetype count)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    qsizetype done = 0;
    bool ok = true;
    while (ok && done < count) {
        const ssize_t put = ::write(fd, bytes + done, size_t(count - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0)
            ok = false;
        else
            done += put;
    }
    ok = ::close(fd) == 0 && ok;
    return ok;
}

// What lstat says of a path: missing, a real folder, a regular file, or something else (a link, a pipe).
enum class Kind
{
    Missing,
    Folder,
    File,
    Other
};
Kind KindOf(const QByteArray& path)
{
    struct stat info;
    if (::lstat(path.constData(), &info) != 0) return errno == ENOENT ? Kind::Missing : Kind::Other;
    if (S_ISDIR(info.st_mode)) return Kind::Folder;
    if (S_ISREG(info.st_mode)) return Kind::File;
    return Kind::Other;
}

QString CleanedName(QString name)
{
    for (QChar& c : name)
        if (QStringLiteral("/\\?%*|\":<>\n\r\t").contains(c)) c = QLatin1Char('_');
    return name.trimmed();
}

QString PackageFileNameOrDefault(const QString& name)
{
    const QString fileName = name + QStringLiteral(".ts+");
    if (!name.isEmpty() && KwFilePath::GetTempPath(KwStr(fileName)).IsValidPath()) return fileName;
    return QStringLiteral("Watermark.ts+");
}

// One entry of a checked package: its block, its path below the watermark's folder and where its bytes
// stand in the stream.
struct StagedEntry
{
    int block = 0;
    QByteArray path; // "/name" or "/folder/name"
    const char* data = nullptr;
    qsizetype size = 0;
};

// The undo record of the commit: what was created, replaced and put in place, undone in reverse order.
class CommitJournal
{
public:
    explicit CommitJournal(QByteArray backups) : backups(std::move(backups)) {}
    bool MakeFolder(const QByteArray& path)
    {
        if (::mkdir(path.constData(), 0700) != 0) return false;
        steps.push_back({Step::Created, path, {}});
        return true;
    }
    // Moves the file at target aside (when there is one) and the staged file onto it.
    bool Place(const QByteArray& staged, const QByteArray& target)
    {
        if (KindOf(target) == Kind::File) {
            const QByteArray aside = backups + '/' + QByteArray::number(qulonglong(steps.size()));
            if (::rename(target.constData(), aside.constData()) != 0) return false;
            steps.push_back({Step::MovedAside, target, aside});
        }
        if (::rename(staged.constData(), target.constData()) != 0) return false;
        steps.push_back({Step::Placed, target, {}});
        return true;
    }
    void Undo()
    {
        for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
            switch (step->what) {
            case Step::Placed: ::unlink(step->path.constData()); break;
            case Step::MovedAside: ::rename(step->aside.constData(), step->path.constData()); break;
            // A folder this import made holds only what the import put there (a QR picture made again
            // included).
            case Step::Created: QDir(QFile::decodeName(step->path)).removeRecursively(); break;
            }
        }
        steps.clear();
    }

private:
    struct Step
    {
        enum What
        {
            Created,
            MovedAside,
            Placed
        } what;
        QByteArray path;
        QByteArray aside;
    };
    QByteArray backups;
    std::vector<Step> steps;
};

bool Refuse(WatermarkPackage::ImportResult& result, const QString& why)
{
    result.failure = why;
    KwPrint("WatermarkPackage: the package is refused: %@", why);
    return false;
}

bool ImportChecked(const KwFilePath& path, WatermarkPackage::ImportResult& result)
{
    WatermarkStore* store = gWatermarkStore;
    if (!store) return Refuse(result, QStringLiteral("no store"));

    QByteArray stream;
    QString failure;
    if (!WatermarkPackage::UnpackContainer(path, &stream, &failure)) return Refuse(result, failure);

    StreamReader reader(stream);
    int32_t magic = 0, version = 0, iniLength = 0;
    if (!reader.Int(&magic) || magic != WatermarkPackage::kMagic)
        return Refuse(result, QStringLiteral("not a watermark package"));
    if (!reader.Int(&version) || version < WatermarkPackage::kVersion ||
        version > WatermarkPackage::kLastVersion)
        return Refuse(result, QStringLiteral("version %1 is not read").arg(version));
    const char* iniBytes = nullptr;
    if (!reader.Int(&iniLength) || iniLength < 1 || !reader.Bytes(iniLength, &iniBytes))
        return Refuse(result, QStringLiteral("the INI length is wrong"));
    if (std::memchr(iniBytes, 0, size_t(iniLength)))
        return Refuse(result, QStringLiteral("the INI holds a NUL"));

    // The staging folder sits in the shared folder, so that its files are renamed into place.
    const QString shared = KwPathWithoutTrailingSlash(KwFileWritePath(WatermarkStore::GetSharedDirPath()));
    QTemporaryDir staging(shared + QStringLiteral("/.ts+ import-XXXXXX"));
    if (!staging.isValid()) return Refuse(result, QStringLiteral("no staging folder"));
    const QByteArray stage = QFile::encodeName(staging.path());
    const KwFilePath iniPath(KwStr(staging.path() + QStringLiteral("/w88.ini")));
    if (!WriteNewFile(QFile::encodeName(iniPath.GetQString()), iniBytes, iniLength))
        return Refuse(result, QStringLiteral("the INI cannot be staged"));

    // The records the store will read: every section after the first with a name, each with its own id.
    WatermarkStoreIni ini;
    if (!ini.Load(iniPath)) return Refuse(result, QStringLiteral("the INI is malformed"));
    const int sections = ini.CountSections();
    if (sections - 1 > WatermarkPackage::kMaxWatermarks)
        return Refuse(result, QStringLiteral("too many watermarks"));
    std::vector<double> expected;
    std::unordered_set<double> seen;
    for (int section = 1; section < sections; ++section) {
        ini.SelectAt(section);
        if (ini.GetStr("name").IsEmpty()) continue;
        double id = ini.GetFloat("id", 0);
        if (std::isfinite(id) && id != 0) id = StoredId(id);
        if (!std::isfinite(id) || id == 0) return Refuse(result, QStringLiteral("a watermark has no id"));
        if (!seen.insert(id).second) return Refuse(result, QStringLiteral("two watermarks share an id"));
        // The store keeps no record of a kind it does not know (sections of the oldest format, version 0,
        // tell their kind by their fields).
        const int32_t type = Watermark::GetTypeByName(ini.GetStr("type"));
        if (ini.GetFloat("version", 0) != 0 && !WatermarkKinds::IsKind(type))
            return Refuse(result, QStringLiteral("a watermark of no known kind"));
        expected.push_back(id);
    }

    // Every block and entry, checked and staged.
    std::vector<StagedEntry> entries;
    for (int block = 0; block < int(expected.size()); ++block) {
        int32_t count = 0;
        if (!reader.Int(&count) || count < 0 || count > WatermarkPackage::kMaxEntries)
            return Refuse(result, QStringLiteral("an entry count is wrong"));
        const QByteArray blockFolder = stage + "/" + QByteArray::number(block);
        if (::mkdir(blockFolder.constData(), 0700) != 0)
            return Refuse(result, QStringLiteral("no staging folder"));
        std::set<QByteArray> paths;
        for (int e = 0; e < count; ++e) {
            int32_t length = 0, dataLength = 0;
            const char* pathBytes = nullptr;
            if (!reader.Int(&length) || length < 1 || length > WatermarkPackage::kMaxPathLength ||
                !reader.Bytes(qsizetype(length) + 1, &pathBytes) || pathBytes[length] != 0)
                return Refuse(result, QStringLiteral("an entry path is wrong"));
            const QByteArray entryPath(pathBytes, length);
            if (!WatermarkPackage::IsAcceptedEntryPath(entryPath) || !paths.insert(entryPath).second)
                return Refuse(
                    result,
                    QStringLiteral("the entry path \"%1\" is refused").arg(QString::fromUtf8(entryPath)));
            const char* data = nullptr;
            if (!reader.Int(&dataLength) || dataLength < 1 || !reader.Bytes(dataLength, &data))
                return Refuse(result, QStringLiteral("an entry's data length is wrong"));
            // Sub-folders of the entry inside the staged block, then the file.
            for (qsizetype slash = entryPath.indexOf('/', 1); slash > 0;
                 slash = entryPath.indexOf('/', slash + 1)) {
                const QByteArray folder = blockFolder + entryPath.left(slash);
                const Kind kind = KindOf(folder);
                if (kind == Kind::Missing ? ::mkdir(folder.constData(), 0700) != 0 : kind != Kind::Folder)
                    return Refuse(result, QStringLiteral("entry paths collide"));
            }
            if (!WriteNewFile(blockFolder + entryPath, data, dataLength))
                return Refuse(result, QStringLiteral("an entry cannot be staged"));
            entries.push_back({block, entryPath, data, dataLength});
        }
    }
    int32_t terminator = -1;
    if (!reader.Int(&terminator) || terminator != 0) return Refuse(result, QStringLiteral("no terminator"));

    // The places the files go: the watermark's folder and the folders on the way must be real folders,
    // a file replaced must be a regular file; links are never written through.
    std::vector<QByteArray> folders;
    for (double id : expected) {
        folders.push_back(NativePath(FolderOf(id)));
        const Kind kind = KindOf(folders.back());
        if (kind != Kind::Missing && kind != Kind::Folder)
            return Refuse(result, QStringLiteral("a watermark folder is not a folder"));
    }
    for (const StagedEntry& entry : entries) {
        const QByteArray target = folders[size_t(entry.block)] + entry.path;
        for (qsizetype slash = entry.path.indexOf('/', 1); slash > 0;
             slash = entry.path.indexOf('/', slash + 1)) {
            const Kind kind = KindOf(folders[size_t(entry.block)] + entry.path.left(slash));
            if (kind != Kind::Missing && kind != Kind::Folder)
                return Refuse(result, QStringLiteral("an entry's folder is not a folder"));
        }
        const Kind kind = KindOf(target);
        if (kind != Kind::Missing && kind != Kind::File)
            return Refuse(result, QStringLiteral("an entry would replace a folder or a link"));
    }

    // The commit: files first (undone on any failure), then the records.
    const QByteArray backups = stage + "/replaced";
    if (::mkdir(backups.constData(), 0700) != 0) return Refuse(result, QStringLiteral("no staging folder"));
    CommitJournal journal(backups);
    for (size_t block = 0; block < folders.size(); ++block)
        if (KindOf(folders[block]) == Kind::Missing && !journal.MakeFolder(folders[block])) {
            journal.Undo();
            return Refuse(result, QStringLiteral("a watermark folder cannot be made"));
        }
    for (const StagedEntry& entry : entries) {
        const QByteArray& folder = folders[size_t(entry.block)];
        bool placed = true;
        for (qsizetype slash = entry.path.indexOf('/', 1); placed && slash > 0;
             slash = entry.path.indexOf('/', slash + 1))
            if (KindOf(folder + entry.path.left(slash)) == Kind::Missing)
                placed = journal.MakeFolder(folder + entry.path.left(slash));
        placed = placed && journal.Place(stage + "/" + QByteArray::number(entry.block) + entry.path,
                                         folder + entry.path);
        if (!placed) {
            journal.Undo();
            return Refuse(result, QStringLiteral("a file cannot be put in place"));
        }
    }

    // A save still pending is written before the records change, so that a merge put back leaves the
    // store file as the records are.
    (void)store->FlushPendingSave(); // a failure is told to the user; the import's own save decides
    const KwArray<Watermark> recordsBefore = store->watermarks;
    const KwArray<double> activeBefore = store->activeWatermarkIds;
    KwArray<double> ids;
    bool merged = false;
    try {
        store->LoadPackage(iniPath, &ids);
        merged = ids.numberOfItems == int(expected.size());
        for (int i = 0; merged && i < ids.numberOfItems; ++i)
            merged = ids.items[i] == expected[size_t(i)] && store->FindWatermark(ids.items[i]);
    } catch (...) {
        merged = false;
    }
    if (!merged) {
        store->watermarks = recordsBefore;
        store->activeWatermarkIds = activeBefore;
        journal.Undo();
        emit store->WatermarksReset();
        return Refuse(result, QStringLiteral("the records cannot be merged"));
    }

    // Only the imported records are active, in the package's order, flashed and unpinned.
    for (Watermark& w : store->watermarks) w.selected = false;
    store->activeWatermarkIds.RemoveAll();
    for (int i = 0; i < ids.numberOfItems; ++i) {
        Watermark* w = store->FindWatermark(ids.items[i]);
        w->selected = true;
        w->isFlashPending = true;
        w->isSelectionLocked = false;
        store->activeWatermarkIds.NewItem(store->activeWatermarkIds.numberOfItems, &ids.items[i]);
    }
    // Pictures that did not come with the package: a QR code's is made again; the others stay inactive.
    for (int i = 0; i < ids.numberOfItems; ++i) {
        const double id = ids.items[i];
        Watermark* w = store->FindWatermark(id);
        if (!WatermarkKinds::Draws(w->type, WatermarkDrawing::Picture) &&
            !WatermarkKinds::Draws(w->type, WatermarkDrawing::QRCode) &&
            !WatermarkKinds::Draws(w->type, WatermarkDrawing::Signature))
            continue;
        const auto hasPicture = [&] {
            const Watermark* record = store->FindWatermark(id);
            return QFileInfo(WatermarkStore::GetWatermarkImagePath(record).GetQString()).isFile();
        };
        if (hasPicture()) continue;
        if (WatermarkKinds::Draws(w->type, WatermarkDrawing::QRCode) && !w->text.IsEmpty()) {
            store->GenerateQRImage(id);
            if (hasPicture()) continue;
        }
        w = store->FindWatermark(id);
        w->selected = false;
        for (int k = store->activeWatermarkIds.numberOfItems - 1; k >= 0; --k)
            if (store->activeWatermarkIds.items[k] == id) store->activeWatermarkIds.RemoveItem(k);
        result.missingArt << w->name.GetQString();
    }
    // What was imported is kept only once the store file holds it: when the store cannot be written (a
    // full disk) the records and the files go back as they were, so that no folder outlives its record.
    // The store tells the user why. (While the canvas tracks a drag the store saves when the drag ends, as
    // after any change.)
    KwStatus saved;
    if (GetWatermarkServices().IsCanvasTracking()) {
        store->Save();
    } else if (!store->SaveNow(&saved)) {
        store->watermarks = recordsBefore;
        store->activeWatermarkIds = activeBefore;
        journal.Undo();
        result.missingArt.clear();
        emit store->WatermarksReset();
        return Refuse(
            result,
            QStringLiteral("the watermarks cannot be saved: %1").arg(WatermarkStore::SaveFailureText(saved)));
    }
    result.ids = ids;
    emit store->WatermarksReset();
    return true;
}

} // namespace

bool WatermarkPackage::IsAcceptedEntryPath(const QByteArray& path)
{
    if (path.size() < 2 || path.size() > kMaxPathLength || path.front() != '/') return false;
    if (path.contains('\0') || path.contains('\\')) return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(path);
    if (decoder.hasError()) return false;
    for (const QByteArray& component : path.mid(1).split('/'))
        if (component.isEmpty() || component == "." || component == "..") return false;
    return true;
}

bool WatermarkPackage::UnpackContainer(const KwFilePath& path, QByteArray* stream, QString* failure)
{
    stream->clear();
    const auto fail = [&](const char* why) {
        *failure = QString::fromLatin1(why);
        return false;
    };
    const QByteArray native = NativePath(path);
    struct stat info;
    if (::stat(native.constData(), &info) != 0) return fail("the file cannot be read");
    if (!S_ISREG(info.st_mode)) return fail("not a regular file");
    if (info.st_size < KW_ZIP_HEADER_SIZE) return fail("the file is too short");
    if (info.st_size > KW_ZIP_HEADER_SIZE + KW_ZIP_LARGEST_SIZE) return fail("the file is too large");
    QByteArray file;
    if (!ReadRegularFile(native, KW_ZIP_HEADER_SIZE + KW_ZIP_LARGEST_SIZE, &file, true) ||
        file.size() < KW_ZIP_HEADER_SIZE)
        return fail("the file cannot be read");

    const auto* header = reinterpret_cast<const unsigned char*>(file.constData());
    const auto field = [&](int at) {
        return int32_t(uint32_t(header[at]) | uint32_t(header[at + 1]) << 8 | uint32_t(header[at + 2]) << 16 |
                       uint32_t(header[at + 3]) << 24);
    };
    if (std::memcmp(header, "kpiz", 4) != 0) return fail("not a compressed container");
    if (field(4) < 1 || field(4) > 100) return fail("the container's version is not read");
    const long long unpacked = field(8), packed = field(12);
    if (unpacked < 1 || unpacked > KW_ZIP_LARGEST_SIZE) return fail("the container's size is refused");
    if (packed < 1 || KW_ZIP_HEADER_SIZE + packed > file.size()) return fail("the container is cut short");
    if (unpacked > packed * kMaxInflateRatio + 1024)
        return fail("the container claims more than it can hold");

    // The stream must inflate to exactly the claimed size and end there.
    stream->resize(qsizetype(unpacked));
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return fail("no memory");
    z.next_in = reinterpret_cast<Bytef*>(file.data() + KW_ZIP_HEADER_SIZE);
    z.avail_in = uInt(packed);
    z.next_out = reinterpret_cast<Bytef*>(stream->data());
    z.avail_out = uInt(unpacked);
    const int status = inflate(&z, Z_FINISH);
    const long long out = (long long)z.total_out;
    inflateEnd(&z);
    if (status != Z_STREAM_END || out != unpacked) {
        stream->clear();
        return fail("the container's stream is damaged or lies about its size");
    }
    return true;
}

WatermarkPackage::ExportResult WatermarkPackage::ExportWatermarkPackage(const KwFilePath& path,
                                                                        const Watermark* singleWatermark)
{
    KW_ASSERT_MAIN_THREAD();
    ExportResult result;
    WatermarkStore* store = gWatermarkStore;
    if (!store || path.IsEmpty()) return result;

    QTemporaryDir work(KwPathWithoutTrailingSlash(KwFilePath::GetTempPath().GetQString()) +
                       QStringLiteral("/package-XXXXXX"));
    if (!work.isValid()) return result;
    const KwFilePath iniPath(KwStr(work.path() + QStringLiteral("/w88.ini")));
    store->SavePackage(iniPath, const_cast<Watermark*>(singleWatermark));
    QByteArray iniText;
    if (!ReadRegularFile(QFile::encodeName(iniPath.GetQString()), KW_ZIP_LARGEST_SIZE, &iniText, false) ||
        iniText.isEmpty()) {
        KwPrint("WatermarkPackage: the package INI could not be written");
        return result;
    }

    QByteArray stream;
    PutInt(stream, kMagic);
    PutInt(stream, kVersion);
    PutInt(stream, int32_t(iniText.size()));
    stream.append(iniText);

    // One block for each section the reader takes, found by the same reading of the INI.
    WatermarkStoreIni ini;
    if (!ini.Load(iniPath)) return result;
    for (int section = 1; section < ini.CountSections(); ++section) {
        ini.SelectAt(section);
        if (ini.GetStr("name").IsEmpty()) continue;
        const double id = StoredId(ini.GetFloat("id", 0));
        const QByteArray folder = NativePath(FolderOf(id));
        // The folder's regular files in name order; folders, links and what cannot be read are left out.
        std::vector<QByteArray> names;
        if (DIR* dir = ::opendir(folder.constData())) {
            while (const dirent* item = ::readdir(dir)) {
                const QByteArray name(item->d_name);
                if (name != "." && name != "..") names.push_back(name);
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        QByteArray block;
        int count = 0;
        for (const QByteArray& name : names) {
            const QByteArray entryPath = "/" + name;
            QByteArray data;
            if (count >= kMaxEntries || !IsAcceptedEntryPath(entryPath) ||
                !ReadRegularFile(folder + entryPath, kMaxEntrySize, &data, false) || data.isEmpty()) {
                ++result.skipped;
                continue;
            }
            PutInt(block, int32_t(entryPath.size()));
            block.append(entryPath);
            block.append('\0');
            PutInt(block, int32_t(data.size()));
            block.append(data);
            ++count;
            if (block.size() + stream.size() > KW_ZIP_LARGEST_SIZE) break;
        }
        PutInt(stream, count);
        stream.append(block);
        result.entries += count;
        ++result.watermarks;
        if (stream.size() > KW_ZIP_LARGEST_SIZE) {
            KwPrint("WatermarkPackage: the package would be larger than 256 MiB");
            return result;
        }
    }
    PutInt(stream, 0);
    if (stream.size() > KW_ZIP_LARGEST_SIZE) return result;

    try {
        void* packed = nullptr;
        const long long length = KwFileZip1(stream.constData(), stream.size(), &packed);
        result.written = KwFileSave(path, packed, length);
        std::free(packed);
    } catch (...) {
        result.written = false;
    }
    if (!result.written) KwPrint("WatermarkPackage: the package \"%@\" could not be written", path);
    return result;
}

QString WatermarkPackage::ActivePackageFileName()
{
    const Watermark* first = nullptr;
    int active = 0;
    if (gWatermarkStore)
        for (const Watermark& w : gWatermarkStore->watermarks)
            if (w.selected && active++ == 0) first = &w;
    const QString name = first ? CleanedName(first->name.GetQString()) : QString();
    return PackageFileNameOrDefault(active > 1 ? name + QStringLiteral(", etc") : name);
}

QString WatermarkPackage::SinglePackageFileName(const Watermark* record)
{
    QString name = record ? record->name.GetQString() : QString();
    if (name.isEmpty()) name = QStringLiteral("Watermark");
    name = CleanedName(name);
    if (name.isEmpty()) name = QStringLiteral("Watermark");
    return PackageFileNameOrDefault(name);
}

KwFilePath WatermarkPackage::ExportSingleWatermarkToTempPackage(const Watermark* record)
{
    if (!record) return KwFilePath();
    const KwFilePath path = KwFilePath::GetTempPath(KwStr(SinglePackageFileName(record)));
    (void)KwFileEnsureDeleted(path); // the export below fails on a file it cannot replace
    if (!ExportWatermarkPackage(path, record).written || !KwFileExists(path)) return KwFilePath();
    return path;
}

bool WatermarkPackage::ImportWatermarkPackage(const KwFilePath& path, ImportResult* result)
{
    KW_ASSERT_MAIN_THREAD();
    ImportResult local;
    ImportResult& out = result ? *result : local;
    out.ids.RemoveAll();
    out.missingArt.clear();
    out.failure.clear();
    try {
        return ImportChecked(path, out);
    } catch (...) {
        return Refuse(out, QStringLiteral("the package could not be read"));
    }
}
