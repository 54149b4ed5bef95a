#include "media/ImageMetadataPanel.h"
#include "media/KwMediaInstall.h"
#include "media/TSCatalystMetadataCell.h"

#include "support/FakeSoundPlayer.h"
#include "support/FakeWatermarkItemServices.h"
#include "support/StoreTestFixture.h"

#include "appkit/KwPagePresentation.h"
#include "core/KwCommonWords.h"
#include "imaging/KwImageMetadata.h"
#include "support/QStringPrinter.h"
#include "widgets/KwPageSearchBar.h"
#include "widgets/KwTableView.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

#include <exiv2/exiv2.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A small JPEG (or PNG, by the name) whose EXIF, IPTC and XMP entries the test writes with exiv2, as a
// camera and a photo editor would have.
QString WriteJpeg(const QTemporaryDir& dir, const char* name, const Entries& entries)
{
    QImage pixels(32, 24, QImage::Format_RGB32);
    pixels.fill(QColor(90, 120, 160));
    const QString path = dir.filePath(QString::fromUtf8(name));
    if (!pixels.save(path, path.endsWith(".png") ? "PNG" : "JPEG")) return QString();
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    for (const auto& [key, value] : entries) {
        if (key.rfind("Xmp.", 0) == 0)
            image->xmpData()[key] = value;
        else if (key.rfind("Iptc.", 0) == 0)
            image->iptcData()[key] = value;
        else
            image->exifData()[key] = value;
    }
    image->writeMetadata();
    return path;
}

const Entries kRich = {
    {"Exif.Image.Make", "Canon"},
    {"Exif.Image.Model", "Canon EOS R5"},
    {"Exif.Image.Artist", "Ann Example"},
    {"Exif.Photo.ExposureTime", "1/250"},
    {"Exif.Photo.FNumber", "28/10"},
    {"Exif.Photo.ISOSpeedRatings", "400"},
    {"Exif.Photo.FocalLength", "50/1"},
    {"Exif.Photo.ExposureBiasValue", "-1/3"},
    {"Exif.Photo.DateTimeOriginal", "2024:05:01 10:20:30"},
    {"Exif.GPSInfo.GPSLatitudeRef", "N"},
    {"Exif.GPSInfo.GPSLatitude", "48/1 51/1 30/1"},
    {"Exif.GPSInfo.GPSLongitudeRef", "E"},
    {"Exif.GPSInfo.GPSLongitude", "2/1 17/1 40/1"},
    {"Iptc.Application2.ObjectName", "Harbour at dawn"},
    {"Iptc.Application2.City", "Gpsville"},
    {"Xmp.aux.Lens", "RF24-105mm F4 L IS USM"},
};

// The main page's current item: a photo with the file's metadata.
std::shared_ptr<WatermarkItemSnapshot> PhotoItem(const QString& path, int index = 0)
{
    auto item = std::make_shared<WatermarkItemSnapshot>();
    item->hasMainPage = true;
    item->index = index;
    item->fileName = QFileInfo(path).fileName();
    item->imageMetadata = std::make_shared<KwImageMetadata>();
    if (!item->imageMetadata->Load(KwFilePath(path)))
        ADD_FAILURE() << "no metadata in " << path.toStdString();
    return item;
}

// The titles of the table's sections and rows as the page shows them: "Section" / "title=value".
QStringList Shown(ImageMetadataPanel& page)
{
    QStringList shown;
    KwTableView* table = page.GetTableView();
    for (int s = 0; s < table->NumberOfSections(); ++s) {
        shown.append(page.GetSectionHeaderTitle(s));
        for (int r = 0; r < table->NumberOfRows(s); ++r) {
            auto* cell = qobject_cast<TSCatalystMetadataCell*>(table->CellForRow(KwCellPath(r, s)));
            if (!cell) return {QStringLiteral("row without a metadata cell")};
            shown.append(cell->metadataTitleLabel->text() + QLatin1Char('=') +
                         cell->metadataValueLabel->text());
        }
    }
    return shown;
}

class ImageMetadataPanelTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        KwMedia_Install();
    }

    // The stand-alone page as the information page pushes it.
    void Present(ImageMetadataPanel& page)
    {
        page.resize(420, 900);
        page.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.DidReloadOnce(); }, 20000));
    }
    // Types into the page's real search bar and waits for the rows to follow.
    void Search(ImageMetadataPanel& page, const QString& text)
    {
        page.OnDefaultSearchNavButton();
        QLineEdit* bar = KwApp_GetPageSearchBar(&page);
        ASSERT_TRUE(bar);
        bar->setFocus();
        bar->selectAll();
        const int before = reloads;
        QTest::keyClicks(bar, text);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !page.IsReloadTableScheduled() && reloads > before; }, 20000));
    }

    QTemporaryDir dir;
    FakeWatermarkItemServices items;
    FakeSoundPlayer sounds;
    int reloads = 0;
};

// A page that counts its table loads.
class CountingPanel : public ImageMetadataPanel
{
public:
    explicit CountingPanel(int* loads) : loads(loads) {}
    void OnDidLoadTable() override
    {
        ImageMetadataPanel::OnDidLoadTable();
        ++*loads;
    }
    int* loads;
};

} // namespace

// Only groups with a known present tag get a section, in the page's group order; the EXIF group shows on
// the very first load. The search keeps a whole group whose title starts with the text, and elsewhere the
// rows whose title or value holds it, in any case.
TEST_F(ImageMetadataPanelTest, SectionsAndSearchOverGroupsLabelsAndValues)
{
    items.current = PhotoItem(WriteJpeg(dir, "rich photo.jpg", kRich));
    CountingPanel page(&reloads);
    Present(page);
    if (const QString folder = qEnvironmentVariable("TESSARO_TEST_PNG_DIR"); !folder.isEmpty())
        page.grab().save(folder + "/image-metadata.png");
    const QStringList all = Shown(page);
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.first(), "EXIF");
    QStringList sections;
    for (int s = 0; s < page.GetNumberOfSections(); ++s) sections.append(page.GetSectionHeaderTitle(s));
    EXPECT_EQ(sections, (QStringList{"EXIF", "EXIF Aux", "TIFF", "IPTC", "GPS"}));
    EXPECT_TRUE(all.contains("Object Name=Harbour at dawn")) << all.join('\n').toStdString();
    EXPECT_TRUE(all.contains("Make=Canon"));

    struct Case
    {
        const char* search;
        QStringList shown;
    };
    const Case cases[] = {
        // The GPS group whole by its title; elsewhere only the city whose value holds "gp".
        {"gp", {"IPTC", "City=Gpsville", "GPS"}},
        // A value found in one row only.
        {"harbour", {"IPTC", "Object Name=Harbour at dawn"}},
        // A title in any case; the group title matches only at its start.
        {"MAKE", {"TIFF", "Make=Canon"}},
        {"ptc", {}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        Search(page, QString::fromUtf8(c.search));
        QStringList shown = Shown(page);
        if (QString::fromUtf8(c.search) == "gp") {
            // The GPS rows themselves follow their header.
            const qsizetype gps = shown.indexOf("GPS");
            ASSERT_GE(gps, 0) << c.search;
            EXPECT_GT(shown.size(), gps + 2) << "the whole GPS group";
            shown = shown.mid(0, gps + 1);
        }
        EXPECT_EQ(shown, c.shown) << c.search << ": " << Shown(page).join(" | ").toStdString();
    }
}

