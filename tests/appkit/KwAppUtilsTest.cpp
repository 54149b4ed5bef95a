// Application utilities: version text, memory figures, drawing, addresses and maps.
#include "appkit/KwAppUtils.h"
#include "support/InterfaceGlobals.h"

#include "appkit/KwApp.h"

#include <gtest/gtest.h>

#include "core/KwAsyncQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtGui/QPainter>

#include <atomic>
#include <thread>

namespace {

std::vector<QUrl> gOpened;
bool gOpenerAnswer = true;

bool RecordOpen(const QUrl& url)
{
    // The address is recorded before the answer is given, so refused attempts are counted too; the
    // map fallback test relies on this.
    gOpened.push_back(url);
    return gOpenerAnswer;
}

class KwAppAddressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The record and the answer are shared by the tests of this fixture, so each one starts
        // from an empty list and an opener that succeeds.
        gOpened.clear();
        gOpenerAnswer = true;
        gAppURLOpener = &RecordOpen;
    }
    void TearDown() override { gAppURLOpener = saved_; }

private:
    KwAppURLOpener saved_ = gAppURLOpener;
};

} // namespace

TEST(KwAppUtils, VersionTextShowsTheBuildWhereItDiffers)
{
    struct Case
    {
        const char *version, *build, *text;
    };
    // An equal or empty build adds nothing. A build that starts differently, such as 311 beside
    // 4.2, is shown whole, and one with a common start is shortened: 4.3 beside 4.2 leaves ".3".
    const Case cases[] = {
        {"2.0", "2.0", "2.0"},       {"2.0", "", "2.0"},         {"4.2", "4.2.7", "4.2 (2.7)"},
        {"4.2", "311", "4.2 (311)"}, {"4.2", "4.3", "4.2 (.3)"}, {"1.0", "2", "1.0 (2)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KwApp_GetVersionOf(c.version, c.build).GetQString(), QString::fromUtf8(c.text)) << c.build;
}

TEST(KwAppUtils, MemoryFiguresComeFromTheSystem)
{
    // The figures differ between machines and moments, so only their being above zero can be
    // checked.
    EXPECT_GT(KwApp_GetFreeMemory(), 0);
    EXPECT_GT(KwApp_GetUsedMemory(), 0);
}

TEST(KwAppUtils, PerformDrawingUsesTheWholeDeviceAndTheCurrentPainter)
{
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QRectF seen;
    bool nested = false;
    // An empty rectangle stands for the painter's whole device, here 0, 0, 40, 30.
    EXPECT_TRUE(KwApp_PerformDrawing(&painter, false, QRectF(), [&](QPainter* p, const QRectF& rect) {
        seen = rect;
        EXPECT_EQ(KwApp_GetCurrentDrawingPainter(), p);
        // A drawing inside another on the same thread runs at once with the current painter.
        nested =
            KwApp_PerformDrawing(nullptr, false, QRectF(0, 0, 5, 5), [&](QPainter* inner, const QRectF& r) {
                // With no painter given, the inner drawing takes the outer one's, so its red
                // square lands in the same image and is found at (2, 2).
                EXPECT_EQ(inner, p);
                inner->fillRect(r, Qt::red);
            });
    }));
    EXPECT_EQ(seen, QRectF(0, 0, 40, 30));
    EXPECT_TRUE(nested);
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::red));
    // Without a painter of its own and none current, nothing is drawn.
    EXPECT_FALSE(KwApp_PerformDrawing(nullptr, false, QRectF(), [](QPainter*, const QRectF&) { FAIL(); }));
}

