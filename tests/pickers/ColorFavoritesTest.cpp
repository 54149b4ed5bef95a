// The colour favourites and the page's settings in "PickColorPanel.ini": what is read from good, missing,
// malformed and hostile files, and how adds and slot taps change the slots.
#include "pickers/ColorFavorites.h"

#include "core/KwIniFile.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <sys/stat.h>

namespace {

class ColorFavoritesTest : public ::testing::Test
{
protected:
    // Every call replaces the same file. The QFile closes when the function returns, which writes
    // out its buffer, so the caller can load the path at once.
    QString Write(const QByteArray& text)
    {
        const QString path = dir.filePath(QStringLiteral("PickColorPanel.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }
    // Compares with a newly made object, so the check follows the class if its default slots
    // change.
    static bool IsDefault(const ColorFavorites& f)
    {
        const ColorFavorites fresh;
        return f.favoriteSlots == fresh.favoriteSlots && f.colorModel == 0 && !f.hex;
    }
    QTemporaryDir dir;
};

TEST_F(ColorFavoritesTest, ReadsOneSlotAndTheSettings)
{
    ColorFavorites f;
    // Section numbers start at 1, so "#3" is index 2. The 20.9 is cut to 20, not rounded.
    f.Load(KwFilePath(
        Write("[FAVORITE COLOR #3]\nr=10\ng=20.9\nb=30\nx=true\n[SETTINGS]\ncolorModel=1\nhex=true\n")));
    EXPECT_EQ(f.favoriteSlots[2], (ColorFavorites::Slot{10, 20, 30, true}));
    EXPECT_EQ(f.favoriteSlots[0], (ColorFavorites::Slot{255, 255, 255, false}));
    EXPECT_EQ(f.colorModel, 1);
    EXPECT_TRUE(f.hex);
    // The same object is loaded again: the 1 from the first file must not survive a file with an
    // unknown model.
    f.Load(KwFilePath(Write("[SETTINGS]\ncolorModel=7\n")));
    EXPECT_EQ(f.colorModel, 0) << "a model other than 1 counts as RGB";
}

TEST_F(ColorFavoritesTest, HostileFilesGiveTheDefaultsFast)
{
    // About a megabyte of sections. The numbers run from 0 to 39, so they repeat and also name
    // slots that don't exist, such as 0 and 26.
    QByteArray huge;
    for (int i = 0; i < 25000; ++i)
        huge += "[FAVORITE COLOR #" + QByteArray::number(i % 40) + "]\nr=1\ng=2\nb=3\nx=true\n";
    QByteArray junk(300000, '\0');
    // The fixed seed gives the same junk on every run, so a failure can be repeated.
    QRandomGenerator random(11);
    for (char& c : junk) c = char(random.generate());
    const QByteArray cases[] = {huge, junk, QByteArray(2000, '\0'),
                                "[FAVORITE COLOR #1\nr=", "\xff\xfe[SETTINGS]\nhex=1"};
    for (const QByteArray& text : cases) {
        ColorFavorites f;
        // Marked as used beforehand: if Load returned early without resetting the object, the
        // comparison with the defaults would fail.
        f.favoriteSlots[0].inUse = true;
        QElapsedTimer clock;
        clock.start();
        f.Load(KwFilePath(Write(text)));
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_EQ(f.colorModel, 0);
        // Only a file over the size limit must leave every field at its default. A smaller one is
        // read as far as it makes sense, so just its colour model is checked.
        EXPECT_TRUE(text.size() > ColorFavorites::kMaxFileBytes ? IsDefault(f) : f.colorModel == 0);
    }
    // A named pipe in the file's place is not opened (reading it would wait for a writer).
    const QString fifo = dir.filePath(QStringLiteral("pipe.ini"));
    // If the pipe weren't made, the path would name no file, and the defaults below would say
    // nothing about pipes.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    ColorFavorites f;
    f.Load(KwFilePath(fifo));
    EXPECT_TRUE(IsDefault(f));
}

TEST_F(ColorFavoritesTest, SavesSlotsThenSettingsAndReadsThemBack)
{
    ColorFavorites f;
    f.Add(10, 20, 30);
    f.colorModel = 1;
    f.hex = true;
    const QString path = dir.filePath(QStringLiteral("PickColorPanel.ini"));
    ASSERT_TRUE(f.Save(KwFilePath(path)));
    KwIniFile ini;
    ASSERT_TRUE(ini.Load(KwFilePath(path)));
    // All 25 slots are written, used or not, and the settings make the 26th section.
    ASSERT_EQ(ini.GetSectionCount(), 26);
    EXPECT_STREQ(ini.GetSectionName(0), "FAVORITE COLOR #1");
    EXPECT_STREQ(ini.GetSectionName(24), "FAVORITE COLOR #25");
    EXPECT_STREQ(ini.GetSectionName(25), "SETTINGS");
    ColorFavorites back;
    back.Load(KwFilePath(path));
    EXPECT_EQ(back.favoriteSlots, f.favoriteSlots);
    EXPECT_EQ(back.colorModel, 1);
    EXPECT_TRUE(back.hex);
}

TEST_F(ColorFavoritesTest, AddsWithoutDuplicatesAndTapsToggle)
{
    ColorFavorites f;
    EXPECT_EQ(f.Add(10, 20, 30), 0);
    EXPECT_EQ(f.Add(10, 20, 30), 0) << "no duplicate";
    // These 24 colours differ from each other and from the first one, so each takes the next free
    // slot and the list is full afterwards.
    for (int i = 1; i < 25; ++i) EXPECT_EQ(f.Add(float(i), 0, 0), i);
    EXPECT_EQ(f.Add(200, 0, 0), 0) << "a 26th colour replaces the first slot";
    EXPECT_EQ(f.favoriteSlots[0], (ColorFavorites::Slot{200, 0, 0, true}));
    // An add rounds, a tap cuts.
    ColorFavorites g;
    g.Add(127.5f, 0, 0);
    EXPECT_EQ(g.favoriteSlots[0].r, 128);
    // Tap returns false when it fills a slot and true when it empties one. The 127.5 is stored as
    // 127, so the next tap with 127 meets the same colour.
    EXPECT_FALSE(g.Tap(1, 127.5f, 0, 0));
    EXPECT_EQ(g.favoriteSlots[1].r, 127);
    EXPECT_TRUE(g.Tap(1, 127, 0, 0)) << "a tap on the slot holding the colour empties it";
    EXPECT_FALSE(g.favoriteSlots[1].inUse);
}

} // namespace
