/*
 * Exercises the main page's services: feedback sounds, the checkers backdrop, alerts, the
 * satisfaction survey, buttons, and reactions to font and settings changes. The first two tests
 * call the panel directly; the rest run on a shared fixture that supplies a page, replaces the
 * global alert presenter with a recorder and loads small generated photos. Tests set the page's
 * fields or global settings, call UpdateUI or a handler, then read widgets, recorded alerts or
 * grabbed pixels. Settings, skin, page registrations and the latest-item request are process-wide,
 * so the tests that change them put them back before ending. Effects that arrive through
 * animations or later events are awaited with a time limit.
 */
#include "shell/AppDelegate.h"
#include "shell/AppSettingsPanel.h"
#include "shell/MainPanel.h"

#include "MainPanelFixture.h"
#include "support/FakeSoundPlayer.h"

#include "appkit/KwPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwSkin.h"
#include "appkit/KwViewProps.h"
#include "core/KwAppServices.h"
#include "core/KwCommonWords.h"
#include "core/KwLocalize.h"
#include "core/KwSettings.h"
#include "media/KwMediaAssetInfo.h"
#include "media/KwMediaAssets.h"
#include "model/WatermarkStore.h"
#include "support/InterfaceGlobals.h"

#include <QtCore/QDir>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(MainPanelSounds, FeedbackTypesPlayTheirSoundsAndTheSameSoundRestsAQuarterSecond)
{
    struct Row
    {
        int32_t type, sound;
    };
    // Sound 0 means silence. Types outside 1 to 12, here 0 and -3, fall back to 1104, the sound
    // that types 5 and 12 also have.
    const Row rows[] = {{1, 0},    {2, 1103}, {3, 1103}, {4, 1018}, {5, 1104},  {6, 1121}, {7, 0},
                        {8, 1034}, {9, 1121}, {10, 0},   {11, 0},   {12, 1104}, {0, 1104}, {-3, 1104}};
    for (const Row& row : rows) EXPECT_EQ(MainPanel::GetFeedbackSoundId(row.type), row.sound) << row.type;

    AppSettingsPanel::ChangeAppSettings([](AppSettings& settings) { settings.enableFeedbackSounds4 = true; });
    FakeSoundPlayer player;
    InterfaceGlobals globals;
    // With a manual clock the rest period depends only on AdvanceClock, not on how fast the test
    // runs.
    globals.UseManualClock(5000);
    MainPanel page;
    page.PlayFeedbackSound(5);
    InterfaceGlobals::AdvanceClock(0.1);
    page.PlayFeedbackSound(5); // too soon: skipped
    // The clock now stands at 5000.4, which is 0.4 s after the sound that played and 0.3 s after
    // the skipped call, so the quarter second is over by either count.
    InterfaceGlobals::AdvanceClock(0.3);
    page.PlayFeedbackSound(5);
    page.PlayFeedbackSound(2); // another sound plays at once
    page.PlayFeedbackSound();  // type 1 plays nothing
    // Five calls leave three sounds: type 5 at 5000, type 5 again at 5000.4, then type 2 at that
    // same moment. The rest is kept per sound, or 1103 would be missing.
    EXPECT_EQ(player.sounds, (std::vector<double>{1104, 1104, 1103}));

    // With interface sounds off nothing plays.
    AppSettingsPanel::ChangeAppSettings(
        [](AppSettings& settings) { settings.enableFeedbackSounds4 = false; });
    // A full second passes and type 4 has a sound not played before, so the rest period cannot be
    // what silences the next call; only the setting can.
    InterfaceGlobals::AdvanceClock(1);
    page.PlayFeedbackSound(4);
    EXPECT_EQ(player.sounds.size(), 3u);
    AppSettingsPanel::ChangeAppSettings([](AppSettings& settings) { settings.enableFeedbackSounds4 = true; });
}

