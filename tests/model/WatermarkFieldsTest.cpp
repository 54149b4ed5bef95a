#include "support/ClipArtFixture.h"
#include "support/StoreTestFixture.h"

#include "model/WatermarkFields.h"
#include "model/WatermarkKind.h"

#include <QtCore/QFile>
#include <QtCore/QList>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <variant>

namespace {

// Every stored field of Watermark by its key, written out here by hand so that the test does not lean on
// the field table it checks.
using Member = std::variant<bool Watermark::*, int32_t Watermark::*, float Watermark::*, double Watermark::*,
                            KwStr Watermark::*>;
#define FIELD(name)                                                                                          \
    {                                                                                                        \
#name, &Watermark::name                                                                              \
    }
const std::map<std::string, Member> kStoredMembers = {{"default", &Watermark::isDefault},
                                                      FIELD(name),
                                                      FIELD(id),
                                                      FIELD(selected),
                                                      FIELD(isSelectionLocked),
                                                      FIELD(isPositionLocked),
                                                      FIELD(timeCreated),
                                                      FIELD(timeModified),
                                                      FIELD(hiddenTextPassword),
                                                      FIELD(stegoForceJpegExport),
                                                      FIELD(linesType),
                                                      FIELD(linesSize),
                                                      FIELD(linesWidth),
                                                      FIELD(linesCorners),
                                                      FIELD(coverPlacement),
                                                      FIELD(coverFillMode),
                                                      FIELD(coverShape),
                                                      FIELD(imageScale),
                                                      FIELD(coverWidth),
                                                      FIELD(coverHeight),
                                                      FIELD(coverCorners),
                                                      FIELD(coverStrength),
                                                      FIELD(x),
                                                      FIELD(y),
                                                      FIELD(horPosPin),
                                                      FIELD(verPosPin),
                                                      FIELD(horPinAuto),
                                                      FIELD(verPinAuto),
                                                      FIELD(angle),
                                                      FIELD(opacity),
                                                      FIELD(colorR),
                                                      FIELD(colorG),
                                                      FIELD(colorB),
                                                      FIELD(colorR2),
                                                      FIELD(colorG2),
                                                      FIELD(colorB2),
                                                      FIELD(opacity2),
                                                      FIELD(shadow),
                                                      FIELD(shadowR),
                                                      FIELD(shadowG),
                                                      FIELD(shadowB),
                                                      FIELD(shadowK),
                                                      FIELD(fx3d),
                                                      FIELD(fxTransparent),
                                                      FIELD(text),
                                                      FIELD(filterBlendLevel),
                                                      FIELD(blendMode),
                                                      FIELD(sizeMode),
                                                      FIELD(imageWidth),
                                                      FIELD(imageHeight),
                                                      FIELD(sizeDx),
                                                      FIELD(sizeDy),
                                                      FIELD(sizeZoom),
                                                      FIELD(authorTag),
                                                      FIELD(copyrightTag),
                                                      FIELD(keywordsTag),
                                                      FIELD(commentsTag),
                                                      FIELD(useCaptionAsTitle),
                                                      FIELD(exportPhotoFileType),
                                                      FIELD(exportVideoFileType),
                                                      FIELD(exportPhotoQuality),
                                                      FIELD(exportVideoQuality),
                                                      FIELD(exportStripAllMetadata),
                                                      FIELD(exportStripGPSMetadata),
                                                      FIELD(exportKeepCreatedDate),
                                                      FIELD(exportKeepModifiedDate),
                                                      FIELD(exportCustomAlbumName),
                                                      FIELD(textFontName),
                                                      FIELD(textFontSize),
                                                      FIELD(textFontBold),
                                                      FIELD(textFontItalic),
                                                      FIELD(textOutlined),
                                                      FIELD(textAlignment),
                                                      FIELD(textArcSpacing),
                                                      FIELD(textVSpacing),
                                                      FIELD(textArcRadius),
                                                      FIELD(textArcAngle0),
                                                      FIELD(textArcOutward),
                                                      FIELD(textArcSizeToFit),
                                                      FIELD(colorR3),
                                                      FIELD(colorG3),
                                                      FIELD(colorB3),
                                                      FIELD(opacity3),
                                                      FIELD(imageFileName),
                                                      FIELD(imageStretch),
                                                      FIELD(imageTinted),
                                                      FIELD(imageTintK),
                                                      FIELD(imageIsOpaque),
                                                      FIELD(imageWasImportedFromJPEG),
                                                      FIELD(imageTransparencyWarning),
                                                      FIELD(imageNoResolutionWarning),
                                                      FIELD(qrBorderSize),
                                                      FIELD(signatureMode),
                                                      FIELD(signatureBrushSize),
                                                      FIELD(signatureHideHint),
                                                      FIELD(scanContrast),
                                                      FIELD(scanEmpty),
                                                      FIELD(clipArtId),
                                                      FIELD(borderInset),
                                                      FIELD(borderShadowRadius),
                                                      FIELD(sizeInPixels),
                                                      FIELD(hFlip),
                                                      FIELD(vFlip),
                                                      FIELD(tile),
                                                      FIELD(tileX0),
                                                      FIELD(tileY0),
                                                      FIELD(tileGap),
                                                      FIELD(tileGapX),
                                                      FIELD(tileGapY)};
#undef FIELD
// Keys that no field holds: the section's format version, the kind's name and the older cover keys.
const std::set<std::string> kKeysWithoutField = {"version", "type", "autoCoverFaces", "coverTarget"};

// Gives every stored field of the record a value of its own (n counts over the records), within the
// ranges that a load keeps, and unlike the value a new record starts with.
void FillEveryField(Watermark& w, int n)
{
    int k = 0;
    for (const auto& [key, member] : kStoredMembers) {
        ++k;
        const int unique = n * 200 + k;
        std::visit(
            [&](auto m) {
                auto& value = w.*m;
                using Value = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, bool>)
                    value = !value;
                else if constexpr (std::is_same_v<Value, int32_t>)
                    value = 1 + unique % 97;
                else if constexpr (std::is_same_v<Value, float>)
                    value = float(1 + unique % 997) / 1000.0f;
                else if constexpr (std::is_same_v<Value, double>)
                    value = 700000000.0 + unique;
                else
                    value = KwStr("%s %d", key.c_str(), unique);
            },
            member);
    }
    // Values that a load derives or repairs, and names that would change the record's kind or find a sample.
    w.id = 3000 + n;
    w.isDefault = false;
    w.horPinAuto = w.verPinAuto = true;
    w.shadow = w.shadowK > 0;
    w.imageTinted = w.imageTintK > 0;
    w.sizeInPixels = 0;
    w.clipArtId = 5000 + w.type;
    w.imageFileName = KwStr("picture-%d.png", n);
    w.coverPlacement = 1 + n % 2;
    if (w.type == Watermark::TYPE_COVER) w.coverFillMode = 3, w.coverShape = 2; // in range, kept by a load
    if (w.type == Watermark::TYPE_ARC_TEXT) w.fx3d = 0, w.fxTransparent = false;
    if (w.type == Watermark::TYPE_CROP) {
        w.sizeMode = 2;
        w.imageWidth = 300 + n;
        w.imageHeight = 500 + n;
    }
}

