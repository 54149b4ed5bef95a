/*
 * Opens the image information page on real files and checks its fields, tabs and commands. Each
 * test writes a picture, gives it to a FakeMediaInfoHost and opens the page by its registered
 * name; one leaves the host empty. The tests then click tabs, read fields by object name and wait
 * for rows to show or hide, because the page changes with a delay. Alerts, passwords and sounds
 * are recorded by the fixture and the host. The page remembers its tab and password beyond its own
 * life, so the fixture resets them after each test.
 */
#include "InfoPageTestUtil.h"
#include "support/CmykJpeg.h"
#include "support/HeicTestUtil.h"

#include "media/ImageInfoPanel.h"
#include "media/ImageMetadataPanel.h"

#include "appkit/KwAppUtils.h"
#include "core/KwLocalize.h"
#include "widgets/KwUILillIconButton.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <exiv2/exiv2.hpp>

namespace {

// Packs the flags into the high half and the code into the low half. TypeOf(104, 8) is 8 * 2^32 +
// 104 = 34359738472. The code goes through uint32_t so that a negative one cannot spread its sign
// bits over the flags.
int64_t TypeOf(int32_t code, int32_t flags = 0)
{
    return int64_t((uint64_t(uint32_t(flags)) << 32) | uint32_t(code));
}

// A JPEG with the tags a camera and a photo editor write: EXIF camera, rights, resolution, GPS
// position and comment; IPTC keywords, caption and copyright; XMP subjects. Written with exiv2.
QString RichJpeg(const QString& name)
{
    const QString path = media_test::SavePicture(name, media_test::Picture(600, 400), "public.jpeg");
    // An empty path means the picture could not be written. It is passed on for the caller to
    // check, as opening it with exiv2 would throw.
    if (path.isEmpty()) return path;
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    // The tags already in the file are read first, so that writing the metadata back adds to them.
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "EOS R5";
    exif["Exif.Image.Artist"] = "Ada Lovelace";
    exif["Exif.Image.Copyright"] = "(c) 2024 Ada Lovelace";
    exif["Exif.Image.ImageDescription"] = "Quay at dawn";
    exif["Exif.Image.XResolution"] = Exiv2::URational(300, 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational(300, 1);
    // EXIF unit 2 is the inch, which makes the resolution of 300/1 read as 300 dpi.
    exif["Exif.Image.ResolutionUnit"] = uint16_t(2);
    exif["Exif.Photo.UserComment"] = "charset=Ascii Sunrise over the harbour";
    exif["Exif.Photo.MakerNote"] = "\x01\x02\xff binary";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    // Degrees, minutes and seconds as fractions: 48 + 51/60 + 29.64/3600 = 48.8582. The longitude
    // below comes to 2.2945 in the same way.
    exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 2964/100";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = "2/1 17/1 4032/100";
    Exiv2::IptcData& iptc = image->iptcData();
    iptc["Iptc.Application2.Caption"] = "Boats in the harbour";
    iptc["Iptc.Application2.Copyright"] = "IPTC rights";
    Exiv2::StringValue keyword("harbour");
    // Keywords are a repeatable IPTC field, and add appends one more entry where an assignment by
    // key would replace the first. exiv2 copies the value, so the same object can be read again
    // for the second word.
    iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &keyword);
    keyword.read("boats");
    iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &keyword);
    Exiv2::XmpData& xmp = image->xmpData();
    xmp["Xmp.dc.subject"] = "sea";
    // The edits above live in memory until this call puts them into the file.
    image->writeMetadata();
    return path;
}

} // namespace

class ImageInfoPanelTest : public InfoPageTest
{
protected:
    void TearDown() override
    {
        InfoPageTest::TearDown();
        // The remembered tab and password belong to the class and not to a page. Without this the
        // next test could open on another tab with a password filled in.
        ImageInfoPanel::ResetRememberedState();
    }
};