TEST(MainPanelCheckers, VeilAndPatterns)
{
    struct Row
    {
        float brightness;
        QColor colour;
        float alpha;
    };
    // The sign picks the colour and the size picks the strength: alpha is 0.88 times the absolute
    // brightness, so -0.5 gives black at 0.44 and 0.25 gives white at 0.22. Zero counts as black
    // but is fully transparent.
    const Row rows[] = {{-0.5f, Qt::black, 0.44f},
                        {0.25f, Qt::white, 0.22f},
                        {0, Qt::black, 0},
                        {1, Qt::white, 0.88f},
                        {-1, Qt::black, 0.88f}};
    for (const Row& row : rows) {
        const QColor veil = MainPanel::GetCheckersVeilColor(row.brightness);
        // QColor::rgb() leaves the alpha out, so colour and strength are compared separately.
        EXPECT_EQ(veil.rgb(), row.colour.rgb()) << row.brightness;
        EXPECT_NEAR(veil.alphaF(), row.alpha, 0.005) << row.brightness;
    }
    // The dark pattern: 32 by 32 of white at 0.12 with two squares at 0.18.
    const QImage dark = MainPanel::GetCheckersPattern(true);
    ASSERT_EQ(dark.size(), QSize(32, 32));
    // One point is read in each 16 by 16 quarter. The brighter squares lie on the diagonal: 0.18 *
    // 255 rounds to 46, and the other two quarters give 0.12 * 255, or 31.
    EXPECT_EQ(dark.pixelColor(3, 3).red(), 46);
    EXPECT_EQ(dark.pixelColor(20, 20).red(), 46);
    EXPECT_EQ(dark.pixelColor(20, 3).red(), 31);
    EXPECT_EQ(dark.pixelColor(3, 20).red(), 31);
    EXPECT_FALSE(MainPanel::GetCheckersPattern(false).isNull());
}

// Fixture that records alerts instead of showing them, so a test can inspect the title and buttons
// and then answer by calling the stored completion with a button's index. It also owns the photo
// set and the temporary folder its files live in.
class ServicesTest : public MainPanelFixture
{
protected:
    void SetUp() override
    {
        MainPanelFixture::SetUp();
        alerts.clear();
        savedPresenter = gAppAlertPresenter;
        // The presenter is a plain function pointer, so the lambda cannot capture the fixture.
        // That is why the alert list is static, and why SetUp has to empty it before each test.
        gAppAlertPresenter = +[](const QString& title, const QString& message, const QStringList& buttons,
                                 const KwAlertCompletion& completion) -> QObject* {
            alerts.push_back({title, message, buttons, completion});
            return nullptr;
        };
    }
    void TearDown() override
    {
        gAppAlertPresenter = savedPresenter;
        assets.reset();
        MainPanelFixture::TearDown();
    }
    // A set of n photos with item i current.
    void LoadPhotos(int n, int current)
    {
        std::vector<KwMediaAssetDict> dicts;
        for (int i = 0; i < n; ++i) {
            // The counter runs on across calls, so a second load in one test gets new file names:
            // after one photo, a load of three writes p2.png to p4.png.
            const QString path = folder.filePath(QStringLiteral("p%1.png").arg(++made));
            QImage image(20, 10, QImage::Format_RGB32);
            image.fill(Qt::red);
            ASSERT_TRUE(image.save(path));
            KwMediaAssetDict dict;
            dict.mediaType = "public.image";
            dict.mediaURL = QUrl::fromLocalFile(path);
            dicts.push_back(dict);
        }
        assets = std::make_shared<KwMediaAssets>();
        ASSERT_TRUE(assets->InitWithAssetDicts(dicts));
        ASSERT_EQ(assets->GetNumberOfAssets(), n);
        // The page gets a plain pointer while the fixture's shared pointer holds the set. These
        // fields are written directly, so UpdateUI must follow for the widgets to catch up.
        page->pickedMediaAssets = assets.get();
        page->currPhotoIndex = current;
        page->UpdateUI();
    }
    struct Alert
    {
        QString title, message;
        QStringList buttons;
        KwAlertCompletion completion;
    };
    static inline std::vector<Alert> alerts;
    KwAppAlertPresenter savedPresenter = nullptr;
    FakeSoundPlayer player;
    QTemporaryDir folder;
    std::shared_ptr<KwMediaAssets> assets;
    int made = 0;
};

