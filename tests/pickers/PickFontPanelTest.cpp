// The font page as the user reaches it: the text editor's font row opens it, the user clicks rows, types
// into the search bar, holds the dice, walks the picks back and forth, keeps favourites, and leaves with
// Cancel or Done. The record, the canvas, the store file and "Fonts.ini" follow.
#include "pickers/PickFontPanel.h"
#include "pickers/KwPickersInstall.h"

#include "FakeFontCatalogue.h"

#include "editors/EditorTestFixture.h"

#include "appkit/KwBarHelpers.h"
#include "core/KwIniFile.h"
#include "core/KwLocalize.h"
#include "editors/EditorControls.h"
#include "editors/TextWatermarkPanel.h"
#include "model/Watermark.h"
#include "model/WatermarkStore.h"
#include "pickers/PickerPictures.h"
#include "shell/AppSettingsPanel.h"
#include "support/LookTestUtil.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QToolButton>

#include <sys/stat.h>

#include <set>

namespace {

class PickFontPageTest : public EditorTest
{
protected:
    void SetUp() override
    {
        QFile::remove(FontFavorites::GetIniPath().GetQString());
        // Families of every style: some lack bold, one has only a bold-italic face.
        fonts.Add(QStringLiteral("Alpha Sans"), true, true, true, {QStringLiteral("SANS")});
        fonts.Add(QStringLiteral("Beta Serif"), false, true, false, {QStringLiteral("SERIF")});
        fonts.Add(QStringLiteral("Gamma Mono"), true, false, false, {QStringLiteral("MONO")});
        fonts.Add(QStringLiteral("Delta Script"), false, false, true, {QStringLiteral("SCRIPT")}, false);
        fonts.Add(QStringLiteral("Epsilon Book"), true, true, true, {QStringLiteral("SERIF")});
        fonts.Add(QStringLiteral("SERIFA Display"), true, false, false);
        for (int i = 0; i < 30; ++i) fonts.Add(QStringLiteral("Plain %1").arg(i, 2, 10, QLatin1Char('0')));
        SetFontCatalogue(&fonts);
        EditorTest::SetUp();
        KwApp_RegisterPage(QStringLiteral("PickFontPanel"), {});
        KwPickers_Install();
    }
    void TearDown() override
    {
        if (gFontPage && gFontPage->isVisible()) KwApp_DismissPage(gFontPage);
        QCoreApplication::processEvents();
        EditorTest::TearDown();
        SetFontCatalogue(nullptr);
        QFile::remove(FontFavorites::GetIniPath().GetQString());
    }

    // A text watermark with its editor open, as the list's edit command leaves it.
    double MakeText(const char* font = "Alpha Sans", bool bold = false, bool italic = false,
                    bool outlined = false)
    {
        Watermark* record = store->NewWatermark(Watermark::TYPE_TEXT);
        record->name = KwStr("Font test");
        record->text = KwStr("Tessaro");
        record->textFontName = KwStr(font);
        record->textFontBold = bold;
        record->textFontItalic = italic;
        record->textOutlined = outlined;
        const double id = record->id;
        store->GotModified(id);
        WaitForSave();
        EXPECT_NE(OpenEditor(id), nullptr);
        return id;
    }
    // The editor's font row, clicked as the user clicks it.
    PickFontPanel* OpenFontPage()
    {
        auto* editor = qobject_cast<TextWatermarkPanel*>(Inspector()->GetTopPage());
        EXPECT_NE(editor, nullptr);
        if (!editor) return nullptr;
        editor->fontButton->click();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return gFontPage && gFontPage->isVisible() && Inspector()->GetTopPage() == gFontPage &&
                       gFontPage->fontTable->height() > 100;
            },
            20000));
        return gFontPage.data();
    }
    void WaitClosed()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !gFontPage || !gFontPage->isVisible(); }, 20000));
        WaitForSave();
    }
    // Clicks the row of the family in the list, scrolled into view first as the user scrolls.
    void ClickFamily(PickFontPanel* fonts_, const QString& name)
    {
        const std::vector<int>& rows = fonts_->GetFilteredFonts();
        const int family = fonts.GetFamilyIndex(name);
        const auto at = std::find(rows.begin(), rows.end(), family);
        ASSERT_NE(at, rows.end()) << name.toStdString();
        ClickRow(fonts_, int(at - rows.begin()));
    }
    static void ClickRow(PickFontPanel* fonts_, int row)
    {
        QListView* list = fonts_->fontTable;
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        QCoreApplication::processEvents();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }
    QStringList RowNames(PickFontPanel* fonts_)
    {
        QStringList names;
        for (const int family : fonts_->GetFilteredFonts()) names << fonts.GetFamilyName(family);
        return names;
    }
    static void Trigger(QAction* action)
    {
        ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        action->trigger();
    }
    // The store file's copy of the record.
    Watermark FileRecord(double id)
    {
        WaitForSave();
        WatermarkStore* live = gWatermarkStore;
        Watermark copy;
        {
            WatermarkStore file;
            file.Load();
            if (const Watermark* record = file.FindWatermark(id)) copy = *record;
        }
        gWatermarkStore = live;
        return copy;
    }
    static double Opacity(QWidget* view)
    {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    }
    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    FakeFontCatalogue fonts;
};

