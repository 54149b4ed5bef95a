/*
 * Checks how ClipArtStore reads its catalogue and draws clip art, by loading small ini texts and
 * looking at the resulting items and single pixels. A test writes the piece images into the shared
 * folder and the catalogue into a folder of its own, loads it, and asks for pictures, sizes or
 * thumbnails by id; an id is the CRC-32 of a name. Some tests load the shipped catalogue instead.
 * The last two go through a WatermarkStore, whose watermarks refer to clip art by the same ids.
 */
#include "model/ClipArtStore.h"
#include "model/Watermark.h"
#include "model/WatermarkStore.h"

#include "core/KwAsyncQueue.h"
#include "core/KwFile.h"
#include "core/KwFileDir.h"
#include "core/KwSettings.h"
#include "imaging/KwBitmap.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace {

// The terminating zero is left out of the sum. A 32-bit value fits a double exactly, so ids can be
// compared with ==. Section items are looked up with the file name as written in the catalogue,
// extension included, while items of a list file are looked up without it.
double Crc(const char* text)
{
    return double(crc32(0, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
}

// Gives each test an empty catalogue folder, an empty shared piece folder and a new store, so that
// neither items nor pieces carry over from the test before.
class ClipArtTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folder; a
        // folder left by an earlier process with the same id is removed first.
        folder =
            QDir::temp().filePath(QStringLiteral("clip-art-test-%1").arg(QCoreApplication::applicationPid()));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        // The store reads pieces from this folder, so a piece written by an earlier test would
        // otherwise be found again, for instance where a test needs it to be missing.
        QDir(KwFilePath::GetAppGroupPath("Clip-Art/").GetQString()).removeRecursively();
        store = std::make_unique<ClipArtStore>();
    }
    void TearDown() override { QDir(folder).removeRecursively(); }

    void Write(const char* name, const QByteArray& text)
    {
        const KwFilePath path(KwStr(folder), name);
        // A failed ASSERT leaves only this helper; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(KwFileSave(path, text.constData(), text.size()));
    }
    // Loads a catalogue of that text (a header is put before it unless it has its own).
    void LoadCatalogue(const QByteArray& text, bool withHeader = true)
    {
        // The text follows directly after the header's lines, so keys at its start, such as
        // bundleVersion, still belong to the header section.
        Write("ClipArt.ini", withHeader ? "[CLIP_ART]\nfileFormatVersion = 104\n" + text : text);
        store->Load(KwFilePath(KwStr(folder), "ClipArt.ini"));
    }
    // A piece file in the shared folder, where the pieces are read.
    static void WritePiece(const char* name, int w, int h, const std::function<QRgb(int, int)>& pixel)
    {
        // ARGB32 holds colours not multiplied by alpha, so a value given by the callback is stored
        // as it is.
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.setPixel(x, y, pixel(x, y));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
        const KwFilePath shared = KwFilePath::GetAppGroupPath("Clip-Art/");
        EXPECT_TRUE(KwFileEnsureDirExists(shared));
        ASSERT_TRUE(KwFileSave(KwFilePath(shared, name), bytes.constData(), bytes.size()));
    }
    static QRgb At(const KwImage& image, int x, int y) { return image.GetQImage().pixel(x, y); }

    QString folder;
    std::unique_ptr<ClipArtStore> store;
};

} // namespace

