// Star rating: the star cells and presses along the row, the maximum and percentages, the label, the lift
// and the drawing in both skins.
#include "widgets/KwUIStarRating.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include "WaitFor.h"
#include "appkit/KwSkin.h"
#include "appkit/KwViewProps.h"
#include "core/KwDefs.h"
#include "core/KwLocalize.h"
#include "support/InterfaceGlobals.h"

namespace {

// Clicks, drags and cancels presses on a row of stars and checks the rating, the signals, the
// label and the pixels that result. The fixture puts the row in a host inside a window, because a
// press lifts the row out of the host into the window and the end of the press puts it back. Press
// lengths are measured on the fake time below, while the delay after a quick tap runs in real
// time, so tests wait for it. The geometry tests need no widget and call the static functions
// directly.
double gStarNow = 100;
double StarFakeClock()
{
    return gStarNow;
}

class KwUIStarRatingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        globals_.SetClock(&StarFakeClock);
        window_ = std::make_unique<QWidget>();
        window_->resize(300, 200);
        host_ = new QWidget(window_.get());
        // The host lies away from the window's origin, so a lift has to convert coordinates: the
        // row's corner, (0, 0) in the host, is (50, 80) in the window.
        host_->setGeometry(50, 80, 200, 60);
        stars_ = new KwUIStarRating(host_);
        stars_->setGeometry(0, 0, 100, 30);
        window_->show();
    }

    // A press and release at x, as a user clicks.
    void Click(double x)
    {
        QTest::mouseClick(stars_, Qt::LeftButton, {}, QPoint(int(x), 15));
        // The fake time stands still during a click, so it is a quick tap and the press ends only
        // after a delay. A failed assertion here leaves Click alone; the calling test goes on.
        ASSERT_TRUE(WaitFor([&] { return !stars_->IsTracking(); }));
    }

    InterfaceGlobals globals_;
    std::unique_ptr<QWidget> window_;
    QWidget* host_ = nullptr;
    KwUIStarRating* stars_ = nullptr;
};