// Photos with only some groups, and without metadata: the sections are exactly the groups that hold a
// known tag, and a photo without any shows an empty table.
TEST_F(ImageMetadataPanelTest, OnlyGroupsWithAKnownPresentTag)
{
    // Only TIFF and GPS entries: two sections, TIFF before GPS.
    items.current = PhotoItem(WriteJpeg(dir, "two groups.jpg",
                                        {{"Exif.Image.Make", "Nikon"},
                                         {"Exif.GPSInfo.GPSLatitudeRef", "S"},
                                         {"Exif.GPSInfo.GPSLatitude", "33/1 51/1 0/1"}}));
    {
        CountingPanel page(&reloads);
        Present(page);
        QStringList sections;
        for (int s = 0; s < page.GetNumberOfSections(); ++s) sections.append(page.GetSectionHeaderTitle(s));
        // The JPEG encoder writes the pixel size into EXIF.
        sections.removeAll("EXIF");
        EXPECT_EQ(sections, (QStringList{"TIFF", "GPS"}));
    }
    // A PNG without metadata, a video and no photo at all: no sections.
    QImage pixels(16, 16, QImage::Format_ARGB32);
    pixels.fill(Qt::transparent);
    const QString png = dir.filePath("50% off.png");
    ASSERT_TRUE(pixels.save(png, "PNG"));
    auto plain = std::make_shared<WatermarkItemSnapshot>();
    plain->hasMainPage = true;
    plain->imageMetadata = std::make_shared<KwImageMetadata>();
    (void)plain->imageMetadata->Load(KwFilePath(png));
    auto video = PhotoItem(WriteJpeg(dir, "video stand-in.jpg", kRich));
    video->isVideo = true;
    {
        // The PNG shows only what its own chunks say (the interlace type of its header).
        items.current = plain;
        CountingPanel page(&reloads);
        Present(page);
        ASSERT_LE(page.GetNumberOfSections(), 1);
        if (page.GetNumberOfSections() == 1) {
            EXPECT_EQ(page.GetSectionHeaderTitle(0), "PNG");
        }
    }
    for (const auto& item : {video, std::make_shared<WatermarkItemSnapshot>()}) {
        items.current = item;
        CountingPanel page(&reloads);
        Present(page);
        EXPECT_EQ(page.GetNumberOfSections(), 0);
        EXPECT_EQ(page.GetTableView()->NumberOfSections(), 0);
    }
}

// Values are plain text: markup shows as typed, control characters go, binary data never shows, and a
// 1 MB field is cut so the page stays quick to show.
TEST_F(ImageMetadataPanelTest, ValuesArePlainTextAndBounded)
{
    items.current = PhotoItem(WriteJpeg(
        dir, "huge.jpg",
        {{"Exif.Image.Make", "<b>Bold</b>\x01\x1b[31m"}, {"Exif.Image.Model", "Line one\r\nLine two"}}));
    // A 1 MB lens field, as an XMP packet may hold it (the reader itself bounds the time it gives a
    // file, so the value goes into the photo's dictionary directly).
    items.current->imageMetadata->GetSubDict(kCGImagePropertyExifAuxDictionary)
        ->insert(QString::fromLatin1(kCGImagePropertyExifAuxLensModel), QString(1 << 20, QLatin1Char('x')));
    CountingPanel page(&reloads);
    QElapsedTimer timer;
    timer.start();
    Present(page);
    EXPECT_LT(timer.elapsed(), 15000);
    const QStringList shown = Shown(page);
    EXPECT_TRUE(shown.contains("Make=<b>Bold</b>[31m")) << shown.join('\n').left(2000).toStdString();
    EXPECT_TRUE(shown.contains("Model=Line one\nLine two"));
    bool foundLens = false;
    for (const QString& row : shown) {
        if (!row.startsWith("Lens Model=")) continue;
        foundLens = true;
        EXPECT_EQ(row.size(),
                  qsizetype(QString("Lens Model=").size() + ImageMetadataPanel::kMaxValueLength + 1));
        EXPECT_TRUE(row.endsWith(QChar(0x2026)));
    }
    EXPECT_TRUE(foundLens);
    auto* cell = page.GetTableView()->findChild<TSCatalystMetadataCell*>();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->metadataValueLabel->textFormat(), Qt::PlainText);

    // A crowded file: thousands of keyword entries make one row, cut like any long value.
    const QString crowded = WriteJpeg(dir, "crowded.jpg", {{"Exif.Image.Make", "Canon"}});
    {
        auto image = Exiv2::ImageFactory::open(crowded.toStdString());
        image->readMetadata();
        for (int i = 0; i < 3000; ++i) {
            Exiv2::Iptcdatum keyword(Exiv2::IptcKey("Iptc.Application2.Keywords"));
            keyword.setValue("keyword" + std::to_string(i));
            image->iptcData().add(keyword);
        }
        image->writeMetadata();
    }
    items.current = PhotoItem(crowded);
    CountingPanel crowdedPage(&reloads);
    timer.restart();
    Present(crowdedPage);
    EXPECT_LT(timer.elapsed(), 15000);
    bool foundKeywords = false;
    for (const QString& row : Shown(crowdedPage)) {
        if (!row.startsWith("Keywords=")) continue;
        foundKeywords = true;
        EXPECT_TRUE(row.startsWith("Keywords=keyword0")) << row.left(80).toStdString();
        EXPECT_LE(row.size(),
                  qsizetype(QString("Keywords=").size() + ImageMetadataPanel::kMaxValueLength + 1));
    }
    EXPECT_TRUE(foundKeywords);

    // Raw data: printable text shows, other bytes leave the row out.
    KwImageMetadata raw;
    raw.GetSubDict(kCGImagePropertyExifAuxDictionary)
        ->insert(QString::fromLatin1(kCGImagePropertyExifAuxFirmware), QByteArray("Firmware 1.2\0\0", 14));
    raw.GetSubDict(kCGImagePropertyMakerNikonDictionary)
        ->insert(QString::fromLatin1(kCGImagePropertyMakerNikonQuality),
                 QByteArray("\x01\x02\xff\xfeNikon", 9));
    EXPECT_EQ(ImageMetadataPanel::DisplayValue(raw, kCGImagePropertyExifAuxDictionary,
                                               kCGImagePropertyExifAuxFirmware),
              "Firmware 1.2");
    EXPECT_TRUE(ImageMetadataPanel::DisplayValue(raw, kCGImagePropertyMakerNikonDictionary,
                                                 kCGImagePropertyMakerNikonQuality)
                    .isNull());
}