TEST_F(ClipArtTest, ShippedCatalogueLoads)
{
    store->Load();
    ASSERT_TRUE(store->IsLoaded());
    EXPECT_EQ(store->folders.numberOfItems, 3);
    const ClipArtFolder* shapes = store->FindFolder(Crc("Shapes"));
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(shapes->itemCount, 4);
    EXPECT_EQ(shapes->thumbnailId, Crc("Star"));
    const ClipArt* leaf = store->FindItem(Crc("Leaf"));
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->sourceFormat, ClipArt::VECTOR);
    EXPECT_FLOAT_EQ(leaf->r, 60 / 255.0f);
    // The product is 0.276; 0.23 is also the factor behind the list item in ItemsFoldersAndIds,
    // where a thumbScale of 2 gives 0.46.
    EXPECT_FLOAT_EQ(leaf->iniScale, 0.23f * 1.2f);
    EXPECT_FALSE(store->FindItem(Crc("Flower"))->isMonochrome);
    const ClipArt* tape = store->FindItem(Crc("Tape Frame.png"));
    ASSERT_NE(tape, nullptr);
    EXPECT_EQ(tape->sourceFormat, ClipArt::BITMAP);
    // The id keeps the extension but fileName drops it, since it is the stem from which the names
    // of the piece files are built.
    EXPECT_STREQ(tape->fileName, "Tape Frame");
    // -1 stands for an item that is in no folder.
    EXPECT_EQ(tape->folderId, -1);
    // Every scheme has a frame; every piece a frame needs ships.
    int schemes[4] = {};
    for (const ClipArt& item : store->items) {
        // The scheme is used as the index, so the array needs one entry for each value of the
        // enumeration.
        ++schemes[item.outputScheme];
        const char* ext = item.sourceFormat == ClipArt::BITMAP ? "png" : "bsvg";
        // The letters name the pieces of a frame: corner, horizontal and vertical tile, or corner
        // and bar. A solid frame is drawn without pieces and gets the empty string, so the loop
        // below does nothing for it.
        const char* letters = item.outputScheme == ClipArt::CORNER_AND_TILED_BARS  ? "chv"
                              : item.outputScheme == ClipArt::CORNER_AND_SOLE_BARS ? "cb"
                                                                                   : "";
        if (item.outputScheme == ClipArt::SIMPLE_ONE_PIECE) {
            EXPECT_TRUE(store->GetPieceFilePath(KwStr("%@.%s", item.fileName, ext))) << item.fileName;
        }
        for (const char* l = letters; *l; ++l)
            EXPECT_TRUE(store->GetPieceFilePath(KwStr("%@_%c.%s", item.fileName, *l, ext))) << item.fileName;
    }
    for (int count : schemes) EXPECT_GT(count, 0);
}

TEST_F(ClipArtTest, HeaderDecidesWhetherTheCatalogueIsRead)
{
    const QByteArray body = "[Item]\nfileName = Star.svg\n";
    // Version 105 is above the 104 that the other catalogues carry, and the whole file is left
    // unread.
    LoadCatalogue("[CLIP_ART]\nfileFormatVersion = 105\n" + body, false);
    EXPECT_EQ(store->items.numberOfItems, 0);
    // A header without a version is accepted. Each load also replaces the items of the one before,
    // or the counts would add up.
    LoadCatalogue("[CLIP_ART]\n" + body, false);
    EXPECT_EQ(store->items.numberOfItems, 1);
    // Another header name is still the header: its keys are not found, and the items load.
    LoadCatalogue("[HEAD]\nfileFormatVersion = 105\n" + body, false);
    EXPECT_EQ(store->items.numberOfItems, 1);
    LoadCatalogue("", false);
    EXPECT_EQ(store->items.numberOfItems, 0);
}

