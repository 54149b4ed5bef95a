/*
 * Drives the program's menu bar in a live main window and checks what the user would get: titles,
 * keys, enabled states, and the pages, dialogs and watermarks the commands produce. The fixture
 * builds the window over a test store, then the tests reach a command through its menu, by
 * triggering its action, or by a key press sent to the focused widget. Titles and enabled states
 * are read after opening the menu, since opening brings them up to date. Results that may arrive
 * later are awaited for up to 20 seconds. The window, the panel pointer and the dialogs are shared
 * global state, so teardown removes them before the next test.
 */
#include "shell/MainMenuBar.h"
#include "shell/AboutDialog.h"
#include "shell/AppSettingsPanel.h"
#include "shell/HelpPanel.h"
#include "shell/MainPanel.h"
#include "shell/MainWindow.h"
#include "shell/PreferencesWindow.h"
#include "shell/ShellSettingsTable.h"

#include "support/StoreTestFixture.h"

#include "appkit/KwApp.h"
#include "appkit/KwAppUtils.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwViewAnimation.h"
#include "canvas/CanvasView.h"
#include "core/KwAppServices.h"
#include "core/KwSettings.h"
#include "media/KwMediaAssets.h"
#include "shell/ShellPictures.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTextBrowser>

#include <gtest/gtest.h>

#include <map>

namespace {

// The program's window with its menu bar, over a store, in a window of 1200 by 800.
class MenuBarTest : public StoreTest
{
protected:
    // The order matters: the page comes from the window, and the bar is read once both are up. A
    // failed ASSERT here makes gtest skip the test body, but TearDown still runs.
    void SetUp() override
    {
        StoreTest::SetUp();
        // Clears a sidebar state left in the settings before the window is built; the tests below
        // count on the sidebar starting visible.
        EXPECT_TRUE(KwFileDeleteSetting(ShellSettingsTable::kSidebarVisible.key));
        window = std::make_unique<MainWindow>();
        page = window->LoadMainPage();
        gMainPanel = page;
        window->resize(1200, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Shortcuts belong to the active window, so the key tests need this one activated as well
        // as shown.
        window->activateWindow();
        page->UpdateUI();
        bar = qobject_cast<MainMenuBar*>(window->menuBar());
        ASSERT_NE(bar, nullptr);
    }
    // The dialogs are reached through their Current() pointers and not held by the fixture, so
    // they are deleted here by hand. The window goes before gMainPanel is cleared, and the store's
    // own teardown comes last, when no page is left over it.
    void TearDown() override
    {
        if (AboutDialog* about = AboutDialog::Current()) delete about;
        if (PreferencesWindow* preferences = PreferencesWindow::Current()) delete preferences;
        window.reset();
        gMainPanel = nullptr;
        EXPECT_TRUE(KwFileDeleteSetting(ShellSettingsTable::kSidebarVisible.key));
        StoreTest::TearDown();
    }
    // Opens the menu from the bar as a click on its title does, and closes it again.
    void OpenMenu(QMenu* menu)
    {
        // Making the title current pops its menu up. The ASSERT leaves this helper alone on
        // failure; the calling test runs on with the failure recorded.
        bar->setActiveAction(menu->menuAction());
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 20000));
    }
    // Clearing the active action leaves no title current, so opening the same menu again counts as
    // a change and pops it up once more.
    void CloseMenu(QMenu* menu)
    {
        menu->hide();
        bar->setActiveAction(nullptr);
    }
    // Opens the menu, picks the item and closes the menu, as a user does.
    void Choose(QMenu* menu, const char* title)
    {
        // The menu is opened before the lookup because opening can change an item's title and
        // enabled state. A command the user could not pick fails at the check instead of being
        // triggered.
        OpenMenu(menu);
        QAction* action = Item(title);
        ASSERT_TRUE(action && action->isEnabled()) << title;
        action->trigger();
        CloseMenu(menu);
    }
    // Looks an item up by the title it has now, so an item that changes its title must be asked
    // for by the current one. A missing title records a failure and still returns null. The titles
    // are UTF-8 because many end in a real ellipsis character.
    QAction* Item(const char* title)
    {
        QAction* action = bar->FindAction(QString::fromUtf8(title));
        EXPECT_NE(action, nullptr) << title;
        return action;
    }
    void LoadPhoto()
    {
        // The space and the percent sign are there on purpose: fromLocalFile takes the path
        // literally, so the encoded address holds "50%25%20off.png" and still leads back to this
        // file.
        const QString path = folder.filePath(QStringLiteral("50% off.png"));
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(path));
        KwMediaAssetDict dict;
        dict.mediaType = "public.image";
        dict.mediaURL = QUrl::fromLocalFile(path);
        assets = std::make_shared<KwMediaAssets>();
        ASSERT_TRUE(assets->InitWithAssetDicts({dict}));
        // The page gets a plain pointer and no share in the ownership. The fixture's shared_ptr
        // keeps the assets alive, and TearDown destroys the window before that member goes.
        page->pickedMediaAssets = assets.get();
        page->currPhotoIndex = 0;
        page->UpdateUI();
    }
    // Sends the key where a real press would land. With no focused widget the window itself
    // receives it, so its shortcuts can still be reached.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), key,
                        modifiers);
    }

    // Declared first and therefore destroyed last: the photo's file stays on disk until the assets
    // reading it are gone.
    QTemporaryDir folder;
    std::shared_ptr<KwMediaAssets> assets;
    std::unique_ptr<MainWindow> window;
    // Borrowed from the window, as is the bar below; both dangle once TearDown resets it.
    MainPanel* page = nullptr;
    MainMenuBar* bar = nullptr;
};

