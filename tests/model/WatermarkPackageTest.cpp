/*
 * The tests build watermark packages byte by byte, import or export them, and compare the store
 * and its folders with what they should be. A stream of magic, version, INI text and file entries
 * is wrapped in a compressed container, written to a temporary file and handed to
 * WatermarkPackage. Those calls are given no store, so their effect is read back through the
 * fixture's store and from disk. Refusals are checked by taking a snapshot before the import and
 * comparing against it afterwards, so all setup must be finished before the snapshot is taken.
 */
#include "support/FullDiskScope.h"
#include "support/StoreTestFixture.h"

#include "model/WatermarkPackage.h"

#include "core/KwZip.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDirIterator>

#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// The lowest byte goes first whatever the host's byte order: 100 becomes 64 00 00 00 in hex, and
// -1 becomes four FF bytes. The shifts run on an unsigned copy so that negative values split
// cleanly.
QByteArray Int32(int32_t value)
{
    const auto v = uint32_t(value);
    const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    return QByteArray(bytes, 4);
}

// The stated path length leaves out the NUL that follows the path, while the data has a length and
// no terminator. "/thumb.png" with one byte of data takes 4 + 10 + 1 + 4 + 1 = 20 bytes.
QByteArray Entry(const QByteArray& path, const QByteArray& data)
{
    return Int32(int32_t(path.size())) + path + QByteArray(1, '\0') + Int32(int32_t(data.size())) + data;
}

// A package stream of one watermark section (id 4242) and its block of entries, field by field.
QByteArray GuestStream(const QByteArray& entries, int32_t count = 1, const QByteArray& tail = Int32(0))
{
    // With one section the stream carries one entry count, then the entries, then the closing
    // zero. The count is not derived from the entries, and the tail can be replaced, so a caller
    // can make either disagree with the rest.
    const QByteArray ini = "[MAIN]\n\nversion=103\nnumWatermarks=1\n\n[WATERMARK 1]\n\nversion=103\n"
                           "type=TEXT\nname=Guest\nid=4242\ntext=From outside\n";
    return Int32(WatermarkPackage::kMagic) + Int32(100) + Int32(int32_t(ini.size())) + ini + Int32(count) +
           entries + tail;
}

QByteArray Packed(const QByteArray& stream)
{
    void* block = nullptr;
    const long long length = KwFileZip1(stream.constData(), stream.size(), &block);
    // The bytes are copied into the array first, because the block belongs to the caller and is
    // freed on the next line.
    QByteArray packed(static_cast<const char*>(block), qsizetype(length));
    std::free(block);
    return packed;
}

// The same container packed with zlib's smallest window and memory: any zlib stream is a container's,
// and ten thousand of these stay quick.
QByteArray QuicklyPacked(const QByteArray& stream)
{
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 9, 1, Z_DEFAULT_STRATEGY) != Z_OK) return QByteArray();
    // The 48 bytes in front are the container's header, zero-filled here. deflateBound needs the
    // initialised stream, and room of that size lets a single deflate call with Z_FINISH complete.
    QByteArray out(qsizetype(48 + deflateBound(&z, uLong(stream.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data() + 48);
    z.avail_out = uInt(out.size() - 48);
    deflate(&z, Z_FINISH);
    // The packed size has to be read before deflateEnd releases the stream state.
    const qsizetype packed = qsizetype(z.total_out);
    deflateEnd(&z);
    out.truncate(48 + packed);
    // Only the first 16 header bytes are filled: the tag, the version, the unpacked size at offset
    // 8 and the packed size at offset 12. The sizes are known only after deflating, hence the late
    // write.
    out.replace(0, 16,
                QByteArray("kpiz") + Int32(100) + Int32(int32_t(stream.size())) + Int32(int32_t(packed)));
    return out;
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file, so a check
    // against non-empty bytes also proves that the file exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString SharedDir()
{
    // The slash has to go because callers append both "/name" and "-outside"; with it left on, the
    // second would name something inside the shared folder instead of beside it.
    return KwPathWithoutTrailingSlash(WatermarkStore::GetSharedDirPath().GetQString());
}

QString FolderOf(double id)
{
    // Ids are doubles, printed with up to 14 significant digits and no trailing zeros, so 4242
    // gives "/4242.watermark".
    return SharedDir() + QString::asprintf("/%0.014g.watermark", id);
}

// Every entry of the shared folder (and of the folder beside it that the tests' links point into):
// names, kinds, link targets and file contents; without the store file (and its backups) when a test
// compares the records themselves.
QByteArray TreeDigest(bool withStoreFile = true)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A root that does not exist simply yields no entries, so tests that never make the outside
    // folder can use the digest too.
    for (const QString& root : {SharedDir(), SharedDir() + QStringLiteral("-outside")}) {
        QStringList paths;
        // Hidden and System bring in dot files, pipes and dangling links. Links are listed but not
        // entered, since FollowSymlinks is not set.
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) paths << it.next();
        // QDirIterator promises no order, and the hash depends on order, so two walks of the same
        // tree could differ without the sort.
        paths.sort();
        for (const QString& path : paths) {
            // Matching part of the path, rather than the whole name, is what takes the backups out
            // together with the store file.
            if (!withStoreFile && path.contains(QLatin1String(WatermarkStore::kStoreFileName))) continue;
            const QFileInfo info(path);
            hash.addData(path.toUtf8());
            // Links must be tested first, because isFile() follows them and would hash the
            // target's content in place of the link itself. Whatever is neither link nor regular
            // file is never opened, which matters for a pipe, where a read would wait for a
            // writer.
            if (info.isSymLink())
                hash.addData(("link " + info.symLinkTarget()).toUtf8());
            else if (info.isFile())
                hash.addData(FileBytes(path));
            else
                hash.addData(QByteArrayView("folder"));
        }
    }
    return hash.result();
}

} // namespace

