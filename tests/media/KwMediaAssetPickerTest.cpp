#include "MediaBrowserTestUtil.h"
#include "support/TestClip.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwMessageBanner.h"
#include "appkit/KwNavPage.h"
#include "core/KwAsyncQueue.h"
#include "core/KwFilePath.h"
#include "core/KwStrFormat.h"

#include <QtGui/QAction>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

using namespace media_test;

namespace {

class KwMediaAssetPickerTest : public MediaBrowserFixture
{
protected:
    std::vector<QString> Names() const
    {
        std::vector<QString> names;
        for (int i = 0; i < grid->GetNumberOfAssets(); ++i) names.push_back(grid->GetAsset(i)->name);
        return names;
    }
    // Chooses an entry of the caption and order menu, as the user does.
    void ChooseMenu(const QString& text)
    {
        QMenu* menu = grid->GetInfoItem()->menu();
        emit menu->aboutToShow();
        for (QAction* action : menu->actions())
            if (action->text() == text) {
                action->trigger();
                return;
            }
        ADD_FAILURE() << "no menu item " << text.toStdString();
    }
    // The grid in delete mode as the second page of a navigation stack, its album's size known.
    KwMediaAssetPicker* OpenInStack(const KwStr& album)
    {
        stack = std::make_unique<KwNavPage>();
        auto* root = new KwPage;
        root->SetPageTitle(QStringLiteral("Main"));
        stack->PushPage(root, false);
        stack->resize(520, 640);
        stack->show();
        if (!QTest::qWaitForWindowExposed(stack.get())) return nullptr;
        grid.reset(new KwMediaAssetPicker);
        grid->SetPicking(KW_PICKER_DELETE, true);
        grid->InitAlbum(album);
        stack->PushPage(grid.get(), false);
        if (!QTest::qWaitFor([this] { return grid->isVisible() && grid->GetAlbumSize() > 0; }, 20000))
            return nullptr;
        WaitUntilStill();
        return grid.get();
    }
    void TearDown() override
    {
        // The stack owns the grid.
        if (stack) (void)grid.release();
        stack.reset();
        MediaBrowserFixture::TearDown();
    }
    // What is left to run of the deletion reports has run.
    static void WaitForReports()
    {
        KwAsyncQueue* queue = KwAsyncQueue::GetQueue("MEDIA-ASSETS > PICKER > DELETE-REPORT", false);
        ASSERT_TRUE(QTest::qWaitFor([queue] { return !queue || queue->CountPendingTasks() == 0; }, 20000));
        auto ran = std::make_shared<bool>(false);
        _KwAsyncCreateTask("marker", __FILE__, __LINE__, "MAIN-QUEUE", 0.05, false, true,
                           [ran] { *ran = true; });
        ASSERT_TRUE(QTest::qWaitFor([ran] { return *ran; }, 20000));
    }
    static double Sound(const char (&code)[5]) { return KwApp_ResolveSound(KwSoundCode(code)); }

    std::unique_ptr<KwNavPage> stack;
};

} // namespace

// The order of every caption mode, both ways, chosen through the info menu. The undated photo (modified at
// 0) counts as the oldest.
TEST_F(KwMediaAssetPickerTest, TheMenuOrdersByEachMode)
{
    ASSERT_FALSE(AddPhoto(QStringLiteral("Sorts/a.png"), 10, 10, 3000).isEmpty());
    ASSERT_FALSE(AddPhoto(QStringLiteral("Sorts/b.JPG"), 40, 40, 1000).isEmpty());
    ASSERT_FALSE(AddPhoto(QStringLiteral("Sorts/c.jpg"), 20, 20, 2000).isEmpty());
    ASSERT_FALSE(AddPhoto(QStringLiteral("Sorts/n.jpg"), 30, 30, 0).isEmpty());
    ASSERT_TRUE(OpenGrid(KwStr("Sorts"), 424, 400));
    EXPECT_EQ(Names(), (std::vector<QString>{"n.jpg", "b.JPG", "c.jpg", "a.png"}));
    struct Case
    {
        const char* menu;
        std::vector<QString> order;
    } const cases[] = {
        {"Newest First", {"a.png", "c.jpg", "b.JPG", "n.jpg"}},  // modified, newest first
        {"File Type", {"b.JPG", "n.jpg", "c.jpg", "a.png"}},     // A to Z, then largest first
        {"Dimensions", {"b.JPG", "n.jpg", "c.jpg", "a.png"}},    // largest first
        {"Newest First", {"a.png", "c.jpg", "n.jpg", "b.JPG"}},  // smallest first
        {"File Type", {"a.png", "c.jpg", "n.jpg", "b.JPG"}},     // Z to A, then smallest first
        {"Date Modified", {"n.jpg", "b.JPG", "c.jpg", "a.png"}}, // oldest first
    };
    for (const Case& c : cases) {
        ChooseMenu(QString::fromUtf8(c.menu));
        EXPECT_EQ(Names(), c.order) << c.menu;
    }
    EXPECT_EQ(KwFileLoadNumSetting("MEDIA-PICKER.extraInfoMode", -1), 2);
    EXPECT_EQ(KwFileLoadNumSetting("MEDIA-PICKER.invertOrder", -1), 0);
}

