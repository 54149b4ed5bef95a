/*
 * Checks how fonts are resolved from a name, a size and style letters, how line height is
 * measured, and how a size is fitted to a height. Expected sizes come from the system's general
 * font at run time, so the checks don't depend on one machine's default. One test swaps the global
 * skin font provider for a stub and puts the saved one back before its last checks.
 */
#include "core/KwAppFont.h"
#include "core/KwDefs.h"

#include <gtest/gtest.h>

#include <QtGui/QFontDatabase>

#include <string>

namespace {

QFont SystemFont()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

QFont SkinFontOf28(const char* name)
{
    QFont font = SystemFont();
    font.setPointSizeF(28);
    // Needs at least one character in the name: "#UI-BUTTON-FONT" gives the family
    // "UI-BUTTON-FONT".
    font.setFamily(QString::fromUtf8(name + 1)); // the name without "#", to tell the fonts apart
    return font;
}

} // namespace

TEST(KwAppFont, NamesSizesAndSkinFonts)
{
    const QFont systemFont = SystemFont();
    const qreal systemSize = systemFont.pointSizeF();
    EXPECT_EQ(KwApp_GetFont(nullptr), KwApp_GetFont(KW_PRIMARY_FONT));
    // A system size of 24 gives 20 here, and 11 stays 11. A named family, checked below, takes the
    // system size without this limit.
    EXPECT_EQ(KwApp_GetFont(nullptr).pointSizeF(), std::min<qreal>(systemSize, 20))
        << "base size, at most 20";

    const QFont family = KwApp_GetFont("DejaVu Serif");
    EXPECT_EQ(family.family(), "DejaVu Serif");
    EXPECT_EQ(family.pointSizeF(), systemSize);
    EXPECT_FALSE(family.bold());

    EXPECT_EQ(KwApp_MakeFont("DejaVu Sans", 31, "R").pointSizeF(), 31);
    EXPECT_EQ(KwApp_MakeFont("DejaVu Sans", -1, nullptr).pointSizeF(), systemSize);
    EXPECT_EQ(KwApp_MakeFont("DejaVu Sans", float(KW_UNSET), nullptr).pointSizeF(), systemSize);
    EXPECT_EQ(KwApp_MakeFont(nullptr, 17, nullptr).family().toStdString(), systemFont.family().toStdString());
    EXPECT_EQ(KwApp_MakeFont(nullptr, 17, nullptr).pointSizeF(), 17);

    // Skin names go to the installed provider; the size argument does not apply to them.
    const KwAppSkinFontProvider saved = gAppSkinFontProvider;
    gAppSkinFontProvider = &SkinFontOf28;
    EXPECT_EQ(KwApp_GetFont(nullptr).family(), "UI-PRIMARY-FONT");
    // The 40 is dropped in favour of the provider's 28, but the style letter is still applied to
    // the font that comes back.
    const QFont button = KwApp_MakeFont("#UI-BUTTON-FONT", 40, "B");
    EXPECT_EQ(button.family(), "UI-BUTTON-FONT");
    EXPECT_EQ(button.pointSizeF(), 28);
    EXPECT_TRUE(button.bold());
    gAppSkinFontProvider = saved;

    const QFont base = KwApp_MakeFont(nullptr, 12, nullptr);
    EXPECT_EQ(KwApp_MakeFont(base, -1, nullptr).pointSizeF(), 12) << "-1 keeps the font's size";
    EXPECT_EQ(KwApp_MakeFont(base, 9.5f, nullptr).pointSizeF(), 9.5);
}

TEST(KwAppFont, StyleLetters)
{
    const QFont systemFont = SystemFont();
    struct Case
    {
        const char* style;
        bool bold, italic;
    };
    // The order of the letters matters: "BI" is bold and italic, "IB" only italic.
    const Case cases[] = {
        {"B", true, false},  {"bi", true, true},      {"BI", true, true},
        {"IB", false, true}, {"i", false, true},      {"R", false, false},
        {"", false, false},  {nullptr, false, false}, {"x", false, false},
    };
    for (const Case& c : cases) {
        const QFont font = KwApp_MakeFont(systemFont, 14, c.style);
        const std::string what = c.style ? c.style : "null";
        EXPECT_EQ(font.bold(), c.bold) << what;
        EXPECT_EQ(font.italic(), c.italic) << what;
    }
}

TEST(KwAppFont, HeightsAndFitting)
{
    const QFont systemFont = SystemFont();
    const float bodyHeight = KwApp_GetFontHeight();
    EXPECT_GT(bodyHeight, 0);
    EXPECT_EQ(bodyHeight, KwApp_GetFontHeight(systemFont));
    // The bound is 4/3 of the body height, so a body line of 15 asks for more than 20.
    EXPECT_GT(KwApp_GetFontHeight(KwApp_MakeFont(systemFont, 40, nullptr)), 2 * bodyHeight / 1.5f);

    // A size fitted to a height gives lines of about that height.
    for (const float height : {12.0f, 30.0f, 90.0f}) {
        const float size = KwApp_FitFontSize(QFont(), height);
        EXPECT_GT(size, 0);
        // The tolerance grows with the height: 2.2 for 12, 4 for 30 and 10 for 90.
        EXPECT_NEAR(KwApp_GetFontHeight(KwApp_MakeFont(systemFont, size, nullptr)), height,
                    height * 0.1f + 1);
    }
    // Twice the height must give twice the size, which rounding to whole points could break.
    EXPECT_NEAR(KwApp_FitFontSize(QFont(), 60) / KwApp_FitFontSize(QFont(), 30), 2, 1e-4);
}