TEST_F(ServicesTest, ResetEmptiesThePageAndShowsTheWelcomeView)
{
    page->resize(640, 560);
    // isVisible() is true only when the parents are shown too, so the page has to be on screen
    // before the checks below mean anything.
    page->show();
    LoadPhotos(1, 0);
    ASSERT_TRUE(page->HasPhotoToWatermark());
    EXPECT_TRUE(page->GetClearCanvasButton()->isVisible());
    QWidget* welcome = page->findChild<QWidget*>(QStringLiteral("welcomeView"));
    ASSERT_NE(welcome, nullptr);
    EXPECT_FALSE(welcome->isVisible());
    // Switched on by hand so that Reset has a batch mode to end.
    page->watermarkingBatchMode = true;

    page->Reset();
    EXPECT_EQ(page->GetPickedMediaAssets(), nullptr);
    EXPECT_FALSE(page->HasPhotoToWatermark());
    EXPECT_FALSE(page->IsBatchWatermarking());
    EXPECT_TRUE(welcome->isVisible());
    // The clear button fades out and hides.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->GetClearCanvasButton()->isHidden(); }, 2000));
}

TEST_F(ServicesTest, AWatermarkLatestRequestIsTakenOnceByTheRefresh)
{
    // The request is a global number that the refresh advances from 1 to 2. Setting it by hand
    // stands for a request made elsewhere.
    gWatermarkLatestTask = 1;
    page->UpdateUI();
    EXPECT_EQ(gWatermarkLatestTask.load(), 2);
    // A refresh while the newest item is on its way asks for nothing more.
    gWatermarkLatestTask = 3;
    page->UpdateUI();
    EXPECT_EQ(gWatermarkLatestTask.load(), 3);
    // The value outlives the test; left at 3 it would carry over into later ones.
    gWatermarkLatestTask = 0;
}

TEST_F(ServicesTest, TheClearButtonOffersSkipBeforeTheLastItem)
{
    page->show();
    const QString clear = COMMON_STR_CLEAR, skip = COMMON_STR_SKIP, cancel = COMMON_STR_CANCEL;

    // Nothing loaded: no question, the button goes.
    page->OnClearCanvasButton();
    EXPECT_TRUE(alerts.empty());

    LoadPhotos(1, 0);
    page->OnClearCanvasButton();
    ASSERT_EQ(alerts.size(), 1u);
    // With one photo the current item is also the last, so there is nothing to skip to and Cancel
    // sits at index 1.
    EXPECT_EQ(alerts[0].buttons, (QStringList{clear, cancel}));
    alerts[0].completion(1); // Cancel
    EXPECT_TRUE(page->HasPhotoToWatermark());
    alerts[0].completion(0); // (a second answer is the presenter's business; Clear here)

    // Index 1 of three leaves one more item to go to, so Skip appears between the other two and
    // Cancel moves to index 2. Clear keeps index 0 in both layouts.
    LoadPhotos(3, 1);
    page->OnClearCanvasButton();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].buttons, (QStringList{clear, skip, cancel}));
    alerts[1].completion(0);
    EXPECT_FALSE(page->HasPhotoToWatermark());
    EXPECT_EQ(page->GetPickedMediaAssets(), nullptr);
}

TEST_F(ServicesTest, TheSurveyAsksOnceAndRemembersAHappyAnswer)
{
    // The answer is kept in a stored setting, so one left by an earlier run must go first.
    EXPECT_TRUE(KwFileDeleteSetting("customer-happy"));
    page->CatalystCustomerSatisfactionSurvey();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(alerts[0].title.contains(QStringLiteral("%APP_NAME")));
    EXPECT_EQ(alerts[0].buttons.size(), 2);
    alerts[0].completion(0); // Yes
    // The follow-up alert may come after the completion has returned, so the test lets events run
    // until it is recorded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.size() == 2; }, 1000));
    EXPECT_EQ(alerts[1].title, KwLocalize("SURVEY > HAPPY-TITLE").replace("%APP_NAME", KwApp_GetName(true)));
    // No store to review the program in: no button that would do nothing, only the thanks.
    EXPECT_EQ(alerts[1].buttons, QStringList{KwLocalize("SURVEY > OK")});
    alerts[1].completion(0);
    EXPECT_EQ(KwFileLoadNumSetting("customer-happy", 0), 1);
    // Once answered happily the survey never shows again.
    page->CustomerSatisfactionSurvey();
    EXPECT_EQ(alerts.size(), 2u);

    // No, then Support: the answer is forgotten, so the survey may come again.
    page->CatalystCustomerSatisfactionSurvey();
    alerts.back().completion(1);
    // Alert 2 is the repeated question and alert 3 the follow-up to No, which makes four in all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.size() == 4; }, 1000));
    EXPECT_EQ(alerts[3].title, KwLocalize("SURVEY > UNHAPPY-TITLE"));
    alerts[3].completion(0);
    EXPECT_EQ(KwFileLoadNumSetting("customer-happy", 0), 0);
    EXPECT_TRUE(KwFileDeleteSetting("customer-happy"));
}

