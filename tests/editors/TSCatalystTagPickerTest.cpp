// The tag vocabulary of text watermarks: the standard list, the metadata aliases and tokens, and the
// picker dialog over the current photo (searching, the availability filter, choosing and cancelling).
#include "EditorTestFixture.h"
#include "ShellItemServicesScope.h"

#include "editors/EditorControls.h"
#include "editors/TSCatalystTagPicker.h"

#include "core/KwCommonWords.h"
#include "support/ExifTool.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace {

// Seven spot checks from index 0 to 83, the last, together with the size catch a tag added,
// removed or moved across these positions. A swap between two positions not listed here goes
// unnoticed.
TEST(TextTags, TheStandardListInItsOrder)
{
    const auto& tags = TSCatalystStandardTextTags();
    // Fatal on purpose: the rows below index up to 83, so a shorter list must end the test before
    // it is read out of range.
    ASSERT_EQ(tags.size(), 84u);
    struct Row
    {
        size_t index;
        const char *group, *token, *title;
    };
    const Row rows[] = {
        {0, "IMAGE INFO", "%FNAM", "File Name"},
        {17, "BATCH PROCESSING", "%WCNT", "Photo Counter"},
        {24, "LOCATION (GPS)", "%GPS_LA", "(GPS) Latitude"},
        {37, "CAMERA", "%CAM_SHUT", "Camera \"Shutter\" Value"},
        {47, "MISC. DETAILS", "%FOCAL_PLANE", "Focal Plane Resolution"},
        {62, "PHOTO CREATION DATE", "%PDATE1", "Photo Date, Short Format"},
        {83, "WATERMARKING DATE", "%WTIME3", "Watermarking Time, Long Format"},
    };
    for (const Row& row : rows) {
        // The fields are compared as C strings, by their characters; EXPECT_EQ would compare the
        // pointers.
        EXPECT_STREQ(tags[row.index].group, row.group) << row.index;
        EXPECT_STREQ(tags[row.index].token, row.token) << row.index;
        EXPECT_STREQ(tags[row.index].title, row.title) << row.index;
    }
    // Tokens are unique.
    std::vector<std::string> tokens;
    for (const auto& tag : tags) tokens.emplace_back(tag.token);
    // adjacent_find sees only neighbouring duplicates, so the sort has to come first. The
    // std::string copies make it order by text and not by address.
    std::sort(tokens.begin(), tokens.end());
    EXPECT_EQ(std::adjacent_find(tokens.begin(), tokens.end()), tokens.end());
}

TEST(TextTags, MetadataEntriesAndTheirTokens)
{
    // Entries a standard tag covers give that tag.
    const std::pair<const char*, const char*> aliases[] = {
        {"{Exif}|ApertureValue", "%CAM_APER"},
        {"{Exif}|ColorSpace", "%COLOR_SPC"},
        {"{Exif}|Contrast", "%CONTRAST"},
        {"{Exif}|DigitalZoomRatio", "%CAM_DZUM"},
        {"{Exif}|ExposureMode", "%EXP_MODE"},
        {"{Exif}|ExposureTime", "%CAM_EXPT"},
        {"{Exif}|FNumber", "%CAM_FNUM"},
        {"{Exif}|FileSource", "%FILE_SRC"},
        {"{Exif}|Flash", "%CAM_FLSH"},
        {"{Exif}|FocalLength", "%CAM_FOCL"},
        {"{Exif}|ISOSpeed", "%CAM_ISS"},
        {"{Exif}|ISOSpeedRatings", "%CAM_ISR"},
        {"{Exif}|Saturation", "%SATURATION"},
        {"{Exif}|SensingMethod", "%CAM_SENS"},
        {"{Exif}|Sharpness", "%SHARPNESS"},
        {"{Exif}|ShutterSpeedValue", "%CAM_SHUT"},
        {"{Exif}|SubjectDistance", "%SUBJ_DIST"},
        {"{Exif}|WhiteBalance", "%WHITE_BAL"},
        {"{ExifAux}|ImageNumber", "%AUX_IMGN"},
        {"{ExifAux}|LensID", "%AUX_LENSN"},
        {"{ExifAux}|LensInfo", "%AUX_LENSI"},
        {"{ExifAux}|LensModel", "%AUX_LENSM"},
        {"{ExifAux}|SerialNumber", "%AUX_SERN"},
        {"{GPS}|ImgDirection", "%GPS_DI"},
        {"{GPS}|Latitude", "%GPS_LA"},
        {"{GPS}|Longitude", "%GPS_LO"},
        {"{GPS}|Speed", "%GPS_SP"},
        {"{IPTC}|ObjectName", "%IPTC_OBJ"},
    };
    for (const auto& [entry, token] : aliases) {
        // "{Exif}|FNumber" splits into the group "{Exif}" and the key "FNumber", the two arguments
        // of the lookup.
        const QStringList parts = QString::fromLatin1(entry).split(QLatin1Char('|'));
        EXPECT_EQ(TSCatalystTokenForMetadataKeys(parts[0], parts[1]), QString::fromLatin1(token)) << entry;
    }
    // Others are metadata tokens, with every character but letters, digits and "_-.{}" encoded.
    const std::tuple<const char*, const char*, const char*> tokens[] = {
        {"{Exif}", "BrightnessValue", "%META[{Exif}|BrightnessValue]"},
        {"{TIFF}", "Model", "%META[{TIFF}|Model]"},
        {"{Exif}", "fnumber", "%META[{Exif}|fnumber]"},
        {"{My Group}", "a|b]~%", "%META[{My%20Group}|a%7Cb%5D%7E%25]"},
    };
    // "fnumber" keeps a metadata token although "FNumber" above gives %CAM_FNUM, so the alias
    // lookup respects case. In the last row the key's own bar, bracket and per cent sign become
    // %7C, %5D and %25, which leaves the bare "|" and "]" to the token's syntax.
    for (const auto& [group, key, token] : tokens)
        EXPECT_EQ(TSCatalystTokenForMetadataKeys(QString::fromUtf8(group), QString::fromUtf8(key)),
                  QString::fromUtf8(token));
}

