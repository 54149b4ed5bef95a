/*
 * Holds the stored fields and the kinds of watermarks to tables written out by hand: keys, ranges,
 * labels, new-record values and the properties of each kind. The main test fills one record of
 * every kind, saves the store, compares the text with a golden file and loads it again to compare
 * field by field. FillEveryField and SameValue reach the fields through the member pointers in
 * kStoredMembers, so a newly stored field needs an entry there. The remaining tests look up fields
 * and kinds directly, or spoil a record and let the repairs, called alone or through a load, bring
 * it back into range.
 */
#include "support/ClipArtFixture.h"
#include "support/StoreTestFixture.h"

#include "model/WatermarkFields.h"
#include "model/WatermarkKind.h"

#include <QtCore/QFile>
#include <QtCore/QList>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <variant>

namespace {

// Every stored field of Watermark by its key, written out here by hand so that the test does not lean on
// the field table it checks.
using Member = std::variant<bool Watermark::*, int32_t Watermark::*, float Watermark::*, double Watermark::*,
                            KwStr Watermark::*>;
// The macro makes the key from the member's own name, so key and member cannot drift apart within
// an entry.
#define FIELD(name)                                                                                          \
    {                                                                                                        \
#name, &Watermark::name                                                                              \
    }
// This key is spelled out because it differs from the member's name. The map is sorted by key and
// FillEveryField numbers the fields in that order, so a new entry shifts the values of all later
// keys and with them the golden text.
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
    // Counts the fields from 1 in the key order of the map.
    int k = 0;
    for (const auto& stored : kStoredMembers) {
        const auto& key = stored.first;
        const auto& member = stored.second;
        ++k;
        // There are fewer than 200 fields, so the number is different for each pair of record and
        // field: record 1 starts at 201, record 2 at 401.
        const int unique = n * 200 + k;
        // The type behind the member pointer picks the branch when the lambda is compiled. This
        // has to be if constexpr, because the assignment for one type need not compile for
        // another.
        std::visit(
            [&](auto m) {
                auto& value = w.*m;
                using Value = std::decay_t<decltype(value)>;
                // A flag has no third value, so it is flipped from what the record started with.
                // Integers become 1 to 97 (201 gives 8), floats 0.001 to 0.997, doubles lie above
                // 700000000, and strings carry their key and number, so that swapped fields can be
                // told apart.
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
    // The flag is made to agree with the strength, so that the record does not contradict itself
    // when it is read back. The tint below follows the same rule.
    w.shadow = w.shadowK > 0;
    w.imageTinted = w.imageTintK > 0;
    w.sizeInPixels = 0;
    // Built from the kind, so records of different kinds refer to different clip art entries.
    w.clipArtId = 5000 + w.type;
    w.imageFileName = KwStr("picture-%d.png", n);
    // Alternates between 1 for an even n and 2 for an odd n.
    w.coverPlacement = 1 + n % 2;
    if (w.type == Watermark::TYPE_COVER) w.coverFillMode = 3, w.coverShape = 2; // in range, kept by a load
    if (w.type == Watermark::TYPE_ARC_TEXT) w.fx3d = 0, w.fxTransparent = false;
    if (w.type == Watermark::TYPE_CROP) {
        // A crop gets a size mode and sizes of its own in place of the generic values; n keeps the
        // sizes different between records.
        w.sizeMode = 2;
        w.imageWidth = 300 + n;
        w.imageHeight = 500 + n;
    }
}

// Splits a store file into sections, each a map from key to value. Lines without an equals sign
// after the first character, such as blank lines, add nothing, and a key repeated within a section
// keeps its last value.
std::map<std::string, std::map<std::string, QByteArray>> Sections(const QByteArray& text)
{
    std::map<std::string, std::map<std::string, QByteArray>> sections;
    std::string section;
    for (const QByteArray& line : text.split('\n')) {
        // The second argument is a length: in "[MAIN]" the closing bracket is at 5, so 4
        // characters are taken from position 1.
        if (line.startsWith('[')) section = line.mid(1, line.indexOf(']') - 1).toStdString();
        const qsizetype eq = line.indexOf('=');
        // The line is cut at its first equals sign, so a value may contain further ones.
        if (eq > 0) sections[section][line.left(eq).toStdString()] = line.mid(eq + 1);
    }
    return sections;
}

// Compares a single field of two records. Strings go through IsEqual, while numbers must match
// exactly, so a float has to survive being written as text and read back.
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
    // If the file cannot be opened the result is empty, and the caller's comparison with the saved
    // text fails.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// One record of every kind with every field set: the store file is the same text as ever, and every key
// that a section holds reads back into its field.
TEST_F(StoreTest, EveryStoredFieldOfEveryKindComesBackFromItsKey)
{
    ClipArtFixture catalogue;
    std::map<double, Watermark> originals;
    // Goes through all 14 kind numbers, the highest first. The kind also serves as the record's
    // number, so the ids run from 3014 down to 3001.
    for (int32_t type = 14; type >= 1; --type) {
        Watermark* w = store->NewWatermark(type);
        ASSERT_NE(w, nullptr);
        FillEveryField(*w, type);
        // Gives the clip art id and file name just set a matching entry in the fixture's
        // catalogue. This has to happen before the store is loaded again.
        catalogue.Add(w->clipArtId, w->imageFileName, 0, 0, 0, 0);
        // The filter is not among the stored members above, so one of its values is changed by
        // hand. This needs a new filter record that already has a parameter.
        if (type == Watermark::TYPE_FILTER) w->filter.params.items[0].values[0] = 0.25f;
        // The copy is taken after the last change and held by value, because the load below fills
        // the store's list anew.
        originals[w->id] = *w;
    }
    // The save has to be carried out now, since the next line reads the text that the store has
    // written.
    ASSERT_TRUE(store->FlushPendingSave());
    const QByteArray text = StoreText();
    // With this environment variable set, the run replaces the golden file by the current text.
    // The comparison that follows then reads what was just written, so such a run does not check
    // the format.
    if (getenv("TESSARO_WRITE_GOLDEN")) {
        // The file object ends with this block, which closes it and writes out its buffer before
        // GoldenText opens the same file.
        QFile out(QStringLiteral(TESSARO_TESTS_DIR "/model/data/every-field.ini"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    // Compares the whole text, so a key that is dropped, renamed or moved shows up here, even
    // though the loop below only walks through the keys that are present.
    EXPECT_EQ(text, GoldenText());

    store->Load();
    const auto sections = Sections(text);
    // A count of 14 also shows that the load replaced the earlier records and did not append to
    // them.
    ASSERT_EQ(store->watermarks.numberOfItems, 14);
    int section = 0;
    for (const Watermark& loaded : store->watermarks) {
        SCOPED_TRACE(Watermark::GetTypeName(loaded.type));
        // The originals are found by id, so this comparison does not depend on the order in which
        // the records were made.
        const Watermark& original = originals.at(loaded.id);
        EXPECT_EQ(loaded.type, original.type);
        // Sections are numbered from 1 in the order of the list, so the first loaded record
        // belongs to "WATERMARK 1". A missing section ends the test with an exception from at.
        const auto& keys = sections.at("WATERMARK " + std::to_string(++section));
        for (const auto& [key, value] : keys) {
            if (kKeysWithoutField.count(key)) continue;
            auto member = kStoredMembers.find(key);
            // A key that the hand-written map does not know stops the test, which is the reminder
            // to add the new field there.
            ASSERT_NE(member, kStoredMembers.end()) << key << " has no field in this test";
            EXPECT_TRUE(SameValue(loaded, original, member->second)) << key << " did not come back";
        }
        // The filter has no key in the map, so it is compared as a whole.
        EXPECT_TRUE(loaded.filter.IsEqual(original.filter));
    }
}

// IsEqual looks at every field but the id, the times, the sample and selection flags and the flash.
TEST(WatermarkFieldsTest, IsEqualSeesEveryFieldButTheBookkeeping)
{
    // These are keys, not member names: "default" stands for isDefault.
    const std::set<std::string> ignored = {"id", "timeCreated", "timeModified", "default", "selected"};
    Watermark base;
    base.type = Watermark::TYPE_TEXT;
    for (const auto& [key, member] : kStoredMembers) {
        // One copy gets all the new values, and the record under test then takes over a single one
        // of them. A difference seen by IsEqual can therefore only come from that field.
        Watermark changed = base;
        FillEveryField(changed, 1);
        Watermark one = base;
        std::visit([&](auto m) { one.*m = changed.*m; }, member);
        // A field that FillEveryField leaves at its starting value, as the fixed 0 for
        // sizeInPixels may do, cannot show a difference and is passed over.
        if (key == "type" || SameValue(one, base, member)) continue;
        // Equality is expected exactly for the ignored keys: changing "id" must still give true,
        // changing "opacity" must give false.
        EXPECT_EQ(one.IsEqual(base), ignored.count(key) != 0) << key;
    }
    // The flash flag and the filter are not in the map of stored fields, so each gets a check of
    // its own.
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
        // The addresses are compared, so the lookup must return the table's own entry and not a
        // copy of it.
        EXPECT_EQ(GetWatermarkKind(kind.type), &kind);
        // The store name is what a saved record carries as its type, so it has to lead back to the
        // same kind.
        EXPECT_EQ(Watermark::GetTypeByName(kind.storeName), kind.type);
        EXPECT_NE(kind.setNewDefaults, nullptr);
        // A kind without a place on the photo has no layer; every kind with one is laid out.
        EXPECT_EQ(kind.hasPlacement, kind.layout != WatermarkLayout::None) << kind.storeName;
    }
    // The named sets, as the kinds' rows give them.
    const auto set = [](auto test) { return WatermarkKindSet::Where(test); };
    EXPECT_EQ(set([](const WatermarkKind& k) { return k.HasPicture(); }),
              WatermarkKindSet::Of({3, 4, 5, 6, 7}));
    EXPECT_EQ(set([](const WatermarkKind& k) { return !k.hasPlacement; }),
              WatermarkKindSet::Of({8, 9, 10, 11, 12}));
    EXPECT_EQ(set([](const WatermarkKind& k) { return k.listShowsPicture; }),
              WatermarkKindSet::Of({3, 4, 5, 7}));
    EXPECT_EQ(set([](const WatermarkKind& k) { return k.fixedOnPhoto; }), WatermarkKindSet::Of({5, 13}));
    // The loop goes two numbers past each end of the valid range 1 to 14, so the queries must also
    // answer for numbers that are no kind.
    for (int32_t type = -1; type <= 16; ++type) {
        EXPECT_EQ(WatermarkKinds::IsKind(type), type >= 1 && type <= 14) << type;
        // Single-active here means on activation: the set has 13 but not 12, like the onActivate
        // set further down.
        EXPECT_EQ(WatermarkKinds::IsSingleActive(type),
                  WatermarkKindSet::Of({5, 8, 9, 10, 11, 13}).Contains(type))
            << type;
        EXPECT_EQ(WatermarkKinds::ChangesPhoto(type), WatermarkKindSet::Of({11, 12, 14}).Contains(type))
            << type;
        EXPECT_EQ(WatermarkKinds::IsTiledAsPattern(type),
                  WatermarkKindSet::Of({1, 2, 3, 4, 6, 7, 13, 14}).Contains(type))
            << type;
    }
    // 0 and 15 are the nearest numbers outside the range, and the lookup gives null for them.
    EXPECT_EQ(GetWatermarkKind(0), nullptr);
    EXPECT_EQ(GetWatermarkKind(15), nullptr);
    // Border, hidden text, metadata, export options and crop are single-active both ways; filters only
    // when created, lines only when activated.
    std::set<int32_t> onCreate, onActivate;
    // The two flags are gathered separately because they differ for two kinds: 12 is only in the
    // first set and 13 only in the second.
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
    // Registers a value for each kind except the cover, so that exactly one gap is left to be
    // found.
    WatermarkKindRegistry<int> pages;
    for (const WatermarkKind& kind : GetWatermarkKinds())
        if (kind.type != Watermark::TYPE_COVER) pages.Register(kind.type, 100 + kind.type);
    // 99 is not a kind. Registering it must leave no entry behind, as the Find further down
    // confirms.
    pages.Register(99, 1);
    ASSERT_NE(pages.Find(Watermark::TYPE_TEXT), nullptr);
    // The values were registered as 100 plus the kind, and the text kind is 1.
    EXPECT_EQ(*pages.Find(Watermark::TYPE_TEXT), 101);
    EXPECT_EQ(pages.Find(Watermark::TYPE_COVER), nullptr);
    EXPECT_EQ(pages.Find(99), nullptr);
    std::vector<int32_t> missing;
    pages.ForEachMissingKind([&](const WatermarkKind& kind) { missing.push_back(kind.type); });
    // Neither the registered kinds nor the stray 99 may be reported, only the one that was left
    // out.
    EXPECT_EQ(missing, std::vector<int32_t>{Watermark::TYPE_COVER});
}

// The table's ranges, labels and new-record values, row by row as the editors and new records read them.
TEST(WatermarkFieldsTest, RangesLabelsAndNewValuesAreTheTables)
{
    struct Case
    {
        const char* name;
        // The field is named by its member pointer, and the kind is needed beside it because one
        // member can have different rows for different kinds. For example, colorB3 has a label for
        // an arc text but none for a vector.
        WatermarkField::Member member;
        int32_t type;
        double minimum, maximum; // minimum > maximum: no range
        const char* label;
        double newValue; // NaN: none
    };
    // NaN can mark a missing value because no real new value is NaN, while 0 is a valid one, as
    // for the angle.
    const double none = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"opacity of a text", &Watermark::opacity, Watermark::TYPE_TEXT, 0, 1, nullptr, 0.6},
        {"opacity of a crop", &Watermark::opacity, Watermark::TYPE_CROP, 0, 1, nullptr, 0.6},
        {"shadow colour", &Watermark::shadowG, Watermark::TYPE_GRAPHIC, 0, 1, "WATERMARK > SHADOW-COLOR",
         0.5},
        {"inner circle", &Watermark::colorB3, Watermark::TYPE_ARC_TEXT, 0, 1,
         "WATERMARK > INNER-CIRCLE-COLOR", none},
        {"vector backdrop", &Watermark::colorB3, Watermark::TYPE_VECTOR, 0, 1, nullptr, none},
        {"horizontal pin", &Watermark::horPosPin, Watermark::TYPE_QRCODE, 1, 0, nullptr, 3},
        {"crop shift", &Watermark::sizeDx, Watermark::TYPE_CROP, -1, 1, nullptr, none},
        {"crop zoom", &Watermark::sizeZoom, Watermark::TYPE_CROP, -10, 10, nullptr, none},
        {"filter blend", &Watermark::filterBlendLevel, Watermark::TYPE_FILTER, 0, 1, nullptr, none},
        {"cover fill", &Watermark::coverFillMode, Watermark::TYPE_COVER, 0, 3, nullptr, none},
        {"cover shape", &Watermark::coverShape, Watermark::TYPE_COVER, 0, 2, nullptr, none},
        {"x", &Watermark::x, Watermark::TYPE_SIGNATURE, -10000, 10000, nullptr, 0.09375},
        {"angle", &Watermark::angle, Watermark::TYPE_TEXT, -360, 360, nullptr, 0},
        {"picture scale", &Watermark::imageScale, Watermark::TYPE_GRAPHIC, 0, 1000000, nullptr, none},
        {"tile gap", &Watermark::tileGapX, Watermark::TYPE_LINES, -0.5, 10, nullptr, 0.1},
        {"line spacing", &Watermark::textVSpacing, Watermark::TYPE_TEXT, 0, 10, nullptr, 1},
    };
    for (const Case& row : cases) {
        const WatermarkField* field = FindWatermarkField(row.member, row.type);
        ASSERT_NE(field, nullptr) << row.name;
        // The horizontal pin is written as 1 to 0, so minimum <= maximum is false and the field
        // must report no range.
        EXPECT_EQ(field->HasRange(), row.minimum <= row.maximum) << row.name;
        if (field->HasRange()) {
            EXPECT_EQ(field->minimum, row.minimum) << row.name;
            EXPECT_EQ(field->maximum, row.maximum) << row.name;
        }
        // Two null pointers count as equal here, so a row without a label expects a field without
        // one.
        EXPECT_STREQ(field->labelKey, row.label) << row.name;
        // A number equals itself unless it is NaN, so this is true exactly for the rows that give
        // a new value.
        EXPECT_EQ(field->HasNewValue(), row.newValue == row.newValue) << row.name;
        if (field->HasNewValue()) {
            EXPECT_EQ(field->newValue, row.newValue) << row.name;
        }
    }
    // A kind that does not read a field finds no row for it.
    EXPECT_EQ(FindWatermarkField(&Watermark::sizeZoom, Watermark::TYPE_TEXT), nullptr);
    // Every label names a text of the string table, and every new value lies in its range.
    for (const WatermarkField& field : GetWatermarkFields()) {
        // A new value outside the range would be changed by the first repair, so a fresh record
        // would not keep what it started with.
        if (field.HasRange() && field.HasNewValue()) {
            EXPECT_GE(field.newValue, field.minimum) << field.key;
            EXPECT_LE(field.newValue, field.maximum) << field.key;
        }
        if (field.HasRange()) {
            // The missing value replaces a number that cannot be used, so it must not fall below
            // the range itself.
            EXPECT_FALSE(field.missingNumber < field.minimum) << field.key;
        }
        // Every stored float and double has a range, so that no number a file holds reaches the canvas or
        // an export as infinity or not-a-number (the id is read by hand, and a bad one replaced).
        const bool real = std::holds_alternative<float Watermark::*>(field.member) ||
                          std::holds_alternative<double Watermark::*>(field.member);
        // A field without a key is left out, and the key has to be tested before strcmp may read
        // it.
        if (real && field.key && std::strcmp(field.key, "id") != 0) {
            EXPECT_TRUE(field.HasRange()) << field.key;
        }
    }
}

// A new record of each kind starts with the table's new-record values, then its kind's own.
TEST_F(StoreTest, NewRecordsStartWithTheTablesValuesThenTheirKinds)
{
    struct Case
    {
        int32_t type;
        float opacity, x, tileGapY;
        bool fxTransparent;
    };
    // The table's new opacity is 0.6 and its x is 0.09375. A text raises the opacity to 1, and a
    // cover also moves x to 0.325, which shows that the kind's own values are applied after the
    // table's.
    const Case cases[] = {
        {Watermark::TYPE_TEXT, 1, 0.09375f, 0.1f, true},
        {Watermark::TYPE_STEGO, 0.6f, 0.09375f, 0.1f, true},
        {Watermark::TYPE_METADATA, 0.6f, 0.09375f, 0.1f, true},
        {Watermark::TYPE_COVER, 1, 0.325f, 0.1f, true},
    };
    for (const Case& row : cases) {
        Watermark record;
        // The kind has to be set first, because SetNewDefaults takes it from the record.
        record.type = row.type;
        record.SetNewDefaults(KwStr());
        EXPECT_EQ(record.opacity, row.opacity) << row.type;
        EXPECT_EQ(record.x, row.x) << row.type;
        EXPECT_EQ(record.tileGapY, row.tileGapY) << row.type;
        EXPECT_EQ(record.fxTransparent, row.fxTransparent) << row.type;
        // The pin is 3 in the table, and none of these kinds changes it.
        EXPECT_EQ(record.horPosPin, 3) << row.type;
        EXPECT_TRUE(record.selected) << row.type;
        // The result tells whether something had to be repaired, and for a fresh record nothing
        // may need it.
        EXPECT_FALSE(RepairWatermarkFieldRanges(record))
            << "a new record is within every range: " << row.type;
    }
}

// The load's repairs bring every ranged number back into its field's range: out-of-range values are
// clamped, values that are not numbers take the field's missing value; values inside stay as they are.
TEST_F(StoreTest, RepairsClampToTheTablesRanges)
{
    struct Case
    {
        const char* name;
        int32_t type;
        // Held as std::function because some of the lambdas capture the NaN, so they cannot be
        // plain function pointers.
        std::function<void(Watermark&)> spoil;
        std::function<bool(const Watermark&)> repaired;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN opacity becomes 0.75, the value for missing numbers, and not the 0.6 that a new record
    // takes from the table. An x of -5 lies within -10000 to 10000 and stays. A zoom of 50 is cut
    // to 10 for a crop but left alone for a text, which has no row for it.
    const Case cases[] = {
        {"opacity above 1", Watermark::TYPE_TEXT, [](Watermark& w) { w.opacity = 3; },
         [](const Watermark& w) { return w.opacity == 1; }},
        {"colour below 0", Watermark::TYPE_GRAPHIC, [](Watermark& w) { w.colorG = -2; },
         [](const Watermark& w) { return w.colorG == 0; }},
        {"opacity not a number", Watermark::TYPE_LINES, [nan](Watermark& w) { w.opacity = nan; },
         [](const Watermark& w) { return w.opacity == 0.75f; }},
        {"crop shift", Watermark::TYPE_CROP, [](Watermark& w) { w.sizeDy = -4; },
         [](const Watermark& w) { return w.sizeDy == -1; }},
        {"crop zoom", Watermark::TYPE_CROP, [](Watermark& w) { w.sizeZoom = 50; },
         [](const Watermark& w) { return w.sizeZoom == 10; }},
        {"filter blend", Watermark::TYPE_FILTER, [](Watermark& w) { w.filterBlendLevel = 7; },
         [](const Watermark& w) { return w.filterBlendLevel == 1; }},
        {"cover strength", Watermark::TYPE_COVER, [](Watermark& w) { w.coverStrength = 1.5f; },
         [](const Watermark& w) { return w.coverStrength == 1; }},
        {"tint", Watermark::TYPE_SIGNATURE, [nan](Watermark& w) { w.imageTintK = nan; },
         [](const Watermark& w) { return w.imageTintK == 0; }},
        {"unranged x", Watermark::TYPE_TEXT, [](Watermark& w) { w.x = -5; },
         [](const Watermark& w) { return w.x == -5; }},
        {"a field the kind does not keep", Watermark::TYPE_TEXT, [](Watermark& w) { w.sizeZoom = 50; },
         [](const Watermark& w) { return w.sizeZoom == 50; }},
    };
    for (const Case& row : cases) {
        // Each case starts from a fresh record that is within its ranges, so the spoiled field is
        // the one that needs a repair.
        Watermark record;
        record.type = row.type;
        record.SetNewDefaults(KwStr());
        row.spoil(record);
        // The result is not looked at, since some cases expect a repair and others expect the
        // value to stay.
        RepairWatermarkFieldRanges(record);
        EXPECT_TRUE(row.repaired(record)) << row.name;
    }

    // Through a load: a store file with values out of range reads back inside them.
    LoadText(R"([MAIN]

version=103

[WATERMARK 1]

version=103
type=TEXT
name=Loud
default=false
id=3001
text=Hi
opacity=5
colorR=-1
shadowK=2

[ACTIVE]

numActiveWatermarkIds=0
)");
    // The record is found by the id given in the text above.
    const Watermark* loud = store->FindWatermark(3001);
    ASSERT_NE(loud, nullptr);
    // An opacity of 5 is cut to the upper end, 1. In the same way the colour of -1 comes up to 0
    // and the shadow strength of 2 goes down to 1.
    EXPECT_EQ(loud->opacity, 1);
    EXPECT_EQ(loud->colorR, 0);
    EXPECT_EQ(loud->shadowK, 1);
}