// A change of the system's fonts closes the pages above the main page: they were laid out with the old
// fonts.
TEST_F(ServicesTest, AFontChangeClosesThePagesAboveTheMainPage)
{
    page->show();
    ASSERT_EQ(gMainPanel, page.get());
    // No later line uses the delegate by name; it has to exist before the font event goes out.
    AppDelegate delegate;
    auto* above = new KwPage();
    above->resize(300, 200);
    KwApp_PresentPage(above, page.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->GetPresentedPage() == above; }, 3000));
    QEvent change(QEvent::ApplicationFontChange);
    // The event goes to the application object, not to the page. sendEvent delivers it at once and
    // takes no ownership, so an event on the stack is fine.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->GetPresentedPage() == nullptr; }, 3000));
}

// The bar-size setter resizes the bar's buttons; the reset to defaults draws the photo again.
TEST_F(ServicesTest, TheBarSizeAndTheResetReachThePage)
{
    page->resize(900, 700);
    page->show();
    LoadPhotos(1, 0);
    QAbstractButton* import = page->GetCustomBottomBarButton(QStringLiteral("Import Photo (Video)"));
    ASSERT_TRUE(import);
    // A copy taken before any change, since both the size loop and the reset overwrite the shared
    // settings. The last line of the test writes it back.
    const AppSettings saved = AppSettingsPanel::GetAppSettings();
    for (int size : {2, 0, 1}) {
        SCOPED_TRACE(size);
        AppSettingsPanel::SetNavBarIconSize(size);
        // Read after the setter, because the expected size follows the setting just made.
        const int symbol = int(MainPanel_CatalystBottomBarSymbolSize());
        EXPECT_EQ(import->iconSize(), QSize(symbol, symbol));
    }

    // The page must be idle first, or the loading seen after the reset could be left over from
    // LoadPhotos.
    ASSERT_FALSE(page->IsLoadingPhoto());
    AppSettingsPanel::ResetAppSettingsToDefaults(AppSettings());
    // Checked before any events run, so the reset itself has to start the load; the next line
    // waits for it to finish.
    EXPECT_TRUE(page->IsLoadingPhoto());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->IsLoadingPhoto(); }, 5000));
    AppSettingsPanel::ChangeAppSettings([&saved](AppSettings& s) { s = saved; });
}

// Buttons whose pages are not in the application are disabled; each comes on with its page.
TEST_F(ServicesTest, ButtonsWithoutTheirPagesAreDisabled)
{
    page->resize(900, 700);
    page->show();
    LoadPhotos(2, 0);
    // A photo, a selected text watermark and its id as the edited one give the buttons something
    // to act on, leaving the absent pages as the reason they are disabled.
    Watermark* text = store->NewWatermark(Watermark::TYPE_TEXT);
    text->selected = true;
    page->editedWatermarkId = text->id;
    page->UpdateUI();
    const QStringList names{"Help", "Photo (Video) Info", "Edit Watermark"};
    const QStringList pages{"HelpPanel", "ImageInfoPanel", "TextWatermarkPanel"};
    for (const QString& name : names) {
        QAbstractButton* button = page->GetCustomBottomBarButton(name);
        ASSERT_TRUE(button) << name.toStdString();
        EXPECT_FALSE(button->isEnabled()) << name.toStdString();
    }
    // Registration alone is not enough for the test: UpdateUI follows so that the buttons look at
    // the registered pages again.
    for (const QString& name : pages) KwApp_RegisterPage(name, [] { return new KwPage(); });
    page->UpdateUI();
    for (const QString& name : names)
        EXPECT_TRUE(page->GetCustomBottomBarButton(name)->isEnabled()) << name.toStdString();
    // The preferences window is always there.
    EXPECT_TRUE(page->GetCustomBottomBarButton(QStringLiteral("Settings"))->isEnabled());
    for (const QString& name : pages) KwApp_RegisterPage(name, {});
    page->UpdateUI();
}

