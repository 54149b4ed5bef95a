#include "support/ClipArtFixture.h"
#include "support/FullDiskScope.h"
#include "support/StoreTestFixture.h"

#include "imaging/KwBitmap.h"

#include "core/KwFileStack.h"
#include "core/KwLocalize.h"
#include "model/WatermarkFields.h"

#include <cmath>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>

namespace {

// One record of every kind with values of its own in the fields its kind keeps.
void FillEveryKind(WatermarkStore& store)
{
    for (int32_t type = 14; type >= 1; --type) {
        Watermark* w = store.NewWatermark(type);
        ASSERT_NE(w, nullptr);
        w->x = 0.25f;
        w->angle = 12.5f;
        w->opacity = 0.5f;
        w->tile = true;
        w->tileGapX = 0.3f;
        w->hFlip = true;
        switch (type) {
        case Watermark::TYPE_TEXT:
            w->text = "Line 1\nLine 2; tab\there";
            w->textAlignment = 3;
            w->fx3d = 4;
            break;
        case Watermark::TYPE_ARC_TEXT:
            w->text = "Around";
            w->textArcOutward = true;
            w->opacity3 = 0.4f;
            break;
        case Watermark::TYPE_GRAPHIC:
            w->imageFileName = "image.png";
            w->imageWidth = 640;
            w->imageTintK = 0.3f;
            break;
        case Watermark::TYPE_VECTOR:
            w->imageFileName = "Star";
            w->clipArtId = 1234;
            break;
        case Watermark::TYPE_BORDER:
            w->imageFileName = "Frame 2";
            w->borderInset = 0.05f;
            w->borderShadowRadius = 3;
            break;
        case Watermark::TYPE_QRCODE:
            w->text = "https://example.org/?a=1;b=2";
            w->qrBorderSize = 0.3f;
            break;
        case Watermark::TYPE_SIGNATURE:
            w->scanEmpty = true;
            w->signatureBrushSize = 14;
            break;
        case Watermark::TYPE_STEGO:
            w->text = "hidden";
            w->hiddenTextPassword = "pass word";
            break;
        case Watermark::TYPE_METADATA:
            w->authorTag = "Ann";
            w->keywordsTag = "a, b";
            w->useCaptionAsTitle = true;
            break;
        case Watermark::TYPE_EXPORT_OPS:
            w->exportPhotoFileType = "public.png";
            w->exportCustomAlbumName = "Out";
            break;
        case Watermark::TYPE_CROP:
            w->sizeMode = 2;
            w->imageWidth = 1200;
            w->imageHeight = 800;
            w->sizeDx = -0.5f;
            break;
        case Watermark::TYPE_FILTER: w->filterBlendLevel = 0.7f; break;
        case Watermark::TYPE_LINES:
            w->linesCorners = true;
            w->linesType = 3;
            break;
        case Watermark::TYPE_COVER:
            w->coverPlacement = 2;
            w->coverFillMode = 1;
            w->coverShape = 2;
            break;
        }
    }
    const double first = store.watermarks.items[0].id, third = store.watermarks.items[2].id;
    store.activeWatermarkIds.NewItem(0, &third);
    store.activeWatermarkIds.NewItem(1, &first);
}

} // namespace

TEST_F(StoreTest, EveryKindRoundTripsToEqualRecordsAndTheSameText)
{
    services.editedId = 0;
    FillEveryKind(*store);
    ASSERT_TRUE(store->FlushPendingSave());
    store->Load();
    ASSERT_EQ(store->watermarks.numberOfItems, 14);
    // The fields of each kind come back.
    const Watermark* text = &store->watermarks.items[0];
    EXPECT_EQ(text->type, Watermark::TYPE_TEXT);
    EXPECT_STREQ(text->text, "Line 1\nLine 2; tab\there");
    EXPECT_EQ(text->fx3d, 4);
    EXPECT_EQ(text->textAlignment, 3);
    EXPECT_FLOAT_EQ(text->angle, 12.5f);
    EXPECT_TRUE(text->tile);
    EXPECT_STREQ(store->watermarks.items[7].hiddenTextPassword, "pass word");
    EXPECT_STREQ(store->watermarks.items[11].filter.name, "CIBloom");
    EXPECT_FLOAT_EQ(store->watermarks.items[11].filterBlendLevel, 0.7f);
    EXPECT_EQ(store->watermarks.items[10].sizeMode, 2);
    EXPECT_EQ(store->watermarks.items[10].imageHeight, 800);
    EXPECT_EQ(store->watermarks.items[13].coverPlacement, 2);
    EXPECT_EQ(store->watermarks.items[4].borderShadowRadius, 3);
    EXPECT_EQ(store->activeWatermarkIds.numberOfItems, 2);

    // From here on the records are as the file keeps them: a save and a load change nothing.
    const QByteArray firstText = StoreText();
    KwArray<Watermark> loaded = store->watermarks;
    const KwArray<double> active = store->activeWatermarkIds;
    store->Save();
    ASSERT_TRUE(store->FlushPendingSave());
    const QByteArray secondText = StoreText();
    store->Load();
    ASSERT_EQ(store->watermarks.numberOfItems, loaded.numberOfItems);
    for (int i = 0; i < loaded.numberOfItems; ++i) {
        EXPECT_TRUE(store->watermarks.items[i].IsEqual(loaded.items[i])) << i;
        EXPECT_EQ(store->watermarks.items[i].id, loaded.items[i].id);
        EXPECT_EQ(store->watermarks.items[i].timeCreated, loaded.items[i].timeCreated);
    }
    for (int i = 0; i < active.numberOfItems; ++i)
        EXPECT_EQ(store->activeWatermarkIds.items[i], active.items[i]);
    store->Save();
    ASSERT_TRUE(store->FlushPendingSave());
    EXPECT_EQ(StoreText(), secondText);
    EXPECT_TRUE(secondText.startsWith("[MAIN]\n\n"));
    // Folders keep their names across a reload: the id has the folder's precision.
    const Watermark& filter = store->watermarks.items[11];
    EXPECT_TRUE(KwFileExists(KwFilePath(WatermarkStore::GetWatermarkDirPath(&filter), "filter")));
    (void)firstText;
}