TEST_F(PickFontPageTest, ARowClickWritesTheFontAndDoneKeepsItAsTheFirstFavorite)
{
    const double id = MakeText("Alpha Sans", true, true);
    PickFontPanel* picker = OpenFontPage();
    ASSERT_NE(picker, nullptr);
    // The list shows every family and marks the record's.
    EXPECT_EQ(int(picker->GetFilteredFonts().size()), fonts.GetFamilyCount());
    EXPECT_EQ(picker->GetSelectedRow(), 0);
    EXPECT_TRUE(
        picker->previewView->text().startsWith(QStringLiteral("\u00ABALPHA SANS\u00BB -- The Quick")));
    EXPECT_EQ(picker->GetFooterText(), QStringLiteral("%1 font families").arg(fonts.GetFamilyCount()));

    // A family without a bold face: bold goes off in the record and the switch is dimmed.
    ClickFamily(picker, QStringLiteral("Beta Serif"));
    const Watermark* record = store->FindWatermark(id);
    EXPECT_EQ(record->textFontName.GetQString(), QStringLiteral("Beta Serif"));
    EXPECT_FALSE(record->textFontBold);
    EXPECT_TRUE(record->textFontItalic);
    EXPECT_FALSE(picker->boldSwitch->isEnabled());
    EXPECT_DOUBLE_EQ(Opacity(picker->boldSwitch), 0.3);
    EXPECT_DOUBLE_EQ(Opacity(picker->boldLabel), 0.3);
    EXPECT_TRUE(picker->italicSwitch->isChecked());
    // A family with only a bold-italic face offers both styles.
    ClickFamily(picker, QStringLiteral("Delta Script"));
    EXPECT_TRUE(picker->boldSwitch->isEnabled());
    EXPECT_TRUE(picker->italicSwitch->isEnabled());
    EXPECT_DOUBLE_EQ(Opacity(picker->boldSwitch), 1.0);
    // Switching bold on through the real switch reaches the record.
    QTest::mouseClick(picker->boldSwitch, Qt::LeftButton, {}, picker->boldSwitch->rect().center());
    EXPECT_TRUE(store->FindWatermark(id)->textFontBold);
    ClickFamily(picker, QStringLiteral("Gamma Mono"));
    EXPECT_EQ(store->FindWatermark(id)->textFontName.GetQString(), QStringLiteral("Gamma Mono"));
    EXPECT_TRUE(store->FindWatermark(id)->textFontBold);
    EXPECT_FALSE(store->FindWatermark(id)->textFontItalic);

    Trigger(picker->doneAction);
    WaitClosed();
    EXPECT_EQ(store->FindWatermark(id)->textFontName.GetQString(), QStringLiteral("Gamma Mono"));
    const Watermark saved = FileRecord(id);
    EXPECT_EQ(saved.textFontName.GetQString(), QStringLiteral("Gamma Mono"));
    EXPECT_TRUE(saved.textFontBold);
    // Done made the font the first favourite and wrote the file.
    KwIniFile ini;
    ASSERT_TRUE(ini.Load(FontFavorites::GetIniPath()));
    EXPECT_EQ(ini.GetNSStr("FONTS", "numFavorites", QString()), QStringLiteral("1"));
    EXPECT_EQ(ini.GetNSStr("FONTS", "favorite_000", QString()), QStringLiteral("Gamma Mono"));
    // The editor shows the new font.
    auto* editor = qobject_cast<TextWatermarkPanel*>(Inspector()->GetTopPage());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return editor->fontLabel->text() == QStringLiteral("Gamma Mono"); }, 20000));
}

