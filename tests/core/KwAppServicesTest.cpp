/*
 * Checks the application's names, the main thread test, alerts, drawing quality and the making of
 * URLs. The alert fixture collects what is presented in a list, and a test then answers an entry
 * with Choose, which runs the completion. The headless test does without that fixture because it
 * needs the default presenter in place. Names and title are globals, so the test that sets them
 * clears them again.
 */
#include "core/KwAppServices.h"
#include "support/FakeAlertPresenter.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <string>
#include <thread>
#include <vector>

// Alerts presented through the fake alert service.
class KwAppAlertTest : public FakeAlertPresenter
{};

TEST(KwAppServices, NamesFallBackToTheProcessName)
{
    // Keeps the last part of the path, cut to 15 characters: "/opt/application-tests" gives
    // "application-tes".
    const QString process = QCoreApplication::applicationFilePath().section(QLatin1Char('/'), -1).left(15);
    EXPECT_EQ(KwApp_GetName(true), process);
    EXPECT_EQ(KwApp_GetName(false), process);
    gAppName = QStringLiteral("tessaro");
    gAppTitle = QStringLiteral("Tessaro+");
    EXPECT_EQ(KwApp_GetName(true), QStringLiteral("Tessaro+"));
    EXPECT_EQ(KwApp_GetName(false), QStringLiteral("tessaro"));
    gAppName = gAppTitle = QString();
    EXPECT_TRUE(KwApp_IsMainThread());
    bool worker = true;
    // Joining before the read avoids a race, and starting from true shows that the thread really
    // wrote its answer.
    std::thread([&worker] { worker = KwApp_IsMainThread(); }).join();
    EXPECT_FALSE(worker);
}

TEST_F(KwAppAlertTest, PresentsThroughTheInstalledPresenter)
{
    int chosen = -1;
    QObject* page =
        KwApp_PresentAlert("T", "M", {"A", "B", QString(), "D"}, [&chosen](int i) { chosen = i; });
    EXPECT_EQ(page, Page());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "T");
    EXPECT_EQ(alerts[0].message, "M");
    EXPECT_EQ(alerts[0].buttons, (QStringList{"A", "B"})) << "buttons end at the first missing one";
    // The completion receives the position of the button in the list, so "B" gives 1.
    Choose(0, 1);
    EXPECT_EQ(chosen, 1);

    KwApp_PresentAlert("", "", {"1", "2", "3", "4", "5", "6"});
    EXPECT_EQ(alerts.back().buttons.size(), 5) << "at most five buttons";
    EXPECT_FALSE(alerts.back().completion) << "no completion given";
}

TEST_F(KwAppAlertTest, AlertsFromOtherThreadsArePresentedOnTheMainThread)
{
    int chosen = -1;
    // Starts as a real page so that the null returned to the worker can be told from a value never
    // written.
    QObject* page = Page();
    std::thread([&] {
        page = KwApp_PresentAlert("From", "worker", {"OK"}, [&chosen](int i) { chosen = i; });
    }).join();
    EXPECT_EQ(page, nullptr);
    // The worker's call only queues the alert. Nothing is presented until the main thread runs its
    // event loop, which processEvents does below.
    EXPECT_TRUE(alerts.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].onMainThread);
    EXPECT_EQ(alerts[0].message, "worker");
    Choose(0);
    EXPECT_EQ(chosen, 0);
}

TEST(KwAppServices, HeadlessPresenterLogsAndChoosesTheFirstButton)
{
    // Holds only if tests that install another presenter put this one back.
    ASSERT_EQ(gAppAlertPresenter, &KwApp_HeadlessAlertPresenter);
    int chosen = -1;
    testing::internal::CaptureStderr();
    QObject* page =
        KwApp_PresentAlert("Title \"x\"", "Line\\nTwo", {"Yes", "No"}, [&chosen](int i) { chosen = i; });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(page, nullptr);
    // The completion has already run when the call returns, with no event loop involved.
    EXPECT_EQ(chosen, 0);
    // Straight quotes come out as angle quotes (the UTF-8 bytes C2 AB and C2 BB), and a backslash
    // followed by "n" in the message becomes a real line break.
    EXPECT_NE(log.find("Title \xC2\xABx\xC2\xBB | Line\nTwo | [Yes] [No]"), std::string::npos) << log;
}

TEST(KwAppServices, DrawingQuality)
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    struct Case
    {
        const char* quality;
        bool smooth, antialias;
    };
    // Case is ignored and "M" alone counts as medium. "HIGH" smooths pixmaps but leaves
    // antialiasing off, unlike medium.
    const Case cases[] = {
        {"HIGH", true, false}, {"medium", true, true}, {"Low", false, false}, {nullptr, false, false},
        {"", false, false},    {"NONE", false, false}, {"xyz", false, false}, {"M", true, true},
    };
    for (const Case& c : cases) {
        // The painter is shared by all cases, so each call must also clear hints: "Low" follows
        // "medium" and has to switch all three off.
        KwApp_SetDrawingQuality(&painter, c.quality);
        const std::string what = c.quality ? c.quality : "null";
        EXPECT_EQ(painter.testRenderHint(QPainter::SmoothPixmapTransform), c.smooth) << what;
        EXPECT_EQ(painter.testRenderHint(QPainter::Antialiasing), c.antialias) << what;
        EXPECT_EQ(painter.testRenderHint(QPainter::TextAntialiasing), c.antialias) << what;
    }
    KwApp_SetDrawingQuality(nullptr, "HIGH"); // no painter: nothing happens
}

TEST(KwAppServices, MakeUrl)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString dir = folder.path();
    EXPECT_TRUE(KwApp_MakeURL(KwStr()).isEmpty());

    const QUrl web = KwApp_MakeURL("https://example.org/a?b=1");
    EXPECT_EQ(web.scheme(), "https");
    EXPECT_EQ(web.host(), "example.org");
    EXPECT_EQ(KwApp_MakeURL("instagram://share?x=1").scheme(), "instagram");
    EXPECT_TRUE(KwApp_MakeURL("ht tp://bad").isEmpty()) << "a text with a scheme that does not parse";

    struct Case
    {
        QString text;
        QString path;
    };
    // Texts that count as paths become local file URLs, and relative ones are resolved against the
    // current folder.
    const Case files[] = {
        {dir + "/a b.jpg", dir + "/a b.jpg"},
        {dir, dir + "/"},                              // an existing folder
        {dir + "/missing/", dir + "/missing/"},        // a trailing slash
        {"://at-0", QDir::currentPath() + "/://at-0"}, // "://" at position 0 is a path
        {"abcdefghijklmnopqrstuvwx://y", QDir::currentPath() + "/abcdefghijklmnopqrstuvwx://y"}, // at 24
    };
    for (const Case& c : files) {
        const QUrl url = KwApp_MakeURL(c.text);
        EXPECT_TRUE(url.isLocalFile()) << c.text.toStdString();
        EXPECT_EQ(url.toLocalFile().toStdString(), c.path.toStdString());
    }
    // The letters a to w make 23, the last position at which "://" still marks a scheme. With the
    // x added it stands at 24 and the whole text is a relative path.
    EXPECT_EQ(KwApp_MakeURL("abcdefghijklmnopqrstuvw://y").scheme(), "abcdefghijklmnopqrstuvw"); // at 23
}