// Undated items order as the oldest whichever side of the comparison they are on, so the order is a
// strict weak one and sorting is well defined.
TEST_F(KwMediaAssetPickerTest, UndatedItemsSortConsistentlyAsTheOldest)
{
    KwMediaAssetPicker::Asset dated, undated, older;
    dated.name = "d.jpg", dated.created = dated.modified = 5000;
    older.name = "o.jpg", older.created = older.modified = 10;
    undated.name = "u.jpg";
    for (int mode : {1, 2, 4})
        for (bool invert : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " invert " << invert);
            const int du = KwMediaAssetPicker::CompareAssets(dated, undated, mode, invert);
            const int ud = KwMediaAssetPicker::CompareAssets(undated, dated, mode, invert);
            EXPECT_NE(du, 0);
            EXPECT_EQ(du, -ud);
            EXPECT_EQ(KwMediaAssetPicker::CompareAssets(older, undated, mode, invert), du)
                << "older than dated";
            EXPECT_EQ(KwMediaAssetPicker::CompareAssets(undated, undated, mode, invert), 0);
        }
    // A large mixed album sorts into one order with every undated item at the old end.
    for (int i = 0; i < 300; ++i)
        ASSERT_FALSE(
            AddPhoto(QStringLiteral("Mixed/%1.jpg").arg(i), 8, 8, i % 3 == 0 ? 0 : 100000 + i * 7 % 50)
                .isEmpty());
    ASSERT_TRUE(OpenGrid(KwStr("Mixed"), 424, 400));
    ASSERT_EQ(grid->GetNumberOfAssets(), 300);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(grid->GetAsset(i)->modified, 0) << i;
    for (int i = 101; i < 300; ++i)
        EXPECT_LE(grid->GetAsset(i - 1)->modified, grid->GetAsset(i)->modified) << i;
}

// Album titles name settings files: every title gives a key that is a plain file name, round-trips its
// scroll position, and differs from other titles'; the title shown is the album's own.
TEST_F(KwMediaAssetPickerTest, AlbumTitlesMakeSafeSettingKeys)
{
    const QString longTitle = QString(120, QChar(0xE9));
    const QString titles[] = {QStringLiteral("50% off"), QStringLiteral("line\nbreak"), longTitle,
                              QStringLiteral("..."), QStringLiteral("a:b*c?")};
    std::vector<QString> keys;
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_FALSE(AddPhoto(title + QStringLiteral("/p.jpg"), 8, 8, 1000).isEmpty());
        ASSERT_TRUE(OpenGrid(KwStr(title), 424, 400));
        EXPECT_EQ(grid->GetPageTitle().value_or(QString()), title);
        EXPECT_EQ(grid->GetNumberOfAssets(), 1);
        const QString key = grid->GetSettingName("ScrollPosY");
        EXPECT_FALSE(key.contains(QLatin1Char('/')));
        EXPECT_TRUE(std::none_of(key.begin(), key.end(), [](QChar c) { return c.unicode() < 0x20; }));
        EXPECT_LE(key.toUtf8().size(), 200);
        grid->SaveTableScrollPosition();
        EXPECT_EQ(KwFileLoadNumSetting(key.toUtf8().constData(), -1), 0) << "the position was stored";
        const QString file = KwFilePath::GetSettingsPath(KwStr(key)).GetQString();
        EXPECT_TRUE(QFileInfo(file).isFile());
        keys.push_back(key);
    }
    // Titles that only differ in what the file name cannot hold still keep apart.
    ASSERT_TRUE(OpenGrid(KwStr(), 424, 400));
    grid->InitAlbum(KwStr(), QStringLiteral("a/b"));
    keys.push_back(grid->GetSettingName("ScrollPosY"));
    grid->InitAlbum(KwStr(), QStringLiteral("a-b"));
    keys.push_back(grid->GetSettingName("ScrollPosY"));
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end());

    // A folder whose name is not UTF-8 does not crash the grid.
    const QByteArray raw = QFile::encodeName(library) + QByteArray("bad\xff\xfe");
    ASSERT_EQ(::mkdir(raw.constData(), 0700), 0);
    ASSERT_TRUE(OpenGrid(KwStr(QFile::decodeName(QByteArray("bad\xff\xfe"))), 424, 400));
    EXPECT_FALSE(grid->GetSettingName("ScrollPosY").contains(QLatin1Char('/')));
    grid.reset();
    EXPECT_EQ(::rmdir(raw.constData()), 0) << "Qt cannot remove what it cannot name";
}