// A record just made reads back with the shadow and tint it had: the file keeps only their strengths.
TEST_F(StoreTest, NewRecordsReadBackWithTheirShadowAndTint)
{
    services.editedId = 0;
    struct Made
    {
        double id;
        bool shadow, tinted;
        float shadowK, tintK;
    };
    std::vector<Made> made;
    for (int32_t type = 1; type <= 14; ++type) {
        // The crop and the filter are not drawn: their files keep no shadow.
        if (type == Watermark::TYPE_CROP || type == Watermark::TYPE_FILTER) continue;
        const Watermark* w = store->NewWatermark(type);
        ASSERT_NE(w, nullptr) << type;
        made.push_back({w->id, w->shadow, w->imageTinted, w->shadowK, w->imageTintK});
    }
    ASSERT_TRUE(store->FlushPendingSave());
    store->Load();
    for (const Made& m : made) {
        const Watermark* back = store->FindWatermark(m.id);
        ASSERT_NE(back, nullptr);
        SCOPED_TRACE(back->type);
        EXPECT_EQ(back->shadow, m.shadow);
        EXPECT_FLOAT_EQ(back->shadowK, m.shadowK);
        EXPECT_EQ(back->imageTinted, m.tinted);
        EXPECT_FLOAT_EQ(back->imageTintK, m.tintK);
    }
}

