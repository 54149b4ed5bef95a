#include "imaging/KwBezierPath.h"
#include "support/ImagingTestUtil.h"
#include "support/TestInkBox.h"

#include <gtest/gtest.h>

#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>

#include <cmath>

namespace {

QPainterPath Outline(const QString& text, float size = 40, int alignment = -1,
                     std::vector<KwBezierPath::ExtraText>* extras = nullptr)
{
    KwRichStr rich(text, DejaVuFont(size), Qt::black);
    if (alignment >= 0) rich.SetAlignment(alignment);
    const auto path = KwBezierPath::CreateFromText(rich, extras);
    EXPECT_TRUE(path.has_value()) << text.toStdString();
    return path.value_or(QPainterPath());
}

// The bounding boxes of the outline's parts above and below a horizontal line.
std::pair<QRectF, QRectF> SplitAt(const QPainterPath& path, qreal y)
{
    QRectF top, bottom;
    for (const QPolygonF& polygon : path.toSubpathPolygons()) {
        const QRectF box = polygon.boundingRect();
        (box.center().y() < y ? top : bottom) |= box;
    }
    return {top, bottom};
}

QImage Canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

bool HasEmojiFont()
{
    return QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji"));
}

} // namespace

TEST(KwBezierPath, EmptyTextGivesAnEmptyPathAndKeepsTheList)
{
    std::vector<KwBezierPath::ExtraText> extras(1);
    const auto path = KwBezierPath::CreateFromText(KwRichStr(), &extras);
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->isEmpty());
    EXPECT_EQ(extras.size(), 1u);
}

TEST(KwBezierPath, LettersGiveOutlinesAndSpacesMoveTheNextOnes)
{
    std::vector<KwBezierPath::ExtraText> extras(1);
    const QPainterPath ab = Outline(QStringLiteral("AB"), 40, -1, &extras);
    EXPECT_TRUE(extras.empty()); // handed over, none
    const QPainterPath a = Outline(QStringLiteral("A"));
    EXPECT_GT(ab.boundingRect().width(), a.boundingRect().width() * 1.6);
    EXPECT_GT(ab.toSubpathPolygons().size(), a.toSubpathPolygons().size());

    const QPainterPath spaced = Outline(QStringLiteral("A  B"), 40, -1, &extras);
    EXPECT_TRUE(extras.empty());
    const qreal space = KwRichStr(QStringLiteral(" "), DejaVuFont(40)).Measure(-1).w;
    EXPECT_NEAR(spaced.boundingRect().width() - ab.boundingRect().width(), 2 * space, 2);
}

TEST(KwBezierPath, TheOutlineCoversWhatTheTextDraws)
{
    const KwRichStr rich(QStringLiteral("Hog 42"), DejaVuFont(48), Qt::black);
    QPainterPath path = *KwBezierPath::CreateFromText(rich);

    QImage drawn = Canvas(260, 90);
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        rich.GetNSRichString().Draw(&painter, QRectF(10, 10, 240, 80));
    }
    const QRect drawnBox = InkBox(drawn);
    ASSERT_FALSE(drawnBox.isEmpty());

    // The path placed over the drawn text by the top-left of its box.
    QImage filled = Canvas(260, 90);
    {
        QPainter painter(&filled);
        painter.setRenderHint(QPainter::Antialiasing);
        path.translate(QPointF(drawnBox.topLeft()) - path.boundingRect().topLeft());
        painter.fillPath(path, Qt::black);
    }
    const QRect filledBox = InkBox(filled);
    EXPECT_NEAR(filledBox.width(), drawnBox.width(), 3);
    EXPECT_NEAR(filledBox.height(), drawnBox.height(), 2);

    // Glyph edges may fall a pixel apart (hinting, rounding): every inked pixel of one image must have ink
    // of the other within one pixel.
    auto covered = [](const QImage& a, const QImage& b) {
        int inked = 0, near = 0;
        for (int y = 1; y + 1 < a.height(); ++y)
            for (int x = 1; x + 1 < a.width(); ++x) {
                if (qAlpha(a.pixel(x, y)) < 128) continue;
                ++inked;
                bool found = false;
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    for (int dx = -1; dx <= 1 && !found; ++dx) found = qAlpha(b.pixel(x + dx, y + dy)) >= 128;
                near += found;
            }
        return inked ? double(near) / inked : 0.0;
    };
    EXPECT_GT(covered(drawn, filled), 0.97);
    EXPECT_GT(covered(filled, drawn), 0.97);
}

TEST(KwBezierPath, AlignmentMovesTheNarrowerLines)
{
    struct Case
    {
        int alignment;
        double share; // of the difference of the two lines' widths
    };
    for (const Case& c : {Case{KW_ALIGN_LEFT, 0}, Case{KW_ALIGN_NATURAL, 0}, Case{KW_ALIGN_JUSTIFIED, 0},
                          Case{KW_ALIGN_CENTER, 0.5}, Case{KW_ALIGN_RIGHT, 1}}) {
        const QPainterPath path = Outline(QStringLiteral("I\nIII"), 40, c.alignment);
        const QRectF box = path.boundingRect();
        const auto [first, second] = SplitAt(path, box.center().y());
        ASSERT_FALSE(first.isEmpty());
        ASSERT_FALSE(second.isEmpty());
        EXPECT_LT(first.bottom(), second.top()); // the first line is on top
        EXPECT_NEAR(first.left() - second.left(), c.share * (second.width() - first.width()), 0.05)
            << c.alignment;
    }
    // Each line break starts a line; a carriage return and line feed is one break.
    const qreal twoLines = Outline(QStringLiteral("I\nI")).boundingRect().height();
    EXPECT_NEAR(Outline(QStringLiteral("I\r\nI")).boundingRect().height(), twoLines, 0.01);
    EXPECT_GT(Outline(QStringLiteral("I\n\nI")).boundingRect().height(), twoLines * 1.3);
}