TEST_F(ServicesTest, CheckersFollowTheBrightnessAndTheSkin)
{
    page->resize(640, 560);
    page->show();
    // The fades of the start-up are over: the views are drawn at full strength.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->findChildren<QPropertyAnimation*>(QStringLiteral("MainPanelFade")).isEmpty(); },
        5000));
    // Behind a photo (an empty canvas shows only the welcome).
    LoadPhotos(1, 0);
    QWidget* checkers = page->GetCheckersView();
    QWidget* veil = page->GetCheckersBrightnessView();
    ASSERT_NE(checkers, nullptr);
    ASSERT_NE(veil, nullptr);
    AppSettingsPanel::ChangeAppSettings([](AppSettings& settings) { settings.checkersBrightness2 = -0.5f; });
    KwApp_SetDarkSkinMode(1, false);
    // Called after both the brightness and the skin are set, since the veil depends on the first
    // and the pattern on the second.
    page->UpdateCheckersView();
    EXPECT_EQ(veil->palette().color(QPalette::Window), MainPanel::GetCheckersVeilColor(-0.5f));
    EXPECT_EQ(checkers->geometry(), checkers->parentWidget()->rect());
    // Drawn: the dark pattern under a black veil of 0.44.
    QImage shot = checkers->parentWidget()->grab().toImage();
    // Saving does not create folders, so the folder is made first. The saved pictures are for
    // looking at; no expectation reads them.
    QDir().mkpath(QDir::temp().filePath(QStringLiteral("tessaro-skin")));
    page->grab().save(QDir::temp().filePath(QStringLiteral("tessaro-skin/checkers-dark.png")));
    const QColor square = shot.pixelColor(3, 3), plain = shot.pixelColor(20, 3);
    // A black veil of 0.44 lets 0.56 of the pattern through: 46 becomes about 25.8 and 31 about
    // 17.4. The tolerance of 2 covers rounding in the blend.
    EXPECT_NEAR(square.red(), 46 * 0.56, 2);
    EXPECT_NEAR(plain.red(), 31 * 0.56, 2);
    // Light skin, a white veil.
    AppSettingsPanel::ChangeAppSettings([](AppSettings& settings) { settings.checkersBrightness2 = 0.25f; });
    KwApp_SetDarkSkinMode(0, false);
    page->UpdateCheckersView();
    shot = checkers->parentWidget()->grab().toImage();
    page->grab().save(QDir::temp().filePath(QStringLiteral("tessaro-skin/checkers-light.png")));
    // White under a white veil stays 255. The grey square of 204 moves 0.22 of the way to white,
    // to about 215.
    EXPECT_NEAR(shot.pixelColor(20, 3).red(), 255, 2);
    EXPECT_NEAR(shot.pixelColor(3, 3).red(), 204 + (255 - 204) * 0.22, 2);
    AppSettingsPanel::ChangeAppSettings([](AppSettings& settings) { settings.checkersBrightness2 = 0; });
    // Brightness and skin are shared by the whole process, so both go back before the next test.
    KwSkin::ResetForTesting();
}

TEST_F(ServicesTest, PagesGetAnOpaqueBackgroundAndPreviewButtonsNeverShow)
{
    KwPage clear, red;
    // An alpha of 5 out of 255 is nearly transparent, so this page should take the palette's
    // window colour, while the opaque red one keeps its own.
    KwViewProps::SetBackgroundColor(&clear, QColor(0, 0, 0, 5));
    KwViewProps::SetBackgroundColor(&red, Qt::red);
    MainPanel::ApplyCatalystOpaqueBackground(&clear);
    MainPanel::ApplyCatalystOpaqueBackground(&red);
    EXPECT_EQ(KwViewProps::BackgroundColor(&clear), QApplication::palette().color(QPalette::Window));
    EXPECT_EQ(KwViewProps::BackgroundColor(&red), QColor(Qt::red));

    KwPage host;
    QAction preview(QStringLiteral("Preview")), other(QStringLiteral("Other"));
    host.SetToolbarItems({&other, &preview});
    QWidget another;
    // A top-level widget that was never shown already counts as hidden, so it is shown first to
    // prove that InitPreviewButton hides it.
    another.show();
    MainPanel::InitPreviewButton(&preview, &another, &host);
    // Only the preview action leaves the toolbar; the other item stays.
    EXPECT_EQ(host.GetToolbarItems(), (QList<QAction*>{&other}));
    EXPECT_FALSE(preview.isEnabled());
    EXPECT_TRUE(preview.text().isEmpty());
    EXPECT_TRUE(another.isHidden());
    EXPECT_FALSE(page->IsCanvasRevealed());
}

} // namespace