// "Check for Updates…" opens the release page; where no browser can, the page's address is shown.
TEST_F(MenuBarTest, CheckForUpdatesWithoutABrowserShowsTheAddress)
{
    // Static so that the lambdas below can use them without a capture, which keeps them
    // convertible to plain function pointers. Statics outlive a run of the test, hence the
    // clearing when it is repeated in one process.
    static QStringList opened, alerts;
    opened.clear();
    alerts.clear();
    const KwAppAlertPresenter savedPresenter = gAppAlertPresenter;
    // Stands in for the alert: it notes title and message as one string, shows nothing and does
    // not call the completion.
    gAppAlertPresenter = [](const QString& title, const QString& message, const QStringList&,
                            const KwAlertCompletion&) -> QObject* {
        alerts << title + QStringLiteral(": ") + message;
        return nullptr;
    };
    gAppURLOpener.Install([](const QUrl& url) {
        opened << url.toString();
        return false; // no browser
    });
    QMenu* edit = nullptr;
    // An action's text keeps the ampersand that marks its mnemonic, so the comparison has to
    // include it.
    for (QAction* menu : bar->actions())
        if (menu->text() == QStringLiteral("&Edit")) edit = menu->menu();
    ASSERT_NE(edit, nullptr);
    Choose(edit, "Check for Updates…");
    const QString address = ShellSettingsTable::kReleasePageAddress.Get();
    EXPECT_EQ(opened, QStringList{address});
    // The alert may come after the command has returned, so it is awaited, unlike the address,
    // which is expected at once.
    ASSERT_TRUE(QTest::qWaitFor([] { return !alerts.isEmpty(); }, 20000));
    EXPECT_TRUE(alerts.first().contains(address)) << alerts.first().toStdString();

    // With a browser it opens there and nothing is said.
    alerts.clear();
    gAppURLOpener.Install([](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    Choose(edit, "Check for Updates…");
    // The list was not cleared in between: one address from the refused attempt and one from this
    // one.
    EXPECT_EQ(opened.size(), 2);
    // Lets an alert that was merely queued arrive, so that the empty list means none was raised.
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts.isEmpty());
    gAppURLOpener.Install(nullptr);
    gAppAlertPresenter = savedPresenter;
}

TEST_F(MenuBarTest, MenusAndTheirKeys)
{
    const QStringList menus{QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&View"),
                            QStringLiteral("&Window"), QStringLiteral("&Help")};
    QStringList shown;
    for (QAction* menu : bar->actions()) shown << menu->text();
    EXPECT_EQ(shown, menus);

    // The File menu: the eleven commands, the disabled brand line, then Quit.
    QStringList file;
    // Separators are skipped, so regrouping the menu does not matter here, while the order of the
    // thirteen texts does.
    for (QAction* action : bar->GetFileMenu()->actions())
        if (!action->isSeparator()) file << action->text();
    EXPECT_EQ(file, (QStringList{"New Watermark…", "Open Image…", "Import from Photos…", "Paste Image",
                                 "Import Watermark Package…", "Export Watermark Package…",
                                 "Save Watermarked Image…", "Export Watermarked Image…", "Save to Photos…",
                                 "Share…", "Show Export Folder in File Manager", "Tessaro+", "Quit"}));
    EXPECT_FALSE(Item("Tessaro+")->isEnabled());

    // An empty sequence means the command must have no key at all. A filled one has to be among
    // the action's shortcuts, which leaves room for further keys on the same action.
    const struct
    {
        const char* title;
        QKeySequence keys;
    } table[] = {
        {"New Watermark…", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"Open Image…", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"Import from Photos…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
        {"Paste Image", QKeySequence()},
        {"Import Watermark Package…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
        {"Export Watermark Package…", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I)},
        {"Save Watermarked Image…", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"Export Watermarked Image…", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"Save to Photos…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
        {"Share…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"Show Export Folder in File Manager", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R)},
        {"Settings…", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"Check for Updates…", QKeySequence()},
        {"Copy Watermarked Image", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
        {"Duplicate Watermark", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"Show Watermarks Sidebar", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"Edit Active Watermark…", QKeySequence(Qt::CTRL | Qt::Key_K)},
        {"Photo Info", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {"Focus Watermarks Sidebar", QKeySequence(Qt::ALT | Qt::Key_1)},
        {"Focus Canvas", QKeySequence(Qt::ALT | Qt::Key_2)},
        {"Focus Inspector", QKeySequence(Qt::ALT | Qt::Key_3)},
        {"Close", QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"About Tessaro+", QKeySequence()},
        {"Join Newsletter…", QKeySequence()},
        {"Tessaro+ Manual", QKeySequence(Qt::CTRL | Qt::Key_Question)},
    };
    // The sidebar starts visible: its item reads Hide.
    OpenMenu(bar->GetViewMenu());
    CloseMenu(bar->GetViewMenu());
    for (const auto& row : table) {
        // The table carries the title for a hidden sidebar; with the sidebar showing, the same
        // action is found under its other title.
        const QString title = QString::fromUtf8(row.title) == QLatin1String("Show Watermarks Sidebar")
                                  ? QStringLiteral("Hide Watermarks Sidebar")
                                  : QString::fromUtf8(row.title);
        QAction* action = bar->FindAction(title);
        ASSERT_NE(action, nullptr) << row.title;
        if (row.keys.isEmpty())
            EXPECT_TRUE(action->shortcuts().isEmpty()) << row.title;
        else
            EXPECT_TRUE(action->shortcuts().contains(row.keys)) << row.title;
    }
}

// No key sequence is bound twice in the window (Qt fires neither of two actions sharing a key).
TEST_F(MenuBarTest, EveryKeySequenceIsBoundOnce)
{
    // Maps a sequence to the titles bound to it, so a clash is reported with both commands named.
    // Portable text gives one spelling whatever the platform or language.
    std::map<QString, QStringList> bound;
    // The search covers the window's whole object tree, so an action outside the menus that takes
    // a menu's key is caught too.
    for (QAction* action : window->findChildren<QAction*>()) {
        for (const QKeySequence& keys : action->shortcuts())
            bound[keys.toString(QKeySequence::PortableText)] << action->text();
    }
    // Guards against passing with nothing collected. The table in MenusAndTheirKeys alone has 25
    // rows, 4 of them without a key, which leaves 21 different sequences.
    EXPECT_GT(bound.size(), 20u);
    for (const auto& [keys, actions] : bound)
        EXPECT_EQ(actions.size(), 1) << keys.toStdString() << ": " << actions.join(", ").toStdString();
}

// The export and copy items follow the current item; Duplicate follows the store.
TEST_F(MenuBarTest, ValidationFollowsThePhotoAndTheWatermarks)
{
    QMenu* file = bar->GetFileMenu();
    QMenu* edit = bar->GetEditMenu();
    OpenMenu(file);
    EXPECT_FALSE(Item("Save Watermarked Image…")->isEnabled());
    EXPECT_FALSE(Item("Export Watermarked Image…")->isEnabled());
    EXPECT_FALSE(Item("Show Export Folder in File Manager")->isEnabled());
    // Not validated here.
    EXPECT_TRUE(Item("Save to Photos…")->isEnabled());
    EXPECT_TRUE(Item("Share…")->isEnabled());
    EXPECT_TRUE(Item("New Watermark…")->isEnabled());
    CloseMenu(file);
    OpenMenu(edit);
    EXPECT_FALSE(Item("Copy Watermarked Image")->isEnabled());
    EXPECT_FALSE(Item("Duplicate Watermark")->isEnabled());
    CloseMenu(edit);

    // Supplies what the disabled items above were lacking: a current photo, a watermark in the
    // store and a last output folder. The menus are then opened again, since their items were last
    // validated before this.
    LoadPhoto();
    store->NewWatermark(Watermark::TYPE_TEXT);
    page->catalystLastOutputFolderUrl = QUrl::fromLocalFile(folder.path());
    OpenMenu(file);
    EXPECT_TRUE(Item("Save Watermarked Image…")->isEnabled());
    EXPECT_TRUE(Item("Export Watermarked Image…")->isEnabled());
    EXPECT_TRUE(Item("Show Export Folder in File Manager")->isEnabled());
    EXPECT_EQ(Item("Save Watermarked Image…")->property("plist").toString(),
              QStringLiteral("save-watermarked"));
    CloseMenu(file);
    OpenMenu(edit);
    EXPECT_TRUE(Item("Copy Watermarked Image")->isEnabled());
    EXPECT_TRUE(Item("Duplicate Watermark")->isEnabled());
    CloseMenu(edit);
}

// A key reaches a command that became possible after its menu was last opened.
TEST_F(MenuBarTest, KeysAreValidatedWithoutOpeningTheMenu)
{
    // Opening the menu over an empty store leaves the item disabled. Qt does not fire the shortcut
    // of a disabled action, so the key below works only if the item is validated again without its
    // menu.
    OpenMenu(bar->GetEditMenu());
    EXPECT_FALSE(Item("Duplicate Watermark")->isEnabled());
    CloseMenu(bar->GetEditMenu());
    store->NewWatermark(Watermark::TYPE_TEXT);
    ASSERT_EQ(store->watermarks.numberOfItems, 1);
    Key(Qt::Key_D, Qt::ControlModifier);
    // One watermark before the key and two after it: the command ran, and ran once.
    EXPECT_EQ(store->watermarks.numberOfItems, 2);
}

// The sidebar item's title and check mark follow the sidebar, whichever way it was toggled.
TEST_F(MenuBarTest, TheSidebarItemFollowsTheSidebar)
{
    QMenu* view = bar->GetViewMenu();
    ASSERT_TRUE(page->IsCatalystSidebarVisible());
    OpenMenu(view);
    // One action serves both titles. The pointer is kept because a lookup by "Hide Watermarks
    // Sidebar" would fail once the item reads Show.
    QAction* item = Item("Hide Watermarks Sidebar");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    CloseMenu(view);
    EXPECT_FALSE(page->IsCatalystSidebarVisible());
    OpenMenu(view);
    EXPECT_EQ(item->text(), QStringLiteral("Show Watermarks Sidebar"));
    EXPECT_FALSE(item->isChecked());
    CloseMenu(view);
    // The key toggles it back.
    Key(Qt::Key_L, Qt::ControlModifier);
    // The key changes the sidebar with no menu open; the menu is opened afterwards to see that
    // title and check mark have caught up.
    EXPECT_TRUE(page->IsCatalystSidebarVisible());
    OpenMenu(view);
    EXPECT_EQ(item->text(), QStringLiteral("Hide Watermarks Sidebar"));
    EXPECT_TRUE(item->isChecked());
    CloseMenu(view);
}

// Duplicate copies the edited watermark, else the last activated, else the first active, else the first.
TEST_F(MenuBarTest, DuplicateCopiesTheRightWatermark)
{
    Watermark* first = store->NewWatermark(Watermark::TYPE_TEXT);
    first->name = KwStr("First");
    // From here the test goes by id and looks the watermark up again after a change, so it does
    // not depend on a pointer staying valid while the store grows.
    const double firstId = first->id;
    Watermark* second = store->NewWatermark(Watermark::TYPE_TEXT);
    second->name = KwStr("Second");
    const double secondId = second->id;
    // Nothing edited, nothing active: the first of the list.
    store->SetWatermarkActive(firstId, false);
    store->SetWatermarkActive(secondId, false);
    page->editedWatermarkId = 0;
    // Read from the list and not assumed to be "First", so the test holds whether new watermarks
    // are added at the front or at the back.
    const double listFirst = store->watermarks.items[0].id;
    const QString listFirstName = store->watermarks.items[0].name.GetQString();
    Choose(bar->GetEditMenu(), "Duplicate Watermark");
    ASSERT_EQ(store->watermarks.numberOfItems, 3);
    // After the command the edited id names the copy, which is how the test finds it.
    Watermark* clone = store->FindWatermark(page->editedWatermarkId);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->id, listFirst);
    // A prefix is compared, which allows the copy's name to carry an addition.
    EXPECT_TRUE(clone->name.GetQString().startsWith(listFirstName)) << clone->name.GetQString().toStdString();
    EXPECT_TRUE(clone->selected);
    EXPECT_FALSE(clone->isSelectionLocked);

    // The edited one wins.
    page->editedWatermarkId = firstId;
    Choose(bar->GetEditMenu(), "Duplicate Watermark");
    ASSERT_EQ(store->watermarks.numberOfItems, 4);
    clone = store->FindWatermark(page->editedWatermarkId);
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->name.GetQString().startsWith(QStringLiteral("First")));
    EXPECT_FALSE(store->FindWatermark(firstId)->selected);
}

// Three commands in one window, each leaving the focus somewhere else, so the window is activated
// and the canvas focused again between them. The first two go by key; the file picker is triggered
// through its action.
TEST_F(MenuBarTest, KeysReachTheirCommands)
{
    // Alt+2 focuses the canvas.
    Key(Qt::Key_2, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->GetCanvasView()->hasFocus(); }, 20000));
    // Ctrl+, opens the preferences, once.
    Key(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return PreferencesWindow::Current() && PreferencesWindow::Current()->isVisible(); }, 20000));
    PreferencesWindow* preferences = PreferencesWindow::Current();
    // The preferences window took the activation. Without these two lines the second key press
    // could go there and prove nothing about the main window.
    window->activateWindow();
    page->GetCanvasView()->setFocus();
    Key(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(PreferencesWindow::Current(), preferences);
    preferences->close();
    // Current() may turn null some time after close(), so this is awaited too.
    ASSERT_TRUE(QTest::qWaitFor([] { return !PreferencesWindow::Current(); }, 20000));
    // Ctrl+O opens the Files picker; Ctrl+O again closes it.
    window->activateWindow();
    page->GetCanvasView()->setFocus();
    Item("Open Image…")->trigger();
    QFileDialog* picker = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Hidden dialogs are passed over, as a closed picker can remain a child of the window.
            for (QFileDialog* dialog : window->findChildren<QFileDialog*>())
                if (dialog->isVisible()) picker = dialog;
            return picker != nullptr;
        },
        20000));
    // The QPointer turns null if the dialog is deleted, so the wait below accepts a picker that
    // was destroyed as well as one that was hidden.
    QPointer<QFileDialog> open(picker);
    Item("Open Image…")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 20000));
    // Also shows that the second trigger did not open another picker in place of the closed one.
    int visible = 0;
    for (QFileDialog* dialog : window->findChildren<QFileDialog*>()) visible += dialog->isVisible();
    EXPECT_EQ(visible, 0);
}