TEST_F(PickFontPageTest, CancelPutsBackNameBoldItalicAndOutlineExactly)
{
    // The stored name differs in case from the catalogue's: Cancel gives back the very text.
    const double id = MakeText("alpha SANS", true, false, true);
    PickFontPanel* picker = OpenFontPage();
    ASSERT_NE(picker, nullptr);
    ClickFamily(picker, QStringLiteral("Beta Serif"));
    QTest::mouseClick(picker->italicSwitch, Qt::LeftButton, {}, picker->italicSwitch->rect().center());
    ClickFamily(picker, QStringLiteral("Epsilon Book"));
    Watermark* record = store->FindWatermark(id);
    record->textOutlined = false; // another page changed the outline meanwhile
    EXPECT_EQ(record->textFontName.GetQString(), QStringLiteral("Epsilon Book"));
    // Cancel is offered once the font differs.
    EXPECT_TRUE(picker->GetLeftBarItems().contains(picker->cancelAction));
    Trigger(picker->cancelAction);
    WaitClosed();
    record = store->FindWatermark(id);
    EXPECT_EQ(record->textFontName.GetQString(), QStringLiteral("alpha SANS"));
    EXPECT_TRUE(record->textFontBold);
    EXPECT_FALSE(record->textFontItalic);
    EXPECT_TRUE(record->textOutlined);
    // The store file does not keep a cancelled font, and Cancel wrote no favourite.
    const Watermark saved = FileRecord(id);
    EXPECT_EQ(saved.textFontName.GetQString(), QStringLiteral("alpha SANS"));
    EXPECT_TRUE(saved.textFontBold);
    EXPECT_FALSE(saved.textFontItalic);
    EXPECT_FALSE(QFile::exists(FontFavorites::GetIniPath().GetQString()));
}

// A record whose font this computer lacks (a new watermark's default font, a store made elsewhere): the
// page still lists every family, and a click on one gives the record that font.
TEST_F(PickFontPageTest, AFontNotInstalledHereStillListsEveryFamily)
{
    const double id = MakeText("Helvetica Neue Condensed");
    PickFontPanel* picker = OpenFontPage();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(int(picker->GetFilteredFonts().size()), fonts.GetFamilyCount());
    EXPECT_EQ(picker->fontTable->model()->rowCount(), fonts.GetFamilyCount());
    EXPECT_EQ(picker->GetFooterText(), QStringLiteral("%1 font families").arg(fonts.GetFamilyCount()));
    ClickFamily(picker, QStringLiteral("Gamma Mono"));
    EXPECT_EQ(store->FindWatermark(id)->textFontName.GetQString(), QStringLiteral("Gamma Mono"));
    Trigger(picker->doneAction);
    WaitClosed();
    EXPECT_EQ(FileRecord(id).textFontName.GetQString(), QStringLiteral("Gamma Mono"));
}

