#include "appkit/KwMailComposer.h"
#include "appkit/KwAppInternet.h"
#include "appkit/KwAppPR.h"
#include "appkit/KwAppUtils.h"
#include "appkit/KwWebPage.h"

#include "core/KwAppServices.h"
#include "core/KwSettings.h"
#include "core/KwStringTable.h"
#include "support/FakeAlertPresenter.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtGui/QImageReader>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QToolBar>

namespace {

struct Launch
{
    QString program;
    QStringList args;
};
std::vector<Launch> gLaunches;
bool gLaunchAnswer = true;
std::function<void()> gDuringLaunch;
std::vector<QUrl> gOpened;
bool gOpenAnswer = true;
KwInternetState gState = KwInternetState::Offline;

bool RecordLaunch(const QString& program, const QStringList& args)
{
    gLaunches.push_back({program, args});
    if (gDuringLaunch) gDuringLaunch();
    return gLaunchAnswer;
}
bool RecordOpen(const QUrl& url)
{
    gOpened.push_back(url);
    return gOpenAnswer;
}
KwInternetState FakeProbe()
{
    return gState;
}

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The files a launch attaches.
QStringList Attached(const Launch& launch)
{
    QStringList files;
    for (qsizetype i = 0; i + 1 < launch.args.size(); ++i)
        if (launch.args[i] == QLatin1String("--attach")) files << launch.args[i + 1];
    return files;
}

// The mail program and the desktop's opener are recorders; no page is on screen.
class MailTest : public FakeAlertPresenter
{
protected:
    void SetUp() override
    {
        FakeAlertPresenter::SetUp();
        gLaunches.clear();
        gOpened.clear();
        gLaunchAnswer = gOpenAnswer = true;
        gDuringLaunch = nullptr;
        gState = KwInternetState::Offline;
        savedLauncher_ = gAppMailLauncher;
        savedOpener_ = gAppURLOpener;
        savedProbe_ = gAppReachabilityProbe;
        gAppMailLauncher = &RecordLaunch;
        gAppURLOpener = &RecordOpen;
        gAppReachabilityProbe = &FakeProbe;
        hiddenRoot_ = std::make_unique<KwPage>();
        gRootPage = hiddenRoot_.get();
    }
    void TearDown() override
    {
        gAppMailLauncher = savedLauncher_;
        gAppURLOpener = savedOpener_;
        gAppReachabilityProbe = savedProbe_;
        gAppWatermarkDebugListing = nullptr;
        if (webBrowserPage) delete webBrowserPage.data();
        gRootPage = nullptr;
        hiddenRoot_.reset();
        FakeAlertPresenter::TearDown();
    }

private:
    KwAppMailLauncher savedLauncher_ = nullptr;
    KwAppURLOpener savedOpener_ = nullptr;
    KwAppReachabilityProbe savedProbe_ = nullptr;
    std::unique_ptr<KwPage> hiddenRoot_;
};

} // namespace

TEST(KwMailComposer, CommandLineAndMailtoAddress)
{
    KwMailMessage message{QStringLiteral("help@example.org"),
                          QStringLiteral("cc@example.org"),
                          QStringLiteral("Hi & \"bye\"; $(rm -rf ~)"),
                          QStringLiteral("Line 1\nLine 2"),
                          {QStringLiteral("/tmp/a b.txt")}};
    EXPECT_EQ(KwApp_MailArguments(message),
              QStringList({"--utf8", "--cc", "cc@example.org", "--subject", "Hi & \"bye\"; $(rm -rf ~)",
                           "--body", "Line 1\nLine 2", "--attach", "/tmp/a b.txt", "help@example.org"}));
    const QUrl mailto = KwApp_MailtoURL(message);
    EXPECT_EQ(mailto.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mailto.path(), QStringLiteral("help@example.org"));
    const QUrlQuery query(mailto);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), message.subject);
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), message.body);
    EXPECT_EQ(query.queryItemValue("cc", QUrl::FullyDecoded), message.cc);

    // Addresses that would read as options are left out.
    message.recipient = QStringLiteral("--attach=/etc/shadow");
    message.cc = QStringLiteral("-x");
    const QStringList args = KwApp_MailArguments(message);
    EXPECT_FALSE(args.contains(message.recipient));
    EXPECT_FALSE(args.contains(QStringLiteral("--cc")));
    EXPECT_FALSE(KwApp_MailtoURL(message).isValid());
}

