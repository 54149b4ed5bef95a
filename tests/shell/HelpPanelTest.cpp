#include "shell/HelpPanel.h"
#include "shell/AboutDialog.h"
#include "shell/MainPanel.h"
#include "shell/MainWindow.h"
#include "shell/ShellSettingsTable.h"

#include "support/StoreTestFixture.h"

#include "appkit/KwAlert.h"
#include "appkit/KwApp.h"
#include "appkit/KwAppUtils.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwViewAnimation.h"
#include "core/KwCommonWords.h"
#include "core/KwFilePath.h"
#include "core/KwLocalize.h"
#include "core/KwSettings.h"
#include "shell/ShellPictures.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QUrlQuery>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace {

QList<QUrl> gOpened;
bool RecordOpen(const QUrl& url)
{
    gOpened << url;
    return true;
}

// The program's window over a store, with the desktop's address opener replaced by a recorder.
class HelpTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        (void)KwFileDeleteSetting(ShellSettingsTable::kSidebarVisible.key);
        gOpened.clear();
        // As the program names itself (its preferences live under the name), and with the help page
        // registered as the shell's install does.
        savedOrganization_ = QCoreApplication::organizationName();
        savedApplication_ = QCoreApplication::applicationName();
        QCoreApplication::setOrganizationName(QStringLiteral("tessaro"));
        QCoreApplication::setApplicationName(QStringLiteral("tessaro"));
        KwApp_RegisterPage(QStringLiteral("HelpPanel"), [] { return new HelpPanel; });
        savedOpener_ = gAppURLOpener;
        gAppURLOpener = &RecordOpen;
        window = std::make_unique<MainWindow>();
        page = window->LoadMainPage();
        gMainPanel = page;
        window->resize(1200, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        page->UpdateUI();
        nav = qobject_cast<KwNavPage*>(page->GetParentPage());
        ASSERT_NE(nav, nullptr);
    }
    void TearDown() override
    {
        for (KwAlertPage* alert : OpenAlerts()) alert->Cancel();
        if (AboutDialog* about = AboutDialog::Current()) delete about;
        window.reset();
        gMainPanel = nullptr;
        gAppURLOpener = savedOpener_;
        (void)ShellSettingsTable::kSupportEmailAddress.Delete();
        KwApp_RegisterPage(QStringLiteral("HelpPanel"), {});
        QCoreApplication::setOrganizationName(savedOrganization_);
        QCoreApplication::setApplicationName(savedApplication_);
        (void)KwFileDeleteSetting(ShellSettingsTable::kSidebarVisible.key);
        StoreTest::TearDown();
    }
    static QList<KwAlertPage*> OpenAlerts()
    {
        QList<KwAlertPage*> open;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* alert = qobject_cast<KwAlertPage*>(widget); alert && !alert->HasPicked()) open << alert;
        return open;
    }
    static KwAlertPage* NextAlert()
    {
        if (!QTest::qWaitFor([] { return !OpenAlerts().isEmpty(); }, 20000)) return nullptr;
        return OpenAlerts().last();
    }
    HelpPanel* ShownHelp()
    {
        HelpPanel* help = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                help = qobject_cast<HelpPanel*>(nav->GetTopPage());
                return help && help->IsLoaded() && help->webView && help->webView->isVisible();
            },
            20000));
        return help;
    }

    std::unique_ptr<MainWindow> window;
    MainPanel* page = nullptr;
    KwNavPage* nav = nullptr;
    KwAppURLOpener savedOpener_ = nullptr;
    QString savedOrganization_, savedApplication_;
};