TEST_F(StoreTest, LoadAppliesTheConversionsAndRepairs)
{
    LoadText(R"([MAIN]

version=103

[WATERMARK 1]

version=101
type=TEXT
name=Old Size
id=1001
text=Hello
textFontSize=102.4
pinToRight=true
opacity=300
colorR=-1

[WATERMARK 2]

version=103
type=CROP
name=Crop
id=1002
sizeMode=1
imageWidth=30
imageHeight=20000
sizeZoom=11

[WATERMARK 3]

version=103
type=TEXT
id=1003
text=no name

[WATERMARK 4]

version=103
name=No Kind
id=1004

[WATERMARK 5]

version=103
type=INVALID
name=Invalid Kind
id=1005

[WATERMARK 6]

name=Legacy
text=Legacy text

[WATERMARK 7]

version=103
type=COVER
name=My Censor 2
id=1007
autoCoverFaces=true
coverTarget=1
coverWidth=0.2
coverHeight=0.1
x=0.5
y=0.5

[WATERMARK 8]

version=103
type=COVER
name=My Censorship
id=1008
coverPlacement=0

[WATERMARK 9]

version=103
type=TEXT
name=your watermark name 3
id=1009
text=placeholder

[WATERMARK 10]

version=103
type=TEXT
name=Twice
id=1010
text=first

[WATERMARK 11]

version=103
type=TEXT
name=Twice
id=1010
text=second

[WATERMARK 12]

version=103
type=GRAPHIC
name=Lost Picture
id=1012
imageFileName=/nowhere/at/all/logo.png

[WATERMARK 13]

version=103
type=TEXT
name=Disabled
id=1013
text=x
disabled=true

[WATERMARK 14]

version=103
type=QRCODE
name=No Picture Name
id=1014
text=x
imageFileName=/nowhere/at/all/

[ACTIVE]

numActiveWatermarkIds=3
activeWatermarkId 1=1001
activeWatermarkId 2=1010
activeWatermarkId 3=1012
editedWatermarkId=1002
)");
    const Watermark* old = Named("Old Size");
    ASSERT_NE(old, nullptr);
    EXPECT_FLOAT_EQ(old->textFontSize, 0.1f);
    EXPECT_EQ(old->horPosPin, 1);
    EXPECT_EQ(old->verPosPin, 3);
    EXPECT_EQ(old->opacity, 1);
    EXPECT_EQ(old->colorR, 0);
    EXPECT_TRUE(old->isDefault);
    EXPECT_STREQ(old->textFontName, "Helvetica Neue");

    const Watermark* crop = Named("Crop");
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->sizeMode, 2);
    EXPECT_EQ(crop->imageWidth, 64);
    EXPECT_EQ(crop->imageHeight, 20000);
    EXPECT_EQ(crop->sizeZoom, 10); // clamped to its field's range

    EXPECT_EQ(store->FindWatermark(1003), nullptr);
    EXPECT_EQ(Named("No Kind"), nullptr);
    EXPECT_EQ(Named("Invalid Kind"), nullptr);
    EXPECT_EQ(Named("your watermark name 3"), nullptr);
    EXPECT_EQ(Named("Disabled"), nullptr);
    // A picture written with a full path that no longer exists (another machine, a moved data root)
    // is looked for in the record's own folder; only a name that leaves no file name drops a record.
    const Watermark* moved = Named("Lost Picture");
    ASSERT_NE(moved, nullptr);
    EXPECT_STREQ(moved->imageFileName, "logo.png");
    EXPECT_EQ(WatermarkStore::GetWatermarkImagePath(moved).GetQString(),
              WatermarkStore::GetWatermarkDirPath(moved).GetQString() + "/logo.png");
    EXPECT_EQ(Named("No Picture Name"), nullptr);

    const Watermark* legacy = nullptr;
    for (const Watermark& w : store->watermarks)
        if (w.text == "Legacy text") legacy = &w;
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->type, Watermark::TYPE_TEXT);
    EXPECT_GE(legacy->x, 0);
    EXPECT_LE(legacy->x, 0.85f);
    EXPECT_GT(legacy->id, 0);

    const Watermark* cover = store->FindWatermark(1007);
    ASSERT_NE(cover, nullptr);
    EXPECT_STREQ(cover->name, "My Redact 2");
    EXPECT_EQ(cover->coverPlacement, 2);
    EXPECT_EQ(cover->coverShape, 0);
    EXPECT_FLOAT_EQ(cover->x, 0.4f);
    EXPECT_FLOAT_EQ(cover->y, 0.45f);
    EXPECT_STREQ(store->FindWatermark(1008)->name, "My Censorship");
    EXPECT_EQ(store->FindWatermark(1008)->coverShape, 1);

    int twice = 0;
    for (const Watermark& w : store->watermarks) twice += w.id == 1010;
    EXPECT_EQ(twice, 1);
    EXPECT_STREQ(store->FindWatermark(1010)->text, "second");

    ASSERT_EQ(store->activeWatermarkIds.numberOfItems, 3);
    EXPECT_EQ(store->activeWatermarkIds.items[1], 1010);
    EXPECT_STREQ(store->defaultFilterName, "CIBloom");
    EXPECT_EQ(services.editedId, 1002);
    // The removed placeholder record made the store save itself.
    WaitForSave();
    EXPECT_FALSE(StoreText().contains("your watermark name"));
}

TEST_F(StoreTest, CoverChoicesAreNormalisedOnLoad)
{
    // {fill mode, shape, placement} as stored and as loaded: an unknown mode is solid, an unknown shape
    // the rounded bar, and sunglasses over the full face sit on the eyes.
    const int cases[][6] = {{9, 4, 1, 0, 0, 1}, {-3, -1, 0, 0, 0, 0}, {3, 1, 2, 3, 1, 1},
                            {3, 2, 1, 3, 2, 1}, {1, 2, 2, 1, 2, 2},   {2, 1, 0, 2, 1, 0}};
    QString text = QStringLiteral("[MAIN]\n\nversion=103\n\n");
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        text += QStringLiteral("[WATERMARK %1]\n\nversion=103\ntype=COVER\nname=Cover %1\nid=%2\n"
                               "coverFillMode=%3\ncoverShape=%4\ncoverPlacement=%5\n\n")
                    .arg(n)
                    .arg(2000 + n)
                    .arg(c[0])
                    .arg(c[1])
                    .arg(c[2]);
    }
    text += QStringLiteral("[WATERMARK 7]\n\nversion=103\ntype=COVER\nname=Not A Number\nid=2007\n"
                           "coverPlacement=0\ncoverWidth=nan\ncoverStrength=inf\n\n");
    text += QStringLiteral("[ACTIVE]\n\nnumActiveWatermarkIds=0\n");
    LoadText(text.toUtf8());
    n = 0;
    for (const auto& c : cases) {
        const Watermark* w = store->FindWatermark(2000 + ++n);
        ASSERT_NE(w, nullptr) << n;
        EXPECT_EQ(w->coverFillMode, c[3]) << n;
        EXPECT_EQ(w->coverShape, c[4]) << n;
        EXPECT_EQ(w->coverPlacement, c[5]) << n;
    }
    const Watermark* odd = store->FindWatermark(2007);
    ASSERT_NE(odd, nullptr);
    EXPECT_FLOAT_EQ(odd->coverWidth, 0.35f);
    EXPECT_FLOAT_EQ(odd->coverStrength, 0.5f);
}