TEST_F(PickFontPageTest, UndoKeepsTheNewest24PicksAndAPickAfterUndoDropsRedo)
{
    const double id = MakeText("Alpha Sans");
    PickFontPanel* picker = OpenFontPage();
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->toolbarUndoButton->isEnabled());
    EXPECT_FALSE(picker->toolbarRedoButton->isEnabled());
    // 25 different picks after the record's own font.
    QStringList picked;
    for (int i = 0; i < 25; ++i) {
        const QString name = QStringLiteral("Plain %1").arg(i, 2, 10, QLatin1Char('0'));
        ClickFamily(picker, name);
        picked << name;
        ASSERT_EQ(store->FindWatermark(id)->textFontName.GetQString(), name);
    }
    const std::vector<int>& stack = picker->GetUndoFontStack();
    ASSERT_EQ(int(stack.size()), PickFontPanel::kUndoDepth);
    EXPECT_EQ(fonts.GetFamilyName(stack.front()), picked[1]);
    EXPECT_EQ(fonts.GetFamilyName(stack.back()), picked.last());
    EXPECT_FALSE(picker->toolbarRedoButton->isEnabled());
    // Undo walks back from the newest; at the oldest it is disabled.
    for (int back = 1; back < PickFontPanel::kUndoDepth; ++back) {
        Trigger(picker->toolbarUndoButton);
        ASSERT_EQ(store->FindWatermark(id)->textFontName.GetQString(), picked[24 - back]) << back;
    }
    EXPECT_FALSE(picker->toolbarUndoButton->isEnabled());
    Trigger(picker->toolbarRedoButton);
    Trigger(picker->toolbarRedoButton);
    EXPECT_EQ(store->FindWatermark(id)->textFontName.GetQString(), picked[3]);
    EXPECT_EQ(picker->GetSelectedRow(),
              int(std::find(picker->GetFilteredFonts().begin(), picker->GetFilteredFonts().end(),
                            fonts.GetFamilyIndex(picked[3])) -
                  picker->GetFilteredFonts().begin()));
    // A new pick drops the redo entries.
    ClickFamily(picker, QStringLiteral("Gamma Mono"));
    EXPECT_FALSE(picker->toolbarRedoButton->isEnabled());
    EXPECT_EQ(int(picker->GetUndoFontStack().size()), 4);
    Trigger(picker->toolbarUndoButton);
    EXPECT_EQ(store->FindWatermark(id)->textFontName.GetQString(), picked[3]);
}

TEST_F(PickFontPageTest, TheDiceNeverPicksTheSameRowTwiceAndNeedsMoreThanThreeRows)
{
    const double id = MakeText("Alpha Sans");
    PickFontPanel* picker = OpenFontPage();
    ASSERT_NE(picker, nullptr);
    QToolButton* dice = picker->diceButton;
    ASSERT_NE(dice, nullptr);
    ASSERT_TRUE(dice->isEnabled());
    QString previous = store->FindWatermark(id)->textFontName.GetQString();
    std::set<QString> seen;
    for (int tap = 0; tap < 60; ++tap) {
        // A quick tap picks once, on release.
        QTest::mousePress(dice, Qt::LeftButton, {}, dice->rect().center());
        QTest::mouseRelease(dice, Qt::LeftButton, {}, dice->rect().center());
        const QString now = store->FindWatermark(id)->textFontName.GetQString();
        ASSERT_NE(now, previous) << tap;
        ASSERT_EQ(fonts.GetFamilyName(picker->GetFilteredFonts()[size_t(picker->GetSelectedRow())]), now);
        previous = now;
        seen.insert(now);
    }
    EXPECT_GT(seen.size(), size_t(10));
    // Holding the dice picks again and again.
    QTest::mousePress(dice, Qt::LeftButton, {}, dice->rect().center());
    const QString before = store->FindWatermark(id)->textFontName.GetQString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->FindWatermark(id)->textFontName.GetQString() != before; },
                                20000));
    QTest::mouseRelease(dice, Qt::LeftButton, {}, dice->rect().center());

    // Three rows or fewer: the dice is off.
    Trigger(picker->searchAction);
    QLineEdit* bar = picker->GetSearchBar();
    ASSERT_NE(bar, nullptr);
    QTest::keyClicks(bar, QStringLiteral("serif"));
    ASSERT_EQ(picker->GetFilteredFonts().size(), size_t(3));
    EXPECT_FALSE(dice->isEnabled());
    EXPECT_FALSE(picker->randomPickButton->isEnabled());
}