std::map<std::string, std::map<std::string, QByteArray>> Sections(const QByteArray& text)
{
    std::map<std::string, std::map<std::string, QByteArray>> sections;
    std::string section;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith('[')) section = line.mid(1, line.indexOf(']') - 1).toStdString();
        const qsizetype eq = line.indexOf('=');
        if (eq > 0) sections[section][line.left(eq).toStdString()] = line.mid(eq + 1);
    }
    return sections;
}

bool SameValue(const Watermark& a, const Watermark& b, const Member& member)
{
    return std::visit(
        [&](auto m) {
            if constexpr (std::is_same_v<std::decay_t<decltype(a.*m)>, KwStr>)
                return (a.*m).IsEqual(b.*m);
            else
                return a.*m == b.*m;
        },
        member);
}

QByteArray GoldenText()
{
    QFile file(QStringLiteral(TESSARO_TESTS_DIR "/model/data/every-field.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// One record of every kind with every field set: the store file is the same text as ever, and every key
// that a section holds reads back into its field.
TEST_F(StoreTest, EveryStoredFieldOfEveryKindComesBackFromItsKey)
{
    ClipArtFixture catalogue;
    std::map<double, Watermark> originals;
    for (int32_t type = 14; type >= 1; --type) {
        Watermark* w = store->NewWatermark(type);
        ASSERT_NE(w, nullptr);
        FillEveryField(*w, type);
        catalogue.Add(w->clipArtId, w->imageFileName, 0, 0, 0, 0);
        if (type == Watermark::TYPE_FILTER) w->filter.params.items[0].values[0] = 0.25f;
        originals[w->id] = *w;
    }
    ASSERT_TRUE(store->FlushPendingSave());
    const QByteArray text = StoreText();
    if (getenv("TESSARO_WRITE_GOLDEN")) {
        QFile out(QStringLiteral(TESSARO_TESTS_DIR "/model/data/every-field.ini"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    EXPECT_EQ(text, GoldenText());

    store->Load();
    const auto sections = Sections(text);
    ASSERT_EQ(store->watermarks.numberOfItems, 14);
    int section = 0;
    for (const Watermark& loaded : store->watermarks) {
        SCOPED_TRACE(Watermark::GetTypeName(loaded.type));
        const Watermark& original = originals.at(loaded.id);
        EXPECT_EQ(loaded.type, original.type);
        const auto& keys = sections.at("WATERMARK " + std::to_string(++section));
        for (const auto& [key, value] : keys) {
            if (kKeysWithoutField.count(key)) continue;
            auto member = kStoredMembers.find(key);
            ASSERT_NE(member, kStoredMembers.end()) << key << " has no field in this test";
            EXPECT_TRUE(SameValue(loaded, original, member->second)) << key << " did not come back";
        }
        EXPECT_TRUE(loaded.filter.IsEqual(original.filter));
    }
}

// IsEqual looks at every field but the id, the times, the sample and selection flags and the flash.
TEST(WatermarkFieldsTest, IsEqualSeesEveryFieldButTheBookkeeping)
{
    const std::set<std::string> ignored = {"id", "timeCreated", "timeModified", "default", "selected"};
    Watermark base;
    base.type = Watermark::TYPE_TEXT;
    for (const auto& [key, member] : kStoredMembers) {
        Watermark changed = base;
        FillEveryField(changed, 1);
        Watermark one = base;
        std::visit([&](auto m) { one.*m = changed.*m; }, member);
        if (key == "type" || SameValue(one, base, member)) continue;
        EXPECT_EQ(one.IsEqual(base), ignored.count(key) != 0) << key;
    }
    Watermark flashed = base;
    flashed.isFlashPending = true;
    EXPECT_TRUE(flashed.IsEqual(base));
    Watermark filtered = base;
    filtered.filter.name = "CIBloom";
    EXPECT_FALSE(filtered.IsEqual(base));
}

// Every kind has a descriptor, in kind order, and its store name reads back as the kind.
TEST(WatermarkKindTest, EveryKindIsDescribedOnce)
{
    ASSERT_EQ(GetWatermarkKinds().size(), 14u);
    for (const WatermarkKind& kind : GetWatermarkKinds()) {
        EXPECT_EQ(GetWatermarkKind(kind.type), &kind);
        EXPECT_EQ(Watermark::GetTypeByName(kind.storeName), kind.type);
        EXPECT_EQ(kind.hasPicture, Watermark::IsPictureType(kind.type)) << kind.storeName;
        EXPECT_EQ(kind.hasPlacement, !Watermark::IsPlacementFreeType(kind.type)) << kind.storeName;
        EXPECT_NE(kind.setNewDefaults, nullptr);
    }
    EXPECT_EQ(GetWatermarkKind(0), nullptr);
    EXPECT_EQ(GetWatermarkKind(15), nullptr);
    // Border, hidden text, metadata, export options and crop are single-active both ways; filters only
    // when created, lines only when activated.
    std::set<int32_t> onCreate, onActivate;
    for (const WatermarkKind& kind : GetWatermarkKinds()) {
        if (kind.singleActiveOnCreate) onCreate.insert(kind.type);
        if (kind.singleActiveOnActivate) onActivate.insert(kind.type);
    }
    EXPECT_EQ(onCreate, (std::set<int32_t>{5, 8, 9, 10, 11, 12}));
    EXPECT_EQ(onActivate, (std::set<int32_t>{5, 8, 9, 10, 11, 13}));
}

// An upper library's table of one entry per kind names the kinds it still lacks.
TEST(WatermarkKindTest, ARegistryFindsWhatWasRegisteredAndNamesWhatIsMissing)
{
    WatermarkKindRegistry<int> pages;
    for (const WatermarkKind& kind : GetWatermarkKinds())
        if (kind.type != Watermark::TYPE_COVER) pages.Register(kind.type, 100 + kind.type);
    pages.Register(99, 1);
    ASSERT_NE(pages.Find(Watermark::TYPE_TEXT), nullptr);
    EXPECT_EQ(*pages.Find(Watermark::TYPE_TEXT), 101);
    EXPECT_EQ(pages.Find(Watermark::TYPE_COVER), nullptr);
    EXPECT_EQ(pages.Find(99), nullptr);
    std::vector<int32_t> missing;
    pages.ForEachMissingKind([&](const WatermarkKind& kind) { missing.push_back(kind.type); });
    EXPECT_EQ(missing, std::vector<int32_t>{Watermark::TYPE_COVER});
}