TEST(KwUIStarRatingGeometry, StarSizeAndPressedStar)
{
    // The cell is the smaller of width per star and height: 100 / 5 = 20 here, while 300 / 5 = 60
    // is cut to 30 below.
    EXPECT_FLOAT_EQ(KwUIStarRating::StarSizeFor(100, 30, 5), 20);
    EXPECT_FLOAT_EQ(KwUIStarRating::StarSizeFor(300, 30, 5), 30) << "the height limits the cell";
    EXPECT_FLOAT_EQ(KwUIStarRating::StarSizeFor(100, 30, 0), 0) << "no star: no division by zero";
    // A maximum under one star gives 0 too, although 100 / 0.5 would otherwise be cut to the
    // height of 30.
    EXPECT_FLOAT_EQ(KwUIStarRating::StarSizeFor(100, 30, 0.5f), 0);
    // A press at x in a row 100 wide with cells of 20. Alignment 0 counts from the left, so 45 /
    // 20 = 2.25 falls in star 3; alignment 1 counts from the right, so 95 lies 5 from the edge, in
    // star 1. The edge where counting starts belongs to star 1 and the far edge to none: x = 100
    // gives 0 on the left count, x = 0 on the right count.
    struct Case
    {
        double x;
        int alignment;
        int rating;
    } cases[] = {{0, 0, 1},  {19.9, 0, 1}, {45, 0, 3}, {99.9, 0, 5}, {100, 0, 0}, {130, 0, 0},
                 {-3, 0, 0}, {95, 1, 1},   {45, 1, 3}, {1, 1, 5},    {0, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KwUIStarRating::RatingAtX(c.x, 100, 20, c.alignment, 5), c.rating)
            << "x " << c.x << " alignment " << c.alignment;
    EXPECT_EQ(KwUIStarRating::RatingAtX(10, 100, 0, 0, 0), 0);
}

TEST(KwUIStarRatingGeometry, StarPathRunsFromTheTopTowardsTheLeft)
{
    // The radii are 10 for inner points and 20 for outer ones. As y grows downwards, the top is at
    // 50 - 20 = 30. Odd elements are inner points and even ones outer.
    const QPainterPath path = KwUIStarRating::StarPath(5, QPointF(50, 50), 10, 20);
    ASSERT_EQ(path.elementCount(), 11); // the top, then 5 inner and 5 outer points, the last at the top
    EXPECT_NEAR(path.elementAt(0).x, 50, 1e-9);
    EXPECT_NEAR(path.elementAt(0).y, 30, 1e-9);
    EXPECT_LT(path.elementAt(1).x, 50) << "the first inner point lies to the left";
    EXPECT_NEAR(path.elementAt(10).x, 50, 1e-9) << "the last outer point is the top again";
    EXPECT_NEAR(path.elementAt(10).y, 30, 1e-9);
    EXPECT_NEAR(QLineF(QPointF(50, 50), QPointF(path.elementAt(2).x, path.elementAt(2).y)).length(), 20,
                1e-9);
}

TEST_F(KwUIStarRatingTest, PressesChooseTheStarUnderThem)
{
    QSignalSpy changed(stars_, &KwUIStarRating::valueChanged);
    QSignalSpy upInside(stars_, &KwUIStarRating::touchUpInside);
    EXPECT_FLOAT_EQ(stars_->GetMaxRating(), 5);
    EXPECT_FLOAT_EQ(stars_->GetStarSize(), 20);
    EXPECT_EQ(stars_->CalcRealFrame(), QRectF(0, 0, 100, 30));
    Click(45);
    EXPECT_FLOAT_EQ(stars_->GetRating(), 3);
    // Segments count from 0 and ratings from 1, so rating 3 is segment 2.
    EXPECT_EQ(stars_->GetSelectedSegment(), 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(upInside.count(), 1);
    // A drag along the row follows the finger.
    QTest::mousePress(stars_, Qt::LeftButton, {}, QPoint(5, 15));
    // The width is read after the press because the lift has enlarged the row to 130. A share of
    // 0.7 is about 91, or 3.5 cells of 26, the middle of the fourth star.
    QTest::mouseMove(stars_, QPoint(int(stars_->width() * 0.7), 15));
    QTest::mouseRelease(stars_, Qt::LeftButton, {}, QPoint(int(stars_->width() * 0.7), 15));
    // The press began on the first star, yet the whole drag adds a single valueChanged, with the
    // rating of its end.
    ASSERT_TRUE(WaitFor([&] { return changed.count() == 2; }));
    EXPECT_FLOAT_EQ(stars_->GetRating(), 4);
    stars_->SetAlignment(1);
    Click(95);
    EXPECT_FLOAT_EQ(stars_->GetRating(), 1) << "right alignment counts from the right edge";
    EXPECT_EQ(stars_->geometry(), QRect(0, 0, 100, 30)) << "back in place after the lift";
    EXPECT_EQ(stars_->parentWidget(), host_);
}

TEST_F(KwUIStarRatingTest, ZeroRatingPicking)
{
    QLabel label;
    stars_->SetRatingLabel(&label);
    stars_->SetRating(3);
    EXPECT_EQ(label.text(), "3/5");
    Click(45);
    EXPECT_FLOAT_EQ(stars_->GetRating(), 3) << "without zero ratings the same star keeps the rating";
    stars_->AllowPickingZeroRating(true);
    // Once zero is allowed, choosing the star that equals the current rating clears it; a
    // different star would simply be chosen.
    Click(45);
    EXPECT_FLOAT_EQ(stars_->GetRating(), 0);
    EXPECT_EQ(stars_->GetSelectedSegment(), -1);
    EXPECT_EQ(label.text(), KwLocalize("STAR-RATING > ANY"));
    EXPECT_EQ(label.text(), "Any");
}

TEST_F(KwUIStarRatingTest, MaximumPercentsAndLabel)
{
    stars_->SetRating(5);
    // Lowering the maximum pulls the rating of 5 down to 3 with it.
    stars_->SetMaxRating(3);
    EXPECT_FLOAT_EQ(stars_->GetRating(), 3);
    EXPECT_EQ(stars_->GetSegmentTitles(), QStringList({"1", "2", "3"}));
    stars_->SetMaxRating(2.5f);
    EXPECT_EQ(stars_->GetSegmentTitles().size(), 3) << "a fraction rounds up";
    QLabel label;
    stars_->SetMaxRating(4);
    stars_->SetRatingLabel(&label);
    // Setting by percentage also switches the label from the "3/5" form to percentages, and it
    // stays so for the later SetRating calls.
    stars_->SetRatingPercents(50);
    EXPECT_FLOAT_EQ(stars_->GetRating(), 2);
    EXPECT_EQ(label.text(), "50%");
    stars_->SetRating(2.5f);
    EXPECT_FLOAT_EQ(stars_->GetRating(), 2.5f) << "a fraction survives beside its segment";
    // 2.5 of 4 is 62.5 percent; the label shows whole percentages.
    EXPECT_EQ(label.text(), "62%");
    stars_->SetRating(9);
    EXPECT_FLOAT_EQ(stars_->GetRating(), 4) << "never above the maximum";
    // No stars at all: nothing divides by zero, a press chooses nothing.
    stars_->SetMaxRating(0);
    EXPECT_FLOAT_EQ(stars_->GetMaxRating(), 0);
    EXPECT_FLOAT_EQ(stars_->GetRating(), 0);
    EXPECT_FLOAT_EQ(stars_->GetStarSize(), 0);
    EXPECT_FLOAT_EQ(stars_->GetRatingPercents(), 0);
    Click(45);
    EXPECT_FLOAT_EQ(stars_->GetRating(), 0);
    stars_->grab(); // draws nothing, without dividing by zero
}

TEST_F(KwUIStarRatingTest, QuickTapKeepsTheLiftAMomentLonger)
{
    QSignalSpy changed(stars_, &KwUIStarRating::valueChanged);
    // The time is shared by the tests and the end of this one leaves it at 101, so it is set
    // before the press is timed.
    gStarNow = 100;
    QTest::mousePress(stars_, Qt::LeftButton, {}, QPoint(45, 15));
    ASSERT_TRUE(stars_->IsTracking());
    EXPECT_EQ(stars_->parentWidget(), window_.get()) << "lifted above the page";
    // The row covers (50, 80, 100, 30) in the window, with its centre at (100, 95). At 130 by 39
    // around that centre its corner is (35, 75.5); 22 up gives 53.5, rounded to 54.
    EXPECT_EQ(stars_->geometry(), QRect(35, 54, 130, 39)) << "1.3 times as large, 22 points up";
    gStarNow = 100.1;
    // Real time, unlike gStarNow, since the wait after a quick tap depends on the event loop.
    QElapsedTimer timer;
    timer.start();
    // The pressed point on the enlarged row: 45 * 1.3 = 58.5 and 15 * 1.3 = 19.5, still in the
    // third star as cells are now 26 wide.
    QTest::mouseRelease(stars_, Qt::LeftButton, {}, QPoint(58, 19));
    EXPECT_TRUE(stars_->IsTracking());
    ASSERT_TRUE(WaitFor([&] { return changed.count() == 1; }));
    EXPECT_GE(timer.elapsed(), 140);
    EXPECT_FALSE(stars_->IsTracking());
    EXPECT_EQ(stars_->parentWidget(), host_);
    // A long press drops at once on release; a cancelled press sends nothing.
    QTest::mousePress(stars_, Qt::LeftButton, {}, QPoint(5, 15));
    // The press began at 100.1, so it lasts 0.9 seconds and is no quick tap.
    gStarNow = 101;
    QTest::mouseRelease(stars_, Qt::LeftButton, {}, QPoint(5, 15));
    ASSERT_TRUE(WaitFor([&] { return changed.count() == 2; }));
    QTest::mousePress(stars_, Qt::LeftButton, {}, QPoint(5, 15));
    stars_->CancelTouch();
    EXPECT_FALSE(stars_->IsTracking());
    // Longer than the delay after a quick tap, so a signal sent late by the cancelled press would
    // be counted.
    QTest::qWait(200);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(KwUIStarRatingTest, DrawsRatedStarsFilledAndTheRestAsOutlines)
{
    window_->resize(340, 200);
    // Five cells of 40 fill the 200, and the height of 40 allows them. The window was widened
    // first so that the row, which starts at 50, fits.
    stars_->setGeometry(0, 0, 200, 40);
    stars_->SetRating(3);
    for (int dark = 0; dark < 2; ++dark) {
        KwApp_SetDarkSkinMode(dark, false);
        QPalette palette = window_->palette();
        // Colours are made within the loop, after the skin is set, so each pass uses those of its
        // own skin.
        palette.setColor(QPalette::Window, KwApp_MakeColor("#UI-PAPER-1", float(KW_UNSET)));
        window_->setPalette(palette);
        window_->setAutoFillBackground(true);
        KwViewProps::SetTintColor(window_.get(), KwApp_MakeColor("#UI-TINT", float(KW_UNSET)));
        stars_->update();
        const QImage image = window_->grab().toImage();
        // Pictures are saved for viewing only when a folder is given; the checks do not depend on
        // them.
        if (const QString folder = qEnvironmentVariable("TESSARO_TEST_PNG_DIR"); !folder.isEmpty())
            image.save(folder + (dark ? "/star-rating-dark.png" : "/star-rating-light.png"));
        // The tint was set on the window and is read through the row, which takes it from its
        // ancestor.
        const QColor tint = KwViewProps::TintColor(stars_);
        // Star cells of 40: the centre of the third star is filled, the fourth's centre is empty.
        const QColor filled = image.pixelColor(50 + 100, 80 + 20);
        const QColor empty = image.pixelColor(50 + 140, 80 + 20);
        EXPECT_LT(std::abs(filled.red() - tint.red()) + std::abs(filled.blue() - tint.blue()), 40);
        // The point (10, 10) lies outside the host and shows plain window background, so the
        // star's centre must match it exactly.
        EXPECT_EQ(empty, image.pixelColor(10, 10)) << "outline stars are hollow";
    }
    KwApp_SetDarkSkinMode(-1, false);
    stars_->SetDrawAllStars(false);
    stars_->SetRating(0);
    const QImage none = stars_->grab().toImage();
    // A copy of the picture filled with its own corner pixel has the same size and format, so the
    // comparison fails only if some pixel differs from the background, whatever its colour.
    const QImage blank = [&] {
        QImage image = none;
        image.fill(none.pixel(0, 0));
        return image;
    }();
    EXPECT_EQ(none, blank) << "no rating and no outlines: nothing drawn";
}

} // namespace