TEST_F(PickFontPageTest, SearchFindsNamesInAnyCaseAndKeywordsAndCancelListsAllAgain)
{
    const double id = MakeText("Gamma Mono");
    PickFontPanel* picker = OpenFontPage();
    ASSERT_NE(picker, nullptr);
    Trigger(picker->searchAction);
    QLineEdit* bar = picker->GetSearchBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    QTest::keyClicks(bar, QStringLiteral("serif"));
    // Names holding SERIF in any case, and the families the keyword test accepts.
    EXPECT_EQ(RowNames(picker), (QStringList{QStringLiteral("Beta Serif"), QStringLiteral("Epsilon Book"),
                                             QStringLiteral("SERIFA Display")}));
    // The record's font is hidden by the search: no row is marked, the record keeps its font.
    EXPECT_EQ(picker->GetSelectedRow(), -1);
    EXPECT_EQ(store->FindWatermark(id)->textFontName.GetQString(), QStringLiteral("Gamma Mono"));
    EXPECT_TRUE(picker->GetFooterText().isEmpty());
    // Typing on narrows further; a keyword alone matches too.
    bar->clear();
    QTest::keyClicks(bar, QStringLiteral("mo"));
    EXPECT_EQ(RowNames(picker), QStringList{QStringLiteral("Gamma Mono")});
    EXPECT_EQ(picker->GetSelectedRow(), 0);
    bar->clear();
    QTest::keyClicks(bar, QStringLiteral("scr"));
    EXPECT_EQ(RowNames(picker), QStringList{QStringLiteral("Delta Script")});
    // A click on a found row picks it.
    ClickRow(picker, 0);
    EXPECT_EQ(store->FindWatermark(id)->textFontName.GetQString(), QStringLiteral("Delta Script"));
    // Cancel closes the search and lists every family with the current font marked.
    Trigger(picker->cancelAction);
    EXPECT_FALSE(picker->GetSearchBar() && picker->GetSearchBar()->isVisible());
    EXPECT_EQ(int(picker->GetFilteredFonts().size()), fonts.GetFamilyCount());
    EXPECT_EQ(picker->GetSelectedRow(), fonts.GetFamilyIndex(QStringLiteral("Delta Script")));
    EXPECT_TRUE(gFontPage && gFontPage->isVisible());
}

// The search bar takes the title's place in the navigation bar, over nothing of the page; while it still
// takes the typing, one Done keeps the font and closes the page.
TEST_F(PickFontPageTest, TheSearchBarTakesTheTitlesPlaceAndOneDoneCloses)
{
    const double id = MakeText("Gamma Mono");
    PickFontPanel* picker = OpenFontPage();
    ASSERT_NE(picker, nullptr);
    Trigger(picker->searchAction);
    QLineEdit* bar = picker->GetSearchBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->hasFocus(); }, 20000));
    EXPECT_TRUE(Inspector()->GetBar()->isAncestorOf(bar));
    const QRect barArea(bar->mapToGlobal(QPoint()), bar->size());
    const QRect pageArea(picker->mapToGlobal(QPoint()), picker->size());
    EXPECT_FALSE(barArea.intersects(pageArea));
    EXPECT_GE(bar->width(), 120);
    QTest::keyClicks(bar, QStringLiteral("mo"));
    EXPECT_EQ(RowNames(picker), QStringList{QStringLiteral("Gamma Mono")});
    ASSERT_TRUE(bar->hasFocus());
    Trigger(picker->doneAction);
    WaitClosed();
    EXPECT_EQ(store->FindWatermark(id)->textFontName.GetQString(), QStringLiteral("Gamma Mono"));
    EXPECT_FALSE(Inspector()->GetBar()->isAncestorOf(bar) && bar->isVisible());
}