TEST_F(ImageInfoPanelTest, ARichJpegFillsEveryTab)
{
    // The percent sign and the blank must reach the name field unchanged.
    const QString path = RichJpeg(QStringLiteral("50% off.jpg"));
    ASSERT_FALSE(path.isEmpty());
    FakeMediaInfoHost host;
    host.SetPhoto(path, TypeOf(102));
    host.typeDescription = QStringLiteral("JPEG image");
    host.orientation = 3;
    // The host's dates count seconds from the start of 2001 in UTC, which is 978307200 seconds
    // after the Unix epoch.
    const double created =
        double(QDateTime(QDate(2024, 3, 15), QTime(9, 30)).toSecsSinceEpoch() - 978307200LL);
    host.created = created;
    host.modified = created + 30; // within 33 s: no row of its own

    auto* page = Open<ImageInfoPanel>(QStringLiteral("ImageInfoPanel"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetTabBar()->count(), 5);
    EXPECT_EQ(page->GetTabBar()->currentIndex(), 0);
    EXPECT_EQ(Field(page, "fileNameField"), "50% off.jpg");
    EXPECT_EQ(Field(page, "fileTypeField"), "JPEG image");
    EXPECT_TRUE(Field(page, "createdDateField").contains("March 15, 2024"))
        << Field(page, "createdDateField").toStdString();
    EXPECT_TRUE(Field(page, "keywordsField").contains("harbour"))
        << Field(page, "keywordsField").toStdString();
    EXPECT_NE(Field(page, "locationField"), na);
    EXPECT_TRUE(WaitRow(page, "fileNameField", true));
    EXPECT_TRUE(WaitRow(page, "keywordsField", true));
    EXPECT_TRUE(WaitRow(page, "mapCell", true)) << "a photo with a position shows its map panel";
    EXPECT_TRUE(WaitRow(page, "modifiedDateField", false));
    // This row belongs to the next tab. Its field may hold text already, but the row stays hidden
    // until that tab is chosen.
    EXPECT_TRUE(WaitRow(page, "imageSizeField", false));
    ASSERT_TRUE(page->GetLocation());
    // The page turns the fractions written by RichJpeg into decimal degrees, 48.8582, within the
    // tolerance.
    EXPECT_NEAR(page->GetLocation()->latitude, 48.858, 0.001);
    Shoot(QStringLiteral("photo-file"));

    ClickTab(page, 1);
    EXPECT_TRUE(WaitRow(page, "imageSizeField", true));
    EXPECT_TRUE(WaitRow(page, "fileNameField", false));
    EXPECT_EQ(Field(page, "imageSizeField"), "600 × 400");
    // 600 * 400 is 240000 pixels, or 0.24 million, shown with one decimal.
    EXPECT_EQ(Field(page, "megapixelsField"), "0.2 MP");
    // The size without compression counts four bytes a pixel: 600 * 400 * 4 = 960000.
    EXPECT_EQ(Field(page, "uncompressedSizeField"), KwStrFormatDataSize(960000).GetQString());
    const long long fileSize = QFileInfo(path).size();
    // The rate is the share saved, with its decimals cut off. A file of 50000 bytes would be 5.2
    // percent of the full size and show 94%.
    EXPECT_EQ(Field(page, "compressionRateField"),
              QStringLiteral("%1%").arg(int(100.0 - fileSize * 100.0 / 960000)));
    EXPECT_EQ(Field(page, "dpiField"), "300 × 300 dpi");
    // The text comes from the host's orientation value of 3, set above.
    EXPECT_EQ(Field(page, "orientationField"), "Right");
    EXPECT_EQ(Field(page, "cameraField"), "Canon EOS R5");
    EXPECT_EQ(Field(page, "colorModelField").left(3), "RGB");
    Shoot(QStringLiteral("photo-image"));

    ClickTab(page, 2);
    EXPECT_EQ(Field(page, "authorField"), "Ada Lovelace");
    EXPECT_EQ(Field(page, "copyrightField"), "(c) 2024 Ada Lovelace");
    // The comment was stored with a charset prefix, so the test looks for the words inside the
    // field.
    EXPECT_TRUE(Field(page, "commentsField").contains("Sunrise over the harbour"))
        << Field(page, "commentsField").toStdString();
    EXPECT_TRUE(WaitRow(page, "commentsField", true));
    EXPECT_TRUE(WaitRow(page, "cameraField", false));
    Shoot(QStringLiteral("photo-rights"));
}

TEST_F(ImageInfoPanelTest, APngWithoutMetadataShowsTheNotAvailableWord)
{
    const QString path =
        media_test::SavePicture(QStringLiteral("plain #1.png"), media_test::Picture(320, 200), "public.png");
    ASSERT_FALSE(path.isEmpty());
    FakeMediaInfoHost host;
    host.SetPhoto(path, TypeOf(104));
    host.typeDescription = QStringLiteral("PNG image");
    auto* page = Open<ImageInfoPanel>(QStringLiteral("ImageInfoPanel"));
    ASSERT_TRUE(page);
    EXPECT_EQ(Field(page, "locationField"), na);
    EXPECT_TRUE(WaitRow(page, "mapCell", false));
    EXPECT_EQ(Field(page, "keywordsField"), na);
    EXPECT_EQ(Field(page, "createdDateField"), na);
    EXPECT_TRUE(WaitRow(page, "modifiedDateField", false)) << "a modification date of 0";
    // The rows of other tabs are hidden here, but their fields are filled when the page opens and
    // can be read without a tab click.
    for (const char* name : {"authorField", "copyrightField", "commentsField", "cameraField", "dpiField"})
        EXPECT_EQ(Field(page, name), na) << name;
    EXPECT_EQ(Field(page, "imageSizeField"), "320 × 200");
    // The type has no flags, and the content matches the name, so no warning is due.
    EXPECT_FALSE(page->GetFileTypeWarningIcon()->isVisible());
}

// The colour model is the file's own: a CMYK JPEG (a print file) says CMYK, not the RGB it is shown in.
TEST_F(ImageInfoPanelTest, TheColourModelIsReadFromTheFile)
{
    const unsigned char ink[4] = {0, 200, 200, 0};
    const QString cmyk = media_test::Folder() + QStringLiteral("print (CMYK).jpg");
    ASSERT_TRUE(WriteCmykJpeg(cmyk, 48, 32, ink));
    const QString rgb =
        media_test::SavePicture(QStringLiteral("rgb.jpg"), media_test::Picture(48, 32), "public.jpeg");
    const struct
    {
        QString path;
        const char* model;
    } cases[] = {{cmyk, "CMYK-8"}, {rgb, "RGB-8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        FakeMediaInfoHost host;
        // Both files are given the same JPEG type, so the difference in the model field has to
        // come from the files.
        host.SetPhoto(c.path, TypeOf(102));
        auto* page = Open<ImageInfoPanel>(QStringLiteral("ImageInfoPanel"));
        ASSERT_TRUE(page);
        ClickTab(page, 1);
        EXPECT_TRUE(WaitRow(page, "colorModelField", true));
        EXPECT_EQ(Field(page, "colorModelField"), c.model);
        EXPECT_EQ(Field(page, "imageSizeField"), "48 × 32");
        Shoot(QStringLiteral("photo-colour-model-") + QString::fromLatin1(c.model));
        // The page remembers its last tab, so going back to the first one lets the next page open
        // there.
        ClickTab(page, 0);
        KwApp_DismissPage(nav);
        // The page must be gone before this turn ends, because the host it asks is destroyed with
        // the turn and the next one installs another.
        ASSERT_TRUE(QTest::qWaitFor([&] { return root->GetPresentedPage() == nullptr; }, 20000));
    }
}

TEST_F(ImageInfoPanelTest, AHeicShowsItsFacts)
{
    const QByteArray heic = EncodeHeic(media_test::Picture(256, 128));
    // The test ends here, before a page is opened, where the encoder is absent.
    if (heic.isEmpty()) GTEST_SKIP() << "libheif has no HEVC encoder here: no HEIC fixture can be written";
    const QString path = media_test::SaveBytes(QStringLiteral("IMG 0001.HEIC"), heic);
    FakeMediaInfoHost host;
    host.SetPhoto(path, TypeOf(103));
    host.typeDescription = QStringLiteral("HEIC image");
    auto* page = Open<ImageInfoPanel>(QStringLiteral("ImageInfoPanel"));
    ASSERT_TRUE(page);
    ClickTab(page, 1);
    EXPECT_EQ(Field(page, "imageSizeField"), "256 × 128");
    // 256 * 128 pixels of four bytes are 131072 bytes, the same count per pixel as for a JPEG.
    EXPECT_EQ(Field(page, "uncompressedSizeField"), KwStrFormatDataSize(4LL * 256 * 128).GetQString());
    EXPECT_EQ(Field(page, "dpiField"), na);
    EXPECT_FALSE(page->GetFileTypeWarningIcon()->isVisible());
}

TEST_F(ImageInfoPanelTest, PngContentUnderAJpgNameWarnsAndSuggestsPng)
{
    // The picture is saved as PNG under a ".JPG" name, which is the mismatch the warning is about.
    const QString path =
        media_test::SavePicture(QStringLiteral("scan.JPG"), media_test::Picture(64, 64), "public.png");
    FakeMediaInfoHost host;
    // The 8 in the flags brings the warning. The same type code without it leaves the icon hidden
    // in the plain PNG test.
    host.SetPhoto(path, TypeOf(104, 8));
    host.typeDescription = QStringLiteral("PNG image");
    auto* page = Open<ImageInfoPanel>(QStringLiteral("ImageInfoPanel"));
    ASSERT_TRUE(page);
    // Another tab is chosen before the delay has passed, so the jump back to the first tab can be
    // seen.
    ClickTab(page, 2);
    KwUILillIconButton* icon = page->GetFileTypeWarningIcon();
    ASSERT_TRUE(QTest::qWaitFor([&] { return icon->isVisible(); }, 20000)) << "1.2 s after the page showed";
    EXPECT_EQ(page->GetTabBar()->currentIndex(), 0) << "the warning brings the file tab";
    QTest::mouseClick(icon, Qt::LeftButton, {}, icon->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.empty(); }, 20000));
    EXPECT_TRUE(alerts.back().message.contains("scan.JPG")) << alerts.back().message.toStdString();
    EXPECT_TRUE(alerts.back().message.contains(".PNG")) << alerts.back().message.toStdString();
}