namespace {

// The photo information page's metadata tab, as far as this page sees it: a host page that loads the
// page by its name, sets the embedded flag and shows it inside.
class EmbeddedHost
{
public:
    EmbeddedHost()
    {
        host.resize(560, 900);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        KwPage* loaded = KwApp_LoadPage(QStringLiteral("ImageMetadataPanel"));
        page = qobject_cast<ImageMetadataPanel*>(loaded);
        if (!page) return;
        page->catalystEmbeddedInInfoTab = true;
        layout->addWidget(page);
        host.show();
    }
    ~EmbeddedHost() { delete page.data(); }

    KwTableCell* Cell(int row, int section)
    {
        return page->GetTableView()->CellForRow(KwCellPath(row, section));
    }
    void Click(int row, int section)
    {
        KwTableCell* cell = Cell(row, section);
        ASSERT_TRUE(cell);
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, cell->height() / 2));
    }
    // Right-clicks the row, as the desktop sends it, and answers the menu that opens.
    QMenu* RightClick(int row, int section)
    {
        KwTableCell* cell = Cell(row, section);
        if (!cell) return nullptr;
        const QPoint at(cell->width() / 2, cell->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, cell->mapToGlobal(at));
        QCoreApplication::sendEvent(cell, &event);
        return page->findChild<QMenu*>(QStringLiteral("metadataContextMenu"));
    }
    QList<KwCellPath> Selected() const
    {
        return QList<KwCellPath>(page->GetSelectedPaths().begin(), page->GetSelectedPaths().end());
    }

    KwPage host;
    QPointer<ImageMetadataPanel> page;
};

int SectionOf(ImageMetadataPanel& page, const char* title)
{
    for (int s = 0; s < page.GetNumberOfSections(); ++s)
        if (page.GetSectionHeaderTitle(s) == QLatin1String(title)) return s;
    return -1;
}

int RowOf(ImageMetadataPanel& page, int section, const char* title)
{
    for (int r = 0; r < page.GetNumberOfCells(section); ++r)
        if (page.CatalystMetadataRow(KwCellPath(r, section))->title == QLatin1String(title)) return r;
    return -1;
}