// Numbers that are not finite, or far outside what a watermark can hold, read back as numbers the canvas
// and an export draw alike: each in its field's range, a non-finite one as the key's missing value; and
// the repaired record reads back the same after a save.
TEST_F(StoreTest, NonFiniteAndWildNumbersAreRepairedOnLoad)
{
    LoadText(R"([MAIN]

version=103

[WATERMARK 1]

version=103
type=TEXT
name=Not Finite
default=false
id=4001
text=Hi
x=nan
y=-inf
angle=inf
textFontSize=nan
textVSpacing=inf
tileX0=nan
tileGap=-inf
timeCreated=nan

[WATERMARK 2]

version=103
type=GRAPHIC
name=Huge
default=false
id=4002
x=1e30
y=0.1
angle=-1e20
imageScale=inf
imageWidth=-inf
imageHeight=1e38

[WATERMARK 3]

version=103
type=ARC_TEXT
name=Arc
default=false
id=4003
text=Round
x=0.25
y=0.75
angle=30
textArcRadius=nan
textArcAngle0=-inf

[ACTIVE]

numActiveWatermarkIds=0
)");
    const Watermark* text = store->FindWatermark(4001);
    const Watermark* huge = store->FindWatermark(4002);
    const Watermark* arc = store->FindWatermark(4003);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(huge, nullptr);
    ASSERT_NE(arc, nullptr);
    EXPECT_EQ(text->x, 0);
    EXPECT_EQ(text->y, 0);
    EXPECT_EQ(text->angle, 0);
    EXPECT_FLOAT_EQ(text->textFontSize, 0.1f);
    EXPECT_EQ(text->textVSpacing, 1);
    EXPECT_FLOAT_EQ(text->tileX0, 0.1f);
    EXPECT_EQ(text->tileGap, 0);
    EXPECT_GT(text->timeCreated, 0) << "a time that is not a number becomes the time of loading";
    EXPECT_EQ(huge->x, 10000);
    EXPECT_FLOAT_EQ(huge->y, 0.1f);
    EXPECT_EQ(huge->angle, -360);
    EXPECT_FLOAT_EQ(huge->imageScale, 0.4f);
    EXPECT_EQ(huge->imageWidth, 0);
    EXPECT_EQ(huge->imageHeight, 1000000);
    EXPECT_FLOAT_EQ(arc->textArcRadius, 0.2f);
    EXPECT_EQ(arc->textArcAngle0, 0);
    EXPECT_FLOAT_EQ(arc->x, 0.25f) << "numbers in range stay as they are";
    EXPECT_FLOAT_EQ(arc->angle, 30);
    // Every float of every record is finite now.
    for (const Watermark& w : store->watermarks)
        for (const WatermarkField& field : GetWatermarkFields())
            if (const auto* member = std::get_if<float Watermark::*>(&field.member);
                member && field.Reads(w.type))
                EXPECT_TRUE(std::isfinite(w.**member))
                    << w.name.GetQString().toStdString() << " " << field.key;

    // The repaired records are saved as they now are, and read back unchanged.
    const Watermark before = *text;
    store->GotModified(4001);
    WaitForSave();
    LoadText(StoreText());
    ASSERT_NE(store->FindWatermark(4001), nullptr);
    EXPECT_TRUE(store->FindWatermark(4001)->IsEqual(before));
}

TEST_F(StoreTest, TheActiveListIsReadWholeOrNotAtAll)
{
    const char* lists[] = {"numActiveWatermarkIds=2\nactiveWatermarkId 1=1\nactiveWatermarkId 2=5\n",
                           "numActiveWatermarkIds=2\nactiveWatermarkId 1=1\n",
                           "numActiveWatermarkIds=2\nactiveWatermarkId 1=1\nactiveWatermarkId 2=1e-9\n"};
    for (const char* list : lists) {
        LoadText(
            QByteArray(
                "[MAIN]\n\nversion=103\n\n[WATERMARK 1]\n\nversion=103\ntype=TEXT\nname=A\nid=1\n"
                "text=a\n\n[WATERMARK 2]\n\nversion=103\ntype=TEXT\nname=B\nid=2\ntext=b\n\n[ACTIVE]\n\n") +
            list);
        EXPECT_EQ(store->watermarks.numberOfItems, 2);
        EXPECT_EQ(store->activeWatermarkIds.numberOfItems, 0) << list;
    }
}

