// The colour swatch: what it paints, when it marks itself selected, and that a press ending beside it
// still clicks once.
#include "editors/EditorControls.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace {

// Both shots are brought to one pixel format, so that comparing two of them with == compares what
// was painted.
QImage Shot(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The same swatch is shot enabled, disabled and enabled again, and the shots are compared.
TEST(PickColorButton, PaintsItsColourAndTheEmptyMarkWhileDisabled)
{
    QWidget host;
    host.resize(120, 80);
    auto* swatch = new PickColorButton(&host);
    swatch->setFixedSize(50, 34);
    swatch->SetRGB(0.2f, 0.4f, 0.6f);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QImage enabled = Shot(swatch);
    // Each channel is scaled to 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153. The point lies
    // near the left edge, away from the centre.
    EXPECT_EQ(enabled.pixelColor(8, 17), QColor(51, 102, 153));
    swatch->setEnabled(false);
    const QImage disabled = Shot(swatch);
    EXPECT_NE(disabled, enabled) << "the empty mark shows over the colour";
    EXPECT_EQ(disabled.pixelColor(8, 8), QColor(51, 102, 153));
    swatch->setEnabled(true);
    swatch->SetRGB(0.2f, 0.4f, 0.6f);
    EXPECT_EQ(Shot(swatch), enabled) << "enabled again, the mark is gone";
}

// The selection is worked out at each SelectIfEqualTo call, so the test calls it again after every
// change to the other swatch.
TEST(PickColorButton, SelectedOnlyBesideAVisibleSwatchOfTheSameColour)
{
    QWidget host;
    auto* a = new PickColorButton(&host);
    auto* b = new PickColorButton(&host);
    a->SetRGB(1, 0, 0);
    b->SetRGB(1, 0, 0);
    host.show();
    a->SelectIfEqualTo(b);
    EXPECT_TRUE(a->IsSelected());
    b->hide();
    a->SelectIfEqualTo(b);
    EXPECT_FALSE(a->IsSelected()) << "a hidden reference deselects";
    b->show();
    // 0.001 of 255 is about 0.26, which rounds to 0, so both swatches would paint the same red.
    // They still count as different colours.
    b->SetRGB(1, 0, 0.001f);
    a->SelectIfEqualTo(b);
    EXPECT_FALSE(a->IsSelected());
    a->SelectIfEqualTo(nullptr);
    EXPECT_FALSE(a->IsSelected());
}

// An ordinary Qt button drops the click when the release falls outside it. This one must still
// give exactly one.
TEST(PickColorButton, APressThatEndsBesideItClicksOnce)
{
    QWidget host;
    host.resize(200, 100);
    auto* swatch = new PickColorButton(&host);
    swatch->move(10, 10);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QSignalSpy clicks(swatch, &PickColorButton::clicked);
    QTest::mousePress(swatch, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(swatch, QPoint(120, 40));
    QTest::mouseRelease(swatch, Qt::LeftButton, {}, QPoint(120, 40));
    EXPECT_EQ(clicks.count(), 1);
}

} // namespace
