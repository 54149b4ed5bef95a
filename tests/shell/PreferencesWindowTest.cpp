/*
 * Tests the preferences window in two ways: its static conversion and layout rules by direct
 * calls, and the window itself by simulated keys and clicks on its real controls. The interactive
 * tests share a fixture that starts from deleted settings files, shows the main window and opens
 * the preferences from it. A typical test drives a control, reads the result back through
 * AppSettingsPanel's getters, and then looks at what the control shows. Where the file matters,
 * ForgetAppSettings comes before the read, so the value has to come from disk instead of the
 * record in memory.
 */
#include "shell/PreferencesWindow.h"

#include "appkit/KwAnimationClock.h"
#include "appkit/KwViewAnimation.h"

#include "shell/AppSettingsPanel.h"
#include "shell/MacDesktopSettings.h"
#include "shell/MainPanel.h"
#include "shell/MainWindow.h"
#include "shell/ShellSettingsTable.h"

#include "DesktopEntryCheck.h"
#include "support/LookTestUtil.h"
#include "support/StoreTestFixture.h"

#include "core/KwFile.h"
#include "core/KwSettings.h"
#include "shell/ShellPictures.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionSlider>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace {

using Number = PreferencesWindow::Number;

// Checks both directions between the stored float and the text in the box. Quality and contrast
// are stored as a fraction and shown times 100, the checkers brightness maps -1..1 onto 0..100,
// and the loupe zoom is shown as it is stored.
TEST(PreferencesWindowRules, Conversions)
{
    // The checkers text is (value + 1) * 50, so 0 gives 50, -1 gives 0 and 0.5 gives 75. Trailing
    // zeros are dropped (100, not 100.0), and 2.345 comes out as 2.35, with two decimals.
    const struct
    {
        Number number;
        float value;
        const char* shown;
    } shown[] = {{Number::JpegQuality, 0.954f, "95.4"}, {Number::JpegQuality, 1, "100"},
                 {Number::ScanContrast, 0.74f, "74"},   {Number::CheckersBrightness, 0, "50"},
                 {Number::CheckersBrightness, -1, "0"}, {Number::CheckersBrightness, 0.5f, "75"},
                 {Number::LoupeZoom, 3, "3"},           {Number::LoupeZoom, 2.345f, "2.35"}};
    for (const auto& row : shown)
        EXPECT_EQ(PreferencesWindow::TextForValue(row.number, row.value), QString::fromLatin1(row.shown))
            << row.shown;
    // Out-of-range input goes to the nearer end: 120 becomes 1 for the quality, 12 becomes 10 for
    // the zoom. Text without a number gives the quality's low end, a comma counts as the decimal
    // point, and a tail such as the x of 4.5x is ignored. The huge exponent in 1e400 must end at 1
    // and not at infinity or the upper limit.
    const struct
    {
        Number number;
        const char* typed;
        float value;
    } typed[] = {{Number::JpegQuality, "120", 1},
                 {Number::JpegQuality, "80", 0.8f},
                 {Number::JpegQuality, "-5", 0},
                 {Number::JpegQuality, "abc", 0},
                 {Number::ScanContrast, "50,5", 0.505f},
                 {Number::CheckersBrightness, "50", 0},
                 {Number::CheckersBrightness, "100", 1},
                 {Number::CheckersBrightness, "250", 1},
                 {Number::CheckersBrightness, "0", -1},
                 {Number::LoupeZoom, "12", 10},
                 {Number::LoupeZoom, "0", 1},
                 {Number::LoupeZoom, "4.5x", 4.5f},
                 {Number::LoupeZoom, "1e400", 1}};
    // The text is streamed into the message so that a failure names its row; the loop goes on to
    // the remaining rows.
    for (const auto& row : typed)
        EXPECT_FLOAT_EQ(PreferencesWindow::ValueForText(row.number, QString::fromLatin1(row.typed)),
                        row.value)
            << row.typed;
}

