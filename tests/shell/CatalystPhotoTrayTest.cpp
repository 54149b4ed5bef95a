#include "shell/CatalystPhotoTray.h"

#include "ShellTestUtil.h"
#include "core/KwAsyncQueue.h"
#include "shell/CatalystFileDropHandler.h"
#include "support/ExifTool.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace {

// A tray over made-up items: n photos named "p<i>.jpg" whose files are in files (when given), with a
// current item, a batch switch and a record of what the tray asked for.
struct FakeTray
{
    int count = 0;
    int current = 0;
    bool batch = false;
    QString folder;
    std::vector<int> selected;
    int batchClicks = 0, adds = 0;
    std::unique_ptr<CatalystPhotoTray> tray;

    explicit FakeTray(int n, QString files = QString()) : count(n), folder(std::move(files))
    {
        CatalystPhotoTray::Host host;
        host.count = [this] { return count; };
        host.identity = [this]() -> const void* { return this; };
        host.fileName = [](int item) { return QStringLiteral("p%1.jpg").arg(item); };
        host.filePath = [this](int item) {
            return folder.isEmpty() ? QStringLiteral("/nonexistent/p%1.jpg").arg(item)
                                    : folder + QStringLiteral("/p%1.jpg").arg(item);
        };
        host.isVideo = [](int) { return false; };
        host.date = [](int) { return 0.0; };
        host.currentIndex = [this] { return current; };
        host.isBatchRunning = [this] { return batch; };
        host.select = [this](int item) {
            selected.push_back(item);
            current = item;
            tray->Refresh();
        };
        host.batch = [this] { ++batchClicks; };
        host.add = [this] { ++adds; };
        // The main queue starts on the main thread, as the application's start-up makes it.
        _KwAsyncCreateTask("test", __FILE__, __LINE__, "MAIN-QUEUE", 0, false, true, [] {});
        tray = std::make_unique<CatalystPhotoTray>(std::move(host));
        tray->resize(900, CatalystPhotoTray::kHeight);
        tray->show();
        tray->Refresh();
    }
    CatalystPhotoTrayScrollView* Scroll() const { return tray->GetScrollView(); }
    // The cards' items, sorted.
    std::vector<int> CardItems() const
    {
        std::vector<int> items;
        for (int item = 0; item < count; ++item)
            if (tray->GetCard(item)) items.push_back(item);
        return items;
    }
};

TEST(CatalystPhotoTray, UpToAHundredItemsEveryCardExistsAboveThatOnlyTheVisibleOnes)
{
    FakeTray hundred(100);
    EXPECT_EQ(hundred.tray->GetCardCount(), 100);

    FakeTray many(101);
    EXPECT_LT(many.tray->GetCardCount(), 30);
    // The cards run at a fixed pitch from 18 points, the current one 34 points larger about its middle.
    EXPECT_EQ(many.tray->GetCard(1)->geometry(),
              QRect(18 + 70 + 0, (126 - 60) / 2, 60, 60).adjusted(-8, -8, 8, 8));
    EXPECT_EQ(many.tray->GetCard(0)->width(), 94);
    EXPECT_EQ(many.tray->GetCard(2)->width(), 60);
}

