/*
 * Checks that named skin fonts take their size from the application font, that style letters
 * change them, and that fonts and colours reach labels and buttons. Three things are shared
 * between steps: the application font, the store of skin fonts already made, and the simulated
 * clock that drives colour fades. A font is fixed at its first use, so a test has to set the body
 * size before it asks for a name. The fixture empties the store around each test for the same
 * reason.
 */
#include "AnimationTestFixture.h"

#include "appkit/KwSkin.h"
#include "appkit/KwSkinFonts.h"
#include "appkit/KwViewProps.h"
#include "core/KwAppFont.h"
#include "core/KwDefs.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

constexpr float kUnsetSize = float(KW_UNSET);

// Runs with the application font at a size in device-independent pixels and fresh skin fonts.
class SkinFontsTest : public AnimationTest
{
protected:
    // The application font is saved before a test can replace it, and the skin is installed on an
    // empty store, so sizes made by earlier tests don't count.
    void SetUp() override
    {
        AnimationTest::SetUp();
        saved = QApplication::font();
        KwSkinFonts::ResetForTesting();
        KwSkin::Install();
    }
    void TearDown() override
    {
        QApplication::setFont(saved);
        // Emptied after the font is restored, so no font sized from a test's body font is handed
        // to a later test.
        KwSkinFonts::ResetForTesting();
        AnimationTest::TearDown();
    }
    void SetBodyPixels(float pixels)
    {
        // Starts from the saved font, not the current one, so repeated calls change the size
        // alone. QFont is given points, hence the conversion from pixels.
        QFont body = saved;
        body.setPointSizeF(KwSkinFonts::PointsOfPixels(pixels));
        QApplication::setFont(body);
    }
    static float Pixels(const QFont& font) { return KwSkinFonts::GetPixelSize(font); }

    QFont saved;
};

} // namespace

TEST_F(SkinFontsTest, TheTableFromTheBodySize)
{
    SetBodyPixels(24); // above the base's limit of 20
    const QFont primary = KwApp_GetFont("#UI-PRIMARY-FONT");
    // The body's 24 is cut to 20 first and the other sizes follow from that: 16 is 0.8 of 20 and
    // 14 is 0.7 of it, where 24 would have given 19.2 and 16.8.
    EXPECT_NEAR(Pixels(primary), 20, 0.01);
    EXPECT_EQ(primary.weight(), QFont::Medium);
    EXPECT_FALSE(primary.italic());
    const QFont hint = KwApp_GetFont("#UI-HINT-FONT");
    EXPECT_NEAR(Pixels(hint), 16, 0.01);
    EXPECT_TRUE(hint.italic());
    EXPECT_NEAR(Pixels(KwApp_GetFont("#UI-TABLE-HEADER-FONT")), 14, 0.01);
    const QFont header = KwApp_GetFont("#UI-TABLE-HEADER-FONT");
    EXPECT_TRUE(KwApp_IsBoldFont(&header));
    // Either answer will do: the font may ask for a fixed pitch, or the font the system actually
    // found may have one.
    EXPECT_TRUE(KwApp_GetFont("#UI-MONO-SPACED-FONT").fixedPitch() ||
                QFontInfo(KwApp_GetFont("#UI-MONO-SPACED-FONT")).fixedPitch());

    // Another spelling is another name: the regular system font at the base size.
    const QFont lower = KwApp_GetFont("#ui-primary-font");
    EXPECT_NEAR(Pixels(lower), 20, 0.01);
    EXPECT_EQ(lower.weight(), QFont::Normal);
    // A null name is the primary font.
    EXPECT_EQ(KwApp_GetFont(nullptr), primary);

    // A skin font keeps the size of its first use.
    SetBodyPixels(12);
    EXPECT_NEAR(Pixels(KwApp_GetFont("#UI-PRIMARY-FONT")), 20, 0.01);
    // This name was not used before the change, so it takes the new body size: 12 * 0.9 = 10.8.
    EXPECT_NEAR(Pixels(KwApp_GetFont("#UI-SECONDARY-FONT")), 12 * 0.9, 0.01);
}