TEST_F(MailTest, MailtoWhereTheMailProgramIsMissing)
{
    gLaunchAnswer = false;
    KwMailMessage message{QStringLiteral("help@example.org"), {}, QStringLiteral("Hi"), {}, {}};
    EXPECT_TRUE(KwApp_ComposeMail(message));
    ASSERT_EQ(gOpened.size(), 1u);
    EXPECT_EQ(gOpened[0].toString(), QStringLiteral("mailto:help@example.org?subject=Hi"));
    // Neither works: the feedback mail tells so.
    gOpenAnswer = false;
    EXPECT_FALSE(KwApp_PresentFeedbackComposer(KwStr("help@example.org"), KwStr()));
    ASSERT_EQ(alerts.size(), 1u);
}

TEST_F(MailTest, FeedbackMailAttachesTheDebugTextAndTheFile)
{
    gAppWatermarkDebugListing = [] { return QStringLiteral("1. Signature\n"); };
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("my photo.png"));
    QImage(4, 4, QImage::Format_RGB32).save(photo);

    ASSERT_TRUE(KwApp_PresentFeedbackComposer(
        KwStr("help@example.org"),
        KwStr("</EMAIL-SUBJECT>Bug</EMAIL-CC>boss@example.org</ATTACH-TEXT>-1</ATTACH-FILE>" + photo)));
    ASSERT_EQ(gLaunches.size(), 1u);
    const Launch& mail = gLaunches[0];
    EXPECT_EQ(mail.program, QStringLiteral("xdg-email"));
    EXPECT_EQ(mail.args.last(), QStringLiteral("help@example.org"));
    EXPECT_EQ(mail.args.mid(1, 4), QStringList({"--cc", "boss@example.org", "--subject", "Bug"}));
    const QStringList files = Attached(mail);
    ASSERT_EQ(files.size(), 2); // no screenshot: the root page is not on screen
    static const QRegularExpression name(QStringLiteral(R"(^Ts\+ Support \[\d{4}-\d\d-\d\d-\d{4}\]\.txt$)"));
    EXPECT_TRUE(name.match(QFileInfo(files[0]).fileName()).hasMatch()) << files[0].toStdString();
    const QString debug = ReadText(files[0]);
    EXPECT_TRUE(
        debug.startsWith(QStringLiteral("-------------------------\nAPPLICATION/ENVIRONMENT:\n- Version: ")));
    EXPECT_TRUE(debug.endsWith(QStringLiteral("ACTIVE WATERMARKS:\n1. Signature\n")));
    EXPECT_EQ(QFileInfo(files[1]).fileName(), QStringLiteral("my photo.png"));
    EXPECT_TRUE(QFileInfo(files[1]).isFile());
    // The attachments are in a folder of the user's own.
    EXPECT_EQ(QFileInfo(QFileInfo(files[0]).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    // The next mail: no copy address, the default subject, a screenshot handed over; the old folder is gone.
    QImage shot(8, 6, QImage::Format_RGB32);
    shot.fill(Qt::red);
    ASSERT_TRUE(KwApp_PresentFeedbackComposer(KwStr("help@example.org"), KwStr(), shot));
    ASSERT_EQ(gLaunches.size(), 2u);
    EXPECT_FALSE(gLaunches[1].args.contains(QStringLiteral("--cc")));
    EXPECT_TRUE(gLaunches[1].args.contains(QStringLiteral("--subject")));
    EXPECT_FALSE(QFileInfo::exists(files[0]));
    const QStringList second = Attached(gLaunches[1]);
    ASSERT_EQ(second.size(), 1);
    EXPECT_TRUE(second[0].endsWith(QStringLiteral("].jpg")));
    EXPECT_EQ(QImageReader(second[0]).format(), QByteArray("jpeg"));

    // An empty subject leaves the mail without one.
    ASSERT_TRUE(KwApp_PresentFeedbackComposer(KwStr("help@example.org"), KwStr("</EMAIL-SUBJECT>")));
    EXPECT_FALSE(gLaunches.back().args.contains(QStringLiteral("--subject")));
}

TEST_F(MailTest, ASecondMailInsideTheFirstIsRefused)
{
    bool nested = true;
    gDuringLaunch = [&] {
        gDuringLaunch = nullptr;
        nested = KwApp_PresentFeedbackComposer(KwStr("other@example.org"), KwStr());
    };
    EXPECT_TRUE(KwApp_PresentFeedbackComposer(KwStr("help@example.org"), KwStr()));
    EXPECT_FALSE(nested);
    EXPECT_EQ(gLaunches.size(), 1u);
    EXPECT_EQ(gEmailComposerEntries.load(), 0);
}

TEST_F(MailTest, AddressesWithoutAtShowAPageOrOpenTheBrowser)
{
    struct Case
    {
        const char* address;
        bool answer, page, opened;
    };
    const Case cases[] = {
        {"https://example.org/help", true, false, true},
        {"http://example.org", true, false, true},
        {"file:///etc/passwd", false, false, false},
        {"ftp://example.org/x", false, false, false},
        {"<b>Hi</b> there", true, true, false},
        {"/etc/passwd", false, false, false}, // a file outside the application's resources
    };
    for (const Case& c : cases) {
        gOpened.clear();
        if (webBrowserPage) delete webBrowserPage.data();
        EXPECT_EQ(KwApp_PresentFeedbackComposer(KwStr(c.address), KwStr()), c.answer) << c.address;
        EXPECT_EQ(!webBrowserPage.isNull(), c.page) << c.address;
        EXPECT_EQ(gOpened.size(), c.opened ? 1u : 0u) << c.address;
    }
    EXPECT_TRUE(gLaunches.empty());
}

TEST_F(MailTest, WebPageLinks)
{
    ASSERT_TRUE(
        KwApp_PresentWebPage(KwStr("<h1>Help</h1><p>See <a href='https://example.org/more'>more</a>.</p>"
                                   "<p>Made for testing the links of the page.</p>")));
    KwWebPage* page = webBrowserPage;
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->GetBrowser()->toPlainText().startsWith(QStringLiteral("Help")));
    struct Case
    {
        const char* link;
        bool followed;
    };
    const Case cases[] = {
        {"https://example.org/more", true}, {"HTTP://example.org", true},
        {"file:///etc/passwd", false},      {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false}, {"mailto:a@example.org", false},
        {"tessaro://settings", false},
    };
    for (const Case& c : cases) {
        gOpened.clear();
        EXPECT_EQ(page->OpenLink(QUrl(QString::fromUtf8(c.link))), c.followed) << c.link;
        EXPECT_EQ(gOpened.size(), c.followed ? 1u : 0u) << c.link;
    }

    page->resize(480, 320);
    page->show();
    const QImage image = page->grab().toImage();
    if (const char* dir = getenv("TESSARO_LOOK_DIR")) image.save(QString::fromUtf8(dir) + "/web-page.png");
    // White paper under the text.
    EXPECT_EQ(image.pixelColor(image.width() - 10, image.height() - 10), QColor(Qt::white));

    // Cancel closes the page.
    page->GetBar()->actions().first()->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(webBrowserPage.isNull());
}