// Names as Linux allows them show their thumbnails; a damaged photo shows the placeholder; a named pipe is
// no photo; the thumbnails come from worker threads and stay in the cache folder.
TEST_F(KwMediaAssetPickerTest, ADamagedPhotoShowsThePlaceholder)
{
    ASSERT_FALSE(AddPhoto(QStringLiteral("Odd/50% off.jpg"), 60, 40, 1000).isEmpty());
    ASSERT_FALSE(AddPhoto(QStringLiteral("Odd/new\nline.jpg"), 40, 60, 2000).isEmpty());
    ASSERT_TRUE(
        WriteBytes(library + QStringLiteral("Odd/broken.jpg"), QByteArray("\xff\xd8\xff\xe0 not a jpeg")));
    QFile broken(library + QStringLiteral("Odd/broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::ReadWrite));
    ASSERT_TRUE(broken.setFileTime(QDateTime::fromSecsSinceEpoch(3000), QFileDevice::FileModificationTime));
    broken.close();
    ASSERT_EQ(::mkfifo(QFile::encodeName(library + QStringLiteral("Odd/pipe.jpg")).constData(), 0600), 0);
    ASSERT_TRUE(OpenGrid(KwStr("Odd"), 424, 300));
    ASSERT_EQ(grid->GetNumberOfAssets(), 3);
    KwMediaAssetCell* cell = grid->GetCell(0);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !cell->GetThumbnail(0).isNull() && !cell->GetThumbnail(1).isNull() &&
                   cell->HasThumbnailFailed(2);
        },
        20000));
    EXPECT_EQ(grid->GetAsset(2)->name, QStringLiteral("broken.jpg"));
    EXPECT_LE(std::max(cell->GetThumbnail(0).width(), cell->GetThumbnail(0).height()),
              grid->GetThumbnailPixels());
    const int side = grid->GetThumbnailPixels();
    EXPECT_FALSE(KwMediaThumbnailCache::LoadCached(grid->GetAsset(0)->path, side).isNull())
        << "kept in the cache";
    EXPECT_FALSE(KwMediaThumbnailCache::LoadCached(grid->GetAsset(1)->path, side).isNull());
    const QString shot =
        QString::fromUtf8(qgetenv("TESSARO_TEST_HOME")) + QStringLiteral("/album-grid-placeholder.png");
    EXPECT_TRUE(grid->grab().save(shot));
}

// A video's thumbnail is a frame of it, as a photo's is the photo.
TEST_F(KwMediaAssetPickerTest, AVideoShowsAFrameAsItsThumbnail)
{
    QDir().mkpath(library + QStringLiteral("Clips"));
    TestClipOptions options;
    options.picture = QImage(64, 48, QImage::Format_RGB32);
    options.picture.fill(Qt::blue);
    std::string error;
    ASSERT_TRUE(MakeTestClip(library + QStringLiteral("Clips/harbour #1.mp4"), options, &error)) << error;
    ASSERT_TRUE(OpenGrid(KwStr("Clips"), 424, 300));
    ASSERT_EQ(grid->GetNumberOfAssets(), 1);
    KwMediaAssetCell* cell = grid->GetCell(0);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !cell->GetThumbnail(0).isNull() || cell->HasThumbnailFailed(0); }, 20000));
    const QImage thumbnail = cell->GetThumbnail(0);
    ASSERT_FALSE(thumbnail.isNull()) << "the placeholder stays";
    const QColor centre = thumbnail.pixelColor(thumbnail.rect().center());
    EXPECT_TRUE(centre.blue() > 150 && centre.red() < 100 && centre.green() < 100)
        << centre.name().toStdString();
    EXPECT_FALSE(
        KwMediaThumbnailCache::LoadCached(grid->GetAsset(0)->path, grid->GetThumbnailPixels()).isNull());
    if (const QString kept = qEnvironmentVariable("TESSARO_TEST_SHOTS"); !kept.isEmpty())
        EXPECT_TRUE(grid->grab().save(kept + QStringLiteral("/album-grid-video.png")));
}