TEST_F(StoreTest, WithoutAStoreFileTheDefaultStoreIsLoadedWithTheOneTimeRecordWhichIsKept)
{
    (void)KwFileSaveNumSetting("HadInstagramWatermark4", 0);
    store->Load();
    ASSERT_GT(store->watermarks.numberOfItems, 3);
    // The one-time crop record stands first, inactive, once.
    const Watermark& crop = store->watermarks.items[0];
    EXPECT_EQ(crop.type, Watermark::TYPE_CROP);
    EXPECT_TRUE(crop.isDefault);
    EXPECT_FALSE(crop.selected);
    EXPECT_EQ(crop.imageWidth, 1024);
    EXPECT_EQ(KwFileLoadNumSetting("HadInstagramWatermark4", 0), 1);
    // Sample names are localised; signature samples are signatures.
    for (const Watermark& w : store->watermarks) {
        EXPECT_TRUE(w.isDefault);
        EXPECT_FALSE(w.name.IsEmpty());
    }
    ASSERT_NE(Named("Ada Inkwell"), nullptr);
    EXPECT_EQ(Named("Ada Inkwell")->type, Watermark::TYPE_SIGNATURE);
    EXPECT_TRUE(KwFileExists(WatermarkStore::GetWatermarkImagePath(Named("Ada Inkwell"))));
    // Its picture is its own now, and the sample's picture is its unedited source.
    const KwFilePath folder = WatermarkStore::GetWatermarkDirPath(Named("Ada Inkwell"));
    EXPECT_TRUE(KwFileExists(KwFilePath(folder, "image.png")));
    EXPECT_TRUE(KwFileExists(KwFilePath(folder, "image0.jpg")));
    KwBitmap source;
    ASSERT_TRUE(store->GetWatermarkImage0(Named("Ada Inkwell")->id, &source));
    EXPECT_GT(source.width, 0);

    // The one-time record is written at once, by the store's first save: no backup.
    EXPECT_TRUE(KwFileExists(WatermarkStore::GetSharedFilePath()));
    EXPECT_EQ(KwFileStackCount(WatermarkStore::GetSharedFilePath()), 0);
    const double cropId = crop.id;

    // The next start, before anything else saved the store, still has it (and makes no second one).
    store.reset();
    store = std::make_unique<WatermarkStore>();
    store->Load();
    int crops = 0;
    for (const Watermark& w : store->watermarks)
        crops += w.type == Watermark::TYPE_CROP && w.imageWidth == 1024;
    EXPECT_EQ(crops, 1);
    EXPECT_EQ(store->watermarks.items[0].id, cropId);
}

TEST_F(StoreTest, ABurstOfChangesIsOneWriteAndOneBackup)
{
    const double id = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    WaitForSave();
    const int writes = WatermarkStore::GetWriteCount();
    // The test holds the delay's end: however slow the machine, the burst comes before it.
    store->saveDelay = 3600;
    for (int i = 0; i < 5; ++i) {
        store->FindWatermark(id)->x = 0.1f * i;
        store->GotModified(id);
        _KwAsyncYield(0.04);
    }
    EXPECT_TRUE(WatermarkStore::IsSaving());
    EXPECT_EQ(WatermarkStore::GetWriteCount(), writes);
    ASSERT_TRUE(store->FlushPendingSave()); // the delay ends
    EXPECT_EQ(WatermarkStore::GetWriteCount(), writes + 1);
    EXPECT_EQ(KwFileStackCount(WatermarkStore::GetSharedFilePath()), 1);
    EXPECT_TRUE(StoreText().contains("x=0.40000000596046"));
    store->saveDelay = WatermarkStore::kSaveDelay;

    // Nothing is written while the canvas tracks a drag.
    services.tracking = true;
    store->GotModified(id);
    EXPECT_FALSE(WatermarkStore::IsSaving());
    const int afterBurst = WatermarkStore::GetWriteCount();
    _KwAsyncYield(0.5);
    EXPECT_EQ(WatermarkStore::GetWriteCount(), afterBurst);
}

TEST_F(StoreTest, AChangeDuringAWriteIsSavedAfterIt)
{
    const double id = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    // Once the delay has passed and the copy is taken, the record changes again.
    _KwAsyncYield(0.45);
    store->FindWatermark(id)->text = "changed late";
    store->GotModified(id);
    WaitForSave();
    _KwAsyncYield(0.1);
    WaitForSave();
    EXPECT_TRUE(StoreText().contains("text=changed late"));
}