// The switch between one and two header rows sits exactly between 799 and 800, so both sides are
// checked. The second argument is the width the tabs ask for.
TEST(PreferencesWindowRules, HeaderGeometry)
{
    const PreferencesWindow::HeaderGeometry narrow = PreferencesWindow::LayoutHeader(799, 400);
    EXPECT_EQ(narrow.height, 96);
    EXPECT_EQ(narrow.tabs.y(), 54);
    // The 400 asked for is raised to 540, which still fits in 799.
    EXPECT_EQ(narrow.tabs.width(), 540);
    const PreferencesWindow::HeaderGeometry wide = PreferencesWindow::LayoutHeader(800, 400);
    EXPECT_EQ(wide.height, 52);
    EXPECT_EQ(wide.tabs.y(), 10);
    // The same 400 is raised to 540 again, but 800 - 264 = 536 is the tighter limit here and wins.
    EXPECT_EQ(wide.tabs.width(), 536); // at most the width less 264
    // With room to spare the tabs get the full 700 and are centred: (1200 - 700) / 2 = 250.
    EXPECT_EQ(PreferencesWindow::LayoutHeader(1200, 700).tabs, QRect(250, 10, 700, 32));
    // On two rows the limit is the width less 24: 540 - 24 = 516.
    EXPECT_EQ(PreferencesWindow::LayoutHeader(540, 700).tabs.width(), 516);
}

// The window over the program's main window, with the settings file and the autostart folder of the test.
class PreferencesTest : public StoreTest
{
protected:
    // Clears the settings before the main window is made, so nothing in it starts from values an
    // earlier test left behind.
    void SetUp() override
    {
        StoreTest::SetUp();
        KwFilePath::SetupAppGroupDir(WatermarkStore::kAppGroupIdentifier);
        ClearSettings();
        // The test program's settings folder is its own: the autostart entry goes there.
        QFile::remove(MacDesktopSettings::AutostartFilePath());
        window = std::make_unique<MainWindow>();
        page = window->LoadMainPage();
        // gMainPanel is a global that the fixture sets by hand here; TearDown has to clear it
        // again, or it would outlive the page.
        gMainPanel = page;
        window->resize(1000, 700);
        window->show();
        // Waits until the window is really on screen, because the key presses and focus changes in
        // the tests depend on it. An ASSERT that fails in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Takes things down in the reverse order of SetUp: preferences first, then the main window,
    // then the global pointer and the files.
    void TearDown() override
    {
        // A test may have closed or deleted the preferences itself, so this relies on Current()
        // being null once the window is gone. The window goes before the main window because it
        // can be holding the main page's checkers views, which it hands back when it is destroyed.
        if (PreferencesWindow* open = PreferencesWindow::Current()) delete open;
        window.reset();
        gMainPanel = nullptr;
        QFile::remove(MacDesktopSettings::AutostartFilePath());
        ClearSettings();
        StoreTest::TearDown();
    }
    // The results of the deletions are dropped on purpose, since a file that is not there is as
    // good as a deleted one.
    static void ClearSettings()
    {
        (void)KwFileDelete(AppSettingsPanel::GetSettingsFilePath());
        (void)KwFileDelete(AppSettingsPanel::GetLegacySettingsFilePath());
        // Deleting the files is not enough: the record in memory would still answer with the old
        // values until it is forgotten.
        AppSettingsPanel::ForgetAppSettings();
    }
    // Returns null when the window did not appear. The checks are EXPECT because gtest's ASSERT
    // macros need a function returning void, so each caller has to test the result before using
    // it.
    PreferencesWindow* Open()
    {
        // As the user does: the Settings item of the Edit menu.
        window->activateWindow();
        // The shortcut is sent to the main window, which is activated first because Qt matches
        // shortcuts against the active window.
        QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitFor([] { return PreferencesWindow::Current() != nullptr; }, 20000));
        PreferencesWindow* preferences = PreferencesWindow::Current();
        if (preferences) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(preferences));
        }
        return preferences;
    }
    // Types the text into the box as a user does, then Return.
    static void Type(QLineEdit* box, const QString& text)
    {
        // The box must have the focus before any key is sent, so that leaving or committing it
        // later behaves as it does for a user. An ASSERT that fails here leaves only this helper,
        // not the test that called it.
        box->activateWindow();
        box->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 20000));
        // Selecting all and deleting makes the new text replace the old. With an empty text this
        // alone remains, which is how the album test empties its box.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        // Sends one key per character, so the box's input filter sees each of them as in real
        // typing; setText would bypass it.
        QTest::keyClicks(box, text);
    }
    // Kept apart from Type so that a test can look at the box, or click elsewhere, while the entry
    // is not yet committed.
    static void Enter(QLineEdit* box) { QTest::keyClick(box, Qt::Key_Return); }

    std::unique_ptr<MainWindow> window;
    MainPanel* page = nullptr;
};