TEST(KwAppUtils, DrawingsFromOtherThreadsWaitInsteadOfBeingDropped)
{
    // Three threads change these counters, so they are atomic.
    std::atomic<int> running{0}, overlapped{0}, drawn{0};
    const auto draw = [&] {
        QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        KwApp_PerformDrawing(&painter, false, QRectF(), [&](QPainter*, const QRectF&) {
            // fetch_add returns the value before adding, so anything above 0 means another drawing
            // is still inside. The sleep holds each drawing open long enough for an overlap to
            // show.
            if (running.fetch_add(1) > 0) ++overlapped;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            --running;
            ++drawn;
        });
    };
    std::thread first(draw), second(draw);
    draw(); // the main thread waits with its event loop turning
    first.join();
    second.join();
    // Three drawings ran for three callers: waiting must not turn into skipping.
    EXPECT_EQ(drawn.load(), 3);
    EXPECT_EQ(overlapped.load(), 0);
}

TEST(KwAppUtils, DrawingOnTheMainQueueRunsThereWhileTheCallerWaits)
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    std::atomic<bool> done{false}, onMain{false}, drawn{false};
    std::thread worker([&] {
        QPainter painter(&image);
        // The worker is blocked in this call until the main thread has run the drawing, so the
        // painter and the captured locals stay valid meanwhile.
        drawn = KwApp_PerformDrawing(&painter, true, QRectF(), [&](QPainter* p, const QRectF& rect) {
            onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            p->fillRect(rect, Qt::green);
        });
        // The painter is ended before done is set, so nothing is still painting on the image when
        // the main thread goes on to read it.
        painter.end();
        done = true;
    });
    // The main thread must turn its event loop here before joining. Joining first would block the
    // thread that has to run the drawing, and both would wait for ever.
    _KwAsyncYieldWhile([&] { return !done; });
    worker.join();
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(image.pixelColor(4, 4), QColor(Qt::green));
}

TEST(KwAppUtils, AWorkersDrawingMayAskForAMainThreadDrawingInsideIt)
{
    // An export worker draws its picture and, inside that, has the main thread draw a part of it with the
    // worker's own painter.
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    std::atomic<bool> done{false}, outer{false}, inner{false}, innerOnMain{false};
    std::thread worker([&] {
        QPainter painter(&image);
        outer = KwApp_PerformDrawing(&painter, false, QRectF(), [&](QPainter* p, const QRectF&) {
            p->fillRect(QRect(0, 0, 8, 4), Qt::blue);
            // The worker is still inside its outer drawing, so the main thread must be let in on
            // its behalf; waiting for the outer drawing to end would lock both. The null painter
            // resolves to the worker's current one, although the callback runs on another thread.
            inner =
                KwApp_PerformDrawing(nullptr, true, QRectF(0, 4, 8, 4), [&](QPainter* q, const QRectF& r) {
                    innerOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
                    EXPECT_EQ(q, p);
                    // Drawings nested in the handed-over one run at once too.
                    KwApp_PerformDrawing(q, false, r,
                                         [](QPainter* z, const QRectF& zr) { z->fillRect(zr, Qt::green); });
                });
        });
        painter.end();
        done = true;
    });
    _KwAsyncYieldWhile([&] { return !done; });
    worker.join();
    EXPECT_TRUE(outer);
    EXPECT_TRUE(inner);
    EXPECT_TRUE(innerOnMain);
    // The outer fill covers rows 0 to 3 and the nested one rows 4 to 7, so rows 1 and 6 show that
    // both reached the image.
    EXPECT_EQ(image.pixelColor(4, 1), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(4, 6), QColor(Qt::green));

    // The lock is free again: other threads draw as before.
    std::atomic<bool> later{false};
    // A fresh thread is used because a lock left held by the worker or the main thread would stop
    // it here.
    std::thread next([&] {
        QImage other(4, 4, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&other);
        later = KwApp_PerformDrawing(&painter, false, QRectF(), [](QPainter*, const QRectF&) {});
    });
    next.join();
    EXPECT_TRUE(later);
}