TEST(KwBezierPath, CharactersWithoutOutlineBecomeExtraTexts)
{
    // An inline icon.
    KwRichStr rich(QStringLiteral("AB"), DejaVuFont(40), Qt::black);
    QImage icon(30, 30, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::red);
    rich.InsertIcon(icon, 1, 30);
    std::vector<KwBezierPath::ExtraText> extras;
    const auto path = KwBezierPath::CreateFromText(rich, &extras);
    ASSERT_TRUE(path.has_value());
    ASSERT_EQ(extras.size(), 1u);
    const float widthOfA = KwRichStr(QStringLiteral("A"), DejaVuFont(40)).Measure(-1).w;
    EXPECT_NEAR(extras[0].x, widthOfA, 0.01);
    EXPECT_EQ(extras[0].line, 0);
    EXPECT_EQ(extras[0].y, 0);
    EXPECT_NEAR(extras[0].width, 30, 1.5);
    EXPECT_TRUE(extras[0].text.GetAttribute(KW_ATTACHMENT_ATTRIBUTE).isValid());
    // The B sits after the room left for the icon.
    EXPECT_GT(path->boundingRect().width(), Outline(QStringLiteral("AB")).boundingRect().width() + 25);

    if (!HasEmojiFont()) GTEST_SKIP() << "no colour emoji font";
    // A colour emoji on the second line of a centred text.
    // A unicorn face: only the colour emoji font has it.
    const QString emoji = QString::fromUtf8("\xF0\x9F\xA6\x84");
    KwRichStr text(QStringLiteral("WWWW\nA") + emoji, DejaVuFont(40), Qt::black);
    text.SetAlignment(KW_ALIGN_CENTER);
    ASSERT_TRUE(KwBezierPath::CreateFromText(text, &extras).has_value());
    ASSERT_EQ(extras.size(), 1u);
    EXPECT_EQ(extras[0].line, 1);
    EXPECT_EQ(extras[0].text.GetNSString(), emoji);
    // The emoji is about an em wide (40 points), and outlining it leaves the font as it was: the colour
    // font measures and draws at its size afterwards too.
    EXPECT_GT(extras[0].width, 40 * 0.8);
    EXPECT_GT(extras[0].y, 0);
    EXPECT_GT(KwRichStr(emoji, DejaVuFont(40)).Measure(-1).w, 40 * 0.8);
    const float widthOfW = KwRichStr(QStringLiteral("WWWW"), DejaVuFont(40)).Measure(-1).w;
    EXPECT_GT(extras[0].x, widthOfA); // moved right by the centring
    EXPECT_LT(extras[0].x, widthOfW);
}

TEST(KwBezierPath, TransformsTurnAboutTheCentre)
{
    QPainterPath path;
    path.addRect(0, 0, 100, 20);
    QTransform turn;
    turn.rotate(90);
    KwBezierPath::TransformFromCenter(path, turn);
    const QRectF box = path.boundingRect();
    EXPECT_NEAR(box.width(), 20, 1e-4);
    EXPECT_NEAR(box.height(), 100, 1e-4);
    EXPECT_NEAR(box.center().x(), 50, 1e-4);
    EXPECT_NEAR(box.center().y(), 10, 1e-4);

    KwBezierPath::OffsetBy(path, 5, -7);
    EXPECT_NEAR(path.boundingRect().center().x(), 55, 1e-4);
    EXPECT_NEAR(path.boundingRect().center().y(), 3, 1e-4);

    QPainterPath empty;
    KwBezierPath::OffsetBy(empty, 5, 5);
    EXPECT_EQ(empty.elementCount(), 0);

    QPainterPath far;
    far.addRect(200000, 0, 10, 10);
    const QPainterPath before = far;
    KwBezierPath::OffsetBy(far, 5, 5);
    EXPECT_EQ(far, before);
}

// One move to the first point, then lines through the rest; closing adds the line back to the start.
TEST(KwBezierPath, PolylinesRunThroughTheirPointsInOrder)
{
    const QPainterPath open = KwBezierPath::CreatePolyline({{1, 2}, {5, 2}, {5, 7}});
    ASSERT_EQ(open.elementCount(), 3);
    EXPECT_TRUE(open.elementAt(0).isMoveTo());
    EXPECT_TRUE(open.elementAt(1).isLineTo());
    EXPECT_TRUE(open.elementAt(2).isLineTo());
    EXPECT_EQ(QPointF(open.elementAt(2)), QPointF(5, 7));
    EXPECT_EQ(open.currentPosition(), QPointF(5, 7));

    const QPainterPath closed = KwBezierPath::CreatePolyline({{1, 2}, {5, 2}, {5, 7}}, true);
    EXPECT_EQ(closed.currentPosition(), QPointF(1, 2));
    EXPECT_TRUE(closed.contains(QPointF(4, 3)));
    EXPECT_TRUE(KwBezierPath::CreatePolyline({}).isEmpty());
}