// Adds to StoreTest the means to write packages, fill watermark folders and prove that an import
// left no trace. The proof has two halves: a digest of the disk and a record-by-record comparison
// of the store in memory.
class WatermarkPackageTest : public StoreTest
{
protected:
    void TearDown() override
    {
        // Only the tests here create this sibling folder, and it lies outside the shared one, so
        // it is cleared here.
        QDir(SharedDir() + QStringLiteral("-outside")).removeRecursively();
        StoreTest::TearDown();
    }
    KwFilePath PackagePath(const char* name = "50% off, etc.ts+") { return KwFilePath::GetTempPath(name); }
    void WritePackage(const QByteArray& container, const KwFilePath& path)
    {
        QFile file(path.GetQString());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(container), container.size());
    }
    void PutFile(double id, const QString& name, const QByteArray& bytes)
    {
        // The watermark's folder is created on demand, so files can be placed before anything else
        // has made it.
        QDir().mkpath(FolderOf(id));
        QFile file(FolderOf(id) + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    Watermark* NewText(const char* name)
    {
        Watermark* w = store->NewWatermark(Watermark::TYPE_TEXT);
        w->name = name;
        w->text = name;
        return w;
    }

    // The store and its folders, as a test compares them before and after a refused import.
    struct State
    {
        QByteArray tree;
        // The flag is kept with the digest so that the later comparison walks the tree by the same
        // rule; digests taken under different rules would never match.
        bool withStoreFile = true;
        KwArray<Watermark> records;
        KwArray<double> active;
    };
    // (A save left pending stays pending: only an import that is taken writes the store file.)
    State Take(bool withStoreFile = true)
    {
        // The values follow the order of State's members, which aggregate initialisation relies
        // on.
        return {TreeDigest(withStoreFile), withStoreFile, store->watermarks, store->activeWatermarkIds};
    }
    void ExpectUnchanged(const State& before, const std::string& what)
    {
        EXPECT_EQ(TreeDigest(before.withStoreFile), before.tree) << what;
        // The counts are asserted, not just expected, because the loop below indexes both arrays
        // by the old count.
        ASSERT_EQ(store->watermarks.numberOfItems, before.records.numberOfItems) << what;
        for (int i = 0; i < before.records.numberOfItems; ++i) {
            const Watermark& now = store->watermarks.items[i];
            const Watermark& then = before.records.items[i];
            // Id, selection and lock are compared by name, so the check does not depend on whether
            // IsEqual looks at them.
            EXPECT_TRUE(now.IsEqual(then) && now.id == then.id && now.selected == then.selected &&
                        now.isSelectionLocked == then.isSelectionLocked)
                << what << ", record " << i;
        }
        ASSERT_EQ(store->activeWatermarkIds.numberOfItems, before.active.numberOfItems) << what;
        for (int i = 0; i < before.active.numberOfItems; ++i)
            EXPECT_EQ(store->activeWatermarkIds.items[i], before.active.items[i]) << what;
    }
};

// One active text watermark whose folder holds "thumb.png": the stream is the documented one, byte for
// byte, and the hidden-text password never travels.
TEST_F(WatermarkPackageTest, ExportWritesTheDocumentedStream)
{
    Watermark* w = NewText("Layout");
    w->hiddenTextPassword = "secret word";
    const double id = w->id;
    const QByteArray thumb = "\x89PNG thumb bytes";
    PutFile(id, QStringLiteral("thumb.png"), thumb);

    const KwFilePath path = PackagePath();
    const WatermarkPackage::ExportResult exported = WatermarkPackage::ExportWatermarkPackage(path, nullptr);
    // Nothing below makes sense without a written package, so this one is fatal while the counts
    // are not.
    ASSERT_TRUE(exported.written);
    EXPECT_EQ(exported.watermarks, 1);
    EXPECT_EQ(exported.entries, 1);
    QByteArray stream;
    QString failure;
    ASSERT_TRUE(WatermarkPackage::UnpackContainer(path, &stream, &failure)) << failure.toStdString();
    EXPECT_EQ(FileBytes(path.GetQString()).left(4), QByteArray("kpiz"));

    // The first 12 bytes are magic, version and INI length; the size check covers the raw read at
    // offset 8 below.
    ASSERT_GT(stream.size(), 12);
    EXPECT_EQ(stream.left(8), QByteArray("\x2B\x73\x74\x2E\x64\x00\x00\x00", 8));
    const int32_t iniLength = *reinterpret_cast<const int32_t*>(stream.constData() + 8);
    const QByteArray ini = stream.mid(12, iniLength);
    EXPECT_TRUE(ini.startsWith("[MAIN]"));
    EXPECT_TRUE(ini.contains("name=Layout"));
    // Both the key and the value must be absent: an empty password line would still fail.
    EXPECT_FALSE(ini.contains("hiddenTextPassword"));
    EXPECT_FALSE(ini.contains("secret word"));
    // Comparing the whole remainder also proves that nothing follows the closing zero.
    EXPECT_EQ(stream.mid(12 + iniLength), Int32(1) + Entry("/thumb.png", thumb) + Int32(0));
}

// Every kind, with files named as Linux allows, travels whole: the reader takes what the writer wrote,
// the records and files come back equal, and a second import of the same package adds nothing.
TEST_F(WatermarkPackageTest, EveryKindRoundTripsAndImportsOnce)
{
    for (int32_t type = 1; type <= 14; ++type) {
        Watermark* w = store->NewWatermark(type);
        ASSERT_NE(w, nullptr);
        w->name = KwStr("Kind %d: 50%% off \"ü\"", type);
        w->text = "text of it";
        if (type == Watermark::TYPE_STEGO) w->hiddenTextPassword = "secret";
        // This name is also in the list of files placed below, so each picture record finds its
        // art after the import and missingArt can be expected empty.
        if (w->HasPicture()) w->imageFileName = "50% off.png";
    }
    // Records as the store file keeps them.
    ASSERT_TRUE(store->FlushPendingSave());
    // Loading has to follow the flush, since it reads back what that wrote. The exported records
    // have then been through the store file once, so a value the file format itself changes is not
    // blamed on the package.
    store->Load();
    const QStringList names{QStringLiteral("50% off.png"),    QStringLiteral("thumb.png"),
                            QStringLiteral("ü é\tname"),      QStringLiteral("line\nbreak"),
                            QStringLiteral(" lead space"),    QStringLiteral(".hidden"),
                            QStringLiteral("-dash;\"quote'"), QString(250, QLatin1Char('n'))};
    KwArray<double> all;
    for (const Watermark& w : store->watermarks) {
        // The content is made of file name and id, so a file that lands under another name or in
        // another watermark's folder shows up as a mismatch.
        for (const QString& name : names) PutFile(w.id, name, (name + QString::number(w.id)).toUtf8());
        // Ids are appended at the end, and gathered before any activation, so the loop below does
        // not walk the records while changing them.
        all.NewItem(all.numberOfItems, &w.id);
    }
    for (int i = 0; i < all.numberOfItems; ++i) store->SetWatermarkActive(all.items[i], true);
    // What no reader takes is left out and counted: a folder, a link, an empty file, a pipe, a backslash.
    const QString odd = FolderOf(all.items[0]);
    QDir().mkpath(odd + QStringLiteral("/sub"));
    ASSERT_EQ(::symlink("/etc/passwd", QFile::encodeName(odd + QStringLiteral("/link")).constData()), 0);
    PutFile(all.items[0], QStringLiteral("empty"), QByteArray());
    ASSERT_EQ(::mkfifo(QFile::encodeName(odd + QStringLiteral("/pipe")).constData(), 0600), 0);
    PutFile(all.items[0], QStringLiteral("back\\slash"), "x");

    const KwArray<Watermark> exportedRecords = store->watermarks;
    const KwFilePath path = PackagePath();
    const WatermarkPackage::ExportResult exported = WatermarkPackage::ExportWatermarkPackage(path, nullptr);
    ASSERT_TRUE(exported.written);
    EXPECT_EQ(exported.watermarks, 14);
    // The five are sub, link, empty, pipe and back\slash, all in the first watermark's folder.
    EXPECT_EQ(exported.skipped, 5);
    QByteArray stream;
    QString failure;
    ASSERT_TRUE(WatermarkPackage::UnpackContainer(path, &stream, &failure));
    EXPECT_FALSE(stream.contains("secret"));
    std::map<QString, QByteArray> files;
    // The contents are held in memory because the folders are wiped before the import they are
    // compared with.
    for (int i = 0; i < all.numberOfItems; ++i)
        for (const QString& name : names)
            files[FolderOf(all.items[i]) + '/' + name] = FileBytes(FolderOf(all.items[i]) + '/' + name);

    // Into an empty store.
    store.reset();
    // The old store goes before its folder and the new one is built after, so the new one starts
    // with no records to update and every imported record is a new one.
    QDir(SharedDir()).removeRecursively();
    store = std::make_unique<WatermarkStore>();
    WatermarkPackage::ImportResult result;
    ASSERT_TRUE(WatermarkPackage::ImportWatermarkPackage(path, &result)) << result.failure.toStdString();
    ASSERT_EQ(result.ids.numberOfItems, 14);
    EXPECT_TRUE(result.missingArt.isEmpty()) << result.missingArt.join(',').toStdString();
    ASSERT_EQ(store->watermarks.numberOfItems, 14);
    for (const Watermark& before : exportedRecords) {
        const Watermark* after = store->FindWatermark(before.id);
        ASSERT_NE(after, nullptr) << before.name.GetQString().toStdString();
        Watermark expected = before;
        // The password is left out of the export, so it is the one field cleared before comparing.
        expected.hiddenTextPassword = KwStr();
        EXPECT_TRUE(after->IsEqual(expected)) << before.name.GetQString().toStdString();
        EXPECT_TRUE(after->selected);
        EXPECT_TRUE(after->isFlashPending);
        EXPECT_FALSE(after->isSelectionLocked);
    }
    EXPECT_EQ(store->activeWatermarkIds.numberOfItems, 14);
    for (const auto& [file, bytes] : files) EXPECT_EQ(FileBytes(file), bytes) << file.toStdString();
    EXPECT_FALSE(QFileInfo::exists(odd + QStringLiteral("/link")));
    EXPECT_FALSE(QFileInfo::exists(odd + QStringLiteral("/pipe")));

    // A second import updates the same records in place.
    Watermark* pinned = store->FindWatermark(all.items[3]);
    // The lock is set locally after the first import; the second one must clear it, which shows
    // that existing records really are rewritten and not just skipped.
    pinned->isSelectionLocked = true;
    ASSERT_TRUE(WatermarkPackage::ImportWatermarkPackage(path, &result)) << result.failure.toStdString();
    EXPECT_EQ(store->watermarks.numberOfItems, 14);
    EXPECT_FALSE(store->FindWatermark(all.items[3])->isSelectionLocked);
}

// Importing makes only the package's watermarks active; one whose picture did not come is left
// inactive and named, a QR code gets its picture made again from its text; the store is saved.
TEST_F(WatermarkPackageTest, ImportActivatesOnlyThePackageAndReportsMissingArt)
{
    // The id is kept instead of the pointer, because the import puts new records in front of this
    // one.
    const double kept = NewText("Kept at home")->id;
    const QByteArray ini = "[MAIN]\n\nversion=103\nnumWatermarks=2\n\n[WATERMARK 1]\n\nversion=103\n"
                           "type=GRAPHIC\nname=No picture\nid=31\nimageFileName=gone.png\n\n"
                           "[WATERMARK 2]\n\nversion=103\ntype=QRCODE\nname=Code\nid=32\ntext=hello\n"
                           "imageFileName=image.png\n";
    // Each section has its own entry count: 1 and one file for id 31, then 0 for id 32, then the
    // closing zero.
    const QByteArray stream = Int32(WatermarkPackage::kMagic) + Int32(100) + Int32(int32_t(ini.size())) +
                              ini + Int32(1) + Entry("/notes.txt", "n") + Int32(0) + Int32(0);
    WritePackage(Packed(stream), PackagePath());
    WatermarkPackage::ImportResult result;
    ASSERT_TRUE(WatermarkPackage::ImportWatermarkPackage(PackagePath(), &result))
        << result.failure.toStdString();
    // The graphic asks for gone.png but only notes.txt came. That is reported by watermark name
    // and does not fail the import, and notes.txt is still stored.
    EXPECT_EQ(result.missingArt, QStringList{QStringLiteral("No picture")});
    EXPECT_FALSE(store->FindWatermark(kept)->selected);
    EXPECT_FALSE(store->FindWatermark(31)->selected);
    EXPECT_TRUE(store->FindWatermark(32)->selected);
    ASSERT_EQ(store->activeWatermarkIds.numberOfItems, 1);
    EXPECT_EQ(store->activeWatermarkIds.items[0], 32);
    EXPECT_TRUE(
        QFileInfo(WatermarkStore::GetWatermarkImagePath(store->FindWatermark(32)).GetQString()).isFile());
    EXPECT_EQ(FileBytes(FolderOf(31) + QStringLiteral("/notes.txt")), QByteArray("n"));
    // New records stand in front, in the package's own order.
    EXPECT_EQ(store->watermarks.items[0].id, 31);
    EXPECT_EQ(store->watermarks.items[1].id, 32);
    EXPECT_EQ(store->watermarks.items[2].id, kept);
    WaitForSave();
    EXPECT_TRUE(StoreText().contains("name=Code"));
}

// A package whose records the store cannot save (a full disk) is refused, not reported as imported: the
// store and every folder stay as they were, so no watermark folder outlives a record that was never
// saved, and the user is told why.
TEST_F(WatermarkPackageTest, AnImportThatCannotBeSavedLeavesNothingBehind)
{
    NewText("At home");
    // Saving first leaves nothing pending, so the only save that can fail below is the import's
    // own.
    ASSERT_TRUE(store->FlushPendingSave());
    // The store file is compared on its own: its backup may take a copy of it, unchanged.
    const State before = Take(false);
    const QByteArray storeText = StoreText();
    WritePackage(Packed(GuestStream(Entry("/thumb.png", "guest thumb"))), PackagePath());
    // Only the store file is named here, so the step under test is the saving of the record, not
    // the writing of the guest's picture.
    FullDiskScope disk({QString::fromLatin1(WatermarkStore::kStoreFileName)});
    WatermarkPackage::ImportResult result;
    EXPECT_FALSE(WatermarkPackage::ImportWatermarkPackage(PackagePath(), &result));
    EXPECT_TRUE(result.failure.contains(QStringLiteral("disk is full"))) << result.failure.toStdString();
    EXPECT_FALSE(QFileInfo::exists(FolderOf(4242)));
    ExpectUnchanged(before, "import on a full disk");
    EXPECT_EQ(StoreText(), storeText);
    // One failed import gives exactly one alert, not one for each attempt or file.
    EXPECT_EQ(FullDiskScope::alerts.size(), 1u);

    // With room again the same package is taken.
    disk.Fill({});
    ASSERT_TRUE(WatermarkPackage::ImportWatermarkPackage(PackagePath(), &result))
        << result.failure.toStdString();
    EXPECT_TRUE(StoreText().contains("name=Guest"));
    EXPECT_EQ(FileBytes(FolderOf(4242) + QStringLiteral("/thumb.png")), QByteArray("guest thumb"));
}

// Hostile packages: each is refused, and the store, its active list and every folder stay as they were
// (the package's id is one the store already has, so a half-done import would show).
TEST_F(WatermarkPackageTest, HostilePackagesChangeNothing)
{
    Watermark* guest = NewText("Guest at home");
    guest->id = 4242;
    NewText("Other");
    PutFile(4242, QStringLiteral("thumb.png"), "old thumb");
    PutFile(4242, QStringLiteral("keep.txt"), "keep");
    // This folder stands for anything outside the store. TreeDigest covers it too, so a write that
    // escapes through the link changes the snapshot.
    const QString outside = SharedDir() + QStringLiteral("-outside");
    QDir().mkpath(outside);
    QFile victim(outside + QStringLiteral("/victim"));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("precious");
    // Closing flushes the bytes to disk before the digest and the link depend on them.
    victim.close();
    ASSERT_EQ(::symlink(QFile::encodeName(outside + QStringLiteral("/victim")).constData(),
                        QFile::encodeName(FolderOf(4242) + QStringLiteral("/link.png")).constData()),
              0);
    ASSERT_TRUE(store->FlushPendingSave());
    const State before = Take();

    const QByteArray good = Entry("/thumb.png", "new thumb");
    const QByteArray valid = Packed(GuestStream(good));
    QByteArray hugeClaim = valid;
    // Offset 8 holds the claimed unpacked size; -1 reads as 4294967295 when unsigned.
    hugeClaim.replace(8, 4, Int32(-1));
    QByteArray liesHigh = valid;
    // This claims 268435456 bytes for a stream of a few hundred, while deflate tops out near 1032
    // to 1.
    liesHigh.replace(8, 4, Int32(256 << 20));
    QByteArray liesLow = valid;
    // One byte too few is enough to contradict what really inflates.
    liesLow.replace(8, 4, Int32(int32_t(GuestStream(good).size()) - 1));
    QByteArray noNul = Entry("/thumb.png", "x");
    // Index 14 is the NUL: 4 length bytes, then the 10 characters of "/thumb.png".
    noNul[4 + 10] = 'y';
    const QByteArray ini =
        "[MAIN]\n\nversion=103\n\n[WATERMARK 1]\n\nversion=103\ntype=TEXT\nname=G\nid=4242\n";
    const QByteArray twice = ini + "\n[WATERMARK 2]\n\nversion=103\ntype=TEXT\nname=H\nid=4242\n";
    QByteArray bombStream(8 << 20, '\0');
    // The right magic is put in front so that the zeros are not turned away merely for a wrong
    // first field.
    bombStream.replace(0, 4, Int32(WatermarkPackage::kMagic));

    // Each case spoils one thing and leaves the rest valid, so a refusal points at that rule. Text
    // is swapped only for text of equal length, such as TEXT for VEXT, or the INI length would be
    // wrong as well. The embedded NUL needs an explicit length of 4, as a C string would end at
    // it. In the UTF-8 case C3 opens a two-byte character and 28 cannot continue it. Two sections
    // sharing an id carry three zeros: two entry counts and the terminator.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"wrong magic", Packed(Int32(0x2E74732A) + GuestStream(good).mid(4))},
        {"version 99", Packed(Int32(WatermarkPackage::kMagic) + Int32(99) + GuestStream(good).mid(8))},
        {"version 201", Packed(Int32(WatermarkPackage::kMagic) + Int32(201) + GuestStream(good).mid(8))},
        {"L = 0", Packed(Int32(WatermarkPackage::kMagic) + Int32(100) + Int32(0) + Int32(0))},
        {"L past the end", Packed(Int32(WatermarkPackage::kMagic) + Int32(100) + Int32(4000) + ini)},
        {"N = 65", Packed(GuestStream(QByteArray(), 65))},
        {"N = -1", Packed(GuestStream(QByteArray(), -1))},
        {"path /../x", Packed(GuestStream(Entry("/../x", "x")))},
        {"path ..", Packed(GuestStream(Entry("/..", "x")))},
        {"path without slash", Packed(GuestStream(Entry("thumb.png", "x")))},
        {"absolute re-rooting", Packed(GuestStream(Entry("//etc/passwd", "x")))},
        {"backslash", Packed(GuestStream(Entry("/..\\x", "x")))},
        {"NUL inside the path", Packed(GuestStream(Entry(QByteArray("/a\0b", 4), "x")))},
        {"no NUL after the path", Packed(GuestStream(noNul))},
        {"invalid UTF-8", Packed(GuestStream(Entry("/\xC3\x28.png", "x")))},
        {"n = 0", Packed(GuestStream(Int32(0) + QByteArray(1, '\0') + Int32(1) + "x"))},
        {"n = 2048", Packed(GuestStream(Int32(2048) + "/" + QByteArray(2047, 'a') + QByteArray(1, '\0') +
                                        Int32(1) + "x"))},
        {"D = 0", Packed(GuestStream(Int32(10) + "/thumb.png" + QByteArray(1, '\0') + Int32(0)))},
        {"D past the end",
         Packed(GuestStream(Int32(10) + "/thumb.png" + QByteArray(1, '\0') + Int32(4000) + "xy", 1,
                            QByteArray()))},
        {"symlink entry", Packed(GuestStream(Entry("/link.png", "overwrite")))},
        {"entry through a link", Packed(GuestStream(Entry("/link.png/x", "x")))},
        {"the same entry twice", Packed(GuestStream(good + good, 2))},
        {"second entry bad", Packed(GuestStream(good + Entry("/../../escape", "x"), 2))},
        {"no terminator", Packed(GuestStream(good, 1, QByteArray()))},
        {"terminator 7", Packed(GuestStream(good, 1, Int32(7)))},
        {"two sections share an id",
         Packed(Int32(WatermarkPackage::kMagic) + Int32(100) + Int32(int32_t(twice.size())) + twice +
                Int32(0) + Int32(0) + Int32(0))},
        {"a kind no one knows", Packed(QByteArray(GuestStream(good)).replace("type=TEXT", "type=VEXT"))},
        {"a watermark without id", Packed(QByteArray(GuestStream(good)).replace("id=4242", "id=0000"))},
        {"a 4 GiB claim", hugeClaim},
        {"a claim above what deflate can give", liesHigh},
        {"a claim below what inflates", liesLow},
        {"truncated container", valid.left(valid.size() - 9)},
        {"header only", valid.left(48)},
        {"empty file", QByteArray()},
        {"not a container", GuestStream(good)},
        {"bomb of zeros", Packed(bombStream)},
    };
    for (const auto& [what, container] : cases) {
        WritePackage(container, PackagePath());
        WatermarkPackage::ImportResult result;
        EXPECT_FALSE(WatermarkPackage::ImportWatermarkPackage(PackagePath(), &result)) << what;
        // A refusal must also carry a reason, since the caller has nothing else to show.
        EXPECT_FALSE(result.failure.isEmpty()) << what;
        // The snapshot is never renewed in this loop, so damage from one case would also show in
        // those after it.
        ExpectUnchanged(before, what);
    }
    EXPECT_EQ(FileBytes(outside + QStringLiteral("/victim")), QByteArray("precious"));

    // A watermark folder that is a link, a pipe and a folder in the package's place are refused too.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(FolderOf(5151)).constData()), 0);
    const KwFilePath pipe = PackagePath("pipe.ts+");
    ASSERT_EQ(::mkfifo(QFile::encodeName(KwFileWritePath(pipe)).constData(), 0600), 0);
    // A new snapshot is needed because the link just made is itself part of the digest.
    const State linked = Take();
    QByteArray linkedStream = GuestStream(good);
    // Both ids have four digits, so the INI length stays right and the linked folder is the only
    // thing wrong.
    linkedStream.replace("id=4242", "id=5151");
    WritePackage(Packed(linkedStream), PackagePath());
    EXPECT_FALSE(WatermarkPackage::ImportWatermarkPackage(PackagePath()));
    // With no writer on the pipe, a plain blocking open would hang the test instead of failing it.
    EXPECT_FALSE(WatermarkPackage::ImportWatermarkPackage(pipe));
    EXPECT_FALSE(WatermarkPackage::ImportWatermarkPackage(KwFilePath::GetTempPath()));
    ExpectUnchanged(linked, "links and pipes");
    (void)KwFileDelete(pipe);

    // The valid package itself is taken.
    WritePackage(valid, PackagePath());
    EXPECT_TRUE(WatermarkPackage::ImportWatermarkPackage(PackagePath()));
    EXPECT_EQ(FileBytes(FolderOf(4242) + QStringLiteral("/thumb.png")), QByteArray("new thumb"));
    // The import replaces the files it brings and leaves the folder's other files alone.
    EXPECT_EQ(FileBytes(FolderOf(4242) + QStringLiteral("/keep.txt")), QByteArray("keep"));
    EXPECT_STREQ(store->FindWatermark(4242)->name, "Guest");
}