TEST(KwAppUtils, MakeImageDrawsAtTheScreenScale)
{
    QSize pixels;
    KwImage image;
    {
        // The block limits the scale of 2 to the making of the image; the checks below read the
        // scale kept in the image itself.
        InterfaceGlobals globals;
        globals.SetScreenScale(2);
        image = KwApp_MakeImage(KwGSize{10, 5}, [&](QSize size, QPainter* painter) {
            pixels = size;
            painter->fillRect(QRect(QPoint(0, 0), size), Qt::blue);
        });
    }
    // A size of 10 by 5 points at scale 2 gives 20 by 10 pixels. The callback gets the pixel size
    // and paints in pixels, so (19, 9) is the last corner filled.
    EXPECT_EQ(pixels, QSize(20, 10));
    EXPECT_EQ(image.GetScale(), 2);
    EXPECT_EQ(image.GetQImage().pixelColor(19, 9), QColor(Qt::blue));
    // A zero width gives a null image, and the empty callback is not needed.
    EXPECT_TRUE(KwApp_MakeImage(KwGSize{0, 5}, {}).IsNull());
}

TEST_F(KwAppAddressTest, OpensOnlyAddressesOfSafeSchemes)
{
    // A number, an empty text and two schemes that are not accepted are refused before the opener
    // is reached, which the empty record confirms.
    EXPECT_FALSE(KwApp_OpenURL(QVariant(42)));
    EXPECT_FALSE(KwApp_OpenURL(QVariant(QString())));
    EXPECT_FALSE(KwApp_OpenURL(QVariant(QStringLiteral("javascript:alert(1)"))));
    EXPECT_FALSE(KwApp_OpenURL(QVariant(QUrl(QStringLiteral("smb://host/share")))));
    EXPECT_TRUE(gOpened.empty());
    EXPECT_TRUE(KwApp_OpenURL(QVariant(QStringLiteral("https://example.org/a b?q=1"))));
    EXPECT_TRUE(KwApp_OpenURL(QVariant(QUrl(QStringLiteral("mailto:someone@example.org")))));
    ASSERT_EQ(gOpened.size(), 2u);
    // The space typed in the text is encoded as %20, while the query is kept as it was.
    EXPECT_EQ(gOpened[0].toString(QUrl::FullyEncoded), QStringLiteral("https://example.org/a%20b?q=1"));
}

TEST_F(KwAppAddressTest, MapsTextAndFallBackToTheMapApplication)
{
    // Without a place there is no text, even when a name is given.
    EXPECT_TRUE(KwApp_GetMapItemText(std::nullopt, "x").IsEmpty());
    const KwLocation place{48.5, 2.25};
    EXPECT_EQ(KwApp_GetMapItemText(place, "").GetQString(), QStringLiteral("48.500000,2.250000"));
    // Coordinates have six decimals. The name is percent-encoded as UTF-8, so its "&" becomes %26
    // and cannot start a new query parameter.
    EXPECT_EQ(KwApp_GetMapItemText(place, "Café & Co").GetQString(),
              QStringLiteral("48.500000,2.250000+(Caf%C3%A9%20%26%20Co)"));

    EXPECT_TRUE(KwApp_OpenMap(1, place, "Home", 15));
    ASSERT_EQ(gOpened.size(), 1u);
    EXPECT_EQ(gOpened[0].host(), QStringLiteral("maps.google.com"));
    // The first argument, 1, gives t=k; the place, zoom and name fill ll, z and q.
    EXPECT_EQ(gOpened[0].query(QUrl::FullyEncoded), QStringLiteral("ll=48.500000,2.250000&t=k&z=15&q=Home"));

    // The web map failing, the map application is asked.
    gOpenerAnswer = false;
    EXPECT_FALSE(KwApp_OpenMap(1, place, "Home", 15));
    // One address remains from the successful call; the failing call adds the web map and then the
    // geo address, which makes three.
    ASSERT_EQ(gOpened.size(), 3u);
    EXPECT_EQ(gOpened[2].scheme(), QStringLiteral("geo"));
    gOpened.clear();
    // An unknown map number opens nothing, and the map application is not tried as a fallback
    // either.
    EXPECT_FALSE(KwApp_OpenMap(7, place, "Home", 15));
    EXPECT_TRUE(gOpened.empty());
}