// Repeats the header rules on the live window, on both sides of the 800 limit, and then visits
// each tab.
TEST_F(PreferencesTest, TheWindowIsResizableWithItsTabs)
{
    PreferencesWindow* preferences = Open();
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->minimumSize(), QSize(540, 420));
    EXPECT_GT(preferences->maximumWidth(), 540);
    EXPECT_EQ(preferences->windowTitle(), QStringLiteral("Preferences"));
    QTabBar* tabs = preferences->GetTabBar();
    ASSERT_EQ(tabs->count(), 4);
    // A literal ampersand, not a mnemonic.
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Canvas && UI"));
    // A narrow window puts the tabs on a second row.
    preferences->resize(799, 600);
    // The resize may reach the window through later events, so the header height is polled instead
    // of read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preferences->GetHeaderBar()->height() == 96; }, 20000));
    EXPECT_EQ(tabs->y(), 54);
    preferences->resize(860, 640);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preferences->GetHeaderBar()->height() == 52; }, 20000));
    EXPECT_EQ(tabs->y(), 10);
    for (int tab = 0; tab < 4; ++tab) {
        // Clicks the middle of the tab's own rectangle, which also shows that the tab can be
        // reached with the mouse at this width.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
        EXPECT_EQ(preferences->GetTab(), tab);
        EXPECT_TRUE(preferences->GetTabPage(tab)->isVisible());
        // Switching tabs may animate; the picture is taken only after the animation has ended and
        // the pending events have been handled, or it would catch a half-drawn page.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !KwViewAnimation::DoesViewAnimate(preferences, nullptr); }, 20000));
        QCoreApplication::processEvents();
        SavePicture(preferences, QStringLiteral("preferences-tab-%1").arg(tab));
    }
    // Still above the minimum of 540 by 420, so the size is granted, and below 800, so the header
    // goes back to two rows.
    preferences->resize(600, 460);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preferences->GetHeaderBar()->height() == 96; }, 20000));
    QCoreApplication::processEvents();
    SavePicture(preferences, QStringLiteral("preferences-narrow"));
}

// Typed values are converted and clamped to the slider's range; the box then shows the stored value.
TEST_F(PreferencesTest, TypedValuesAreConvertedAndClamped)
{
    PreferencesWindow* preferences = Open();
    ASSERT_NE(preferences, nullptr);
    preferences->GetTabBar()->setCurrentIndex(1);
    QLineEdit* quality = preferences->GetTextBox(Number::JpegQuality);
    // SetUp deleted the settings, so this is the default quality.
    EXPECT_EQ(quality->text(), QStringLiteral("95.4"));
    Type(quality, QStringLiteral("120"));
    Enter(quality);
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetJpegCompressionLevel(), 1.0f);
    EXPECT_EQ(quality->text(), QStringLiteral("100"));
    EXPECT_EQ(preferences->GetSlider(Number::JpegQuality)->value(),
              preferences->GetSlider(Number::JpegQuality)->maximum());
    // Letters are refused as they are typed.
    Type(quality, QStringLiteral("8x0"));
    // The x never gets into the box, so the text reads 80 even before Return.
    EXPECT_EQ(quality->text(), QStringLiteral("80"));
    Enter(quality);
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetJpegCompressionLevel(), 0.8f);

    preferences->GetTabBar()->setCurrentIndex(2);
    QLineEdit* checkers = preferences->GetTextBox(Number::CheckersBrightness);
    Type(checkers, QStringLiteral("50"));
    Enter(checkers);
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetCheckersBrightness(), 0.0f);
    EXPECT_EQ(checkers->text(), QStringLiteral("50"));
    Type(checkers, QStringLiteral("90"));
    Enter(checkers);
    // The way back for the checkers: 90 / 50 - 1 = 0.8.
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetCheckersBrightness(), 0.8f);
    QLineEdit* zoom = preferences->GetTextBox(Number::LoupeZoom);
    Type(zoom, QStringLiteral("40"));
    Enter(zoom);
    // 40 lies above the zoom's range and is stored as 10; the box is then rewritten to show 10
    // instead of the typed text.
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetMagnifyingGlassZoomLevel(), 10.0f);
    EXPECT_EQ(zoom->text(), QStringLiteral("10"));

    preferences->GetTabBar()->setCurrentIndex(3);
    QLineEdit* contrast = preferences->GetTextBox(Number::ScanContrast);
    Type(contrast, QStringLiteral("33.5"));
    Enter(contrast);
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetSignatureScanContrast(), 0.335f);
    EXPECT_EQ(contrast->text(), QStringLiteral("33.5"));
    // The file holds what the window shows.
    AppSettingsPanel::ForgetAppSettings();
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetSignatureScanContrast(), 0.335f);
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetJpegCompressionLevel(), 0.8f);
}