// Texts longer than a record's texts may be (a hostile store file or package) are cut to the limit on
// load, never inside a character.
TEST_F(StoreTest, TextsAreCutToTheirLimitOnLoad)
{
    const int limit = Watermark::kMaxTextLength;
    const QByteArray emoji = "\xF0\x9F\x98\x80"; // two UTF-16 units, across the limit
    LoadText("[MAIN]\n\nversion=103\n\n[WATERMARK 1]\n\nversion=103\ntype=TEXT\nid=77\nname=" +
             QByteArray(20000, 'n') + "\ntext=" + QByteArray(limit - 1, 'a') + emoji +
             QByteArray(100000, 'b') + "\ntextFontName=" + QByteArray(50000, 'f') + "\n\n[ACTIVE]\n\n");
    Watermark* w = store->FindWatermark(77);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->text.GetQString(), QString(limit - 1, QLatin1Char('a')));
    EXPECT_EQ(w->name.GetQString(), QString(limit, QLatin1Char('n')));
    EXPECT_EQ(w->textFontName.GetQString().size(), limit);
}

// A full disk: the save that fails is told once, in words that name the folder; the changes stay in
// memory, and the next change and the quit write them again once there is room.
TEST_F(StoreTest, AFailedSaveIsToldOnceAndWrittenAgainLater)
{
    const double id = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    ASSERT_TRUE(store->FlushPendingSave());
    const QByteArray before = StoreText();
    FullDiskScope disk({QString::fromLatin1(WatermarkStore::kStoreFileName)});
    for (const char* text : {"first change", "second change"}) {
        store->FindWatermark(id)->text = text;
        store->GotModified(id);
        WaitForSave();
    }
    EXPECT_EQ(StoreText(), before); // the old file stays whole
    EXPECT_TRUE(WatermarkStore::HasUnsavedChanges());
    ASSERT_EQ(FullDiskScope::alerts.size(), 1u);
    const QString folder = KwPathWithoutTrailingSlash(WatermarkStore::GetSharedDirPath().GetQString());
    EXPECT_TRUE(FullDiskScope::alerts[0].message.contains(QStringLiteral("disk is full")));
    EXPECT_TRUE(FullDiskScope::alerts[0].message.contains(folder))
        << FullDiskScope::alerts[0].message.toStdString();
    EXPECT_FALSE(store->FlushPendingSave()); // the quit tries again
    EXPECT_EQ(FullDiskScope::alerts.size(), 1u);

    disk.Fill({});
    ASSERT_TRUE(store->FlushPendingSave());
    EXPECT_TRUE(StoreText().contains("text=second change"));
    EXPECT_FALSE(WatermarkStore::HasUnsavedChanges());

    // Once a save has gone through, a new failure is told again; the next change after it writes.
    disk.Fill({QString::fromLatin1(WatermarkStore::kStoreFileName)});
    store->GotModified(id);
    WaitForSave();
    EXPECT_EQ(FullDiskScope::alerts.size(), 2u);
    disk.Fill({});
    store->FindWatermark(id)->text = "third change";
    store->GotModified(id);
    WaitForSave();
    EXPECT_TRUE(StoreText().contains("text=third change"));
    EXPECT_FALSE(WatermarkStore::HasUnsavedChanges());
}

TEST_F(StoreTest, ADamagedStoreFileIsReadFromItsNewestGoodBackup)
{
    store->NewWatermark(Watermark::TYPE_TEXT)->name = "Kept";
    ASSERT_TRUE(store->FlushPendingSave());
    store->NewWatermark(Watermark::TYPE_LINES);
    ASSERT_TRUE(store->FlushPendingSave()); // backup 1 now holds the store with "Kept" alone
    // The store file is cut short.
    const QByteArray text = StoreText();
    LoadText(text.left(text.size() / 2));
    ASSERT_EQ(store->watermarks.numberOfItems, 1);
    EXPECT_STREQ(store->watermarks.items[0].name, "Kept");
    // The damaged file itself goes onto the backups with the next save.
    store->Save();
    ASSERT_TRUE(store->FlushPendingSave());
    EXPECT_EQ(KwFileStackCount(WatermarkStore::GetSharedFilePath()), 2);

    // A save killed between renumbering the copies and writing the new copy 1 leaves a gap: the
    // copies that exist are read all the same, newest first.
    const KwFilePath store11 = WatermarkStore::GetSharedFilePath();
    ASSERT_TRUE(KwFileDelete(KwFileStackPath(store11, 0)));
    LoadText(text.left(text.size() / 3));
    ASSERT_EQ(store->watermarks.numberOfItems, 1);
    EXPECT_STREQ(store->watermarks.items[0].name, "Kept");
}

