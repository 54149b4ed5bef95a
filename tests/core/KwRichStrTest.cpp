/*
 * Checks KwRichStr, a text whose attributes apply to ranges of characters, and the attributed
 * string beneath it. The tests change attributes or insert icons through the setters, read them
 * back over a range, and then check that measuring and drawing follow them. FakeImageServices
 * makes image handling predictable, and AttachmentAt fetches an inserted icon. Sizes that depend
 * on the system font are compared with other measurements instead of fixed numbers, because fonts
 * differ between machines.
 */
#include "core/KwRichStr.h"

#include "core/KwAppFont.h"
#include "core/KwDefs.h"

#include <gtest/gtest.h>

#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>

namespace {

QFont FontOfSize(float size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(size);
    return font;
}

QImage SolidImage(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Installs fake image services for one test and puts the defaults back after it.
class FakeImageServices
{
public:
    FakeImageServices()
    {
        // Every image counts as monochrome here, so an icon is open to tinting. The fake tint
        // fills the whole image, which makes one pixel enough to check it.
        services.isMonochrome = [](const QImage&) { return true; };
        services.tintImage = [](const QImage& image, const QColor& colour) {
            // QImage shares its pixels until one copy is changed; fill detaches this copy, so the
            // image passed in keeps its own.
            QImage tinted = image;
            tinted.fill(colour);
            return tinted;
        };
        gRichStrImageServices.Install(&services);
    }
    // The body runs before members are destroyed, so the defaults are back while services still
    // exists.
    ~FakeImageServices() { gRichStrImageServices.Install(nullptr); }

private:
    // Starts from the defaults, so anything the constructor does not replace behaves as usual.
    KwRichStrImageServices services = KwRichStrDefaultImageServices();
};

// Where the character has no attachment, QVariant::value gives a default-constructed one and no
// error.
KwTextAttachment AttachmentAt(const KwRichStr& text, qsizetype index)
{
    return text.GetAttribute(KW_ATTACHMENT_ATTRIBUTE, {index, 1}).value<KwTextAttachment>();
}

} // namespace

TEST(KwRichStr, EmptyTextHasNoAttributesAndMeasuresFourWide)
{
    KwRichStr text(QString(), FontOfSize(20), Qt::red);
    EXPECT_TRUE(text.IsEmpty());
    ASSERT_TRUE(text.nsObj); // the setters made an empty attributed string
    EXPECT_EQ(text.nsObj->Length(), 0);
    EXPECT_FALSE(text.GetAttributes().has_value());
    EXPECT_FALSE(text.GetAttribute(KW_FONT_ATTRIBUTE).isValid());
    EXPECT_EQ(text.GetFontSize(), 0);
    // A width of -1 sets no limit. With no characters to carry the 20-point font, the height comes
    // from the app font.
    const KwGSize size = text.Measure(-1, false);
    EXPECT_EQ(size.w, 4);
    EXPECT_FLOAT_EQ(size.h, KwApp_GetFontHeight());
    EXPECT_EQ(&KwRichStr().GetNSString(), &KwRichStr().GetNSString()); // one shared empty text
}

TEST(KwRichStr, ConstructorCopiesAndAssignment)
{
    KwRichStr text(QStringLiteral("Hello"), FontOfSize(20), Qt::blue);
    EXPECT_EQ(text.GetNSString(), QStringLiteral("Hello"));
    EXPECT_FLOAT_EQ(text.GetFontSize(), 20);
    EXPECT_EQ(text.GetAttribute(KW_FOREGROUND_COLOR_ATTRIBUTE).value<QColor>(), QColor(Qt::blue));

    KwRichStr copy(text);
    copy.SetFontSize(30);
    EXPECT_FLOAT_EQ(text.GetFontSize(), 20); // deep copy
    EXPECT_FLOAT_EQ(copy.GetFontSize(), 30);

    // Assigning plain text drops the old font and colour. The attributes are then present but
    // empty, whereas an empty text has none to return.
    copy = QStringLiteral("plain");
    EXPECT_EQ(copy.GetNSString(), QStringLiteral("plain"));
    EXPECT_TRUE(copy.GetAttributes().value().isEmpty());
    copy = QString();
    EXPECT_FALSE(copy.nsObj);

    copy.Set(KwRichStr());
    EXPECT_TRUE(copy.IsEmpty());
}

TEST(KwRichStr, RangesAreClippedAndNilRemovesOnlyOverTheRange)
{
    KwRichStr text(QStringLiteral("abcdef"), FontOfSize(10), Qt::red);
    // The whole-text length works from any location.
    EXPECT_TRUE(text.GetAttribute(KW_FONT_ATTRIBUTE, {5, KW_WHOLE_LENGTH}).isValid());
    // Empty clipped ranges answer nothing and change nothing.
    EXPECT_FALSE(text.GetAttribute(KW_FONT_ATTRIBUTE, {6, 1}).isValid());
    EXPECT_FALSE(text.GetAttribute(KW_FONT_ATTRIBUTE, {2, 0}).isValid());
    EXPECT_FALSE(text.SetAttributes({{KW_KERN_ATTRIBUTE, 1.0}}, {10, 2}));
    // A valid range does not help when there are no attributes to apply; the answer is still
    // false.
    EXPECT_FALSE(text.SetAttributes({}, {0, 2}));

    // An invalid QVariant removes the name over the range. {2, 100} is clipped to the last four
    // characters, so the first two keep their colour.
    EXPECT_TRUE(text.SetAttributes({{KW_FOREGROUND_COLOR_ATTRIBUTE, QVariant()}}, {2, 100}));
    EXPECT_TRUE(text.GetAttribute(KW_FOREGROUND_COLOR_ATTRIBUTE, {1, 1}).isValid());
    EXPECT_FALSE(text.GetAttribute(KW_FOREGROUND_COLOR_ATTRIBUTE, {2, 1}).isValid());
    EXPECT_FALSE(text.GetAttribute(KW_FOREGROUND_COLOR_ATTRIBUTE, {5, 1}).isValid());
    EXPECT_TRUE(text.GetAttribute(KW_FONT_ATTRIBUTE, {5, 1}).isValid()); // other names untouched
    // GetAttributes reads the first character whatever the range.
    EXPECT_TRUE(text.GetAttributes({4, 1})->contains(KW_FOREGROUND_COLOR_ATTRIBUTE));
    // Runs stay merged and cover the text.
    const auto& runs = text.GetNSRichString().Runs();
    // One run is "ab" with font and colour, the other "cdef" with the font alone.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].length + runs[1].length, 6);
}

TEST(KwRichStr, FontSize)
{
    KwRichStr text(QStringLiteral("ab"), FontOfSize(12));
    EXPECT_FALSE(text.SetFontSize(12)); // same font
    EXPECT_TRUE(text.SetFontSize(18, {1, 1}));
    EXPECT_FLOAT_EQ(text.GetFontSize({0, 1}), 12);
    EXPECT_FLOAT_EQ(text.GetFontSize({1, 1}), 18);

    // Without a font attribute the size reads as 0 until SetFontSize supplies a font. An empty
    // text has no character to carry one, so there the call answers false.
    KwRichStr plain(QStringLiteral("ab"));
    EXPECT_EQ(plain.GetFontSize(), 0);
    EXPECT_TRUE(plain.SetFontSize(15)); // the system font of that size
    EXPECT_FLOAT_EQ(plain.GetFontSize(), 15);
    EXPECT_FALSE(KwRichStr().SetFontSize(15));
}

TEST(KwRichStr, SpacingIsAFactorOfTheFontSize)
{
    struct Case
    {
        float factor;
        bool present;
        double kern;
    };
    // The kern is (factor - 1) times the font size: at 20 points, 1.5 gives 10, 1 gives 0 and 0.5
    // gives -10. A factor of 0 removes the attribute instead.
    for (const Case& c : {Case{1.5f, true, 10}, Case{1, true, 0}, Case{0, false, 0}, Case{0.5f, true, -10}}) {
        KwRichStr text(QStringLiteral("kern"), FontOfSize(20));
        // An earlier kern of 3 exposes a setter that does nothing: both removal and a kern of 0
        // must replace it.
        text.SetAttributes({{KW_KERN_ATTRIBUTE, 3.0}});
        text.SetSpacing(c.factor);
        const QVariant kern = text.GetAttribute(KW_KERN_ATTRIBUTE);
        EXPECT_EQ(kern.isValid(), c.present) << c.factor;
        if (c.present) {
            EXPECT_DOUBLE_EQ(kern.toDouble(), c.kern) << c.factor;
        }
    }
    KwRichStr noFont(QStringLiteral("kern"));
    // The font size reads as 0 here, so (2 - 1) * 0 leaves a kern of 0.
    noFont.SetSpacing(2);
    EXPECT_DOUBLE_EQ(noFont.GetAttribute(KW_KERN_ATTRIBUTE).toDouble(), 0);
}

TEST(KwRichStr, AlignmentAndLineSpacingKeepTheOtherStyleValues)
{
    KwRichStr text(QStringLiteral("two\nlines"), FontOfSize(12));
    EXPECT_EQ(text.GetAlignment(), KW_ALIGN_NATURAL);
    for (int alignment : {KW_ALIGN_LEFT, KW_ALIGN_RIGHT, KW_ALIGN_CENTER, KW_ALIGN_NATURAL}) {
        text.SetAlignment(alignment);
        EXPECT_EQ(text.GetAlignment(), alignment);
    }
    text.SetAlignment(KW_ALIGN_CENTER);
    // Alignment and line height live in one paragraph style value, so each setter must carry over
    // the field it does not change, or it would reset the other.
    text.SetVSpacing(1.5f);
    auto style = text.GetAttribute(KW_PARAGRAPH_STYLE_ATTRIBUTE).value<KwParagraphStyle>();
    EXPECT_EQ(style.alignment, KW_ALIGN_CENTER);
    EXPECT_DOUBLE_EQ(style.lineHeightMultiple, 1.5);
    text.SetAlignment(KW_ALIGN_RIGHT);
    style = text.GetAttribute(KW_PARAGRAPH_STYLE_ATTRIBUTE).value<KwParagraphStyle>();
    EXPECT_DOUBLE_EQ(style.lineHeightMultiple, 1.5);

    // A range that starts at the end of the text changes nothing; nor does an empty text.
    KwRichStr other(QStringLiteral("abc"));
    other.SetVSpacing(2, {3, 1});
    EXPECT_FALSE(other.GetAttribute(KW_PARAGRAPH_STYLE_ATTRIBUTE).isValid());
    KwRichStr empty;
    empty.SetVSpacing(2);
    // The setter does not create an attributed string just to hold a style.
    EXPECT_FALSE(empty.nsObj);
}

TEST(KwRichStr, InsertIconSizesPlacesAndTints)
{
    FakeImageServices services;
    KwRichStr text(QStringLiteral("Tag"), FontOfSize(12), Qt::red);
    // Measures "T" alone, with a limit too wide to wrap it, as the unit for the negative height
    // below.
    const float charHeight = float(text.GetNSRichString().Substring(0, 1).BoundingSize(128000).height());
    ASSERT_GT(charHeight, 0);

    // Height -2: twice the first character's height, the image's aspect kept, tinted; the unset index
    // inserts at the start.
    text.InsertIcon(SolidImage(20, 10, Qt::black), KW_UNSET_INT, -2);
    ASSERT_EQ(text.GetNSString(), QString(QChar::ObjectReplacementCharacter) + QStringLiteral("Tag"));
    KwTextAttachment icon = AttachmentAt(text, 0);
    // The image is 20 by 10, so at a height of 2 * charHeight its width is 4 * charHeight. The
    // tint is the text's own red.
    EXPECT_NEAR(icon.Size().height(), 2 * charHeight, 0.5);
    EXPECT_NEAR(icon.Size().width(), 4 * charHeight, 1);
    EXPECT_EQ(icon.image.pixelColor(0, 0), QColor(Qt::red));

    // An index beyond the end appends; a positive height is in points; an offset gives the bounds.
    const KwGPoint offset{1, -3};
    // Icon and "Tag" make four characters, so index 99 lands at 4. A square image at height 16
    // gives 16 by 16, placed at the offset.
    text.InsertIcon(SolidImage(10, 10, Qt::black), 99, 16, &offset);
    ASSERT_EQ(text.GetNSString().size(), 5);
    icon = AttachmentAt(text, 4);
    ASSERT_TRUE(icon.hasBounds);
    EXPECT_EQ(icon.bounds, QRectF(1, -3, 16, 16));

    // Height 0 keeps the image as it is: no resize, no tint.
    text.InsertIcon(SolidImage(10, 10, Qt::black), 1, 0);
    icon = AttachmentAt(text, 1);
    EXPECT_EQ(icon.Size(), QSizeF(10, 10));
    EXPECT_EQ(icon.image.pixelColor(0, 0), QColor(Qt::black));

    // Into an empty text.
    KwRichStr empty;
    empty.InsertIcon(SolidImage(8, 8, Qt::black), -1, 10);
    EXPECT_EQ(empty.GetNSString().size(), 1);
    EXPECT_NEAR(AttachmentAt(empty, 0).Size().height(), 10, 0.01);
}

TEST(KwRichStr, IconsTakeRoomInTheLayout)
{
    KwRichStr text(QStringLiteral("ab"), FontOfSize(12));
    const KwGSize before = text.Measure(-1);
    // The square image keeps its 40-point width at this height, so the line should widen by about
    // 40.
    text.InsertIcon(SolidImage(40, 40, Qt::black), 1, 40);
    const KwGSize after = text.Measure(-1);
    EXPECT_NEAR(after.w - before.w, 40, 1.5);
    EXPECT_GE(after.h, 40);
}

TEST(KwRichStr, MeasureBreaksLinesAtTheWidth)
{
    KwRichStr text(QStringLiteral("one two three four five six"), FontOfSize(16));
    const KwGSize unlimited = text.Measure(-1);
    EXPECT_EQ(unlimited.w, text.Measure(float(KW_UNSET)).w);
    // Half the width forces at least two lines, so the height must clearly exceed that of one.
    const KwGSize narrow = text.Measure(unlimited.w / 2);
    EXPECT_LE(narrow.w, unlimited.w / 2);
    EXPECT_GT(narrow.h, unlimited.h * 1.5f);
    // Line breaks in the text start new lines; a larger font measures larger.
    KwRichStr lines(QStringLiteral("one\ntwo\r\nthree"), FontOfSize(16));
    // \r\n counts as a single break, which gives three lines and not four.
    EXPECT_NEAR(lines.Measure(-1).h, 3 * unlimited.h, 1);
    text.SetFontSize(32);
    // Going from 16 to 32 points should about double the width; 1.8 leaves room for rounding in
    // the font metrics.
    EXPECT_GT(text.Measure(-1).w, unlimited.w * 1.8f);
    // The line height multiple applies.
    KwRichStr spaced(QStringLiteral("one\ntwo"), FontOfSize(16));
    const float single = spaced.Measure(-1).h;
    spaced.SetVSpacing(2);
    EXPECT_GT(spaced.Measure(-1).h, single * 1.6f);
    // The text-view measure is the same size on the pixel grid (screen scale 1 here).
    const KwGSize view = text.Measure(-1, true);
    EXPECT_NEAR(view.w, text.Measure(-1).w, 0.01);
}

TEST(KwAttributedString, DrawAlignsEachParagraphInTheWidth)
{
    // Draws the text and returns the leftmost column holding a pixel more than half opaque, or -1
    // if there is none. The threshold skips faint antialiased edges.
    auto inkLeft = [](int alignment) {
        KwRichStr text(QStringLiteral("iii"), FontOfSize(20));
        text.SetAlignment(alignment);
        QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        text.GetNSRichString().Draw(&painter, QRectF(0, 0, 200, 40));
        // Ends the painting before the pixels are read; the painter would otherwise stay active
        // until the lambda returns.
        painter.end();
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qAlpha(image.pixel(x, y)) > 128) return x;
        return -1;
    };
    const int left = inkLeft(KW_ALIGN_LEFT);
    const int centre = inkLeft(KW_ALIGN_CENTER);
    const int right = inkLeft(KW_ALIGN_RIGHT);
    ASSERT_GE(left, 0);
    EXPECT_EQ(inkLeft(KW_ALIGN_NATURAL), left);
    // Three narrow letters leave most of the 200 points free. Centring moves them by half of that
    // space and right alignment by all of it, so each step should exceed 60.
    EXPECT_GT(centre, left + 60);
    EXPECT_GT(right, centre + 60);
}