// Filling the controls does not write their rounded values back into the record, and a slider moved by
// the user is one change.
TEST_F(PreferencesTest, TheRefreshIsNotReentered)
{
    // Values with more decimals than the defaults, so that a control rounding them and writing
    // them back would show up in the record.
    AppSettingsPanel::ChangeAppSettings([](AppSettings& s) {
        s.finalJpegQuality = 0.9537f;
        s.checkersBrightness2 = 0.1234f;
    });
    PreferencesWindow* preferences = Open();
    ASSERT_NE(preferences, nullptr);
    // Opening the window has filled the boxes and sliders by now. If setting a slider from code
    // counted as a change by the user, these two values could have been replaced by rounded ones.
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetJpegCompressionLevel(), 0.9537f);
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetCheckersBrightness(), 0.1234f);
    EXPECT_EQ(preferences->GetTextBox(Number::JpegQuality)->text(), QStringLiteral("95.37"));
    // Taken before the tab is switched, so the count at the end also requires that the switch
    // causes no refresh of its own.
    const int refreshes = preferences->GetRefreshCount();
    preferences->GetTabBar()->setCurrentIndex(1);
    QSlider* slider = preferences->GetSlider(Number::JpegQuality);
    slider->setFocus();
    // Home moves a slider to its minimum in a single step, which makes it one change with a known
    // result.
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetJpegCompressionLevel(), 0.0f);
    EXPECT_EQ(preferences->GetTextBox(Number::JpegQuality)->text(), QStringLiteral("0"));
    // Exactly one more: the refresh that follows the change sets the slider and box again, and a
    // handler reacting to that would count further.
    EXPECT_EQ(preferences->GetRefreshCount(), refreshes + 1);
}

// Every switch edits its field of the record, and the file keeps it.
TEST_F(PreferencesTest, SwitchesEditTheirFields)
{
    PreferencesWindow* preferences = Open();
    ASSERT_NE(preferences, nullptr);
    // Each row ties a switch's object name and tab to a pointer to the member it must edit, so a
    // switch wired to the wrong field fails on its own row.
    const struct
    {
        const char* name;
        int tab;
        bool AppSettings::*field;
    } rows[] = {{"enableSoundsSwitch", 0, &AppSettings::enableFeedbackSounds4},
                {"warnAboutGenericNamesSwitch", 0, &AppSettings::warnAboutGenericNames},
                {"betterJpegCompressionSwitch", 1, &AppSettings::betterJpegCompression},
                {"removeGPSLocationSwitch", 1, &AppSettings::removeGPSLocationMetadata},
                {"keepOriginalCreatedDateSwitch", 1, &AppSettings::keepOriginalCreatedDate},
                {"keepOriginalModifiedDateSwitch", 1, &AppSettings::keepOriginalModifiedDate},
                {"retinaPreviewSwitch", 2, &AppSettings::retinaPreview},
                {"useAppleColorPickerSwitch", 3, &AppSettings::useAppleColorPicker},
                {"extraTesterSwitch", 3, &AppSettings::extraTesterFeedback}};
    for (const auto& row : rows) {
        // The tab has to be the current one before the click, since a control on a hidden page is
        // not something a user could press.
        preferences->GetTabBar()->setCurrentIndex(row.tab);
        QCheckBox* box = preferences->GetSwitch(QString::fromLatin1(row.name));
        ASSERT_NE(box, nullptr) << row.name;
        const bool before = AppSettingsPanel::GetAppSettings().*row.field;
        EXPECT_EQ(box->isChecked(), before) << row.name;
        // Aims near the left end, where the indicator is. A check box reacts only over its
        // indicator and label, so the centre of a widely stretched one could miss.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        // Forces the next read to come from the file, so the check covers saving as well as the
        // change in memory.
        AppSettingsPanel::ForgetAppSettings();
        EXPECT_EQ(AppSettingsPanel::GetAppSettings().*row.field, !before) << row.name;
        EXPECT_EQ(box->isChecked(), !before) << row.name;
    }
    // No desktop here gives haptic feedback: the window offers no switch for it.
    EXPECT_EQ(preferences->GetSwitch(QStringLiteral("hapticsOnSwitch")), nullptr);
    for (const QLabel* label : preferences->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("Haptic"))) << label->text().toStdString();
    // The appearance and bar-size segments.
    QTest::mouseClick(preferences->GetAppearanceButton(1), Qt::LeftButton);
    EXPECT_EQ(AppSettingsPanel::GetDarkSkinMode(), 1);
    EXPECT_EQ(preferences->GetSunMoonButton()->accessibleName(), QStringLiteral("Switch to Light Mode"));
    // In dark mode the sun and moon button goes to light, and the segment for 0 must follow
    // although it was not clicked itself.
    QTest::mouseClick(preferences->GetSunMoonButton(), Qt::LeftButton);
    EXPECT_EQ(AppSettingsPanel::GetDarkSkinMode(), 0);
    EXPECT_TRUE(preferences->GetAppearanceButton(0)->isChecked());
    QTest::mouseClick(preferences->GetAppearanceButton(-1), Qt::LeftButton);
    EXPECT_EQ(AppSettingsPanel::GetDarkSkinMode(), -1);
    QTest::mouseClick(preferences->GetNavBarSizeButton(2), Qt::LeftButton);
    EXPECT_EQ(AppSettingsPanel::GetNavBarIconSize(), 2);
}