// Ids are kept at the 14 significant digits that the store file and the folder names hold: two ids
// that differ only beyond them are one record, never two records sharing one folder.
TEST_F(StoreTest, IdsThatDifferBeyondTheStoredDigitsAreOneRecord)
{
    const QByteArray sections = R"(
[WATERMARK 1]

version=103
type=GRAPHIC
name=First
id=7
imageFileName=image.png

[WATERMARK 2]

version=103
type=GRAPHIC
name=Second
id=7.000000000000001
imageFileName=image.png

[WATERMARK 3]

version=103
type=TEXT
name=Third
id=0.12345678901234567
text=x
)";
    LoadText("[MAIN]\n\nversion=103\n" + sections +
             "\n[ACTIVE]\n\nnumActiveWatermarkIds=2\nactiveWatermarkId 1=7.000000000000001\n"
             "activeWatermarkId 2=0.12345678901234567\n");
    ASSERT_EQ(store->watermarks.numberOfItems, 2);
    EXPECT_EQ(store->watermarks.items[0].id, 7);
    EXPECT_STREQ(store->watermarks.items[0].name, "Second");
    EXPECT_EQ(store->watermarks.items[1].id, 0.12345678901235);
    ASSERT_EQ(store->activeWatermarkIds.numberOfItems, 2);
    EXPECT_EQ(store->activeWatermarkIds.items[0], 7);
    EXPECT_EQ(store->activeWatermarkIds.items[1], 0.12345678901235);

    // A package of the same records updates the record in place.
    const KwFilePath package = KwFilePath::GetTempPath("ids.ini");
    WriteFile(package, "[MAIN]\n\nversion=103\n" + sections);
    KwArray<double> ids;
    store->LoadPackage(package, &ids);
    ASSERT_EQ(ids.numberOfItems, 3);
    EXPECT_EQ(ids.items[1], 7);
    EXPECT_EQ(store->watermarks.numberOfItems, 2);
    EXPECT_EQ(WatermarkStore::GetWatermarkDirPath(store->FindWatermark(7)).GetPathNameNSString(),
              "7.watermark");
    (void)KwFileDelete(package);
}

// A package whose name holds characters that the system never puts in names of its own is written and
// read like any other.
TEST_F(StoreTest, PackagesWithAnyNameLoad)
{
    store->NewWatermark(Watermark::TYPE_TEXT)->name = "Packed";
    const KwFilePath package = KwFilePath::GetTempPath("pack 100%?.ts+");
    store->SavePackage(package, nullptr);
    ASSERT_TRUE(KwFileExists(package));
    store->DeleteWatermark(Named("Packed")->id);
    KwArray<double> ids;
    store->LoadPackage(package, &ids);
    ASSERT_EQ(ids.numberOfItems, 1);
    EXPECT_NE(Named("Packed"), nullptr);
    (void)KwFileDelete(package);
}

// A process killed in the middle of saves in a loop leaves a store that loads with the last or the
// previous content.
TEST_F(StoreTest, KilledSavesLeaveAWholeStore)
{
    for (int i = 0; i < 3; ++i) store->NewWatermark(Watermark::TYPE_TEXT);
    ASSERT_TRUE(store->FlushPendingSave());
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each save writes the round and a counter into the first record's text.
            for (int n = 0;; ++n) {
                store->watermarks.items[0].text = KwStr("round %d save %d", round, n);
                store->Save();
                // The child is killed while it saves: its answer is never looked at.
                (void)store->FlushPendingSave();
            }
        }
        ::usleep(useconds_t(3000 + round * 1700));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        store->Load();
        ASSERT_EQ(store->watermarks.numberOfItems, 3) << "round " << round;
    }
}

TEST_F(StoreTest, AHostilePackageCannotReachOutsideTheWatermarkFolder)
{
    const KwFilePath victim(KwFilePath::GetAppGroupPath(), "victim.txt");
    WriteFile(victim, "precious");
    const KwFilePath package = KwFilePath::GetTempPath("hostile.ini");
    WriteFile(package, R"([MAIN]

version=103
numWatermarks=2

[WATERMARK 1]

version=103
type=GRAPHIC
name=Trojan
id=777
imageFileName=../../victim.txt

[WATERMARK 2]

version=103
type=QRCODE
name=Dots
id=778
text=x
imageFileName=..
)");
    KwArray<double> ids;
    store->LoadPackage(package, &ids);
    ASSERT_EQ(ids.numberOfItems, 2);
    Watermark* trojan = store->FindWatermark(777);
    ASSERT_NE(trojan, nullptr);
    EXPECT_STREQ(trojan->imageFileName, "victim.txt");
    EXPECT_STREQ(store->FindWatermark(778)->imageFileName, "");
    EXPECT_TRUE(WatermarkStore::GetWatermarkImagePath(trojan).GetQString().startsWith(
        WatermarkStore::GetWatermarkDirPath(trojan).GetQString() + "/"));
    store->DeleteWatermark(777);
    store->DeleteWatermark(778);
    EXPECT_TRUE(KwFileExists(victim));
    EXPECT_TRUE(KwFileExists(WatermarkStore::GetSharedDirPath(), true));
    (void)KwFileDelete(victim);
}