TEST_F(ClipArtTest, ItemsFoldersAndIds)
{
    // The list has to exist before the catalogue that names it is loaded. It mixes both kinds of
    // line end and has a comment, colour lines that apply to the names after them, an empty line
    // and the closing dot.
    Write("list.txt",
          "; a comment\r\nFrame 1.svg\r\n<r>200\n<g>0.5\nTinted.svg\n\nPlain.svg\n<colored>\nPhoto.png\n"
          ".\nAfter.svg\n");
    // Sections whose names start with "folder", in either case, become folders and the others
    // items. The letters only tell the items apart for the checks below.
    LoadCatalogue("[Late Item]\nfileName = Early.svg\nfolder = Later\n"
                  "[FOLDER 1]\nname = Art\nthumbScale = 2\nminScale = 0.1\nextListFile = list.txt\n"
                  "[folder-b]\nname = Later\niniScale = 0.5\n"
                  "[A]\nfileName = Frame 1.png\nfolder = Art\n"
                  "[B]\nfileName = Frame 1\nfolder = borders\nsourceFormat = BITMAP\n"
                  "[C]\nfileName = Picture.jpg\n"
                  "[D]\nfileName = Odd\nsourceFormat = vector\n"
                  "[E]\nfileName = Newer.svg\nfileFormatVersion = 105\n"
                  "[F]\nfileName = Bad.svg\noutputScheme = FANCY\n"
                  "[G]\nfileName = Empty.svg\noutputScheme =\n"
                  "[H]\nfileName = Solid\noutputScheme = solid_color_frame\n"
                  "[I]\nfileName = Joined.svg\nfolder = Later\n");
    ASSERT_EQ(store->folders.numberOfItems, 2);
    const ClipArtFolder& art = store->folders.items[0];
    EXPECT_EQ(art.id, Crc("Art"));
    EXPECT_EQ(art.thumbnailId, Crc("Frame 1")); // the first list item
    EXPECT_EQ(art.itemCount, 5);                // four list items and A

    // Item declared before its folder.
    const ClipArt* early = store->FindItem(Crc("Early.svg"));
    ASSERT_NE(early, nullptr);
    // The folder was not known yet when this item was read, so it stays at 0 and is not counted:
    // Later holds just Joined.svg and takes its thumbnail from it.
    EXPECT_EQ(early->folderId, 0);
    EXPECT_EQ(store->folders.items[1].itemCount, 1);
    EXPECT_EQ(store->folders.items[1].thumbnailId, Crc("Joined.svg"));
    EXPECT_FLOAT_EQ(store->FindItem(Crc("Joined.svg"))->iniScale, 0.5f);

    // "Frame 1.png" and "Frame 1" differ; the list line "Frame 1.svg" and "Frame 1" agree.
    EXPECT_NE(Crc("Frame 1.png"), Crc("Frame 1"));
    // Two items carry this id, the list line and section B. FindItem gives the one from the list,
    // as the folder and the vector format show.
    const ClipArt* listed = store->FindItem(Crc("Frame 1"));
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->folderId, art.id);
    EXPECT_EQ(listed->sourceFormat, ClipArt::VECTOR);
    // 0.23 × 2 = 0.46 with the folder's thumbScale of 2; minScale is taken over from the folder as
    // well.
    EXPECT_FLOAT_EQ(listed->iniScale, 0.46f);
    EXPECT_FLOAT_EQ(listed->minScale, 0.1f);
    int sameId = 0;
    // Equal ids are not merged: both items stay in the store, and adding up the comparisons counts
    // them.
    for (const ClipArt& item : store->items) sameId += item.id == Crc("Frame 1");
    EXPECT_EQ(sameId, 2);
    const ClipArt* b = nullptr;
    // B names a folder that the catalogue does not declare and ends with -1, which tells it apart
    // from the list item of the same id.
    for (const ClipArt& item : store->items)
        if (item.id == Crc("Frame 1") && item.folderId == -1) b = &item;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->sourceFormat, ClipArt::BITMAP);
    EXPECT_EQ(store->FindItem(Crc("Frame 1.png"))->sourceFormat, ClipArt::BITMAP);

    // List colours: 200 is on the 0..255 scale, 0.5 is not; an empty line resets.
    const ClipArt* tinted = store->FindItem(Crc("Tinted"));
    ASSERT_NE(tinted, nullptr);
    EXPECT_FLOAT_EQ(tinted->r, 200 / 255.0f);
    EXPECT_FLOAT_EQ(tinted->g, 0.5f);
    // -1 marks a colour part that was never given.
    EXPECT_EQ(tinted->b, -1);
    EXPECT_EQ(store->FindItem(Crc("Plain"))->r, -1);
    const ClipArt* photo = store->FindItem(Crc("Photo"));
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->sourceFormat, ClipArt::BITMAP);
    EXPECT_FALSE(photo->isMonochrome);
    EXPECT_EQ(store->FindItem(Crc("After")), nullptr); // the list ended at "."

    // Dropped: other extension, wrong-case source format, too new, unknown or empty scheme.
    for (const char* gone : {"Picture.jpg", "Odd", "Newer.svg", "Bad.svg", "Empty.svg"})
        EXPECT_EQ(store->FindItem(Crc(gone)), nullptr) << gone;
    // Without an extension and without a sourceFormat the item counts as vector art. The scheme's
    // name is accepted in small letters, unlike the source format of item D.
    const ClipArt* solid = store->FindItem(Crc("Solid"));
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->outputScheme, ClipArt::SOLID_COLOR_FRAME);
    EXPECT_EQ(solid->sourceFormat, ClipArt::VECTOR);
}

TEST_F(ClipArtTest, RisingBundleVersionEmptiesTheThumbnailCacheOnce)
{
    const KwFilePath cached(ClipArtStore::GetThumbnailsFolderPath(), "old_thumb.png");
    ASSERT_TRUE(KwFileSave(cached, "x", 1));
    (void)KwFileSaveNumSetting("clip-art-bundle-version", 4);
    // An equal version leaves the cache alone; only the rise from 4 to 5 below empties it, and the
    // folder itself is there afterwards.
    LoadCatalogue("bundleVersion = 4\n");
    EXPECT_TRUE(KwFileExists(cached));
    LoadCatalogue("bundleVersion = 5\n");
    EXPECT_FALSE(KwFileExists(cached));
    EXPECT_TRUE(KwFileDirExists(ClipArtStore::GetThumbnailsFolderPath()));
    // The new version is stored a little later, after the load.
    _KwAsyncYieldWhile([] { return KwFileLoadNumSetting("clip-art-bundle-version", 0) != 5; });
    // The wait before this has no time limit: it turns the event loop until the stored number is
    // 5.
    EXPECT_EQ(KwFileLoadNumSetting("clip-art-bundle-version", 0), 5);
}