// Deleting: the chosen items go to the trash only after the page's own confirmation; the grid loads the
// album again without them.
TEST_F(KwMediaAssetPickerTest, DeletingMovesToTheTrashAfterConfirming)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_FALSE(AddPhoto(QStringLiteral("Del/%1.jpg").arg(i), 8, 8, 1000 + i).isEmpty());
    ASSERT_TRUE(OpenGrid(KwStr("Del"), 424, 400, KW_PICKER_DELETE, true));
    EXPECT_EQ(grid->GetActionItem()->text(), QStringLiteral("Cancel"));
    Click(1);
    Click(3);
    EXPECT_EQ(grid->GetActionItem()->text(), QStringLiteral("Move to Trash"));
    grid->GetActionItem()->trigger();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, QStringLiteral("Move 2 Items to the Trash?"));
    Choose(0, 1); // Cancel
    EXPECT_TRUE(QFile::exists(library + QStringLiteral("Del/1.jpg")));
    EXPECT_EQ(grid->GetNumberOfAssets(), 5);

    grid->GetActionItem()->trigger();
    ASSERT_EQ(alerts.size(), 2u);
    Choose(1, 0);
    EXPECT_FALSE(QFile::exists(library + QStringLiteral("Del/1.jpg")));
    EXPECT_FALSE(QFile::exists(library + QStringLiteral("Del/3.jpg")));
    EXPECT_EQ(grid->GetNumberOfAssets(), 3);
    EXPECT_TRUE(Selection().empty());
    EXPECT_EQ(grid->GetActionItem()->text(), QStringLiteral("Done"));
    const QString trash = QString::fromUtf8(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash/files/");
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("1.jpg")));
}

// Delete mode in a navigation stack: the Trash sits in the bottom toolbar, the navigation bar keeps Cancel
// only while nothing is chosen. After the deletion a banner tells how many items went and how many bytes
// the album lost; the choosing and the deletion are heard.
TEST_F(KwMediaAssetPickerTest, DeletingFromTheBottomToolbarReportsWhatWent)
{
    qint64 sizes[6] = {};
    for (int i = 0; i < 6; ++i) {
        const QString path = AddPhoto(QStringLiteral("Report/%1.jpg").arg(i), 40 + i * 30, 30, 1000 + i);
        ASSERT_FALSE(path.isEmpty());
        sizes[i] = QFileInfo(path).size();
    }
    ASSERT_TRUE(OpenInStack(KwStr("Report")));
    EXPECT_EQ(grid->GetAlbumSize(), std::accumulate(std::begin(sizes), std::end(sizes), qint64(0)));
    EXPECT_EQ(grid->GetRightBarItems(), (QList<QAction*>{grid->GetActionItem(), grid->GetInfoItem()}));
    EXPECT_EQ(grid->GetActionItem()->text(), QStringLiteral("Cancel"));
    QToolBar* bar = stack->GetToolBar();
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->isVisible(); }, 20000));
    QToolButton* trash = bar->findChild<QToolButton*>(QStringLiteral("KwMediaAssetPicker.bottomTrashButton"));
    ASSERT_TRUE(trash);
    ASSERT_EQ(trash->defaultAction(), grid->GetBottomTrashItem());
    ASSERT_TRUE(QTest::qWaitFor([trash] { return trash->isVisible(); }, 20000));

    // Oldest first: items 1, 2 and 4 are the files of those numbers.
    for (int index : {1, 2, 4}) {
        sounds.Finish();
        Click(index);
        // The selection click: a sound on the desktop, haptics where there are any.
        ASSERT_FALSE(sounds.haptics.empty());
        EXPECT_EQ(sounds.haptics.back(), KwHapticFeedback::Selection);
        EXPECT_EQ(sounds.sounds.back(), 1104);
        sounds.haptics.clear();
    }
    EXPECT_EQ(grid->GetRightBarItems(), QList<QAction*>{grid->GetInfoItem()});
    ASSERT_TRUE(QTest::qWaitFor([trash] { return trash->isVisible(); }, 20000));
    if (const QByteArray dir = qgetenv("TESSARO_LOOK_DIR"); !dir.isEmpty()) {
        EXPECT_TRUE(stack->grab().save(QString::fromUtf8(dir) + QStringLiteral("/album-delete-toolbar.png")));
    }
    QTest::mouseClick(trash, Qt::LeftButton);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, QStringLiteral("Move 3 Items to the Trash?"));
    sounds.Finish();
    Choose(0, 0);
    EXPECT_EQ(sounds.sounds.back(), Sound("UIcl"));
    EXPECT_FALSE(sounds.interfaceSounds.back()) << "heard even with interface sounds off";
    EXPECT_EQ(grid->GetNumberOfAssets(), 3);
    EXPECT_EQ(grid->GetActionItem()->text(), QStringLiteral("Done"));

    ASSERT_TRUE(QTest::qWaitFor([] { return KwApp_GetMessageBanner() != nullptr; }, 20000));
    KwMessageBanner* banner = KwApp_GetMessageBanner();
    EXPECT_EQ(banner->GetTitleLabel()->text(), QStringLiteral("Moved to the Trash: 3"));
    EXPECT_EQ(banner->GetNoteLabel()->text(),
              KwStrFormatDataSize(sizes[1] + sizes[2] + sizes[4]).GetQString() +
                  QStringLiteral(" less in the library"));
    EXPECT_TRUE(bar->isVisible()) << "delete mode keeps its toolbar";
    if (const QByteArray dir = qgetenv("TESSARO_LOOK_DIR"); !dir.isEmpty()) {
        ASSERT_TRUE(QTest::qWaitFor([banner] { return banner->isVisible(); }, 20000));
        EXPECT_TRUE(
            banner->grab().save(QString::fromUtf8(dir) + QStringLiteral("/album-delete-report-banner.png")));
        EXPECT_TRUE(
            stack->grab().save(QString::fromUtf8(dir) + QStringLiteral("/album-delete-report-grid.png")));
    }
    const QString trashFiles = QString::fromUtf8(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash/files/");
    EXPECT_TRUE(QFile::exists(trashFiles + QStringLiteral("4.jpg")));
}