// About shows the version and build, the notice and the libraries the program links.
TEST_F(MenuBarTest, AboutShowsTheVersionBuildAndLicences)
{
    // The version globals are replaced just while the dialog is created and put back at once,
    // ahead of the ASSERTs. The label still reads "Version 1.2 (345)" afterwards because its text
    // was made at creation.
    const QString version = gAppVersion, build = gAppBuild;
    gAppVersion = QStringLiteral("1.2");
    gAppBuild = QStringLiteral("345");
    Item("About Tessaro+")->trigger();
    gAppVersion = version;
    gAppBuild = build;
    AboutDialog* about = AboutDialog::Current();
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    EXPECT_TRUE(about->GetMessageLabel()->text().startsWith(QStringLiteral("Version 1.2 (345)\n\n")))
        << about->GetMessageLabel()->text().toStdString();
    EXPECT_TRUE(about->GetMessageLabel()->text().endsWith(QString::fromUtf8(AboutDialog::kRightsNotice)));
    QStringList names;
    for (const auto& [name, licence] : AboutDialog::LinkedLibraries()) {
        names << name;
        EXPECT_FALSE(licence.isEmpty()) << name.toStdString();
    }
    // Each name must match exactly one entry as a substring, so a library that is missing or
    // listed twice fails. The space after "Qt" narrows that match to the name followed by a
    // version or other word.
    for (const char* expected : {"Qt ", "FFmpeg", "libheif", "Exiv2", "OpenCV", "libqrencode", "zlib"}) {
        EXPECT_TRUE(names.filter(QString::fromLatin1(expected)).size() == 1) << expected;
        EXPECT_TRUE(about->GetLibrariesLabel()->text().contains(QString::fromLatin1(expected))) << expected;
    }
    // Asked again, the open one comes to the front.
    Item("About Tessaro+")->trigger();
    EXPECT_EQ(AboutDialog::Current(), about);
    SavePicture(about, QStringLiteral("about"));
}