TEST_F(ImageInfoPanelTest, HiddenTextDetectionWithThePasswordRememberedForTheRun)
{
    const QString path = RichJpeg(QStringLiteral("hidden.jpg"));
    FakeMediaInfoHost host;
    host.SetPhoto(path, TypeOf(102));
    auto* page = Open<ImageInfoPanel>(QStringLiteral("ImageInfoPanel"));
    ASSERT_TRUE(page);
    ClickTab(page, 3);
    EXPECT_TRUE(WaitRow(page, "hiddenTextCell", true));
    EXPECT_TRUE(WaitRow(page, "fileNameField", false));
    const QString missing = KwLocalize(QStringLiteral("MEDIA-INFO > VEILPRINT-MISSING"));

    // The store's read-back finds nothing: the not-found message and the failure sound.
    QTest::mouseClick(page->GetPasswordField(), Qt::LeftButton);
    QTest::keyClicks(page->GetPasswordField(), QStringLiteral("s3cret pass"));
    QTest::mouseClick(page->GetDetectButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->GetHiddenTextView()->text() == missing; }, 20000));
    ASSERT_EQ(host.decodePasswords.size(), 1u);
    EXPECT_EQ(host.decodePasswords[0], "s3cret pass");
    // Comparing the whole list also shows that one sound was played and no more.
    EXPECT_EQ(host.feedbackSounds, std::vector<int32_t>{9});
    // The button can be used again once the search is over, so a second try is possible.
    EXPECT_TRUE(page->GetDetectButton()->isEnabled());
    Shoot(QStringLiteral("photo-hidden-text"));

    // A text found (a store that can read one back) shows with the success sound; Return in the password
    // field starts it, and an empty password goes as "".
    host.hiddenText = QStringLiteral("Made by Ada");
    // The first password is still in the field and would be sent again if it were not cleared.
    page->GetPasswordField()->clear();
    QTest::keyClick(page->GetPasswordField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->GetHiddenTextView()->text() == "Made by Ada"; }, 20000));
    EXPECT_EQ(host.decodePasswords.back(), "");
    EXPECT_EQ(host.feedbackSounds.back(), 8);
}