// Each topic of the table: the manual's sections in the help page, the legal pages in the browser, and
// the manual's first page for topics without an entry.
TEST(HelpTopics, TheTableOfTopics)
{
    const QString manual = HelpPanel::GetManualPath().section(QLatin1Char('/'), 0, -2) + QLatin1Char('/');
    const struct
    {
        int topic;
        QString address;
    } cases[] = {
        {0, {}},
        {1, {}},
        {2, manual + "index.html"},
        {3, manual + "editors.html#list"},
        {5, manual + "editors.html#text"},
        {16, manual + "editors.html#crop"},
        {18, manual + "editors.html#information"},
        {19, manual + "editors.html#information"},
        {20, manual + "editors.html#picture-warning"},
        {21, {}},
        {25, {}},
        {29, {}},
        {30, manual + "editors.html#position"},
        {31, manual + "editors.html#tiles"},
        {34, manual + "editors.html#tags"},
        {35, "https://www.tessaro.app/legal#eula"},
        {36, "https://www.tessaro.app/legal#privacy"},
        {40, manual + "index.html"},
        {41, {}},
        {-1, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(HelpPanel::GetTopicAddress(c.topic), c.address) << c.topic;
    // Every section the table names is in its page.
    for (int topic = 0; topic < HelpPanel::kTopicCount; ++topic) {
        const QString address = HelpPanel::GetTopicAddress(topic);
        if (!address.startsWith(QLatin1Char('/'))) continue;
        QFile file(address.section(QLatin1Char('#'), 0, 0));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << topic;
        const QString anchor = address.section(QLatin1Char('#'), 1);
        if (!anchor.isEmpty()) {
            EXPECT_TRUE(file.readAll().contains(QStringLiteral("name=\"%1\"").arg(anchor).toUtf8())) << topic;
        }
    }
}

// The bottom bar's help button shows the manual; a topic asked for then scrolls the same page to its
// section; the legal topics open in the browser and leave the page alone; a topic without an entry shows
// the page as it stands.
TEST_F(HelpTest, HelpButtonsOpenTheManualAtTheirTopic)
{
    auto* button = page->findChild<QToolButton*>(QStringLiteral("sf.questionmark.circle"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible() && button->isEnabled(); }, 20000));
    QTest::mouseClick(button, Qt::LeftButton);
    HelpPanel* help = ShownHelp();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->GetCurrentUrl(), HelpPanel::GetManualPath());
    const int pages = int(nav->GetPages().size());

    // The crop editor's topic: the editors' page, scrolled down to the crop section.
    EXPECT_EQ(HelpPanel::Open(16), help);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return help->GetCurrentUrl().endsWith(QLatin1String("/manual/editors.html")) && help->IsLoaded();
        },
        20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return help->webView->verticalScrollBar()->value() > 0; }, 20000));
    EXPECT_EQ(help->GetShownSection(), QStringLiteral("crop"));
    EXPECT_EQ(int(nav->GetPages().size()), pages);
    if (qEnvironmentVariableIsSet("TESSARO_SHELL_PNG_DIR")) {
        // The page's fade-in has ended.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !KwViewAnimation::DoesViewAnimate(window.get(), nullptr); }, 20000));
        SavePicture(window.get(), QStringLiteral("help-topic-crop"));
    }

    // The licence agreement: in the browser, nothing else.
    EXPECT_EQ(HelpPanel::Open(35), nullptr);
    ASSERT_EQ(gOpened.size(), 1);
    EXPECT_EQ(gOpened[0].toString(), QStringLiteral("https://www.tessaro.app/legal#eula"));
    EXPECT_EQ(nav->GetTopPage(), help);
    EXPECT_EQ(help->GetShownSection(), QStringLiteral("crop"));

    // Topics without an entry, and the bottom bar's button again: the page stays as it is.
    EXPECT_EQ(HelpPanel::Open(25), help);
    EXPECT_EQ(HelpPanel::Open(41), help);
    EXPECT_EQ(HelpPanel::Open(), help);
    EXPECT_EQ(help->GetShownSection(), QStringLiteral("crop"));
    EXPECT_EQ(int(nav->GetPages().size()), pages);

    // Gone, a topic without an entry shows the manual's first page.
    help->OnDoneButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return nav->GetTopPage() == page; }, 20000));
    HelpPanel::Open(25);
    help = ShownHelp();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->GetCurrentUrl(), HelpPanel::GetManualPath());
}