// The manual opens in the help page over the main page; asked again, it is not pushed twice.
TEST_F(MenuBarTest, TheManualOpensInTheHelpPage)
{
    Key(Qt::Key_Question, Qt::ControlModifier);
    auto* nav = qobject_cast<KwNavPage*>(page->GetParentPage());
    ASSERT_NE(nav, nullptr);
    HelpPanel* help = nullptr;
    // The condition also assigns help, so the page found by the last poll is the one used from
    // here on.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (help = qobject_cast<HelpPanel*>(nav->GetTopPage())) != nullptr; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The page can be on top before its text view exists or has its text, so the pointer
            // is tested first and a phrase from the manual is awaited.
            return help->webView &&
                   help->webView->toPlainText().contains(QStringLiteral("Open photos and videos"));
        },
        20000));
    EXPECT_EQ(help->GetCurrentUrl(), HelpPanel::GetManualPath());
    // Counted with the help page already on top; an unchanged count after the second request shows
    // that no other page was pushed.
    const int pages = int(nav->GetPages().size());
    Item("Tessaro+ Manual")->trigger();
    EXPECT_EQ(int(nav->GetPages().size()), pages);
    // The page as the user sees it once the load has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return help->IsLoaded() && help->webView->isVisible(); }, 20000));
    // The fade-in has ended.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !KwViewAnimation::DoesViewAnimate(window.get(), nullptr); }, 20000));
    SavePicture(window.get(), QStringLiteral("help-manual"));
    // Done takes the page away, and the main page shows without a bar again.
    EXPECT_TRUE(nav->GetBar()->isVisible());
    QAction* done = help->findChild<QAction*>(QStringLiteral("helpDoneButton"));
    ASSERT_NE(done, nullptr);
    done->trigger();
    // The page may take a moment to leave, so the bar is checked only once the main page is on top
    // again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return nav->GetTopPage() == page; }, 20000));
    EXPECT_FALSE(nav->GetBar()->isVisible());
    // Close (Ctrl+W) takes the pages over the main page away.
    Item("Tessaro+ Manual")->trigger();
    // Waits for the manual to be on top first; otherwise Ctrl+W could come too early and the final
    // check would pass with nothing closed.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return qobject_cast<HelpPanel*>(nav->GetTopPage()) != nullptr; }, 20000));
    window->activateWindow();
    Key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return nav->GetTopPage() == page; }, 20000));
}

// The menus as a person sees them (TESSARO_SHELL_PNG_DIR keeps the pictures).
TEST_F(MenuBarTest, TheMenusAsShown)
{
    // With a photo and a watermark present, the items that depend on them appear enabled in the
    // pictures.
    LoadPhoto();
    store->NewWatermark(Watermark::TYPE_TEXT);
    for (QMenu* menu : {bar->GetFileMenu(), bar->GetEditMenu(), bar->GetViewMenu(), bar->GetWindowMenu(),
                        bar->GetHelpMenu()}) {
        OpenMenu(menu);
        // Waits until the menu has a real width, so that the picture is not taken of one that has
        // yet to be laid out.
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->width() > 100; }, 20000));
        QCoreApplication::processEvents();
        // The menu's object name goes into the file name and keeps the five pictures apart.
        SavePicture(menu, QStringLiteral("menu-") + menu->objectName());
        CloseMenu(menu);
    }
}

} // namespace