// Done while a box is being edited commits the box and leaves the window open; a second click closes it.
TEST_F(PreferencesTest, DoneCommitsAnEntryFirst)
{
    PreferencesWindow* preferences = Open();
    ASSERT_NE(preferences, nullptr);
    preferences->GetTabBar()->setCurrentIndex(2);
    QLineEdit* zoom = preferences->GetTextBox(Number::LoupeZoom);
    // No Return here: the box must still be in editing when Done is clicked.
    Type(zoom, QStringLiteral("7"));
    // Closing destroys the window, so a plain pointer would dangle. The QPointer turns null
    // instead and can be tested safely after either click.
    QPointer<PreferencesWindow> open(preferences);
    QTest::mouseClick(preferences->GetDoneButton(), Qt::LeftButton);
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetMagnifyingGlassZoomLevel(), 7.0f);
    EXPECT_TRUE(open && open->isVisible());
    QTest::mouseClick(preferences->GetDoneButton(), Qt::LeftButton);
    // Waits for the object to be destroyed, not merely hidden.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !open; }, 20000));
}

// An emptied album name comes back as the default; an invalid one is kept as typed.
TEST_F(PreferencesTest, TheAlbumName)
{
    PreferencesWindow* preferences = Open();
    ASSERT_NE(preferences, nullptr);
    preferences->GetTabBar()->setCurrentIndex(1);
    QLineEdit* album = preferences->GetExportFolderTextBox();
    EXPECT_EQ(album->text(), QStringLiteral("Tessaro+"));
    KwAnimationClock clock;
    // From here on the animations run on this clock and move only when Advance is called, so the
    // halfway state can be checked without depending on the machine's speed.
    clock.Install();
    Type(album, QStringLiteral("50% off"));
    Enter(album);
    EXPECT_EQ(AppSettingsPanel::GetExportFolderName0(), QStringLiteral("50% off"));
    // Lets anything the first entry started run out, so that the next check speaks of the second
    // entry alone.
    clock.Advance(1);
    // A name kept as typed shows as it is; one that is not fades in as it shrinks to its size.
    Type(album, QStringLiteral("Holiday 2026"));
    Enter(album);
    EXPECT_FALSE(preferences->IsAlbumBoxAnimating()) << "kept as typed";
    Type(album, QString());
    Enter(album);
    EXPECT_EQ(album->text(), QStringLiteral("Tessaro+"));
    EXPECT_EQ(AppSettingsPanel::GetExportFolderName0(), QStringLiteral("Tessaro+"));
    // The default replaced what was typed, so the box animates, unlike after the name that was
    // kept.
    ASSERT_TRUE(preferences->IsAlbumBoxAnimating());
    // Stops halfway. The limits below are wide, so they hold for different easing curves and only
    // exclude a box still at its start or already at its end.
    clock.Advance(PreferencesWindow::kAlbumBoxAnimation / 2);
    EXPECT_GT(preferences->AlbumBoxOpacity(), 0.2);
    EXPECT_LT(preferences->AlbumBoxOpacity(), 0.8);
    EXPECT_GT(preferences->AlbumBoxScale(), 1.02);
    EXPECT_LT(preferences->AlbumBoxScale(), PreferencesWindow::kAlbumBoxGrowth - 0.02);
    if (const QByteArray dir = qgetenv("TESSARO_SHELL_PNG_DIR"); !dir.isEmpty())
        preferences->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/album-box-mid.png"));
    // Half the time has already passed, so another full length goes well beyond the end.
    clock.Advance(PreferencesWindow::kAlbumBoxAnimation);
    EXPECT_FALSE(preferences->IsAlbumBoxAnimating());
    // The opacity effect must be taken off the box when the fade ends, not left there at full
    // opacity.
    EXPECT_EQ(album->graphicsEffect(), nullptr);
    // A name with a slash stays shown and stored, and the box shows it was not taken as a folder name.
    Type(album, QStringLiteral("a/b"));
    Enter(album);
    EXPECT_EQ(album->text(), QStringLiteral("a/b"));
    EXPECT_FALSE(AppSettingsPanel::ValidateExportFolderName());
    EXPECT_TRUE(preferences->IsAlbumBoxAnimating());
    clock.Advance(1);
    EXPECT_FALSE(preferences->IsAlbumBoxAnimating());
}