TEST_F(StoreTest, PackagesCarryTheActiveRecordsAndLoadInFront)
{
    Watermark* a = store->NewWatermark(Watermark::TYPE_TEXT);
    a->name = "Alpha";
    Watermark* b = store->NewWatermark(Watermark::TYPE_LINES);
    b->name = "Beta";
    store->NewWatermark(Watermark::TYPE_TEXT)->selected = false;
    const double alpha = Named("Alpha")->id, beta = Named("Beta")->id;
    // A save is pending: the package is written all the same, and so is the store.
    ASSERT_TRUE(WatermarkStore::IsSaving());
    const KwFilePath package = KwFilePath::GetTempPath("two.ini");
    store->SavePackage(package, nullptr);
    ASSERT_TRUE(KwFileExists(package));
    EXPECT_FALSE(WatermarkStore::IsSaving());
    EXPECT_TRUE(StoreText().contains("name=Alpha"));

    store->DeleteWatermark(alpha);
    store->DeleteWatermark(beta);
    const int before = store->watermarks.numberOfItems;
    KwArray<double> ids;
    store->LoadPackage(package, &ids);
    ASSERT_EQ(ids.numberOfItems, 2);
    EXPECT_EQ(ids.items[0], beta); // the list order of the package
    EXPECT_EQ(ids.items[1], alpha);
    EXPECT_EQ(store->watermarks.numberOfItems, before + 2);
    // In front, in the package's own order.
    EXPECT_EQ(store->watermarks.items[0].id, beta);
    EXPECT_EQ(store->watermarks.items[1].id, alpha);
    EXPECT_GT(services.refreshCount, 0);

    // A missing package leaves the list alone.
    store->LoadPackage(KwFilePath::GetTempPath("missing.ini"), &ids);
    EXPECT_EQ(ids.numberOfItems, 2);
}

TEST_F(StoreTest, OlderStoresTurnPicturesIntoClipArtAndRebuildThumbnails)
{
    ClipArtFixture catalogue;
    catalogue.Add(4242, "HD-Heart", 0, 0, 0, 0);
    for (int id : {2001, 2002, 2003}) {
        const KwFilePath folder(WatermarkStore::GetSharedDirPath(), KwStr("%d.watermark", id));
        WriteFile(KwFilePath(folder, "thumb.png"), "thumb");
        WriteFile(KwFilePath(folder, "image.png"), "picture");
    }
    WriteFile(KwFilePath(KwFilePath(WatermarkStore::GetSharedDirPath(), "2004.watermark"), "filter"), "");
    LoadText(R"([MAIN]

version=102

[WATERMARK 1]

version=103
type=GRAPHIC
name=Heart
default=true
id=2001
imageFileName=HD-heart.png

[WATERMARK 2]

version=103
type=VECTOR
name=Star
default=false
id=2002
imageFileName=Star Shape
clipArtId=99

[WATERMARK 3]

version=103
type=BORDER
name=Frame
default=false
id=2003
clipArtId=4242
imageFileName=HD-Heart

[WATERMARK 4]

version=103
type=FILTER
name=Broken Filter
default=false
id=2004
filterBlendLevel=7

[ACTIVE]

numActiveWatermarkIds=0
)");
    const Watermark* converted = store->FindWatermark(2001);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->type, Watermark::TYPE_VECTOR);
    EXPECT_EQ(converted->clipArtId, 4242);
    EXPECT_STREQ(converted->imageFileName, "HD-Heart");
    EXPECT_STREQ(converted->name, "Heart"); // the localised sample name
    // An unknown clip-art id becomes the CRC-32 of the item's name; a known one stays.
    EXPECT_EQ(store->FindWatermark(2002)->clipArtId, 2788131892.0);
    EXPECT_EQ(store->FindWatermark(2003)->clipArtId, 4242);
    // A filter file that cannot be read leaves the filter empty; the blend level is clamped to its range.
    EXPECT_TRUE(store->FindWatermark(2004)->filter.IsEmpty());
    EXPECT_EQ(store->FindWatermark(2004)->filterBlendLevel, 1);
    for (int id : {2001, 2002, 2003}) {
        const KwFilePath folder(WatermarkStore::GetSharedDirPath(), KwStr("%d.watermark", id));
        EXPECT_FALSE(KwFileExists(KwFilePath(folder, "thumb.png"))) << id;
        EXPECT_TRUE(KwFileExists(KwFilePath(folder, "image.png"))) << id;
    }
}