// The support mail: the address from the settings, the subject with the version, the body the prompt, a
// line of dashes and the environment report.
TEST_F(HelpTest, TheSupportMailFromTheAboutWindow)
{
    ASSERT_TRUE(ShellSettingsTable::kSupportEmailAddress.Set(QStringLiteral("help.desk+linux@example.org")));
    AboutDialog* about = AboutDialog::Show(window.get());
    auto* support = about->findChild<QPushButton*>(QStringLiteral("aboutSupportButton"));
    ASSERT_NE(support, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return support->isVisible(); }, 20000));
    SavePicture(about, QStringLiteral("about-with-support"));
    QTest::mouseClick(support, Qt::LeftButton);
    ASSERT_EQ(gOpened.size(), 1);
    const QUrl mailto = gOpened[0];
    EXPECT_EQ(mailto.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mailto.path(), QStringLiteral("help.desk+linux@example.org"));
    const QUrlQuery query(mailto);
    const QString subject = query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded);
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(
        subject.startsWith(KwLocalize(QStringLiteral("HELP > SUPPORT-EMAIL-SUBJECT")) + QLatin1Char(' ')))
        << subject.toStdString();
    EXPECT_TRUE(body.startsWith(KwLocalize(QStringLiteral("HELP > SUPPORT-EMAIL-PROMPT")) +
                                QStringLiteral("\n---------------------------------\n")))
        << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("APPLICATION/ENVIRONMENT:")));
    // A message of the caller's own comes first.
    EXPECT_TRUE(HelpPanel::SupportMailBody(QStringLiteral("Export failed."))
                    .startsWith(QStringLiteral("Export failed.\n---")));
}

// The temporary-file report from the About window: "Clean Up" removes the files and reports it; with
// nothing left to remove the result offers Close and the report does not come back.
TEST_F(HelpTest, TheTemporaryFileReportAndItsCleanUp)
{
    const QString temp = KwFilePath::GetTempPath().GetQString();
    ASSERT_FALSE(temp.isEmpty());
    const QString leftover = temp + QStringLiteral("/50% off #2.tmp");
    {
        QFile file(leftover);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(4096, 'x')), 4096);
    }
    AboutDialog* about = AboutDialog::Show(window.get());
    auto* usage = about->findChild<QPushButton*>(QStringLiteral("aboutUsageButton"));
    ASSERT_NE(usage, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return usage->isVisible(); }, 20000));
    QTest::mouseClick(usage, Qt::LeftButton);

    KwAlertPage* report = NextAlert();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->GetSpec().title, QStringLiteral("Memory Usage Report"));
    EXPECT_TRUE(report->GetSpec().message.contains(QStringLiteral("temporary file")))
        << report->GetSpec().message.toStdString();
    ASSERT_EQ(report->GetSpec().buttons.size(), 2);
    EXPECT_EQ(report->GetSpec().buttons[1].title, QStringLiteral("Clean Up"));
    report->Pick(1);

    KwAlertPage* result = NextAlert();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetSpec().title, QStringLiteral("Clean Up Temporary Files"));
    EXPECT_FALSE(QFile::exists(leftover));
    ASSERT_EQ(result->GetSpec().buttons.size(), 1);
    EXPECT_EQ(result->GetSpec().buttons[0].title, QString(COMMON_STR_OK));
    result->Pick(0);

    // The reports differed: the report shows again; cleaning up now removes nothing.
    report = NextAlert();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->GetSpec().title, QStringLiteral("Memory Usage Report"));
    report->Pick(1);
    result = NextAlert();
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->GetSpec().buttons.size(), 1);
    EXPECT_EQ(result->GetSpec().buttons[0].title, QString(COMMON_STR_CLOSE));
    // Once the result has gone, no report follows it.
    const QPointer<KwAlertPage> last(result);
    result->Pick(0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return (!last || !last->isVisible()) && !KwViewAnimation::DoesViewAnimate(window.get(), nullptr);
        },
        20000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(OpenAlerts().isEmpty());
}

} // namespace
