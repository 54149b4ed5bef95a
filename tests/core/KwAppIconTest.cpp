/*
 * Checks that icons are found among the resources and fitted to a size, and that static icons are
 * cached. The fixture writes its images to a temporary folder and makes that the resources path
 * before it builds the interface globals. The cache test replaces the icon provider with a stub
 * that notes each request, so an unchanged count of requests means that the cache answered.
 */
#include "core/KwAppIcon.h"
#include "platform/PlatformBundle.h"
#include "support/InterfaceGlobals.h"

#include <gtest/gtest.h>

#include <optional>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <vector>

namespace {

// Resources in a temporary folder: "icons/star.png" (40 by 20 pixels) and "plain.jpg".
class KwAppIconTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, but TearDown still runs, perhaps with no
        // globals made.
        ASSERT_TRUE(folder.isValid());
        // QImage::save does not create folders, so "icons" has to exist first.
        QDir(folder.path()).mkpath("icons");
        QImage star(40, 20, QImage::Format_ARGB32);
        star.fill(Qt::red);
        ASSERT_TRUE(star.save(folder.filePath("icons/star.png")));
        ASSERT_TRUE(star.save(folder.filePath("plain.jpg")));
        PlatformBundle::SetResourcesPath(folder.path());
        globals.emplace();
    }
    void TearDown() override
    {
        PlatformBundle::SetResourcesPath(QString());
        globals.reset();
    }
    QTemporaryDir folder;
    // Optional so that it is built only after the resources path is set; a plain member would
    // exist before SetUp runs.
    std::optional<InterfaceGlobals> globals;
};

// Shared by the stub, which appends, and the cache test, which clears it before counting.
std::vector<std::string> gAsked;

// Gives a 1-by-1 icon for every name but "missing..." ones and notes the names it is asked for.
QImage CountingProvider(const KwStr& name, KwGSize size, uint32_t flags)
{
    gAsked.emplace_back(name);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(flags, uint32_t(KW_UNSET_INT));
    if (KwStr(name).GetQString().startsWith("missing")) return QImage();
    QImage icon(1, 1, QImage::Format_ARGB32);
    // The icons are otherwise alike, so this text shows which name an image was made for.
    icon.setText("name", name.GetQString());
    return icon;
}

} // namespace

TEST_F(KwAppIconTest, IconsAreResourceImagesFittedToTheSize)
{
    const QImage own = KwApp_GetIcon("icons/star", KwGSize{0, 0});
    EXPECT_EQ(own.size(), QSize(40, 20)) << "a name without extension finds the .png";
    EXPECT_EQ(KwApp_GetIcon("plain.jpg", KwGSize{0, 0}).size(), QSize(40, 20));

    const QImage fitted = KwApp_GetIcon("icons/star.png", KwGSize{10, 10});
    // The smaller ratio wins: 10/40 is 0.25 and 10/20 is 0.5, so 40 by 20 becomes 10 by 5.
    EXPECT_EQ(fitted.size(), QSize(10, 5));
    globals->SetScreenScale(2);
    const QImage sharp = KwApp_GetIcon("icons/star.png", KwGSize{10, 10});
    EXPECT_EQ(sharp.size(), QSize(20, 10)) << "pixels at the screen scale";
    EXPECT_EQ(sharp.devicePixelRatio(), 2);
    // An unset width turns fitting off, even with a height of 10 given.
    EXPECT_EQ(KwApp_GetIcon("icons/star", KwGSize{float(KW_UNSET), 10}).size(), QSize(40, 20));

    // The last name enters a folder and then climbs two levels, so its start alone does not show
    // that it leaves the resources.
    for (const char* none : {"", "icons/none", "../outside", "/etc/passwd", "icons/../../x.png"})
        EXPECT_TRUE(KwApp_GetIcon(none, KwGSize{0, 0}).isNull()) << none;
}

TEST_F(KwAppIconTest, StaticIconsKeepTheMostRecentlyUsed)
{
    const KwAppIconProvider saved = gAppIconProvider;
    gAppIconProvider = &CountingProvider;
    gAsked.clear();
    const auto name = [](int i) { return KwStr("static-%d", i); };

    for (int i = 0; i < KW_STATIC_ICON_CAPACITY; ++i) EXPECT_FALSE(KwApp_GetStaticIcon(name(i)).isNull());
    EXPECT_EQ(gAsked.size(), size_t(KW_STATIC_ICON_CAPACITY));
    EXPECT_EQ(KwApp_GetStaticIcon(name(0)).text("name"), "static-0") << "cached";
    EXPECT_EQ(gAsked.size(), size_t(KW_STATIC_ICON_CAPACITY));

    // The cache is full: a new name takes the place of the least recently used one (1; 0 was just used).
    EXPECT_FALSE(KwApp_GetStaticIcon("new").isNull());
    EXPECT_EQ(gAsked.back(), "new");
    const size_t asked = gAsked.size();
    KwApp_GetStaticIcon(name(0));
    KwApp_GetStaticIcon(name(2));
    KwApp_GetStaticIcon("new");
    EXPECT_EQ(gAsked.size(), asked);
    EXPECT_EQ(KwApp_GetStaticIcon(name(1)).text("name"), "static-1");
    EXPECT_EQ(gAsked.size(), asked + 1) << "the evicted name is made again";

    // Names without an icon are not cached.
    EXPECT_TRUE(KwApp_GetStaticIcon("missing").isNull());
    EXPECT_TRUE(KwApp_GetStaticIcon("missing").isNull());
    // One request was for "static-1" and two were for "missing", which is asked for again each
    // time.
    EXPECT_EQ(gAsked.size(), asked + 3);
    EXPECT_TRUE(KwApp_GetStaticIcon(KwStr()).isNull());
    gAppIconProvider = saved;
}