TEST_F(ClipArtTest, PiecesAreCopiedFromTheResourcesOnce)
{
    store->Load();
    // Asking for the path is what brings the piece over: SetUp has emptied the shared folder, and
    // the file is there after the call.
    const KwFilePath seal = store->GetPieceFilePath("Seal.png");
    ASSERT_TRUE(seal);
    EXPECT_TRUE(QString(seal.GetQString()).contains("/Clip-Art/"));
    EXPECT_TRUE(KwFileExists(seal));
    EXPECT_FALSE(store->GetPieceFilePath("Missing.png"));
    // A name that leads out of the piece folder gives an empty path, as a missing piece does.
    EXPECT_FALSE(store->GetPieceFilePath("../ClipArt.ini"));
}

TEST_F(ClipArtTest, SolidFrameBarsLandWhereTheGeometrySays)
{
    // The sizes come from the shorter side: a corner is 800 × 0.05 / 2 = 20 and the inset 800 ×
    // 0.1 / 2 = 40. The call below gives the scale, the inset and the main colour, red, after the
    // flags; the second colour, blue, comes near the end.
    LoadCatalogue("[S]\nfileName = Solid\noutputScheme = SOLID_COLOR_FRAME\nscale0 = 0.05\n");
    // 1000 x 800, inset 0.1: i = 40; corner size 20: t = 10.
    const KwImage frame = store->GetImage(Crc("Solid"), 1000, 800, BITMAP_SCALE_1 | BITMAP_ARGB32, 1, 0.1f, 1,
                                          0, 0, 0, 0, 0, 1, 1);
    ASSERT_FALSE(frame.IsNull());
    EXPECT_EQ(frame.GetQImage().size(), QSize(1000, 800));
    const QRgb red = qRgb(255, 0, 0);
    // The bar covers x 40 to 959 and y 40 to 49, so this pixel and the next are its first and
    // last; the two alpha checks look just outside it.
    EXPECT_EQ(At(frame, 40, 40), red); // top bar (40, 40, 920, 10)
    EXPECT_EQ(At(frame, 959, 49), red);
    EXPECT_EQ(qAlpha(At(frame, 40, 39)), 0);
    EXPECT_EQ(qAlpha(At(frame, 960, 45)), 0);
    EXPECT_EQ(At(frame, 500, 755), red); // bottom bar (40, 750, 920, 10)
    // The side bars start at 49 and end at 750, one row inside the top and the bottom bar, so no
    // gap shows at the joints.
    EXPECT_EQ(At(frame, 40, 400), red);  // left bar (40, 49, 10, 702)
    EXPECT_EQ(At(frame, 955, 400), red); // right bar
    EXPECT_EQ(qAlpha(At(frame, 500, 400)), 0);
    // The outline (50, 50, 900, 700) in the second colour.
    EXPECT_GT(qBlue(At(frame, 50, 400)), 128);
    // The line lies on the border between rows 749 and 750, so its colour may fall on either or be
    // shared; the sum accepts each case.
    EXPECT_GT(qBlue(At(frame, 500, 750)) + qBlue(At(frame, 500, 749)), 128);
    EXPECT_EQ(qAlpha(At(frame, 60, 400)), 0);
}

