// Icons by name: the glyph table, glyph and resource icons, symbols, tinting.
#include "appkit/KwAppIcons.h"

#include "core/KwAppIcon.h"

#include <gtest/gtest.h>

// The return value says whether a name stands for an icon at all, and the glyph is compared only
// when it does. Known names must match in capitals: "#ERROR" gives its sign, while "#error" is not
// in the table and comes back as its own text, "error", just as "#ZZZ" gives "ZZZ".
TEST(KwAppIcons, AliasTableResolvesNamesToGlyphs)
{
    struct Case
    {
        const char* name;
        bool icon;
        const char* glyph;
    };
    const Case cases[] = {
        {"#ERROR", true, "\u26D4\uFE0F"},
        {"#DONE", true, "\u2705"},
        {"#INFO", true, "\u2139\uFE0F"},
        {"#NONE", false, ""},
        {"#OFF", false, ""},
        {"#ZZZ", true, "ZZZ"},
        {"#LEFT-ARROW", true, "<"},
        {"#!!", true, "\u203C\uFE0F"},
        {"#\u267C", true, "\u267C"},
        {"#error", true, "error"},
    };
    for (const Case& c : cases) {
        QString glyph;
        EXPECT_EQ(KwApp_ResolveIconAlias(QString::fromUtf8(c.name), &glyph), c.icon) << c.name;
        if (c.icon) {
            EXPECT_EQ(glyph, QString::fromUtf8(c.glyph)) << c.name;
        }
    }
}

TEST(KwAppIcons, NamesGiveGlyphResourceAndNoIcons)
{
    EXPECT_TRUE(KwApp_FrameworkIcon("#NONE", KwGSize{20, 20}, 0).isNull());
    EXPECT_TRUE(KwApp_FrameworkIcon("", KwGSize{20, 20}, 0).isNull());
    EXPECT_TRUE(KwApp_FrameworkIcon("no-such-picture", KwGSize{20, 20}, 0).isNull());

    // Glyphs, named or given, are drawn: something is inked.
    for (const char* name : {"#ZZZ", "#\u2318", "#LEFT-ARROW"}) {
        const QImage glyph =
            KwApp_FrameworkIcon(QString::fromUtf8(name), KwGSize{24, 24}, uint32_t(KW_UNSET_INT));
        ASSERT_FALSE(glyph.isNull()) << name;
        // A non-null image can still be fully transparent, so pixels with alpha above 0 are
        // counted to prove that something was drawn.
        int inked = 0;
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x) inked += glyph.pixelColor(x, y).alpha() > 0;
        EXPECT_GT(inked, 0) << name;
    }

    // A resource picture at its own size, or fitted to a size.
    const QImage own = KwApp_FrameworkIcon("Seal", KwGSize{0, 0}, uint32_t(KW_UNSET_INT));
    ASSERT_FALSE(own.isNull());
    const QImage fitted = KwApp_FrameworkIcon("Seal", KwGSize{40, 40}, uint32_t(KW_UNSET_INT));
    ASSERT_FALSE(fitted.isNull());
    // The device-independent size divides the pixels by the image's ratio, so the limit holds on
    // scaled screens too; the extra half point allows for rounding.
    EXPECT_LE(fitted.deviceIndependentSize().width(), 40.5);
    EXPECT_LE(fitted.deviceIndependentSize().height(), 40.5);

    // A symbol the icon theme lacks is read from the resources, its suffixes removed.
    const QImage symbol = KwApp_FrameworkIcon("#watermark-cube-logo.bold.fill-background", KwGSize{0, 0},
                                              uint32_t(KW_UNSET_INT));
    ASSERT_FALSE(symbol.isNull());
    // An equal size to the plain name's picture shows that ".bold.fill-background" was dropped
    // before the lookup.
    EXPECT_EQ(symbol.size(), KwApp_FrameworkIcon("watermark-cube-logo", KwGSize{0, 0}, 0).size());
}

TEST(KwAppIcons, StaticIconsOfTheFrameworkAreCachedAndTintable)
{
    // The provider is a global that outlives this test, so the last line sets
    // KwApp_LoadResourceIcon for the tests that follow.
    gAppIconProvider = &KwApp_FrameworkIcon;
    const QImage first = KwApp_GetStaticIcon("#CHECK-MARK");
    ASSERT_FALSE(first.isNull());
    // Copies of a QImage share one cache key, while a newly drawn image gets another, so equal
    // keys mean the stored icon was returned.
    EXPECT_EQ(KwApp_GetStaticIcon("#CHECK-MARK").cacheKey(), first.cacheKey());
    EXPECT_TRUE(KwApp_GetStaticIcon("#NONE").isNull());

    QImage white(8, 8, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    const QImage red = KwApp_TintUIImage(white, QColor(Qt::red), 1);
    ASSERT_FALSE(red.isNull());
    // Loose limits leave room for rounding in the blend.
    EXPECT_GT(red.pixelColor(4, 4).red(), 200);
    EXPECT_LT(red.pixelColor(4, 4).green(), 60);
    gAppIconProvider = &KwApp_LoadResourceIcon;
}