// Random damage to a valid package, in its stream and in its container: every import either is taken or
// changes nothing.
TEST_F(WatermarkPackageTest, RandomlyDamagedPackagesAreTakenWholeOrNotAtAll)
{
    NewText("Home")->id = 4242;
    PutFile(4242, QStringLiteral("thumb.png"), "old");
    const QByteArray stream = GuestStream(Entry("/thumb.png", "thumb") + Entry("/image.png", "picture"), 2);
    const QByteArray container = Packed(stream);
    // The fixed seed, used with plain remainders and no library distribution, gives the same
    // rounds on every run, so a reported round number can be repeated.
    std::mt19937 random(63);
    // Values at and around the counts and lengths tried above, plus both ends of int32_t. The
    // remainder by 9 below must match the number of items.
    const int32_t interesting[] = {0, -1, 1, 64, 65, 2047, 2048, 0x7FFFFFFF, int32_t(0x80000000)};
    // The records are compared themselves: the store file is left unsaved (as while the canvas tracks a
    // drag), which keeps ten thousand rounds quick.
    services.tracking = true;
    State before = Take(false);
    int taken = 0;
    for (int round = 0; round < 10000; ++round) {
        // One round in four damages the packed bytes. The others damage the stream and pack it
        // again, so that the damage gets past zlib's checksum and reaches the parser.
        const bool damageContainer = round % 4 == 0;
        QByteArray bytes = damageContainer ? container : stream;
        const int changes = 1 + int(random() % 3);
        for (int c = 0; c < changes; ++c) {
            const qsizetype at = qsizetype(random() % uint32_t(bytes.size()));
            switch (random() % 4) {
            case 0: bytes[at] = char(random()); break;
            case 1: bytes[at] = char(bytes[at] ^ (1 << (random() % 8))); break;
            case 2:
                // Near the end, where fewer than four bytes are left, the change is skipped, so
                // this kind of damage never alters the size.
                if (at + 4 <= bytes.size()) bytes.replace(at, 4, Int32(interesting[random() % 9]));
                break;
            default: bytes.truncate(at); break;
            }
            // Truncating at 0 empties the data, and the next change would then take a remainder by
            // zero.
            if (bytes.isEmpty()) bytes = "x";
        }
        WritePackage(damageContainer ? bytes : QuicklyPacked(bytes), PackagePath());
        if (WatermarkPackage::ImportWatermarkPackage(PackagePath())) {
            ++taken;
            // An accepted package may have changed records and files, so later refusals are
            // measured against the new state.
            before = Take(false);
        } else {
            ExpectUnchanged(before, "round " + std::to_string(round));
            // Expectations do not stop a test by themselves; leaving here avoids repeating one
            // difference for thousands of rounds.
            if (HasFailure()) return;
        }
    }
    // Without at least one accepted package, an importer that refused everything would pass.
    EXPECT_GT(taken, 0);
}