TEST(CatalystPhotoTray, TenThousandItemsKeepCardsAndDecodesBoundedWhileScrolling)
{
    FakeTray tray(10000);
    tray.current = 5000;
    tray.tray->Refresh();
    CatalystPhotoTrayScrollView* scroll = tray.Scroll();
    // The current card is in the middle of the scroller.
    CatalystPhotoTrayCard* card = tray.tray->GetCard(5000);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->IsCurrent());
    const int middle = card->geometry().center().x() - scroll->GetOffset();
    EXPECT_NEAR(middle, scroll->viewport()->width() / 2, 2);
    EXPECT_EQ(scroll->GetContentWidth(), 10000 * 70 + 26);
    // Only the cards within three of the visible ones exist: the slots lo .. hi.
    const std::vector<int> items = tray.CardItems();
    const int perView = scroll->viewport()->width() / 70;
    EXPECT_LE(int(items.size()), perView + 9);
    EXPECT_EQ(items.back() - items.front() + 1, int(items.size()));

    // Scrolling through the whole strip keeps the number of cards and of waiting decodes bounded.
    int most = 0, mostWaiting = 0;
    for (int x = 0; x <= scroll->GetContentWidth(); x += 12000) {
        tray.tray->GetScrollbar()->MoveToOffset(x);
        most = std::max(most, tray.tray->GetCardCount());
        mostWaiting = std::max(mostWaiting, tray.tray->GetPendingThumbnailCount());
    }
    tray.tray->GetScrollbar()->MoveToOffset(1e9);
    EXPECT_LE(most, perView + 9);
    EXPECT_LE(mostWaiting, perView + 9);
    EXPECT_TRUE(tray.tray->GetCard(9999));
    EXPECT_FALSE(tray.tray->GetCard(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tray.tray->GetPendingThumbnailCount() == 0; }, 10000));
    // Missing files give no thumbnails: the cards keep their numbers.
    EXPECT_EQ(tray.tray->GetThumbnailCount(), 0);
    EXPECT_FALSE(tray.tray->GetCard(9999)->HasThumbnail());
}

TEST(CatalystPhotoTray, ThumbnailsLoadForVisibleCardsOnly)
{
    QTemporaryDir folder;
    for (int i = 0; i < 150; ++i)
        WritePhoto(folder.filePath(QStringLiteral("p%1.jpg").arg(i)), QColor(i, 200, 40), QSize(64, 48));
    FakeTray tray(150, folder.path());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tray.tray->GetPendingThumbnailCount() == 0 && tray.tray->GetThumbnailCount() > 0; },
        10000));
    // The band is the visible part and 160 points on each side.
    const int band = tray.Scroll()->viewport()->width() + 2 * 160;
    EXPECT_LE(tray.tray->GetThumbnailCount(), band / 70 + 2);
    EXPECT_TRUE(tray.tray->GetCard(0)->HasThumbnail());
    // A card seen later gets its thumbnail then.
    tray.tray->GetScrollbar()->MoveToOffset(100 * 70);
    const int item = tray.CardItems()[5];
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return tray.tray->GetCard(item) && tray.tray->GetCard(item)->HasThumbnail(); }, 10000));
    // The cache holds at most 120.
    EXPECT_LE(tray.tray->GetThumbnailCount(), CatalystPhotoTray::kThumbnailCacheCount);
}

TEST(CatalystPhotoTray, ScrollbarFollowsAndMovesTheCards)
{
    FakeTray few(3);
    EXPECT_FALSE(few.tray->GetScrollbar()->isVisible());

    FakeTray tray(400);
    CatalystPhotoTrayScrollbar* bar = tray.tray->GetScrollbar();
    CatalystPhotoTrayScrollView* scroll = tray.Scroll();
    EXPECT_TRUE(bar->isVisible());
    const double v = scroll->viewport()->width(), c = scroll->GetContentWidth(), b = bar->width();
    // At the start the thumb is at the left, as wide as the visible share (at least 32).
    EXPECT_EQ(scroll->GetOffset(), 0);
    QRectF thumb = bar->ThumbRect();
    EXPECT_DOUBLE_EQ(thumb.width(), std::max(v * b / c, 32.0));
    EXPECT_EQ(thumb.left(), 0);
    EXPECT_EQ(thumb.top(), 4);
    // A click right of the thumb scrolls by 0.9 of the width; left of it back.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(int(b) - 4, 8));
    EXPECT_EQ(scroll->GetOffset(), int(std::lround(0.9 * v)));
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(1, 8));
    EXPECT_EQ(scroll->GetOffset(), 0);
    // Dragging the thumb by its whole travel reaches the end.
    thumb = bar->ThumbRect();
    const QPoint grip = thumb.center().toPoint();
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QMouseEvent move(QEvent::MouseMove, QPointF(grip.x() + b, grip.y()),
                     bar->mapToGlobal(QPointF(grip.x() + b, grip.y())), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip);
    EXPECT_EQ(scroll->GetOffset(), int(c - v));
    EXPECT_DOUBLE_EQ(bar->ThumbRect().right(), b);
    EXPECT_EQ(bar->accessibleDescription(), QStringLiteral("100%"));
    // The cards followed the scrolling.
    EXPECT_TRUE(tray.tray->GetCard(399));
}