// Reset asks first; its confirmation restores every field and the suppressed warnings.
TEST_F(PreferencesTest, ResetToDefaults)
{
    PreferencesWindow* preferences = Open();
    ASSERT_NE(preferences, nullptr);
    // Changes the record behind the window's back, with values that differ from the defaults, so
    // that the reset has something to undo.
    AppSettingsPanel::ChangeAppSettings([](AppSettings& s) {
        s.finalJpegQuality = 0.5f;
        s.removeGPSLocationMetadata = true;
        s.exportFolderName = "Mine";
        s.magnifyingGlassZoomLevel = 8;
    });
    (void)ShellSettingsTable::kSuppressNoActiveWatermarksWarning.Set(true);
    // The change above did not come from the window's controls, so the window is told to refresh.
    preferences->OnSettingsUpdated();
    // Waits for the question, clicks one of its buttons and waits until it is gone. This works
    // only because the question does not block: the click that opens it has to return before this
    // can run.
    const auto answer = [&](bool reset) {
        QMessageBox* question = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return (question = preferences->findChild<QMessageBox*>(QStringLiteral("resetQuestion"))) !=
                       nullptr;
            },
            20000));
        if (!question) return;
        for (QAbstractButton* button : question->buttons())
            if ((question->buttonRole(button) == QMessageBox::DestructiveRole) == reset) {
                QPointer<QMessageBox> shown(question);
                QTest::mouseClick(button, Qt::LeftButton);
                // The next question has the same object name. Without waiting for this one to be
                // deleted, a later search could find the old box.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !shown; }, 20000));
                return;
            }
    };
    // Cancel changes nothing.
    QTest::mouseClick(preferences->GetDefaultsButton(), Qt::LeftButton);
    answer(false);
    // Still the 0.5 set above, so Cancel left the record alone.
    EXPECT_FLOAT_EQ(AppSettingsPanel::GetJpegCompressionLevel(), 0.5f);
    // The Advanced tab's Reset Defaults…, confirmed.
    preferences->GetTabBar()->setCurrentIndex(3);
    QTest::mouseClick(preferences->GetCardButton(QStringLiteral("Reset Defaults…")), Qt::LeftButton);
    answer(true);
    // Compares the whole record with a freshly constructed one, so fields this test never touched
    // are covered too.
    EXPECT_EQ(AppSettingsPanel::GetAppSettings(), AppSettings());
    // The stored entry itself has to be gone; writing false over it would not pass.
    EXPECT_FALSE(ShellSettingsTable::kSuppressNoActiveWatermarksWarning.IsStored());
    EXPECT_EQ(preferences->GetTextBox(Number::JpegQuality)->text(), QStringLiteral("95.4"));
    EXPECT_EQ(preferences->GetExportFolderTextBox()->text(), QStringLiteral("Tessaro+"));
    // Once more from the file, since a reset in memory only would have passed the comparison
    // above.
    AppSettingsPanel::ForgetAppSettings();
    EXPECT_EQ(AppSettingsPanel::GetAppSettings(), AppSettings());
}