TEST_F(SkinFontsTest, MakeFontWithStyleLetters)
{
    SetBodyPixels(16);
    const QFont button = KwApp_MakeFont("#UI-BUTTON-FONT", 40, "B");
    // That is 20.8, above 20: the limit holds for the body size, not for the sizes derived from
    // it.
    EXPECT_NEAR(Pixels(button), 16 * 1.3, 0.01); // its own size, not 40
    EXPECT_TRUE(KwApp_IsBoldFont(&button));
    const QFont bi = KwApp_MakeFont("#UI-SECONDARY-FONT", kUnsetSize, "BI");
    EXPECT_TRUE(KwApp_IsBoldFont(&bi) && KwApp_IsItalicFont(&bi));
    const QFont ib = KwApp_MakeFont("#UI-SECONDARY-FONT", kUnsetSize, "IB");
    EXPECT_TRUE(KwApp_IsItalicFont(&ib));
    // The order of the letters matters: "BI" gives bold and italic, while "IB" gives italic alone.
    EXPECT_FALSE(KwApp_IsBoldFont(&ib));
    const QFont r = KwApp_MakeFont("#UI-SECONDARY-FONT", kUnsetSize, "R");
    EXPECT_FALSE(KwApp_IsBoldFont(&r) || KwApp_IsItalicFont(&r));
    EXPECT_FALSE(KwApp_IsBoldFont(nullptr));

    const QFont bold = KwApp_MakeBoldFont(&r, QFont::Bold);
    EXPECT_TRUE(KwApp_IsBoldFont(&bold));
    EXPECT_EQ(bold.pointSizeF(), r.pointSizeF());

    // The shell replaces a skin font.
    QFont special = r;
    special.setPointSize(30);
    KwApp_SetSkinFont("#UI-SPECIAL-FONT", special);
    EXPECT_EQ(KwApp_GetFont("#UI-SPECIAL-FONT").pointSize(), 30);
    EXPECT_EQ(GetSkinFont("#UI-SPECIAL-FONT").name, KwStr("#UI-SPECIAL-FONT"));
}

TEST_F(SkinFontsTest, ViewFontsAndColours)
{
    auto* label = new QLabel(QStringLiteral("Text"), window.get());
    label->setGeometry(0, 0, 100, 20);
    QColor color;
    ASSERT_TRUE(KwApp_GetViewFont(label, &color).has_value());
    EXPECT_TRUE(color.isValid());
    EXPECT_FALSE(KwApp_GetViewFont(window.get(), &color).has_value());
    // The colour still held the label's value from the call above, so a view without a font must
    // reset it and not just leave it alone.
    EXPECT_FALSE(color.isValid());

    // A hidden label takes its colour at once, whatever the duration.
    const QFont font = KwApp_GetFont("#UI-HINT-FONT");
    KwApp_SetViewFont(label, &font, Qt::red, 0.3);
    EXPECT_EQ(KwViewProps::TextColor(label), QColor(Qt::red));
    EXPECT_EQ(label->font(), font);

    // A visible label fades to it.
    window->show();
    KwApp_SetViewFont(label, nullptr, Qt::blue, 0.3);
    EXPECT_EQ(KwViewProps::TextColor(label), QColor(Qt::red));
    // Half of the 0.3 s fade. The next step brings the total to 0.35 s, past its end.
    clock.Advance(0.15);
    EXPECT_NE(KwViewProps::TextColor(label), QColor(Qt::red));
    clock.Advance(0.2);
    EXPECT_EQ(KwViewProps::TextColor(label), QColor(Qt::blue));

    // Buttons are never animated.
    auto* button = new QPushButton(QStringLiteral("Go"), window.get());
    button->show();
    KwApp_SetViewFont(button, nullptr, Qt::green, 0.3);
    EXPECT_EQ(KwViewProps::TextColor(button), QColor(Qt::green));
}