TEST(CatalystPhotoTray, BatchButtonAndBatchState)
{
    FakeTray one(1);
    QPushButton* button = one.tray->GetBatchButton();
    EXPECT_EQ(one.tray->GetTitle(), QStringLiteral("1 Photo"));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Batch Process All"));

    FakeTray tray(150);
    button = tray.tray->GetBatchButton();
    EXPECT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(tray.batchClicks, 1);
    // While a batch runs: the button cancels, sorting and selecting are off, and the status counts.
    tray.batch = true;
    tray.current = 6;
    tray.tray->Refresh();
    EXPECT_EQ(button->text(), QStringLiteral("Cancel Batch"));
    EXPECT_EQ(tray.tray->GetStatus(), QStringLiteral("Processing 7 of 150…"));
    EXPECT_TRUE(tray.tray->IsStatusActive());
    tray.tray->SetSortMode(CatalystPhotoTray::SortRecent);
    EXPECT_EQ(tray.tray->GetSortMode(), CatalystPhotoTray::ReadStoredSortMode());
    tray.tray->GetCard(7)->click();
    tray.tray->OnArrow(+1);
    EXPECT_TRUE(tray.selected.empty());
}

TEST(CatalystPhotoTray, ArrowKeysStepAndPage)
{
    FakeTray tray(300);
    CatalystPhotoTrayScrollView* scroll = tray.Scroll();
    scroll->setFocus();
    QTest::keyClick(scroll, Qt::Key_Left);
    EXPECT_TRUE(tray.selected.empty()); // already at the first card
    QTest::keyClick(scroll, Qt::Key_Right);
    EXPECT_EQ(tray.current, 1);
    // With Control, one page: the whole pitches that fit the scroller.
    QTest::keyClick(scroll, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(tray.current, 1 + scroll->viewport()->width() / 70);
    tray.current = 299;
    tray.tray->Refresh();
    tray.selected.clear();
    QTest::keyClick(scroll, Qt::Key_Right);
    EXPECT_TRUE(tray.selected.empty());
}

TEST(CatalystPhotoTray, EmptyTrayClickRightAfterADropIsIgnored)
{
    FakeTray tray(0);
    EXPECT_EQ(tray.tray->GetTitle(), QStringLiteral("Photos"));
    auto* empty = tray.tray->findChild<QPushButton*>(QStringLiteral("catalystPhotoTrayEmptyState"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    gCatalystLastTrayDropT0 = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
    empty->click();
    EXPECT_EQ(tray.adds, 0);
    gCatalystLastTrayDropT0 -= 3;
    empty->click();
    EXPECT_EQ(tray.adds, 1);
}

TEST(CatalystPhotoTray, RendersCardsThumbnailsAndScrollbar)
{
    QTemporaryDir folder;
    const QColor colours[] = {Qt::red, Qt::darkGreen, Qt::blue, Qt::darkYellow};
    for (int i = 0; i < 200; ++i)
        WritePhoto(folder.filePath(QStringLiteral("p%1.jpg").arg(i)), colours[i % 4], QSize(64, 48));
    FakeTray tray(200, folder.path());
    tray.current = 2;
    tray.tray->Refresh();
    tray.tray->SetStatus(QStringLiteral("Showing p2.jpg"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.tray->GetPendingThumbnailCount() == 0; }, 20000));
    QCoreApplication::processEvents(); // the layout the thumbnails asked for
    const QImage shot = tray.tray->grab().toImage();
    if (qEnvironmentVariableIsSet("TESSARO_TEST_PICTURES"))
        shot.save(qEnvironmentVariable("TESSARO_TEST_PICTURES") + QStringLiteral("/photo-tray.png"));
    // The current card shows its blue photo; its border is the tint.
    CatalystPhotoTrayCard* card = tray.tray->GetCard(2);
    const QPoint middle = card->mapTo(tray.tray.get(), card->rect().center());
    EXPECT_GT(shot.pixelColor(middle).blue(), 200);
    EXPECT_LT(shot.pixelColor(middle).red(), 60);
    // The scrollbar's thumb is drawn darker than its track.
    CatalystPhotoTrayScrollbar* bar = tray.tray->GetScrollbar();
    const QPoint thumb = bar->mapTo(tray.tray.get(), bar->ThumbRect().center().toPoint());
    const QPoint track = bar->mapTo(tray.tray.get(), QPoint(bar->width() - 10, 8));
    EXPECT_LT(shot.pixelColor(thumb).lightness(), shot.pixelColor(track).lightness());
}

// A camera's photo carries a small copy of itself: the tray shows that one, upright, when it covers the
// largest card, and decodes the photo when it is smaller; a truncated photo shows none, whatever it carries.
// The stored picture is red left, blue right; its own thumbnail green left, yellow right, so that the card
// tells which one it shows.
TEST(CatalystPhotoTray, ThumbnailsComeFromThePhotosOwnWhenLargeEnough)
{
    QTemporaryDir folder;
    const auto halves = [](QSize size, QColor left, QColor right) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(right);
        QPainter(&image).fillRect(QRect(0, 0, size.width() / 2, size.height()), left);
        return image;
    };
    struct Case
    {
        QSize thumbnail;
        const char* orientation;
        bool truncated;
        QColor top, bottom, left, right; // the card's quarters, shown upright; none when invalid
    };
    const Case cases[] = {
        // Turned a quarter clockwise: the stored left half is on top.
        {{240, 160}, "6", false, Qt::green, Qt::yellow, {}, {}},
        // Too small for the largest card: the photo itself, decoded.
        {{60, 40}, "1", false, {}, {}, Qt::red, Qt::blue},
        {{240, 160}, "1", true, {}, {}, {}, {}},
    };
    const int n = int(std::size(cases));
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        const QString path = folder.filePath(QStringLiteral("p%1.jpg").arg(i));
        ASSERT_TRUE(halves({1200, 800}, Qt::red, Qt::blue).save(path, "JPEG", 90));
        const QString small = folder.filePath(QStringLiteral("thumb%1.jpg").arg(i));
        ASSERT_TRUE(halves(c.thumbnail, Qt::green, Qt::yellow).save(small, "JPEG", 90));
        ASSERT_TRUE(WriteWithExifTool(
            path, {QStringLiteral("-Orientation#=") + c.orientation, "-ThumbnailImage<=" + small}));
        if (c.truncated) {
            QFile file(path);
            ASSERT_TRUE(file.resize(file.size() * 2 / 3));
        }
    }
    FakeTray tray(n, folder.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.tray->GetPendingThumbnailCount() == 0; }, 20000));
    QCoreApplication::processEvents(); // the layout the thumbnails asked for
    const QImage shot = tray.tray->grab().toImage();
    if (qEnvironmentVariableIsSet("TESSARO_TEST_PICTURES"))
        shot.save(qEnvironmentVariable("TESSARO_TEST_PICTURES") + QStringLiteral("/photo-tray-own.png"));
    const auto near = [](QColor seen, QColor wanted) {
        return std::abs(seen.red() - wanted.red()) < 60 && std::abs(seen.green() - wanted.green()) < 60 &&
               std::abs(seen.blue() - wanted.blue()) < 60;
    };
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        CatalystPhotoTrayCard* card = tray.tray->GetCard(i);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->HasThumbnail(), c.top.isValid() || c.left.isValid());
        const QRect r(card->mapTo(tray.tray.get(), QPoint(0, 0)), card->size());
        const int qx = r.width() / 4, qy = r.height() / 4;
        if (c.top.isValid()) {
            EXPECT_TRUE(near(shot.pixelColor(r.center().x(), r.top() + qy), c.top));
            EXPECT_TRUE(near(shot.pixelColor(r.center().x(), r.bottom() - qy), c.bottom));
        }
        if (c.left.isValid()) {
            EXPECT_TRUE(near(shot.pixelColor(r.left() + qx, r.center().y()), c.left));
            EXPECT_TRUE(near(shot.pixelColor(r.right() - qx, r.center().y()), c.right));
        }
    }
}

} // namespace