// The red Reset Defaults… reads on its face in either skin, also after the skin changed with the window
// open (the appearance picked in the window itself).
TEST_F(PreferencesTest, TheResetButtonReadsInEitherSkin)
{
    PreferencesWindow* preferences = Open();
    ASSERT_NE(preferences, nullptr);
    preferences->GetTabBar()->setCurrentIndex(3);
    QAbstractButton* reset = preferences->GetCardButton(QStringLiteral("Reset Defaults…"));
    ASSERT_NE(reset, nullptr);
    // Going dark, light and dark again covers a change in both directions with the same button
    // alive throughout.
    for (const int mode : {1, 0, 1}) {
        QTest::mouseClick(preferences->GetAppearanceButton(mode), Qt::LeftButton);
        ASSERT_EQ(AppSettingsPanel::GetDarkSkinMode(), mode);
        // The new palette reaches the window's controls through posted events.
        QCoreApplication::processEvents();
        const QImage face = reset->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The edges are cut off, 3 pixels at the sides and 2 at top and bottom, so the button's
        // border does not enter the measurement.
        const TextContrast contrast = MeasureTextContrast(face, face.rect().adjusted(3, 2, -3, -2));
        EXPECT_GE(contrast.ratio, 4.5) << "skin " << mode << ": " << contrast.text.name().toStdString()
                                       << " on " << contrast.back.name().toStdString();
        // Still the warning's red, not a grey.
        EXPECT_GT(contrast.text.red(), contrast.text.green() + 40) << contrast.text.name().toStdString();
    }
    QTest::mouseClick(preferences->GetAppearanceButton(-1), Qt::LeftButton);
}

// The launch-at-login switch writes and removes the autostart entry.
TEST_F(PreferencesTest, LaunchAtLogin)
{
    // The path holds the characters that need care in an Exec line: a space, double quotes, a
    // dollar sign and a percent sign. It is set before the switch writes the entry.
    MacDesktopSettings::SetProgramPath(QStringLiteral("/opt/my apps/tessaro \"beta\" $1 100%"));
    PreferencesWindow* preferences = Open();
    ASSERT_NE(preferences, nullptr);
    QCheckBox* login = preferences->GetSwitch(QStringLiteral("launchAtLoginSwitch"));
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(login->isChecked());
    QTest::mouseClick(login, Qt::LeftButton, {}, QPoint(8, login->height() / 2));
    const QString entry = MacDesktopSettings::AutostartFilePath();
    EXPECT_TRUE(entry.endsWith(QStringLiteral("/autostart/tessaro.desktop")));
    ASSERT_TRUE(QFile::exists(entry));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // Two layers of escaping meet here. Quoting puts one backslash before the quote and the dollar
    // sign, the string rules of desktop files double that backslash, and a literal percent sign is
    // written twice. So $1 stands in the file as two backslashes followed by $1.
    EXPECT_TRUE(written.contains("\nExec=\"/opt/my apps/tessaro \\\\\"beta\\\\\" \\\\$1 100%%\"\n"));
    // The desktop's own checker takes the entry.
    const KwChildProgramResult valid = ValidateDesktopEntry(entry);
    ASSERT_TRUE(valid.finished) << "desktop-file-validate (desktop-file-utils) is missing";
    EXPECT_EQ(valid.exitCode, 0) << valid.output.toStdString();
    // The output must be empty as well, so a mere warning from the checker fails the test even
    // when the exit code is 0.
    EXPECT_TRUE(valid.output.isEmpty());
    EXPECT_TRUE(MacDesktopSettings::launchAtLoginEnabled());
    EXPECT_TRUE(login->isChecked());
    EXPECT_EQ(MacDesktopSettings::loginItemDescription(),
              QStringLiteral("Open Tessaro when you sign in. Currently on."));
    // On again: nothing changes, the completion runs.
    int completions = 0;
    // The counter is read on the next line without running the event loop, so the completion has
    // to be called before setLaunchAtLogin returns.
    MacDesktopSettings::setLaunchAtLogin(true, preferences, [&] { ++completions; });
    EXPECT_EQ(completions, 1);
    QTest::mouseClick(login, Qt::LeftButton, {}, QPoint(8, login->height() / 2));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(login->isChecked());
    EXPECT_EQ(MacDesktopSettings::loginItemDescription(),
              QStringLiteral("Open Tessaro when you sign in. Currently off."));
    // On once more: the same entry again.
    QTest::mouseClick(login, Qt::LeftButton, {}, QPoint(8, login->height() / 2));
    QFile again(entry);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // Compares with the bytes from the first time, so writing the entry again must not add to it
    // or change it.
    EXPECT_EQ(again.readAll(), written);
    EXPECT_TRUE(login->isChecked());
    QTest::mouseClick(login, Qt::LeftButton, {}, QPoint(8, login->height() / 2));
    EXPECT_FALSE(QFile::exists(entry));
    // Every character a path may hold outside the control characters gives an entry the checker takes;
    // a path no entry can hold is refused.
    const QString odd = QStringLiteral("/opt/\u00e9t\u00e9 `x` \\ ';&|<>*?#~=!(){}[] $HOME/%f/tessaro");
    // The process id in the name keeps test programs running at the same time from sharing the
    // file.
    QFile oddEntry(QDir::temp().filePath(
        QStringLiteral("tessaro-odd-%1.desktop").arg(QCoreApplication::applicationPid())));
    ASSERT_TRUE(oddEntry.open(QIODevice::WriteOnly));
    oddEntry.write(MacDesktopSettings::AutostartEntry(odd).toUtf8());
    // Closing flushes the text to disk before the checker, a separate program, opens the file.
    oddEntry.close();
    const KwChildProgramResult validOdd = ValidateDesktopEntry(oddEntry.fileName());
    ASSERT_TRUE(validOdd.finished);
    EXPECT_EQ(validOdd.exitCode, 0) << validOdd.output.toStdString();
    oddEntry.remove();
    // A line break would end the Exec line early. The refusal shows as an empty entry, which
    // callers can test for; a tab is refused the same way.
    EXPECT_TRUE(MacDesktopSettings::AutostartEntry(QStringLiteral("/opt/a\nb")).isEmpty());
    EXPECT_TRUE(MacDesktopSettings::AutostartEntry(QStringLiteral("/opt/a\tb")).isEmpty());
    // The program path is kept outside the fixture and TearDown does not touch it, so it is
    // cleared here for the tests that follow.
    MacDesktopSettings::SetProgramPath(QString());
}

} // namespace