TEST(TextTags, SearchIgnoresCaseAndAccents)
{
    TSCatalystTagRow row{QStringLiteral("%CAM_ISS"), QStringLiteral("Camera \"ISO Speed\" Value"),
                         QStringLiteral("CAMERA"), QStringLiteral("Café 400"), true};
    // The queries reach different fields: "iso" occurs only in the title, "cam_iss" only in the
    // token and "cafe" only in the value. "  camera " must match although no field has its leading
    // spaces, and an empty query matches too.
    for (const char* query : {"iso", "ISO", "cam_iss", "cafe", "CAFÉ", "  camera ", ""})
        EXPECT_TRUE(TSCatalystTagRowMatches(row, QString::fromUtf8(query), false)) << query;
    EXPECT_FALSE(TSCatalystTagRowMatches(row, QStringLiteral("gps"), false));
    row.available = false;
    // The empty query matches by text, so only the availability flag can reject the row here; the
    // same call without the filter accepts it.
    EXPECT_FALSE(TSCatalystTagRowMatches(row, QString(), true));
    EXPECT_TRUE(TSCatalystTagRowMatches(row, QString(), false));
}

// The picker over the main page's current photo.
class TagPickerTest : public EditorTest
{
protected:
    // Built before SetUp and destroyed after TearDown, but ahead of the EditorTest base, so the
    // services stay installed for the whole test.
    ShellItemServicesScope shellItems;
    // Opens a photo; exiftool writes the tags into it first when there are any.
    void OpenPhoto(const QString& name, const QStringList& tags)
    {
        const QString path = folder.filePath(name);
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 140));
        // A fatal assertion leaves only this helper, which is why it returns void; the calling
        // test runs on after it.
        ASSERT_TRUE(image.save(path, "JPEG", 90));
        if (!tags.isEmpty()) {
            ASSERT_TRUE(WriteWithExifTool(path, tags));
        }
        // The tags must be in the file before this call, as the page reads the photo from disk.
        page->CatalystOpenUrls({QUrl::fromLocalFile(path)});
        // Loading goes on in the event loop, which qWaitFor keeps running; it returns as soon as
        // both conditions hold, with 30 seconds as the ceiling.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return page->HasPhotoToWatermark() && !page->IsLoadingPhoto(); }, 30000));
    }
    // The position among the filtered rows, which also serves as the row in the list widget, or -1
    // when the filter or search leaves the token out.
    static int RowOf(TSCatalystTagPicker* picker, const QString& token)
    {
        const auto& rows = picker->FilteredRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].token == token) return int(i);
        return -1;
    }
    QTemporaryDir folder;
};