TEST_F(ImageInfoPanelTest, ThePasswordPrefillsTheNextVisitAndDoneWhileTypingDetects)
{
    const QString path = RichJpeg(QStringLiteral("again.jpg"));
    FakeMediaInfoHost host;
    host.SetPhoto(path, TypeOf(102));
    {
        auto* page = Open<ImageInfoPanel>(QStringLiteral("ImageInfoPanel"));
        ASSERT_TRUE(page);
        ClickTab(page, 3);
        page->GetPasswordField()->setFocus();
        QTest::keyClicks(page->GetPasswordField(), QStringLiteral("tide"));
        // The focus decides what Done does. With the field focused it starts the search, and
        // without it Done closes the page, so the test must be sure of the focus first.
        ASSERT_TRUE(page->GetPasswordField()->hasFocus());
        page->OnDoneButton(); // the bar's Done while the password is being typed
        // Done was taken as the end of typing, so the host was not asked to close.
        EXPECT_EQ(host.closed, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.decodePasswords.size() == 1; }, 20000));
        KwApp_DismissPage(nav);
        // The first page must be gone before the second opens, so that what the second shows comes
        // from the remembered state.
        ASSERT_TRUE(QTest::qWaitFor([&] { return root->GetPresentedPage() == nullptr; }, 20000));
    }
    auto* again = Open<ImageInfoPanel>(QStringLiteral("ImageInfoPanel"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetTabBar()->currentIndex(), 3) << "the page reopens on its last tab";
    EXPECT_EQ(again->GetPasswordField()->text(), "tide");
    // Nobody has clicked into the password field this time, so Done closes the pages through the
    // host.
    again->OnDoneButton();
    EXPECT_EQ(host.closed, 1);
}

