// The small icon button: state-driven sliding, taps and upgrading layout views.
#include "widgets/KwUILillIconButton.h"

#include "appkit/AnimationTestFixture.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwPage.h"
#include "appkit/KwViewProps.h"

#include "support/FakeSoundPlayer.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

// Supplies a page that is not yet shown, so each test decides when the page comes up. Slides and
// winks move only as the test advances the clock of the base fixture.
class KwUILillIconButtonTest : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        page_ = std::make_unique<KwPage>();
        page_->resize(300, 200);
    }
    void TearDown() override
    {
        // The page owns the buttons and goes first, so no button outlives what the base fixture
        // set up.
        page_.reset();
        AnimationTest::TearDown();
    }
    // A 24 by 24 opaque square. The upgrade test relies on both sides being whole and equal.
    QImage Icon() const
    {
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        return image;
    }
    std::unique_ptr<KwPage> page_;
};

TEST_F(KwUILillIconButtonTest, StateBlockSlidesTheButtonInAndOut)
{
    // The state block reads this variable by reference, so changing it and calling Update() is how
    // the test asks for a slide.
    bool wanted = true;
    int asked = 0;
    auto* button = KwUILillIconButton::New(
        Icon(), nullptr,
        [&](KwUILillIconButton*) {
            ++asked;
            return wanted;
        },
        nullptr, page_.get());
    // The home x is where the button rests when shown. The slide out ends one button width to the
    // left of it.
    button->SetHomeX(10);
    EXPECT_TRUE(button->isHidden()) << "the page is not up";
    // The state block is not even called while the page is hidden.
    EXPECT_EQ(asked, 0);

    page_->show();
    button->Update();
    EXPECT_TRUE(button->IsShown());
    EXPECT_EQ(button->size(), QSize(42, 42));
    clock.Advance(0.3);
    EXPECT_DOUBLE_EQ(KwViewProps::Frame(button).x(), 10);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(button), 1);
    button->Update();
    EXPECT_FALSE(KwApp_DoesViewAnimate(button, nullptr)) << "YES again does not slide in again";

    wanted = false;
    button->Update();
    // Taps are refused as soon as the slide out starts, although the widget is hidden only when
    // the slide ends.
    EXPECT_FALSE(button->IsInteractive());
    EXPECT_FALSE(button->isHidden()) << "sliding out";
    clock.Advance(0.35);
    EXPECT_TRUE(button->isHidden());
    // Home x 10 less the width of 42 gives -32, so the button ends just outside the left edge.
    EXPECT_DOUBLE_EQ(KwViewProps::Frame(button).x(), 10 - 42);
}

TEST_F(KwUILillIconButtonTest, TapGivesFeedbackWinksAndRunsTheTapBlock)
{
    FakeSoundPlayer player;
    enableUIHaptics = true;
    page_->show();
    int taps = 0, asked = 0;
    auto* button = KwUILillIconButton::New(
        Icon(), nullptr,
        [&](KwUILillIconButton*) {
            ++asked;
            return true;
        },
        [&](KwUILillIconButton*) { ++taps; }, page_.get());
    clock.Advance(0.3);
    button->SetTapSound(-1);
    // Creating and showing the button has already asked the state block, so the test counts from
    // here and not from zero.
    const int askedBefore = asked;
    // Only a press is sent. Sound and haptic come at once, the tap block and the new state query
    // when the wink is over, all before the release.
    QTest::mousePress(button, Qt::LeftButton);
    // The id was set to -1 before the press and reads as a real sound code after it.
    EXPECT_EQ(button->GetTapSoundId(), KwSoundCode("HAir"));
    EXPECT_EQ(player.haptics.size(), 1u);
    EXPECT_EQ(taps, 0) << "the block waits for the wink";
    clock.Advance(0.4);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(asked, askedBefore + 1) << "the button asks its state again";
    QTest::mouseRelease(button, Qt::LeftButton);

    // Without a tap block a tap still gives feedback and updates.
    button->SetTapJob(nullptr);
    QTest::mousePress(button, Qt::LeftButton);
    clock.Advance(0.4);
    EXPECT_EQ(player.haptics.size(), 2u);
    EXPECT_EQ(asked, askedBefore + 2);
    QTest::mouseRelease(button, Qt::LeftButton);

    // The page is up, so here it is the state block's answer alone that keeps the button hidden.
    auto* hidden = KwUILillIconButton::New(
        Icon(), nullptr, [](KwUILillIconButton*) { return false; }, [&](KwUILillIconButton*) { ++taps; },
        page_.get());
    EXPECT_TRUE(hidden->isHidden());
    EXPECT_TRUE(hidden->tapJob) << "the tap block is kept";
}

TEST_F(KwUILillIconButtonTest, WhichLayoutViewsUpgrade)
{
    auto* titled = new QPushButton(QStringLiteral("Go"), page_.get());
    titled->setGeometry(0, 0, 30, 30);
    // The model case: a square view with a square icon of whole size and no title. The other
    // rejected views each break one of these conditions.
    auto* square = new QToolButton(page_.get());
    square->setGeometry(0, 0, 30, 30);
    square->setIcon(QIcon(QPixmap::fromImage(Icon())));
    square->setIconSize(QSize(24, 24));
    // Differs from the square button only in its height of 40, which is enough to be refused.
    auto* tall = new QToolButton(page_.get());
    tall->setGeometry(0, 0, 30, 40);
    tall->setIcon(QIcon(QPixmap::fromImage(Icon())));
    tall->setIconSize(QSize(24, 24));
    auto* fractional = new QLabel(page_.get());
    fractional->setGeometry(0, 0, 30, 30);
    // 25 pixels at a ratio of 2 make 12.5 points. Only the size matters here, so the pixels are
    // left unset.
    QPixmap half = QPixmap::fromImage(QImage(25, 24, QImage::Format_ARGB32));
    half.setDevicePixelRatio(2);
    fractional->setPixmap(half);
    auto* image = new QLabel(page_.get());
    image->setGeometry(50, 60, 30, 30);
    image->setPixmap(QPixmap::fromImage(Icon()));

    EXPECT_FALSE(KwUILillIconButton::IsUpgradeable(nullptr));
    EXPECT_FALSE(KwUILillIconButton::IsUpgradeable(titled));
    EXPECT_TRUE(KwUILillIconButton::IsUpgradeable(square));
    EXPECT_FALSE(KwUILillIconButton::IsUpgradeable(tall));
    EXPECT_FALSE(KwUILillIconButton::IsUpgradeable(fractional)) << "a 12.5-point-wide image";

    // The label is replaced by a button under the same parent that carries its picture. It starts
    // disabled because a QLabel could not be pressed.
    KwUILillIconButton* upgraded = KwUILillIconButton::Upgrade(image);
    ASSERT_TRUE(upgraded);
    EXPECT_FALSE(upgraded->isEnabled()) << "an image label was no control";
    EXPECT_EQ(upgraded->parentWidget(), page_.get());
    EXPECT_FALSE(upgraded->GetIcon().isNull());
    // Upgrading twice is harmless: a button of this class comes back as it is, while an unsuitable
    // view gives null.
    EXPECT_EQ(KwUILillIconButton::Upgrade(upgraded), upgraded);
    EXPECT_EQ(KwUILillIconButton::Upgrade(titled), nullptr);
}

} // namespace
