// What the small widgets draw: a badge on a button, a menu switch, an icon button, a top-aligned label.
#include "widgets/KwUIBadge.h"
#include "widgets/KwUILabel.h"
#include "widgets/KwUILillIconButton.h"
#include "widgets/KwUIMenuSwitch.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtTest/QTest>

namespace {

// Puts the four widgets into one window, lets the event loop run briefly, grabs the window as a
// single image and checks single pixels of it. Only the badge and the icon button have
// expectations; the menu switch and the label are created, laid out and painted along with them.
TEST(KwWidgetsRenderTest, BadgeSwitchIconButtonAndLabel)
{
    QWidget window;
    window.resize(360, 160);
    window.setStyleSheet("background: white;");
    auto* host = new QWidget(&window);
    host->setGeometry(20, 20, 60, 44);
    host->setStyleSheet("background: #ccd;");
    QPointF pin(-1, 0);
    KwUIBadge* badge = KwUIBadge::AttachToView(host, &pin);
    badge->SetBackgroundColor(QColor(220, 30, 30));
    badge->SetBackgroundOutline(Qt::white, 1);
    badge->SetTextColor(Qt::white);
    badge->SetValue(12);
    auto* menu = KwUIMenuSwitch::NewWithItems({"JPEG", "PNG", "HEIC"}, &window);
    menu->setGeometry(120, 20, 200, 30);
    menu->SelectMenuItem(1);
    QImage icon(24, 24, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the area around the triangle has to be cleared
    // first.
    icon.fill(Qt::transparent);
    {
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(240, 160, 0));
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygonF({QPointF(12, 1), QPointF(23, 22), QPointF(1, 22)}));
    }
    auto* button = KwUILillIconButton::New(icon, nullptr, nullptr, nullptr, &window);
    button->move(20, 90);
    button->SetIconTint(Qt::black);
    button->show();
    auto* label = new KwUILabel(QStringLiteral("Top aligned"), &window);
    label->setGeometry(120, 80, 200, 60);
    label->SetVerticalAlignment(KwUILabel::AlignTop);
    window.show();
    // Runs the event loop so that pending layout and paint events are handled before the grab.
    QTest::qWait(30);
    const QImage image = window.grab().toImage();
    if (const QString folder = qEnvironmentVariable("TESSARO_TEST_PNG_DIR"); !folder.isEmpty())
        image.save(folder + "/widgets.png");
    // A widget's geometry is relative to its parent, so the host's offset of (20, 20) is added to
    // reach window coordinates.
    const QPoint badgeCentre = badge->geometry().center() + host->pos();
    // Red alone would not prove the fill: the host's #ccd has red 204 and passes too. Its green of
    // 204 fails the next check, while the fill's 30 passes.
    EXPECT_GT(qRed(image.pixel(badgeCentre.x() - 6, badgeCentre.y())), 150) << "the red fill";
    EXPECT_LT(qGreen(image.pixel(badgeCentre.x() - 6, badgeCentre.y())), 100);
    EXPECT_EQ(qAlpha(image.pixel(button->geometry().center())), 255);
    EXPECT_GT(qRed(image.pixel(button->geometry().center())), 200) << "the icon";
}

} // namespace