TEST_F(ImageInfoPanelTest, ThePhotoWithoutAFileCannotBeSearched)
{
    FakeMediaInfoHost host; // nothing picked: no name, no path
    auto* page = Open<ImageInfoPanel>(QStringLiteral("ImageInfoPanel"));
    ASSERT_TRUE(page);
    EXPECT_EQ(Field(page, "fileNameField"), na);
    EXPECT_EQ(Field(page, "fileTypeField"), na);
    ClickTab(page, 3);
    QTest::mouseClick(page->GetDetectButton(), Qt::LeftButton);
    // No wait is needed. Without a file path the page answers within the click, and the empty
    // password list shows that the host was not asked.
    EXPECT_EQ(page->GetHiddenTextView()->text(),
              KwLocalize(QStringLiteral("MEDIA-INFO > VEILPRINT-MISSING")));
    EXPECT_TRUE(host.decodePasswords.empty());
}

TEST_F(ImageInfoPanelTest, TheMetadataTabShowsTheMetadataPageByName)
{
    const QString path = RichJpeg(QStringLiteral("meta.jpg"));
    FakeMediaInfoHost host;
    host.SetPhoto(path, TypeOf(102));
    auto* page = Open<ImageInfoPanel>(QStringLiteral("ImageInfoPanel"));
    ASSERT_TRUE(page);
    ClickTab(page, 4);
    EXPECT_FALSE(page->GetTableView()->isVisible()) << "the metadata tab covers the table";
    ASSERT_TRUE(page->GetMetadataHost());
    EXPECT_TRUE(page->GetMetadataHost()->isVisible());
    ClickTab(page, 1);
    EXPECT_TRUE(page->GetTableView()->isVisible());
    EXPECT_FALSE(page->GetMetadataHost()->isVisible());
    // The embedded page is made from its registered name, so the name has to be known before the
    // cast below can succeed.
    ASSERT_TRUE(KwApp_IsPageRegistered(QStringLiteral("ImageMetadataPanel")));
    ClickTab(page, 4);
    auto* metadataPage = qobject_cast<ImageMetadataPanel*>(page->GetEmbeddedMetadataPage());
    // The cast gives null for a page of another class, so this checks the type as well as the
    // presence.
    ASSERT_TRUE(metadataPage);
    EXPECT_TRUE(metadataPage->isVisible());
    EXPECT_TRUE(metadataPage->catalystEmbeddedInInfoTab) << "the page runs in its embedded mode";
    Shoot(QStringLiteral("photo-metadata"));
}