// A second deletion while the first one's report waits for the album's size: neither is reported.
TEST_F(KwMediaAssetPickerTest, ASecondDeletionWhileTheReportWaitsShowsNoBanner)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_FALSE(AddPhoto(QStringLiteral("Twice/%1.jpg").arg(i), 30, 30, 1000 + i).isEmpty());
    ASSERT_TRUE(OpenInStack(KwStr("Twice")));
    WaitForReports();
    ASSERT_TRUE(QTest::qWaitFor([] { return KwApp_GetMessageBanner() == nullptr; }, 20000));
    // Both deletions come before the event loop turns again.
    for (size_t alert = 0; alert < 2; ++alert) {
        grid->SelectAsset(true, 0);
        grid->GetBottomTrashItem()->trigger();
        ASSERT_EQ(alerts.size(), alert + 1);
        Choose(alert, 0);
    }
    EXPECT_EQ(grid->GetNumberOfAssets(), 2);
    WaitForReports();
    EXPECT_EQ(KwApp_GetMessageBanner(), nullptr);
}

// An item that cannot go to the trash stays in the library, is named in the report and stays chosen; the
// failure is heard and no banner claims it went.
TEST_F(KwMediaAssetPickerTest, AnItemThatCannotGoToTheTrashIsReportedAndKept)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(AddPhoto(QStringLiteral("Stuck/new\nline %1.jpg").arg(i), 30, 30, 1000 + i).isEmpty());
    ASSERT_TRUE(OpenGrid(KwStr("Stuck"), 424, 400, KW_PICKER_DELETE, true));
    ASSERT_TRUE(QTest::qWaitFor([this] { return grid->GetAlbumSize() > 0; }, 20000));
    Click(0);
    Click(2);
    // A trash that cannot be made: its "files" folder is a file.
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QString data = place.path() + QStringLiteral("/no-trash");
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/Trash")));
    ASSERT_TRUE(WriteBytes(data + QStringLiteral("/Trash/files"), QByteArray("not a folder")));
    qputenv("XDG_DATA_HOME", data.toUtf8());
    grid->GetActionItem()->trigger();
    ASSERT_EQ(alerts.size(), 1u);
    sounds.Finish();
    Choose(0, 0);
    qputenv("XDG_DATA_HOME", savedData);
    EXPECT_EQ(sounds.sounds.back(), Sound("UIca"));
    EXPECT_FALSE(sounds.interfaceSounds.back());
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].title, QStringLiteral("Not Everything Was Moved to the Trash"));
    EXPECT_TRUE(alerts[1].message.contains(QStringLiteral("new\nline 0.jpg")));
    EXPECT_TRUE(alerts[1].message.contains(QStringLiteral("new\nline 2.jpg")));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(QFile::exists(library + QStringLiteral("Stuck/new\nline %1.jpg").arg(i)));
    EXPECT_EQ(grid->GetNumberOfAssets(), 3);
    EXPECT_EQ(Selection(), (std::vector<int>{0, 2}));
    EXPECT_FALSE(grid->DidDelete());
    WaitForReports();
    EXPECT_EQ(KwApp_GetMessageBanner(), nullptr);
}
