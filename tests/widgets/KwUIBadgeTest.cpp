// The badge: value texts, animations by change, layout and pinning to views.
#include "widgets/KwUIBadge.h"

#include "appkit/AnimationTestFixture.h"
#include "appkit/KwViewProps.h"

#include <QtTest/QTest>

#include "WaitFor.h"

namespace {

class KwUIBadgeTest : public AnimationTest
{
protected:
    // The base class goes first, since the window shown here comes from it. The badge is a child
    // of host_ and is deleted with it, so no teardown is needed.
    void SetUp() override
    {
        AnimationTest::SetUp();
        window->show();
        host_ = Child(QRect(20, 20, 200, 100));
        badge_ = new KwUIBadge(host_);
        badge_->setGeometry(10, 10, 40, 22);
        badge_->show();
    }
    // Lets both steps of an animation run.
    void Settle()
    {
        clock.Advance(0.3);
        clock.Advance(0.3);
    }
    QWidget* host_ = nullptr;
    KwUIBadge* badge_ = nullptr;
};

TEST_F(KwUIBadgeTest, ValuesBecomeTexts)
{
    badge_->SetValue(3);
    EXPECT_EQ(badge_->GetText(), "3");
    badge_->SetText(QStringLiteral("x"));
    // One decimal is kept: 3.25 is exact in binary and comes out as "3.2". A zero decimal is
    // dropped, so 3.004 shows "3" and also reads back as 3, not as the number that was set. Text
    // that is no number reads as 255 and empty text as 0.
    badge_->SetValue(3.25f);
    EXPECT_EQ(badge_->GetText(), "3.2");
    badge_->SetValue(3.004f);
    EXPECT_EQ(badge_->GetText(), "3");
    EXPECT_EQ(badge_->GetValue(), 3);
    badge_->SetText(QStringLiteral("NEW"));
    EXPECT_EQ(badge_->GetValue(), 255);
    badge_->SetText(QString());
    EXPECT_EQ(badge_->GetValue(), 0);
    EXPECT_TRUE(badge_->IsClear());
    badge_->SetText(QStringLiteral("-2.5"));
    EXPECT_EQ(badge_->GetValue(), -2.5f);
}

TEST_F(KwUIBadgeTest, ChangesChooseTheirAnimation)
{
    // The codes checked below are 1 for appearing, 2 for disappearing, 3 for a rise and 4 for a
    // fall. Each change is settled before the next, so that no animation is still running when the
    // next one is chosen.
    badge_->EnableAutoAnimation();
    badge_->SetValue(3);
    Settle();
    badge_->SetValue(7);
    EXPECT_EQ(badge_->GetLastAnimationCode(), 3) << "rises";
    Settle();
    badge_->SetValue(3);
    EXPECT_EQ(badge_->GetLastAnimationCode(), 4) << "falls";
    Settle();
    const int before = badge_->GetLastAnimationCode();
    badge_->SetValue(3);
    EXPECT_EQ(badge_->GetLastAnimationCode(), before) << "the same value changes nothing";

    badge_->EnableAutoHide();
    badge_->SetValue(0);
    EXPECT_EQ(badge_->GetLastAnimationCode(), 2);
    EXPECT_FALSE(badge_->isHidden()) << "still disappearing";
    clock.Advance(0.15);
    clock.Advance(0.2);
    EXPECT_TRUE(badge_->isHidden());
    // The scale must be back at 1 once the badge is hidden, or it would keep the shrunken size the
    // next time it is shown.
    EXPECT_FLOAT_EQ(KwViewProps::Scale(badge_), 1);

    badge_->SetValue(5);
    EXPECT_EQ(badge_->GetLastAnimationCode(), 1) << "a hidden auto-hiding badge appears";
    EXPECT_FALSE(badge_->isHidden());
    clock.Advance(0.3);
    clock.Advance(0.3);
    EXPECT_FLOAT_EQ(KwViewProps::Scale(badge_), 1);
}

TEST_F(KwUIBadgeTest, LayoutFitsTheTextAndShrinksToTheMaximumWidth)
{
    badge_->SetText(QStringLiteral("12"));
    const QRectF back = badge_->GetBackgroundRect();
    // Even a short text leaves the badge at least as wide as its background is high, and the
    // radius may not exceed half the shorter side.
    EXPECT_GE(badge_->width(), back.height());
    EXPECT_LE(badge_->GetCornerRadius(), std::min(back.width(), back.height()) / 2 + 1e-6);
    EXPECT_EQ(badge_->GetOuterRect(), back.adjusted(-0.5, -0.5, 0.5, 0.5));

    // Taken from the short text as the baseline for the shrinking checks.
    const float size = badge_->GetFontSize();
    badge_->SetMaxWidth(40);
    badge_->SetText(QStringLiteral("1234567890"));
    EXPECT_LT(badge_->GetFontSize(), size);
    EXPECT_LE(QFontMetricsF(badge_->font()).horizontalAdvance("1234567890"), 40.5);
    badge_->SetMaxWidth(0.01f);
    badge_->SetText(QStringLiteral("1234567890 1234567890"));
    EXPECT_GE(badge_->GetFontSize(), 3.9f) << "a width nothing fits in stops at the floor";
}

TEST_F(KwUIBadgeTest, PinsAndTakesOverEarlierBadges)
{
    QWidget* square = Child(QRect(0, 0, 40, 40));
    auto* badge = new KwUIBadge;
    badge->setGeometry(0, 0, 30, 20);
    // The pin is given in fractions of the view's size and is overwritten with the resulting
    // position: on a 40 x 40 square, 1.5 and 0.05 become 60 and 2.
    QPointF pin(1.5, 0.05);
    badge->AttachSelfToView(square, &pin);
    EXPECT_EQ(badge->pos(), QPoint(60, 2));
    EXPECT_EQ(pin, QPointF(60, 2));
    QPointF far(-3, 0);
    auto* other = new KwUIBadge;
    other->AttachSelfToView(square, &far);
    EXPECT_EQ(far.x(), -40) << "-3 counts as -2";

    QPointF corner(0.8, 0);
    KwUIBadge* first = KwUIBadge::AttachToView(host_, &corner);
    first->SetText(QStringLiteral("4"));
    QPointF again(0, 0);
    EXPECT_EQ(KwUIBadge::AttachToView(host_, &again), first);

    EXPECT_TRUE(WaitFor([&] { return !first->isHidden(); })) << "shown once it has text";
    // Attaching another badge to the same view hands over the text and deletes the earlier one
    // later, so first must not be used after the events are delivered.
    QPointer<KwUIBadge> old(first);
    auto* replacement = new KwUIBadge;
    QPointF pin2(0.8, 0);
    replacement->AttachSelfToView(host_, &pin2);
    EXPECT_EQ(replacement->GetText(), "4");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(old);

    // A badge pinned from the left keeps its distance to the right edge.
    const int right = host_->width() - replacement->x();
    // At 0.8 of a 200 wide host the badge sits at 160, 40 from the right edge. After widening to
    // 300 it must be at 260; applying the fraction again would give 240.
    host_->resize(300, 100);
    EXPECT_EQ(host_->width() - replacement->x(), right);
}

} // namespace