// The name of a package: after the first active watermark, cleaned of what file names should not hold.
TEST_F(WatermarkPackageTest, PackageFileNames)
{
    // With no active watermark the fallback name is used.
    EXPECT_EQ(WatermarkPackage::ActivePackageFileName(), QStringLiteral("Watermark.ts+"));
    const double id = NewText("Sale: 50% off")->id;
    // The colon and the percent sign each become an underscore, while inner spaces stay.
    EXPECT_EQ(WatermarkPackage::ActivePackageFileName(), QStringLiteral("Sale_ 50_ off.ts+"));
    NewText("Second");
    // The record is looked up again by id after another was added, not reached through the earlier
    // pointer.
    Watermark* one = store->FindWatermark(id);
    // The newer watermark comes first among the active ones, and ", etc" marks that there is more
    // than one.
    EXPECT_EQ(WatermarkPackage::ActivePackageFileName(), QStringLiteral("Second, etc.ts+"));
    one->name = " a/b\\c?d*e|f\"g<h>i\tj\n ";
    // The outer spaces vanish, but the newline near the end becomes the last underscore, so it is
    // replaced rather than trimmed as white space.
    EXPECT_EQ(WatermarkPackage::SinglePackageFileName(one), QStringLiteral("a_b_c_d_e_f_g_h_i_j_.ts+"));
    one->name = "  ";
    // A name of nothing but spaces is empty once trimmed and falls back like a missing one.
    EXPECT_EQ(WatermarkPackage::SinglePackageFileName(one), QStringLiteral("Watermark.ts+"));
    one->name = "Solo";
    const KwFilePath path = WatermarkPackage::ExportSingleWatermarkToTempPackage(one);
    ASSERT_FALSE(path.IsEmpty());
    EXPECT_EQ(QFileInfo(path.GetQString()).fileName(), QStringLiteral("Solo.ts+"));
    EXPECT_TRUE(WatermarkPackage::ImportWatermarkPackage(path));
    // Two watermarks were active before; importing the single package leaves only its own.
    EXPECT_EQ(store->activeWatermarkIds.numberOfItems, 1);
}