TEST_F(TagPickerTest, RowsValuesSearchAndAvailability)
{
    // The per cent sign in the name and the markup in the model check that values come through
    // literally. No GPS tag is written, which the availability checks rely on.
    OpenPhoto(QStringLiteral("50% off.jpg"),
              {QStringLiteral("-Model=Tessaro <b>Cam</b>"), QStringLiteral("-FNumber=5.6"),
               QStringLiteral("-ISO=400"), QStringLiteral("-BrightnessValue=3.5")});
    // Collects the picks of both pickers in this test, so a count still at 1 at the end shows that
    // cancelling added nothing.
    std::vector<std::pair<TSCatalystTagRow, bool>> chosen;
    auto* picker = new TSCatalystTagPicker(
        window.get(), [&](const TSCatalystTagRow& row, bool labels) { chosen.emplace_back(row, labels); });
    picker->open();
    // Becomes null when the picker is deleted, so the test can wait for that without touching the
    // picker itself.
    const QPointer<TSCatalystTagPicker> guard(picker);
    const auto& rows = picker->TagRows();
    ASSERT_GT(rows.size(), 84u);
    // Searches all rows whatever the filter, unlike RowOf. A missing token gives end(), hence the
    // ASSERT_NE before a result is first dereferenced.
    const auto find = [&](const QString& token) {
        return std::find_if(rows.begin(), rows.end(),
                            [&](const TSCatalystTagRow& row) { return row.token == token; });
    };
    // The file name's value; an alias adds no second row; an uncovered entry adds a metadata row whose
    // value is the photo's, as plain text.
    ASSERT_NE(find("%FNAM"), rows.end());
    EXPECT_TRUE(find("%FNAM")->value.contains("50% off")) << find("%FNAM")->value.toStdString();
    EXPECT_TRUE(find("%FNAM")->available);
    ASSERT_NE(find("%CAM_FNUM"), rows.end());
    EXPECT_TRUE(find("%CAM_FNUM")->available);
    // The photo does have an FNumber, but %CAM_FNUM covers it, so it must not appear a second time
    // under a metadata token.
    EXPECT_EQ(find("%META[{Exif}|FNumber]"), rows.end());
    ASSERT_NE(find("%META[{Exif}|BrightnessValue]"), rows.end());
    EXPECT_EQ(find("%META[{Exif}|BrightnessValue]")->group, "EXIF");
    ASSERT_NE(find("%META[{TIFF}|Model]"), rows.end());
    EXPECT_EQ(find("%META[{TIFF}|Model]")->value, "Tessaro <b>Cam</b>");
    // No GPS: the location tags have no value.
    ASSERT_NE(find("%GPS_LA"), rows.end());
    EXPECT_FALSE(find("%GPS_LA")->available);

    // "iso" finds both ISO tags through their titles, and the photo's ISO entry.
    QTest::keyClicks(picker->searchField, QStringLiteral("iso"));
    EXPECT_GE(RowOf(picker, "%CAM_ISS"), 0);
    EXPECT_GE(RowOf(picker, "%CAM_ISR"), 0);
    EXPECT_EQ(RowOf(picker, "%FNAM"), -1);
    // The list must have one item per filtered row, since the click below uses a RowOf index to
    // pick the list item.
    EXPECT_EQ(picker->list->count(), int(picker->FilteredRows().size()));
    picker->searchField->clear();
    EXPECT_EQ(picker->FilteredRows().size(), rows.size());

    // Available for this photo: the location rows go.
    QTest::mouseClick(picker->availability->Segment(1), Qt::LeftButton);
    EXPECT_TRUE(picker->IsAvailableOnly());
    EXPECT_EQ(RowOf(picker, "%GPS_LA"), -1);
    EXPECT_EQ(RowOf(picker, "%PLOC"), -1);
    EXPECT_GE(RowOf(picker, "%FNAM"), 0);
    EXPECT_LT(picker->FilteredRows().size(), rows.size());

    // A row is chosen with a click; the dialog closes and hands it on with the labels' state.
    QTest::mouseClick(picker->includeLabels, Qt::LeftButton);
    EXPECT_FALSE(picker->IncludesLabels());
    // The index is taken with the availability filter still on, so it fits the list as now shown.
    // For -1, item() returns null and the next check stops the test.
    QListWidgetItem* item = picker->list->item(RowOf(picker, "%FNAM"));
    ASSERT_NE(item, nullptr);
    // The click below goes to viewport coordinates, so an item scrolled out of view would be
    // missed.
    picker->list->scrollToItem(item);
    QTest::mouseClick(picker->list->viewport(), Qt::LeftButton, {},
                      picker->list->visualItemRect(item).center());
    // The callback has already run when the click returns; only the picker's deletion needs
    // waiting for.
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].first.token, "%FNAM");
    EXPECT_FALSE(chosen[0].second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 20000));
    // Works after the picker is gone: InsertionText is static and chosen holds its own copy of the
    // row. With labels the title and ": " precede the token.
    EXPECT_EQ(TSCatalystTagPicker::InsertionText(chosen[0].first, true), "File Name: %FNAM");
    EXPECT_EQ(TSCatalystTagPicker::InsertionText(chosen[0].first, false), "%FNAM");

    // Cancel hands nothing on.
    picker = new TSCatalystTagPicker(
        window.get(), [&](const TSCatalystTagRow& row, bool labels) { chosen.emplace_back(row, labels); });
    picker->open();
    auto* cancel = picker->findChild<QPushButton*>(QStringLiteral("tagCancelButton"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(chosen.size(), 1u);
}

TEST_F(TagPickerTest, WithoutAPhotoOnlyTheStandardRows)
{
    // With no photo opened there are no metadata rows, so the count is exactly the standard 84.
    // The picker lives on the stack and is destroyed before the fixture's window, its parent,
    // which therefore never deletes it.
    TSCatalystTagPicker picker(window.get(), {});
    EXPECT_EQ(picker.TagRows().size(), 84u);
    // Every row has a value or the "not available" text.
    for (const TSCatalystTagRow& row : picker.TagRows())
        EXPECT_FALSE(row.value.isNull()) << row.token.toStdString();
}

} // namespace