TEST_F(ClipArtTest, TiledFrameCornersMirrorAndTilesStopAtTheCorners)
{
    // An L-shaped red corner, green top tiles, blue side tiles; 8 pixels each.
    WritePiece("Tiles_c.png", 8, 8,
               [](int x, int y) { return x < 3 || y < 3 ? qRgb(255, 0, 0) : qRgba(0, 0, 0, 0); });
    WritePiece("Tiles_h.png", 8, 8, [](int, int y) { return y < 3 ? qRgb(0, 255, 0) : qRgba(0, 0, 0, 0); });
    WritePiece("Tiles_v.png", 8, 8, [](int x, int) { return x < 3 ? qRgb(0, 0, 255) : qRgba(0, 0, 0, 0); });
    LoadCatalogue(
        "[T]\nfileName = Tiles\noutputScheme = CORNER_AND_TILED_BARS\nsourceFormat = BITMAP\nscale0 = 0.3\n"
        "isMonochrome = false\n");
    // 310 x 200: corner size 30; the top band of 250 holds 8 whole tiles and a cut one.
    const KwImage frame =
        store->GetImage(Crc("Tiles"), 310, 200, BITMAP_SCALE_1 | BITMAP_ARGB32, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // The corner is 200 × 0.3 / 2 = 30 pixels, so the 3 of 8 painted pixels become arms about 11
    // wide. The checks keep clear of that edge, where scaling blends colours.
    ASSERT_FALSE(frame.IsNull());
    auto isRed = [&](int x, int y) { return qRed(At(frame, x, y)) > 200 && qGreen(At(frame, x, y)) < 60; };
    auto isGreen = [&](int x, int y) { return qGreen(At(frame, x, y)) > 200 && qRed(At(frame, x, y)) < 60; };
    auto isBlue = [&](int x, int y) { return qBlue(At(frame, x, y)) > 200 && qRed(At(frame, x, y)) < 60; };
    EXPECT_TRUE(isRed(2, 2));
    EXPECT_TRUE(isRed(2, 25));   // the corner's left arm
    EXPECT_TRUE(isRed(307, 25)); // mirrored: the arm on the right
    // Still inside the top right corner, which starts at x = 280, but below its upper arm and left
    // of its right one.
    EXPECT_EQ(qAlpha(At(frame, 283, 25)), 0);
    EXPECT_TRUE(isRed(2, 197));
    EXPECT_TRUE(isRed(307, 197));
    EXPECT_TRUE(isGreen(100, 3));
    EXPECT_TRUE(isGreen(100, 196)); // mirrored to the bottom edge
    EXPECT_EQ(qAlpha(At(frame, 100, 20)), 0);
    // 250 / 30 leaves 10 pixels for the cut tile, which ends at x = 280; drawn whole, it would
    // reach 300 and turn this pixel green.
    EXPECT_TRUE(isRed(285, 3)); // the cut tile never covers the corner
    EXPECT_TRUE(isBlue(3, 100));
    EXPECT_TRUE(isBlue(306, 100));
    EXPECT_EQ(qAlpha(At(frame, 155, 100)), 0);
}

TEST_F(ClipArtTest, SoleBarsNeedRoomBetweenTheCorners)
{
    WritePiece("Sole_c.png", 8, 8, [](int, int) { return qRgb(255, 0, 0); });
    // Just the upper half is painted, so a check can tell which way round a bar was drawn.
    WritePiece("Sole_b.png", 8, 8, [](int, int y) { return y < 4 ? qRgb(0, 255, 0) : qRgba(0, 0, 0, 0); });
    // Both items use the same two piece files, but their ids differ because one name has the
    // extension.
    LoadCatalogue(
        "[S]\nfileName = Sole.png\noutputScheme = CORNER_AND_SOLE_BARS\nscale0 = 0.4\n"
        "[S2]\nfileName = Sole\nsourceFormat = BITMAP\noutputScheme = CORNER_AND_SOLE_BARS\nscale0 = 0.8\n");
    // 300 x 100: corner size 20, bar 40 at (130, 0) on top and bottom, (0, 30) on the sides.
    KwImage frame = store->GetImage(Crc("Sole.png"), 300, 100, BITMAP_SCALE_1 | BITMAP_ARGB32, 1, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0);
    ASSERT_FALSE(frame.IsNull());
    // The bar is twice the corner size, 40, and centred: (300 - 40) / 2 = 130. Its painted half
    // ends at y = 20, so y = 30 is empty.
    EXPECT_GT(qGreen(At(frame, 150, 5)), 200);
    EXPECT_GT(qGreen(At(frame, 150, 95)), 200);
    EXPECT_EQ(qAlpha(At(frame, 150, 30)), 0);
    EXPECT_EQ(qAlpha(At(frame, 100, 5)), 0);
    // Two columns are added up because either half of the side bar may be the painted one.
    EXPECT_GT(qAlpha(At(frame, 5, 50)) + qAlpha(At(frame, 35, 50)), 0); // a side bar
    EXPECT_GT(qRed(At(frame, 295, 95)), 200);
    // 70 x 300 with a corner size of 28 is narrower than 2 x 28 + 56: corners only on top and bottom,
    // and side bars.
    frame =
        store->GetImage(Crc("Sole"), 70, 300, BITMAP_SCALE_1 | BITMAP_ARGB32, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_FALSE(frame.IsNull());
    // x = 35 lies between the corners, which end at 28 and begin again at 42; a bar drawn despite
    // the lack of room would show here.
    EXPECT_EQ(qAlpha(At(frame, 35, 5)), 0);
    EXPECT_EQ(qAlpha(At(frame, 35, 295)), 0);
    EXPECT_GT(qRed(At(frame, 5, 5)), 200);
    EXPECT_GT(qAlpha(At(frame, 5, 150)) + qAlpha(At(frame, 50, 150)), 0);
}

TEST_F(ClipArtTest, OnePieceBitmapFollowsItsAspect)
{
    WritePiece("Wide.png", 200, 100, [](int, int) { return qRgb(10, 20, 30); });
    LoadCatalogue("[W]\nfileName = Wide.png\n");
    // The pointer leads into the store's own items, so it is not used again after the next
    // catalogue is loaded.
    ClipArt* item = store->FindItem(Crc("Wide.png"));
    ASSERT_NE(item, nullptr);
    const KwImage picture =
        store->GetImage(item->id, 400, 400, BITMAP_SCALE_1 | BITMAP_ARGB32, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_FALSE(picture.IsNull());
    // The box is square but the piece is 2 : 1, so the width decides: 400 × 200. The item
    // remembers this size.
    EXPECT_EQ(picture.GetQImage().size(), QSize(400, 200));
    EXPECT_EQ(item->pieceSize.Get().w, 400);
    EXPECT_EQ(item->pieceSize.Get().h, 200);
    // A tint moves the colour towards the given one.
    const KwImage tinted =
        store->GetImage(item->id, 40, 40, BITMAP_SCALE_1 | BITMAP_ARGB32, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0);
    // The strength after the colour is 1, so the piece's own colour is gone and the pixel is pure
    // white.
    EXPECT_EQ(At(tinted, 5, 5), qRgb(255, 255, 255));
    // A missing piece gives no picture.
    LoadCatalogue("[M]\nfileName = Missing.png\n");
    EXPECT_TRUE(
        store->GetImage(Crc("Missing.png"), 40, 40, BITMAP_SCALE_1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0).IsNull());
    // An id that no item has gives no picture either.
    EXPECT_TRUE(store->GetImage(12345, 40, 40, BITMAP_SCALE_1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0).IsNull());
}

// The canvas composes on its picture queue while the main thread asks the item's size (a new watermark's
// picture size, the pickers): the main thread reads a whole size, one composition's width with its height.
TEST_F(ClipArtTest, ASizeRememberedOnAWorkerReadsWholeOnTheMainThread)
{
    WritePiece("Wide.png", 200, 100, [](int, int) { return qRgb(10, 20, 30); });
    LoadCatalogue("[W]\nfileName = Wide.png\n");
    const double id = Crc("Wide.png");
    // One composition before the worker starts, so that a size is already remembered at the first
    // read below.
    ASSERT_FALSE(store->GetImage(id, 400, 400, BITMAP_SCALE_1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0).IsNull());
    std::atomic<bool> done{false};
    // The task works on this function's local variables by reference, so the function may not end
    // before done is set.
    _KwAsyncCreateTask("compose", __FILE__, __LINE__, "AUTO-QUEUE", 0, false, true, [&] {
        for (int i = 0; i < 20; ++i)
            (void)store->GetImage(id, float(100 + 20 * i), 400, BITMAP_SCALE_1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        done = true;
    });
    bool whole = true; // the worker uses the store until it is done: no early return
    while (!done) {
        KwGSize size{0, 0};
        // Each picture is 2 : 1, so a width from one composition with the height of another breaks
        // the equation. Once false, the flag stays false.
        whole = whole && store->GetItemSize(id, &size) && size.w == 2 * size.h;
        // A read a millisecond, as a page reads it: the thread sanitizer keeps the stacks of both sides.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(whole);
    KwGSize last{0, 0};
    ASSERT_TRUE(store->GetItemSize(id, &last));
    // The last round has i = 19: a width of 100 + 20 × 19 = 480 and half of that as the height.
    EXPECT_EQ(last.w, 480);
    EXPECT_EQ(last.h, 240);
}

TEST_F(ClipArtTest, ThumbnailsComeFromTheCacheAndKnowTheirColour)
{
    WritePiece("Badge.png", 20, 20, [](int, int) { return qRgb(200, 0, 0); });
    LoadCatalogue(
        "[B]\nfileName = Badge.png\n[FOLDER x]\nname = Marks\n[V]\nfileName = Mark.svg\nfolder = Marks\n");
    // Thumbnails lie outside the folders that SetUp empties, so a file of an earlier run could be
    // taken for a fresh one.
    QDir(ClipArtStore::GetThumbnailsFolderPath().GetQString()).removeRecursively();
    const double id = Crc("Badge.png");
    EXPECT_TRUE(store->GetThumbnail(0, 50, 50, 's').IsNull());
    // This call only looks for a finished thumbnail and makes none.
    EXPECT_TRUE(store->HasThumbnailReady(id, 50, 50, 's').IsNull());
    const KwImage first = store->GetThumbnail(id, 50, 50, 's');
    ASSERT_FALSE(first.IsNull());
    const KwFilePath file = store->GetThumbnailFilePath(id, 50.7f, 's');
    // The name holds the item, the size cut to a whole number (50.7 becomes 50), the style letter
    // and the colour, so each combination has its own file.
    EXPECT_TRUE(QString(file.GetQString()).endsWith("/clip-art-thumbnails/Badge_50_s_000000_thumb.png"));
    // The picture is returned before its file is written, so the event loop has to turn until the
    // file appears.
    _KwAsyncYieldWhile([&] { return !KwFileExists(file); });
    ASSERT_TRUE(KwFileExists(file));
    // The second request reads the file and leaves the white flag alone.
    forceWhiteClipArtThumbnail = true;
    const KwImage second = store->GetThumbnail(id, 50, 50, 's');
    EXPECT_FALSE(second.IsNull());
    EXPECT_TRUE(forceWhiteClipArtThumbnail.load());
    EXPECT_FALSE(store->HasThumbnailReady(id, 50, 50, 's').IsNull());

    // Monochrome vector art asked in white has a file of its own.
    const double mark = Crc("Mark.svg");
    EXPECT_TRUE(QString(store->GetThumbnailFilePath(mark, 50, 'S').GetQString()).contains("_S_FFFFFF_"));
    // The flag is global; putting it back to false also leaves it so for the tests that follow.
    forceWhiteClipArtThumbnail = false;
    EXPECT_TRUE(QString(store->GetThumbnailFilePath(mark, 50, 'S').GetQString()).contains("_S_000000_"));
    EXPECT_FALSE(store->GetThumbnailFilePath(777, 50, 's'));
}

TEST_F(ClipArtTest, VectorArtFitsItsViewBoxAndTakesTheColour)
{
    store->Load();
    const uint32_t flags = BITMAP_SCALE_1 | BITMAP_ARGB32;
    // The arrow's view box is 2 : 1.
    KwImage arrow = store->GetImage(Crc("Arrow"), 400, 400, flags, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_FALSE(arrow.IsNull());
    EXPECT_EQ(arrow.GetQImage().size(), QSize(400, 200));
    // A size below one pixel still gives a picture: 0.5 × 0.25 comes out as 4 × 2, with the shape
    // kept.
    arrow = store->GetImage(Crc("Arrow"), 0.5f, 0.25f, flags, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_FALSE(arrow.IsNull());
    EXPECT_EQ(arrow.GetQImage().size(), QSize(4, 2));
    // Monochrome art is drawn in the colour asked for.
    const KwImage star = store->GetImage(Crc("Star"), 100, 100, flags, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_FALSE(star.IsNull());
    EXPECT_EQ(At(star, 50, 50), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(At(star, 2, 2)), 0);
    // A damaged shared copy is replaced from the resources.
    const KwFilePath shared = store->GetPieceFilePath("Heart.bsvg");
    // The path is that of the shared copy, so this spoils the copy and not the resource from which
    // it is made again.
    ASSERT_TRUE(KwFileSave(shared, "garbage", 7));
    EXPECT_FALSE(store->GetImage(Crc("Heart"), 50, 50, flags, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0).IsNull());

    // A vector frame: its corner lands in the corners, its bars between them.
    const KwImage frame =
        store->GetImage(Crc("Classic Frame"), 400, 300, flags, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0);
    ASSERT_FALSE(frame.IsNull());
    // The four corners and the middle of each side, mirrored about the centre: 397 is 399 - 2, and
    // 297 is 299 - 2.
    for (QPoint p : {QPoint(2, 2), QPoint(397, 2), QPoint(2, 297), QPoint(397, 297), QPoint(200, 3),
                     QPoint(200, 296), QPoint(3, 150), QPoint(396, 150)})
        EXPECT_EQ(At(frame, p.x(), p.y()), qRgb(0, 0, 255)) << p.x() << "," << p.y();
    EXPECT_EQ(qAlpha(At(frame, 200, 150)), 0);

    // The border detail thumbnail keeps the top-left part of a magnified frame.
    const KwImage detail = store->GetThumbnail(Crc("Classic Frame"), 100, 100, 'B');
    ASSERT_FALSE(detail.IsNull());
    EXPECT_EQ(detail.GetSize().w, 100);
    EXPECT_EQ(detail.GetSize().h, 100);
}

TEST_F(ClipArtTest, ANewBorderTakesTheFirstFrameOfTheCatalogueAndDraws)
{
    auto watermarks = std::make_unique<WatermarkStore>();
    const Watermark* border = watermarks->NewWatermark(Watermark::TYPE_BORDER);
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(border->clipArtId, Crc("Solid Frame"));
    EXPECT_GT(border->imageScale, 0);
    // GetCanvasImage takes the watermark's id, not the clip art's, and is not handed the
    // WatermarkStore; the store has to live until the last picture is drawn.
    const double id = border->id;
    const KwImage picture = GetClipArtStore().GetCanvasImage(id, 400, 300);
    ASSERT_FALSE(picture.IsNull());
    // The frame stands a little inside the edge (its inset), on all four sides.
    const auto drawnNear = [&](int x0, int y0, int dx, int dy) {
        // Walks up to 60 pixels inwards from the middle of one side and stops at the first that is
        // not fully transparent, so the exact inset does not matter.
        for (int i = 0; i < 60; i++)
            if (qAlpha(At(picture, x0 + i * dx, y0 + i * dy)) > 0) return true;
        return false;
    };
    EXPECT_TRUE(drawnNear(0, 150, 1, 0));
    EXPECT_TRUE(drawnNear(399, 150, -1, 0));
    EXPECT_TRUE(drawnNear(200, 0, 0, 1));
    EXPECT_TRUE(drawnNear(200, 299, 0, -1));
    EXPECT_EQ(qAlpha(At(picture, 200, 150)), 0) << "the photo shows through";
    if (qEnvironmentVariableIsSet("TESSARO_TEST_OUTPUT"))
        picture.GetQImage().save(qEnvironmentVariable("TESSARO_TEST_OUTPUT") + "/new-border.png");
}

TEST_F(ClipArtTest, CanvasPicturesOfVectorAndBorderWatermarks)
{
    LoadCatalogue("[S]\nfileName = Solid\noutputScheme = SOLID_COLOR_FRAME\nscale0 = 0.1\n");
    auto watermarks = std::make_unique<WatermarkStore>();
    Watermark border;
    border.id = 11;
    border.type = Watermark::TYPE_BORDER;
    border.clipArtId = Crc("Solid");
    border.imageScale = 1;
    border.colorR = 1;
    border.shadow = true;
    border.borderShadowRadius = 0.3f; // used as 0.1
    border.shadowK = 1;
    Watermark text;
    text.id = 12;
    text.type = Watermark::TYPE_TEXT;
    text.clipArtId = Crc("Solid");
    // Both go in at index 0, so the text pushes the border to index 1, where it is replaced
    // further down. The store holds copies: a later change to the local border has no effect until
    // it is assigned again.
    watermarks->watermarks.NewItem(0, &border);
    watermarks->watermarks.NewItem(0, &text);

    // A text watermark gives no picture even though its clip art exists; an unknown watermark id
    // gives none either.
    EXPECT_TRUE(store->GetCanvasImage(12, 200, 200).IsNull());
    EXPECT_TRUE(store->GetCanvasImage(99, 200, 200).IsNull());
    const KwImage picture = store->GetCanvasImage(11, 200, 200);
    ASSERT_FALSE(picture.IsNull());
    EXPECT_EQ(picture.GetQImage().size(), QSize(200, 200));
    // Bars of 5 (corner size 10); the shadow falls inward, fading with the distance.
    EXPECT_EQ(At(picture, 2, 100), qRgb(255, 0, 0));
    // The bar ends at x = 5, so 8 is just inside the frame and 40 well away from it.
    const int near = qAlpha(At(picture, 8, 100)), far = qAlpha(At(picture, 40, 100));
    EXPECT_GT(near, 0);
    EXPECT_GT(near, far);
    border.shadow = false;
    watermarks->watermarks.items[1] = border;
    // With the shadow off, the same pixel beside the bar is empty, so what was found there before
    // was the shadow.
    EXPECT_EQ(qAlpha(At(store->GetCanvasImage(11, 200, 200), 8, 100)), 0);
}