TEST_F(MailTest, ServiceMails)
{
    KwFileSaveNumSetting("customer-happy", 1);
    EXPECT_TRUE(KwAppPR::AskForCustomerSupport(KwStr("nobody"), KwStr("ignored")));
    EXPECT_TRUE(gLaunches.empty());
    EXPECT_EQ(KwFileLoadNumSetting("customer-happy", -5), -5);

    EXPECT_TRUE(KwAppPR::AskForCustomerSupport(KwStr("help@example.org"), KwStr()));
    ASSERT_EQ(gLaunches.size(), 1u);
    EXPECT_TRUE(gLaunches[0].args.contains(QStringLiteral("RE: Tessaro+ ") + gAppVersion));

    // The promotional page goes as an attached page; a page that cannot be read sends nothing.
    KwAppPR::AskToSendPromoWebPage(KwStr("no-such-page.html"), KwStr());
    EXPECT_EQ(gLaunches.size(), 1u);
    QTemporaryDir dir;
    const QString promo = dir.filePath(QStringLiteral("promo.html"));
    QFile file(promo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<p>New!</p>");
    file.close();
    KwAppPR::AskToSendPromoWebPage(KwStr(promo), KwStr("Look"));
    ASSERT_EQ(gLaunches.size(), 2u);
    const QStringList files = Attached(gLaunches[1]);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(ReadText(files[0]), QStringLiteral("<p>New!</p>"));

    // No way to compose: the notice.
    gLaunchAnswer = gOpenAnswer = false;
    KwAppPR::ShowEmailComposer(KwStr("S"), KwStr("help@example.org"), KwStr());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, KwLocalize(QStringLiteral("KWAPP_PR_CANT_SEND_EMAIL")));
}

TEST_F(MailTest, InternetCheckAndAddress)
{
    EXPECT_FALSE(KwApp_IsInternetReady(KwStr()));
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(KwApp_IsInternetReady(KwStr("Upload")));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, QStringLiteral("Upload"));
    EXPECT_EQ(alerts[0].message, KwLocalize(QStringLiteral("KWLIB > NO-INET")));
    gState = KwInternetState::Online;
    EXPECT_TRUE(KwApp_IsInternetReady(KwStr("Upload")));
    EXPECT_EQ(alerts.size(), 1u);

    EXPECT_EQ(KwApp_GetInternetHost(QStringLiteral("LO")), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(KwApp_GetInternetHost(QStringLiteral("no-such-interface")).isNull());
}