namespace {
// RecordUrl is a free function with no object to write to, so its record is kept at file level and
// cleared by the test before use.
std::vector<QUrl> gOpenedUrls;
bool RecordUrl(const QUrl& url)
{
    // The address is noted and reported as opened, so no browser starts during the test.
    gOpenedUrls.push_back(url);
    return true;
}
} // namespace

TEST_F(ImageInfoPanelTest, TheMapMenuCopiesThePanelAndOpensTheWebMap)
{
    const QString path = RichJpeg(QStringLiteral("map.jpg"));
    FakeMediaInfoHost host;
    host.SetPhoto(path, TypeOf(102));
    auto* page = Open<ImageInfoPanel>(QStringLiteral("ImageInfoPanel"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(WaitRow(page, "mapCell", true));
    const QStringList copiesFirst{"Copy Map Address", "Copy Map Image", "Open Map…", "…on the Web…",
                                  COMMON_STR_CANCEL};
    EXPECT_EQ(page->GetMapMenuTitles(), copiesFirst);

    // A click on the panel opens the menu with those items.
    QWidget* map = page->GetMapView();
    // The click goes to the middle of the map, so its layout has to be settled first. A height
    // above 100 tells that the row has grown to its full size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->isVisible() && map->height() > 100; }, 20000));
    QTest::mouseClick(map, Qt::LeftButton, {}, map->rect().center());
    auto* menu = page->findChild<QMenu*>(QStringLiteral("mapMenu"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 20000));
    QStringList shown;
    for (QAction* item : menu->actions()) shown << item->text();
    EXPECT_EQ(shown, copiesFirst);
    // The menu is closed without a choice; the commands are called directly from here on.
    menu->close();

    page->CopyMapImage();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().title, "Copy Map Image");
    // The alert quotes the start of the place text, which may be coordinates or a name at this
    // point.
    EXPECT_TRUE(alerts.back().message.startsWith("Image of <<")) << alerts.back().message.toStdString();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_FALSE(copied.isNull());
    copied.save(media_test::Folder() + QStringLiteral("info-map-copied.png"));
    // The offline place name arrives shortly after the coordinates (when the place is known).
    (void)QTest::qWaitFor([&] { return !Field(page, "locationField").startsWith('<'); }, 20000);
    // The wait above may run out without failing the test, and the coordinates are then copied
    // instead of a name. It comes first so that the field is less likely to change between this
    // copy and the comparison.
    page->CopyMapAddress();
    EXPECT_EQ(alerts.back().title, "Copy Media Location");
    // The place text on one line (coordinates keep their decimal points).
    QString place = Field(page, "locationField");
    // The address is copied without its closing full stop, so the expected text drops it too.
    if (place.endsWith('.')) place.chop(1); // a full stop of the address goes
    EXPECT_EQ(QGuiApplication::clipboard()->text(), place);

    gOpenedUrls.clear();
    const KwAppURLOpener saved = gAppURLOpener;
    gAppURLOpener = &RecordUrl;
    page->OpenGoogleMaps();
    // The real opener is put back right after the call and before the ASSERT, which could leave
    // the test early with RecordUrl still installed.
    gAppURLOpener = saved;
    ASSERT_EQ(gOpenedUrls.size(), 1u);
    EXPECT_TRUE(gOpenedUrls[0].scheme().startsWith("http")) << gOpenedUrls[0].toString().toStdString();
    // The address carries the latitude as a decimal number, 48.858..., so its first digits are
    // enough to find.
    EXPECT_TRUE(gOpenedUrls[0].toString().contains("48.85")) << gOpenedUrls[0].toString().toStdString();
    const QStringList opensFirst{"Open Map…", "…on the Web…", "Copy Map Address", "Copy Map Image",
                                 COMMON_STR_CANCEL};
    EXPECT_EQ(page->GetMapMenuTitles(), opensFirst) << "after opening a map the open commands come first";
}