TEST_F(PickFontPageTest, FavoritesLoadInTheirOrderAndDoneMovesTheFontToTheFront)
{
    WriteFile(FontFavorites::GetIniPath().GetQString(),
              "[FONTS]\nnumFavorites=4\nfavorite_000=Epsilon Book\nfavorite_001=NoSuchFamily\n"
              "favorite_002=Beta Serif\nfavorite_003=Gamma Mono\n");
    const double id = MakeText("Alpha Sans");
    PickFontPanel* picker = OpenFontPage();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->GetFavorites().names,
              (QStringList{QStringLiteral("Epsilon Book"), QStringLiteral("Beta Serif"),
                           QStringLiteral("Gamma Mono")}));
    // The favourites mode lists them in their order.
    Trigger(picker->favoritesButton0);
    EXPECT_TRUE(picker->IsShowingFavorites());
    EXPECT_EQ(RowNames(picker), picker->GetFavorites().names);
    EXPECT_EQ(picker->GetFooterText(), QStringLiteral("3 favorite fonts"));
    EXPECT_EQ(picker->GetPageTitle().value_or(QString()),
              KwLocalize(QStringLiteral("FONT-PICKER > TITLE-3")));
    // The third favourite picked and kept with Done goes to the front; the unknown name is gone.
    ClickFamily(picker, QStringLiteral("Gamma Mono"));
    EXPECT_EQ(store->FindWatermark(id)->textFontName.GetQString(), QStringLiteral("Gamma Mono"));
    Trigger(picker->doneAction);
    WaitClosed();
    KwIniFile ini;
    ASSERT_TRUE(ini.Load(FontFavorites::GetIniPath()));
    EXPECT_EQ(ini.GetNSStr("FONTS", "numFavorites", QString()), QStringLiteral("3"));
    EXPECT_EQ(ini.GetNSStr("FONTS", "favorite_000", QString()), QStringLiteral("Gamma Mono"));
    EXPECT_EQ(ini.GetNSStr("FONTS", "favorite_001", QString()), QStringLiteral("Epsilon Book"));
    EXPECT_EQ(ini.GetNSStr("FONTS", "favorite_002", QString()), QStringLiteral("Beta Serif"));

    // Unfavour then Cancel: the file is as it was and the family is a favourite again next time.
    picker = OpenFontPage();
    ASSERT_NE(picker, nullptr);
    Trigger(picker->favoritesButton0);
    ASSERT_EQ(picker->GetFilteredFonts().size(), size_t(3));
    picker->OnRemoveFavorite(1); // the row's unfavour action
    EXPECT_EQ(RowNames(picker), (QStringList{QStringLiteral("Gamma Mono"), QStringLiteral("Beta Serif")}));
    EXPECT_EQ(picker->GetFooterText(), QStringLiteral("2 favorite fonts"));
    Trigger(picker->cancelAction);
    WaitClosed();
    FontFavorites again;
    again.LoadFavorites(fonts);
    EXPECT_EQ(again.names.size(), 3);
    EXPECT_TRUE(again.IsFavorite(QStringLiteral("Epsilon Book")));
}

TEST_F(PickFontPageTest, TheHeartOfAFavoriteRowUnfavorsItAndSwitchesToFavorites)
{
    WriteFile(FontFavorites::GetIniPath().GetQString(),
              "[FONTS]\nnumFavorites=2\nfavorite_000=Beta Serif\nfavorite_001=Gamma Mono\n");
    MakeText("Alpha Sans");
    PickFontPanel* picker = OpenFontPage();
    ASSERT_NE(picker, nullptr);
    const int row = fonts.GetFamilyIndex(QStringLiteral("Beta Serif"));
    QListView* list = picker->fontTable;
    const QRect cell = list->visualRect(list->model()->index(row, 0));
    // The heart sits left of the check-mark column at the row's right end.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(cell.right() - 28 - 17, cell.center().y()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->IsShowingFavorites(); }, 20000));
    EXPECT_EQ(RowNames(picker), QStringList{QStringLiteral("Gamma Mono")});
}