void CloseMenu(QMenu* menu)
{
    QPointer<QMenu> guard(menu);
    if (menu) menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Embedded in the information tab: rows are selected by clicking; right-clicking a row outside the
// selection makes it the selection, inside it keeps it; "Copy" puts "title: value" lines on the clipboard,
// "Copy tags" the tokens, and each token pasted into a watermark text expands into the row's value.
TEST_F(ImageMetadataPanelTest, EmbeddedSelectionAndCopyThroughTheContextMenu)
{
    const QString photo = WriteJpeg(dir, "rich photo.jpg", kRich);
    items.current = PhotoItem(photo);
    EmbeddedHost tab;
    ASSERT_TRUE(tab.page) << "the page is registered by its name";
    ImageMetadataPanel& page = *tab.page;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page.DidReloadOnce() && page.GetTableView()->NumberOfSections() > 0; }, 20000));
    const int exif = SectionOf(page, "EXIF");
    ASSERT_GE(exif, 0);
    ASSERT_GE(page.GetNumberOfCells(exif), 3);
    const QString pngFolder = qEnvironmentVariable("TESSARO_TEST_PNG_DIR");

    const int exposure = RowOf(page, exif, "Exposure Time");
    ASSERT_GE(exposure, 0);
    // Two rows other than the exposure time, one apart.
    std::vector<int> others;
    for (int r = 0; r < page.GetNumberOfCells(exif); ++r)
        if (r != exposure) others.push_back(r);
    ASSERT_GE(others.size(), 3u);
    const int a = others[0], b = others[2];

    // Rows a and b by clicks; a click on row a again takes it out, and back in.
    tab.Click(a, exif);
    tab.Click(b, exif);
    EXPECT_EQ(tab.Selected(), (QList<KwCellPath>{{a, exif}, {b, exif}}));
    tab.Click(a, exif);
    EXPECT_EQ(tab.Selected(), (QList<KwCellPath>{{b, exif}}));
    EXPECT_FALSE(page.GetTableView()->IndexPathsForSelectedRows().contains(KwCellPath(a, exif)));
    tab.Click(a, exif);
    EXPECT_TRUE(page.GetTableView()->CellForRow(KwCellPath(b, exif))->IsSelected());
    auto* check = qobject_cast<TSCatalystMetadataCell*>(tab.Cell(b, exif));
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->metadataSelectionLabel->isVisible()) << "the check mark of a selected row";
    if (!pngFolder.isEmpty()) tab.host.grab().save(pngFolder + "/image-metadata-embedded.png");

    // A right-click on a selected row keeps the selection; on another row it becomes that row alone.
    CloseMenu(tab.RightClick(b, exif));
    EXPECT_EQ(tab.Selected(), (QList<KwCellPath>{{a, exif}, {b, exif}}));
    QMenu* menu = tab.RightClick(exposure, exif);
    ASSERT_TRUE(menu);
    EXPECT_EQ(tab.Selected(), (QList<KwCellPath>{{exposure, exif}}));
    EXPECT_FALSE(tab.Cell(a, exif)->IsSelected());
    QAction* copy = menu->findChild<QAction*>(QStringLiteral("metadataCopy"));
    QAction* copyTags = menu->findChild<QAction*>(QStringLiteral("metadataCopyTags"));
    ASSERT_TRUE(copy && copyTags);
    EXPECT_EQ(copy->text(), "Copy");
    EXPECT_EQ(copyTags->text(), "Copy tags");
    EXPECT_TRUE(copyTags->isEnabled());
    const QString exposureValue = page.CatalystMetadataRow(KwCellPath(exposure, exif))->value;
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Exposure Time: " + exposureValue);
    EXPECT_EQ(ImageMetadataPanel::LastCopyAnnouncement(), "Copied metadata values");
    copyTags->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Exposure Time: %CAM_EXPT");
    EXPECT_EQ(ImageMetadataPanel::LastCopyAnnouncement(), "Copied metadata tags");
    CloseMenu(menu);

    // Every row of the photo as tokens: each token, pasted into a watermark text, gives back what the
    // row shows (the alias tokens through their own formatting, which names the same value).
    std::vector<std::pair<KwCellPath, TSCatalystMetadataRow>> rows;
    for (int s = 0; s < page.GetNumberOfSections(); ++s)
        for (int r = 0; r < page.GetNumberOfCells(s); ++r)
            rows.emplace_back(KwCellPath(r, s), *page.CatalystMetadataRow(KwCellPath(r, s)));
    const int tiff = SectionOf(page, "TIFF");
    ASSERT_GE(tiff, 0);
    menu = tab.RightClick(RowOf(page, tiff, "Make"), tiff);
    ASSERT_TRUE(menu);
    menu->findChild<QAction*>(QStringLiteral("metadataCopyTags"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Make: %META[{TIFF}|Make]");
    CloseMenu(menu);
    for (const auto& [path, row] : rows) {
        ASSERT_FALSE(row.token.isEmpty()) << row.title.toStdString();
        const QString expanded = store->FinalizeWatermarkText(row.token.toUtf8().constData());
        EXPECT_NE(expanded, COMMON_STR_NA) << row.title.toStdString() << " " << row.token.toStdString();
        EXPECT_NE(expanded, row.token) << row.title.toStdString();
        if (row.token.startsWith("%META[")) {
            EXPECT_FALSE(expanded.isEmpty()) << row.token.toStdString();
        }
    }
    // The raw values a %META token shows and the page's words name the same setting.
    EXPECT_EQ(store->FinalizeWatermarkText("%META[{IPTC}|City]"), "Gpsville");
    EXPECT_EQ(store->FinalizeWatermarkText("%IPTC_OBJ"), "Harbour at dawn");

    // Copying tags with a row that has no token copies nothing.
    QGuiApplication::clipboard()->setText("kept");
    EXPECT_FALSE(ImageMetadataPanel::CatalystCopyMetadataRows({{"A", "1", "%X"}, {"B", "2", ""}}, true));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    EXPECT_FALSE(ImageMetadataPanel::CatalystCopyMetadataRows({}, false));

    // Another photo clears the selection.
    ASSERT_FALSE(tab.Selected().isEmpty());
    items.current = PhotoItem(WriteJpeg(dir, "other.jpg", {{"Exif.Image.Make", "Leica"}}), 1);
    page.CatalystEmbeddedReloadIfReady();
    EXPECT_TRUE(tab.Selected().isEmpty());
    EXPECT_TRUE(page.GetTableView()->IndexPathsForSelectedRows().isEmpty());
}

// The row's actions, as assistive technology offers them: "Copy" of the selected rows for a selected
// row, of the row alone otherwise; "Copy tags" only when every row has a token.
TEST_F(ImageMetadataPanelTest, EmbeddedRowActions)
{
    items.current = PhotoItem(WriteJpeg(dir, "rich photo.jpg", kRich));
    EmbeddedHost tab;
    ASSERT_TRUE(tab.page);
    ImageMetadataPanel& page = *tab.page;
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.GetTableView()->NumberOfSections() > 0; }, 20000));
    const int iptc = SectionOf(page, "IPTC");
    ASSERT_GE(iptc, 0);
    const auto action = [&](int row, const char* name) {
        return tab.Cell(row, iptc)->findChild<QAction*>(QLatin1String(name));
    };
    ASSERT_TRUE(action(0, "metadataCopyAction"));
    action(0, "metadataCopyAction")->trigger();
    const TSCatalystMetadataRow* first = page.CatalystMetadataRow(KwCellPath(0, iptc));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), first->title + ": " + first->value);
    tab.Click(0, iptc);
    tab.Click(1, iptc);
    action(1, "metadataCopyTagsAction")->trigger();
    const TSCatalystMetadataRow* second = page.CatalystMetadataRow(KwCellPath(1, iptc));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              first->title + ": " + first->token + "\n" + second->title + ": " + second->token);
}