// While the slider is held, the main page's own checkers and veil are moved into the preferences
// window for a live preview, and they return to their old parent on release or when the window is
// destroyed.
TEST_F(PreferencesTest, HoldingTheCheckersSliderShowsTheCheckersOverTheWindow)
{
    PreferencesWindow* preferences = Open();
    ASSERT_NE(preferences, nullptr);
    preferences->SwitchTab(2);
    QSlider* slider = preferences->GetSlider(Number::CheckersBrightness);
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->isVisible(); }, 20000));
    QWidget* checkers = page->GetCheckersView();
    QWidget* veil = page->GetCheckersBrightnessView();
    ASSERT_TRUE(checkers && veil);
    // Remembers the parent before the press, as the place both views must return to.
    QWidget* home = checkers->parentWidget();
    ASSERT_NE(home, nullptr);

    // A press on the handle, as the user grabs it.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = option.sliderValue = slider->value();
    const QPoint handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
    // The press has to land on the handle, because a press on the groove may only step the value
    // without taking hold of the slider.
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    ASSERT_TRUE(slider->isSliderDown());
    EXPECT_EQ(checkers->parentWidget(), preferences);
    EXPECT_EQ(veil->parentWidget(), preferences);
    EXPECT_TRUE(checkers->isVisible());
    // The veil fills the whole window, not just the page of the current tab.
    EXPECT_EQ(veil->geometry(), preferences->rect());
    QTest::mouseMove(slider, handle + QPoint(30, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle + QPoint(30, 0));
    EXPECT_EQ(checkers->parentWidget(), home) << "back behind the canvas on release";
    EXPECT_EQ(veil->parentWidget(), home);

    // Held while the window closes: the checkers stay the main page's.
    QTest::mousePress(slider, Qt::LeftButton, {}, handle + QPoint(30, 0));
    EXPECT_EQ(checkers->parentWidget(), preferences);
    // Qt deletes children along with their parent. The window must give both views back first, or
    // they would die with it and leave the main page with dangling pointers.
    delete preferences;
    EXPECT_EQ(page->GetCheckersView(), checkers);
    EXPECT_EQ(checkers->parentWidget(), home);
    EXPECT_EQ(veil->parentWidget(), home);
}