// Favourites files as they may be found: the loader keeps what names a family and never hangs.
TEST_F(PickFontPageTest, FavoritesFilesOfEveryShapeLoadAtOnce)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Fonts 50% off.ini"));
    const struct
    {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"", {}},
        {"[FONTS]\nnumFavorites=\nfavorite_000=Beta Serif\n", {}},
        {"[FONTS]\nnumFavorites=-4\nfavorite_000=Beta Serif\n", {}},
        {"[FONTS]\nnumFavorites=abc\nfavorite_000=Beta Serif\n", {}},
        {"[FONTS]\nnumFavorites=3\nfavorite_000=Beta Serif\nfavorite_001=NoSuchFamily\nfavorite_002=gamma "
         "mono\n",
         {QStringLiteral("Beta Serif"), QStringLiteral("gamma mono")}},
        {"[FONTS]\nnumFavorites=2000000000\nfavorite_000=Beta Serif\n", {QStringLiteral("Beta Serif")}},
        {"[FONTS]\nnumFavorites=2\nfavorite_000=Beta Serif\nfavorite_001=Beta Serif\n",
         {QStringLiteral("Beta Serif"), QStringLiteral("Beta Serif")}},
        {"[FONTS]\nnumFavorites=2\nfavorite_000=Beta Serif\n[broken\nfavorite_001=Gamma Mono\n",
         {QStringLiteral("Beta Serif")}},
    };
    for (const auto& c : cases) {
        WriteFile(path, c.text);
        FontFavorites favorites;
        QElapsedTimer clock;
        clock.start();
        favorites.LoadFavorites(fonts, KwFilePath(path.toUtf8().constData()));
        EXPECT_LT(clock.elapsed(), 10000) << c.text;
        EXPECT_EQ(favorites.names, c.expected) << c.text;
    }
    // A named pipe in the file's place is not opened (opening it would block).
    QFile::remove(path);
    ASSERT_EQ(mkfifo(path.toUtf8().constData(), 0600), 0);
    FontFavorites favorites;
    favorites.LoadFavorites(fonts, KwFilePath(path.toUtf8().constData()));
    EXPECT_TRUE(favorites.names.isEmpty());
    // Saving writes the count and the entries in order.
    QFile::remove(path);
    favorites.names = {QStringLiteral("Gamma Mono"), QStringLiteral("Beta Serif")};
    ASSERT_TRUE(favorites.SaveFavorites(KwFilePath(path.toUtf8().constData())));
    FontFavorites back;
    back.LoadFavorites(fonts, KwFilePath(path.toUtf8().constData()));
    EXPECT_EQ(back.names, favorites.names);
}

TEST_F(PickFontPageTest, RecordsDeletedWhileThePageIsOpenNeitherMisleadNorCrashIt)
{
    // Records on both sides of the edited one in the store's list.
    const double before = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    const double id = MakeText("Alpha Sans");
    const double after = store->NewWatermark(Watermark::TYPE_TEXT)->id;
    PickFontPanel* picker = OpenFontPage();
    ASSERT_NE(picker, nullptr);
    // Others go: the edited record moves in the list, and the pick still reaches it.
    store->DeleteWatermark(before);
    store->DeleteWatermark(after);
    ClickFamily(picker, QStringLiteral("Gamma Mono"));
    ASSERT_NE(store->FindWatermark(id), nullptr);
    EXPECT_EQ(store->FindWatermark(id)->textFontName.GetQString(), QStringLiteral("Gamma Mono"));
    // The edited record goes: the page closes at the next touch.
    store->DeleteWatermark(id);
    ClickFamily(picker, QStringLiteral("Beta Serif"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gFontPage || !gFontPage->isVisible(); }, 20000));
}

TEST_F(PickFontPageTest, ThePageInBothSkins)
{
    WriteFile(FontFavorites::GetIniPath().GetQString(), "[FONTS]\nnumFavorites=1\nfavorite_000=Beta Serif\n");
    MakeText("Epsilon Book", true, false);
    PickFontPanel* picker = OpenFontPage();
    ASSERT_NE(picker, nullptr);
    for (const int dark : {0, 1}) {
        AppSettingsPanel::ApplyDarkSkinMode(dark);
        QTest::qWait(400);
        const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        Keep(shot, dark ? QStringLiteral("font-page-dark") : QStringLiteral("font-page-light"));
        const QImage list = picker->fontTable->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor paper = list.pixelColor(list.width() / 2, list.height() - 3);
        if (dark)
            EXPECT_LT(Luminance(paper), 0.35);
        else
            EXPECT_GT(Luminance(paper), 0.6);
        // The preview stays black on white in both skins.
        const QImage preview = picker->previewView->grab().toImage();
        EXPECT_GT(Luminance(preview.pixelColor(preview.width() - 6, preview.height() - 6)), 0.9);
    }
    AppSettingsPanel::ApplyDarkSkinMode(-1);
}

} // namespace
