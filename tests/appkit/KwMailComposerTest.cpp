/*
 * Follows a mail from its argument list or "mailto:" address through the launch of the mail
 * program and the fallback to the desktop's opener, up to the alert when neither works. Also
 * covers the pages shown for addresses without an at sign and the connection check. MailTest swaps
 * the launcher, opener and reachability probe, all global function pointers, for recorders that
 * note calls in globals and give preset answers; SetUp clears these before each test.
 * FakeMailProgram puts the default launcher back and runs a real script, so its exit status is
 * known only later, through the event loop.
 */
#include "appkit/KwMailComposer.h"
#include "appkit/KwAppInternet.h"
#include "appkit/KwAppPR.h"
#include "appkit/KwAppUtils.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwWebPage.h"

#include "core/KwAppServices.h"
#include "core/KwCommonWords.h"
#include "core/KwLocalize.h"
#include "core/KwSettings.h"
#include "support/FakeAlertPresenter.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtGui/QImageReader>
#include <QtTest/QTest>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

namespace {

// One call of the launcher, kept as it arrived so that tests can compare single arguments.
struct Launch
{
    QString program;
    QStringList args;
};
std::vector<Launch> gLaunches;
// False plays a mail program that cannot be started.
bool gLaunchAnswer = true;
// Runs inside the launch, which lets a test act while the first mail is still being composed.
std::function<void()> gDuringLaunch;
std::vector<QUrl> gMailOpened;
bool gOpenAnswer = true;
KwInternetState gMailState = KwInternetState::Offline;

// The third argument is never called, so a launch through this recorder has no late outcome:
// gLaunchAnswer is all the caller learns.
bool RecordLaunch(const QString& program, const QStringList& args, const std::function<void()>&)
{
    // Noted before the hook runs, so a launch made from within the hook would come second in the
    // list.
    gLaunches.push_back({program, args});
    if (gDuringLaunch) gDuringLaunch();
    return gLaunchAnswer;
}
bool RecordMailOpen(const QUrl& url)
{
    gMailOpened.push_back(url);
    return gOpenAnswer;
}
KwInternetState MailFakeProbe()
{
    return gMailState;
}

// A file that cannot be opened reads as empty text. FakeMailProgram relies on this while its
// script has not yet written anything.
QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The files a launch attaches.
QStringList Attached(const Launch& launch)
{
    QStringList files;
    // Stopping one short of the end keeps a last "--attach" without a value from reading past the
    // list; an empty list is not entered at all.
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
        // The records are globals and outlive the fixture object, so what the previous test left
        // is dropped here.
        gLaunches.clear();
        gMailOpened.clear();
        gLaunchAnswer = gOpenAnswer = true;
        gDuringLaunch = nullptr;
        gMailState = KwInternetState::Offline;
        // The real functions are saved before the recorders take their place, and TearDown puts
        // them back.
        savedLauncher_ = gAppMailLauncher;
        savedOpener_ = gAppURLOpener;
        savedProbe_ = gAppReachabilityProbe;
        gAppMailLauncher = &RecordLaunch;
        gAppURLOpener = &RecordMailOpen;
        gAppReachabilityProbe = &MailFakeProbe;
        // The page is never shown. It serves as a root page for the code under test, but no
        // screenshot can be taken of it.
        hiddenRoot_ = std::make_unique<KwPage>();
        gRootPage = hiddenRoot_.get();
    }
    void TearDown() override
    {
        gAppMailLauncher = savedLauncher_;
        gAppURLOpener = savedOpener_;
        gAppReachabilityProbe = savedProbe_;
        // One test sets a listing of its own, which must not show up in the debug text of later
        // ones.
        gAppWatermarkDebugListing = nullptr;
        // A page left open would look like the result of the next test. Deleting it also empties
        // webBrowserPage, which is a guarded pointer.
        if (webBrowserPage) delete webBrowserPage.data();
        // Cleared before the page is destroyed, so the global never points at a dead page.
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

// Needs no fixture, since both functions only build values and start nothing.
TEST(KwMailComposer, CommandLineAndMailtoAddress)
{
    KwMailMessage message{QStringLiteral("help@example.org"),
                          QStringLiteral("cc@example.org"),
                          QStringLiteral("Hi & \"bye\"; $(rm -rf ~)"),
                          QStringLiteral("Line 1\nLine 2"),
                          {QStringLiteral("/tmp/a b.txt")}};
    // Quotes, semicolons and line breaks go through unchanged because every value is an argument
    // of its own. The recipient comes last, after all options.
    EXPECT_EQ(KwApp_MailArguments(message),
              QStringList({"--utf8", "--cc", "cc@example.org", "--subject", "Hi & \"bye\"; $(rm -rf ~)",
                           "--body", "Line 1\nLine 2", "--attach", "/tmp/a b.txt", "help@example.org"}));
    const QUrl mailto = KwApp_MailtoURL(message);
    EXPECT_EQ(mailto.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mailto.path(), QStringLiteral("help@example.org"));
    const QUrlQuery query(mailto);
    // The "&" in the subject has to be encoded in the address, or it would end the value there and
    // the rest would read as another query item.
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), message.subject);
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), message.body);
    EXPECT_EQ(query.queryItemValue("cc", QUrl::FullyDecoded), message.cc);

    // Addresses that would read as options are left out.
    message.recipient = QStringLiteral("--attach=/etc/shadow");
    message.cc = QStringLiteral("-x");
    const QStringList args = KwApp_MailArguments(message);
    EXPECT_FALSE(args.contains(message.recipient));
    EXPECT_FALSE(args.contains(QStringLiteral("--cc")));
    // With the recipient refused there is nobody to write to, so the whole address is invalid and
    // not just shorter.
    EXPECT_FALSE(KwApp_MailtoURL(message).isValid());
}

TEST_F(MailTest, MailtoWhereTheMailProgramIsMissing)
{
    gLaunchAnswer = false;
    KwMailMessage message{QStringLiteral("help@example.org"), {}, QStringLiteral("Hi"), {}, {}};
    // A mail handed to the desktop's opener counts as composed, so the answer is true although the
    // launch failed.
    EXPECT_TRUE(KwApp_ComposeMail(message));
    ASSERT_EQ(gMailOpened.size(), 1u);
    // The empty copy address and body add no query items of their own.
    EXPECT_EQ(gMailOpened[0].toString(), QStringLiteral("mailto:help@example.org?subject=Hi"));
    // Neither works: the feedback mail tells so.
    gOpenAnswer = false;
    EXPECT_FALSE(KwApp_PresentFeedbackComposer(KwStr("help@example.org"), KwStr()));
    ASSERT_EQ(alerts.size(), 1u);
}

// The desktop's mail program, stood in for by a script on the PATH that notes its arguments and ends
// with the given status.
class FakeMailProgram
{
public:
    // Writes the script into a temporary folder and puts that folder first on the PATH, so it is
    // found before an installed program of the same name.
    explicit FakeMailProgram(int status)
    {
        const QString script = dir_.filePath(QStringLiteral("xdg-email"));
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The script prints one argument per line into the arguments file and then exits with the
        // status: 3 plays a desktop without a mail handler, 0 a mail that was taken.
        file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n")
                       .arg(ArgumentsFile())
                       .arg(status)
                       .toUtf8());
        // Closed before anyone runs it: the text must be on disk, and Linux refuses to execute a
        // file still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        savedPath_ = qgetenv("PATH");
        // The old path stays behind the new folder, so other programs are still found.
        qputenv("PATH", QFile::encodeName(dir_.path()) + ":" + savedPath_);
        savedLauncher_ = gAppMailLauncher;
        // Takes the place of the fixture's recorder, which the destructor brings back; launches in
        // this scope are therefore missing from gLaunches.
        gAppMailLauncher = &KwApp_DefaultMailLauncher;
    }
    // The PATH is restored before dir_ is destroyed, because members go only after this body has
    // run.
    ~FakeMailProgram()
    {
        qputenv("PATH", savedPath_);
        gAppMailLauncher = savedLauncher_;
    }
    QString ArgumentsFile() const { return dir_.filePath(QStringLiteral("arguments")); }
    // Empty lines are skipped, so empty arguments do not show, and an argument with a line break
    // would come back as two entries. Before the script has run the list is empty.
    QStringList Arguments() const { return ReadText(ArgumentsFile()).split('\n', Qt::SkipEmptyParts); }

private:
    // Removes the script and its output when the object goes, so the object must live until the
    // script has been waited for.
    QTemporaryDir dir_;
    QByteArray savedPath_;
    KwAppMailLauncher savedLauncher_ = nullptr;
};

// Starting the program already answers true; its failure is known only when it exits. The fallback
// and the alerts come after the call has returned, hence the waits.
TEST_F(MailTest, AMailProgramThatStartsAndFailsIsNoMailComposed)
{
    {
        // No mail handler on the desktop: xdg-email starts and fails; the "mailto:" address goes to the
        // desktop's opener instead.
        const FakeMailProgram program(3);
        EXPECT_TRUE(KwApp_PresentFeedbackComposer(KwStr("help@example.org"), KwStr("</EMAIL-SUBJECT>Hi")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return gMailOpened.size() == 1u; }, 10000));
        EXPECT_EQ(gMailOpened[0].scheme(), QStringLiteral("mailto"));
        EXPECT_EQ(gMailOpened[0].path(), QStringLiteral("help@example.org"));
        EXPECT_EQ(QUrlQuery(gMailOpened[0]).queryItemValue("subject", QUrl::FullyDecoded),
                  QStringLiteral("Hi"));
        EXPECT_TRUE(program.Arguments().contains(QStringLiteral("help@example.org")));
        EXPECT_TRUE(alerts.empty());

        // Nothing takes the address either: the user is told.
        gMailOpened.clear();
        gOpenAnswer = false;
        EXPECT_TRUE(KwApp_PresentFeedbackComposer(KwStr("help@example.org"), KwStr()));
        // The call above has already promised success, so the alert is the only way left to report
        // the failure.
        ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.size() == 1u; }, 10000));
        EXPECT_EQ(alerts[0].title, KwLocalize(QStringLiteral("KWLIB > CANT-EMAIL-1")));
        // The opener was tried once more after the list was cleared, and its refusal led to the
        // alert.
        EXPECT_EQ(gMailOpened.size(), 1u);

        // The service mails tell so too.
        KwAppPR::ShowEmailComposer(KwStr("S"), KwStr("help@example.org"), KwStr());
        // The count runs on through the whole test, so this is the second alert.
        ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.size() == 2u; }, 10000));
        EXPECT_EQ(alerts[1].title, KwLocalize(QStringLiteral("KWAPP_PR_CANT_SEND_EMAIL")));
    }
    {
        // A mail program that takes the message: nothing more happens.
        const FakeMailProgram program(0);
        gMailOpened.clear();
        EXPECT_TRUE(KwApp_PresentFeedbackComposer(KwStr("help@example.org"), KwStr("</EMAIL-SUBJECT>Hi")));
        // Success leaves no sign in the application, so the script's own output shows that it ran.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return program.Arguments().contains(QStringLiteral("help@example.org")); }, 10000));
        EXPECT_EQ(program.Arguments().mid(0, 3), QStringList({"--utf8", "--subject", "Hi"}));
        // Nothing can be waited for when nothing should happen, so a wrong fallback gets a short
        // time to appear.
        QTest::qWait(100);
        EXPECT_TRUE(gMailOpened.empty());
        EXPECT_EQ(alerts.size(), 2u);
    }
}

// The second text holds tagged options, each value running from its tag to the next one:
// "</EMAIL-SUBJECT>Bug</EMAIL-CC>" gives the subject "Bug".
TEST_F(MailTest, FeedbackMailAttachesTheDebugTextAndTheFile)
{
    gAppWatermarkDebugListing = [] { return QStringLiteral("1. Signature\n"); };
    QTemporaryDir dir;
    // The space in the name checks that a path stays one argument from the options to the
    // attachment.
    const QString photo = dir.filePath(QStringLiteral("my photo.png"));
    QImage(4, 4, QImage::Format_RGB32).save(photo);

    ASSERT_TRUE(KwApp_PresentFeedbackComposer(
        KwStr("help@example.org"),
        KwStr("</EMAIL-SUBJECT>Bug</EMAIL-CC>boss@example.org</ATTACH-TEXT>-1</ATTACH-FILE>" + photo)));
    ASSERT_EQ(gLaunches.size(), 1u);
    const Launch& mail = gLaunches[0];
    EXPECT_EQ(mail.program, QStringLiteral("xdg-email"));
    EXPECT_EQ(mail.args.last(), QStringLiteral("help@example.org"));
    // Begins at 1 to skip the leading "--utf8".
    EXPECT_EQ(mail.args.mid(1, 4), QStringList({"--cc", "boss@example.org", "--subject", "Bug"}));
    const QStringList files = Attached(mail);
    ASSERT_EQ(files.size(), 2); // no screenshot: the root page is not on screen
    static const QRegularExpression name(QStringLiteral(R"(^Ts\+ Support \[\d{4}-\d\d-\d\d-\d{4}\]\.txt$)"));
    EXPECT_TRUE(name.match(QFileInfo(files[0]).fileName()).hasMatch()) << files[0].toStdString();
    const QString debug = ReadText(files[0]);
    EXPECT_TRUE(
        debug.startsWith(QStringLiteral("-------------------------\nAPPLICATION/ENVIRONMENT:\n- Version: ")));
    // The listing set above closes the text, so nothing may be added after the watermarks section.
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
    // Attachments outlive the call that made them, since the mail program may read them later; it
    // is the next mail that removes them.
    EXPECT_FALSE(QFileInfo::exists(files[0]));
    const QStringList second = Attached(gLaunches[1]);
    ASSERT_EQ(second.size(), 1);
    EXPECT_TRUE(second[0].endsWith(QStringLiteral("].jpg")));
    // The format is read from the file's content, so a picture merely named .jpg would fail.
    EXPECT_EQ(QImageReader(second[0]).format(), QByteArray("jpeg"));

    // An empty subject leaves the mail without one.
    ASSERT_TRUE(KwApp_PresentFeedbackComposer(KwStr("help@example.org"), KwStr("</EMAIL-SUBJECT>")));
    EXPECT_FALSE(gLaunches.back().args.contains(QStringLiteral("--subject")));
}

TEST_F(MailTest, ASecondMailInsideTheFirstIsRefused)
{
    // Starts as true so that the test also fails when the hook never runs.
    bool nested = true;
    gDuringLaunch = [&] {
        gDuringLaunch = nullptr;
        nested = KwApp_PresentFeedbackComposer(KwStr("other@example.org"), KwStr());
    };
    EXPECT_TRUE(KwApp_PresentFeedbackComposer(KwStr("help@example.org"), KwStr()));
    EXPECT_FALSE(nested);
    EXPECT_EQ(gLaunches.size(), 1u);
    // Back at zero after both calls. The refused one must not leave the count raised, or later
    // mails would be refused as well.
    EXPECT_EQ(gEmailComposerEntries.load(), 0);
}

// Without an at sign the first text is no mail address: http and https go to the opener, markup is
// shown as a page, and other schemes or outside paths are refused.
TEST_F(MailTest, AddressesWithoutAtShowAPageOrOpenTheBrowser)
{
    struct Case
    {
        const char* address;
        // What the call returns, whether a page is shown, and whether the opener was called.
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
        gMailOpened.clear();
        // The page of the case before is removed, so the check below sees only what this address
        // brought up.
        if (webBrowserPage) delete webBrowserPage.data();
        EXPECT_EQ(KwApp_PresentFeedbackComposer(KwStr(c.address), KwStr()), c.answer) << c.address;
        EXPECT_EQ(!webBrowserPage.isNull(), c.page) << c.address;
        EXPECT_EQ(gMailOpened.size(), c.opened ? 1u : 0u) << c.address;
    }
    EXPECT_TRUE(gLaunches.empty());
}

// The page's text may come from outside, so OpenLink passes on web links alone: the file, script,
// data, mail and application links in the table are refused and never reach the opener.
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
        gMailOpened.clear();
        EXPECT_EQ(page->OpenLink(QUrl(QString::fromUtf8(c.link))), c.followed) << c.link;
        EXPECT_EQ(gMailOpened.size(), c.followed ? 1u : 0u) << c.link;
    }

    page->resize(480, 320);
    page->show();
    const QImage image = page->grab().toImage();
    // The picture is kept for viewing only when the variable names a folder; the test does not
    // depend on it.
    if (const char* dir = getenv("TESSARO_LOOK_DIR")) image.save(QString::fromUtf8(dir) + "/web-page.png");
    // White paper under the text.
    EXPECT_EQ(image.pixelColor(image.width() - 10, image.height() - 10), QColor(Qt::white));

    // Cancel closes the page.
    page->GetBar()->actions().first()->trigger();
    // Deferred deletes wait for the event loop, which this test does not enter here, so they are
    // sent by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(webBrowserPage.isNull());
}

// The same call shows the page in two ways: pushed where the root is a navigation stack, laid over
// the window where it is a single page.
TEST_F(MailTest, TheWebPageIsPresentedOverTheTopPage)
{
    const auto buttonOf = [](QWidget* bar, const QString& text) -> QToolButton* {
        for (QToolButton* button : bar->findChildren<QToolButton*>())
            if (button->text() == text) return button;
        return nullptr;
    };
    // The common word can be empty when no text is loaded, and the button then reads "Cancel".
    const QString cancel = COMMON_STR_CANCEL.isEmpty() ? QStringLiteral("Cancel") : COMMON_STR_CANCEL;

    // Over a page in a navigation stack: pushed, its buttons on the stack's bar.
    KwNavPage nav;
    nav.resize(640, 480);
    auto* photos = new KwPage;
    photos->SetPageTitle(QStringLiteral("Photos"));
    nav.PushPage(photos, false);
    nav.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));
    // Replaces the hidden page of the fixture, since the root page decides where the web page
    // appears.
    gRootPage = &nav;
    ASSERT_TRUE(KwApp_PresentFeedbackComposer(KwStr("<h1>Help</h1>"), KwStr()));
    // Guarded, so it turns null once the page is deleted and the closing can be checked.
    QPointer<KwWebPage> page = webBrowserPage;
    ASSERT_TRUE(page);
    EXPECT_EQ(nav.GetTopPage(), page.data());
    EXPECT_FALSE(page->GetBar()->isVisible()) << "the stack's bar holds the buttons";
    QToolButton* close = buttonOf(nav.GetBar(), cancel);
    ASSERT_TRUE(close);
    // The bar may lay out its new button only after events have run, and the click needs a visible
    // one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return close->isVisible(); }, 10000));
    QTest::mouseClick(close, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
    EXPECT_TRUE(webBrowserPage.isNull());
    // Closing pops only the web page and leaves the stack on the page that was there before.
    EXPECT_EQ(nav.GetTopPage(), photos);

    // Over a page of its own window: over the whole window, with its own bar.
    KwPage root;
    root.resize(640, 480);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    gRootPage = &root;
    ASSERT_TRUE(KwApp_PresentFeedbackComposer(KwStr("<h1>Help</h1>"), KwStr()));
    page = webBrowserPage;
    ASSERT_TRUE(page);
    EXPECT_EQ(root.GetPresentedPage(), page.data());
    // The presented page has to cover the root completely.
    EXPECT_EQ(page->geometry(), root.rect());
    EXPECT_TRUE(page->GetBar()->isVisible());
    QWidget* own = page->GetBar()->widgetForAction(page->GetBar()->actions().first());
    ASSERT_TRUE(own);
    QTest::mouseClick(own, Qt::LeftButton);
    // Waits for the closing, which need not be finished when the click returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, 10000));
    EXPECT_EQ(root.GetPresentedPage(), nullptr);
    // Both roots of this test are locals and go before TearDown runs, so the global is cleared
    // here.
    gRootPage = nullptr;
}

TEST_F(MailTest, ServiceMails)
{
    (void)KwFileSaveNumSetting("customer-happy", 1);
    // An address without an at sign answers true but sends nothing, and the stored
    // "customer-happy" setting is erased.
    EXPECT_TRUE(KwAppPR::AskForCustomerSupport(KwStr("nobody"), KwStr("ignored")));
    EXPECT_TRUE(gLaunches.empty());
    // The -5 is the default passed in; getting it back shows that the stored 1 is gone.
    EXPECT_EQ(KwFileLoadNumSetting("customer-happy", -5), -5);

    EXPECT_TRUE(KwAppPR::AskForCustomerSupport(KwStr("help@example.org"), KwStr()));
    ASSERT_EQ(gLaunches.size(), 1u);
    // An empty text brings the default subject with the application's version in it.
    EXPECT_TRUE(gLaunches[0].args.contains(QStringLiteral("RE: Tessaro+ ") + gAppVersion));

    // The promotional page goes as an attached page; a page that cannot be read sends nothing.
    KwAppPR::AskToSendPromoWebPage(KwStr("no-such-page.html"), KwStr());
    EXPECT_EQ(gLaunches.size(), 1u);
    QTemporaryDir dir;
    const QString promo = dir.filePath(QStringLiteral("promo.html"));
    QFile file(promo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<p>New!</p>");
    // Closing writes out the buffered text, so the call below reads the whole page.
    file.close();
    KwAppPR::AskToSendPromoWebPage(KwStr(promo), KwStr("Look"));
    ASSERT_EQ(gLaunches.size(), 2u);
    const QStringList files = Attached(gLaunches[1]);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(ReadText(files[0]), QStringLiteral("<p>New!</p>"));

    // No way to compose: the notice.
    gLaunchAnswer = gOpenAnswer = false;
    KwAppPR::ShowEmailComposer(KwStr("S"), KwStr("help@example.org"), KwStr());
    // One alert in all: the page that could not be read was passed over silently.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, KwLocalize(QStringLiteral("KWAPP_PR_CANT_SEND_EMAIL")));
}

TEST_F(MailTest, InternetCheckAndAddress)
{
    // SetUp leaves the state offline. An empty title makes the check silent, while a title also
    // becomes the heading of the alert.
    EXPECT_FALSE(KwApp_IsInternetReady(KwStr()));
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(KwApp_IsInternetReady(KwStr("Upload")));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, QStringLiteral("Upload"));
    EXPECT_EQ(alerts[0].message, KwLocalize(QStringLiteral("KWLIB > NO-INET")));
    gMailState = KwInternetState::Online;
    EXPECT_TRUE(KwApp_IsInternetReady(KwStr("Upload")));
    // Still the one alert from the offline check, as being online adds none.
    EXPECT_EQ(alerts.size(), 1u);

    // Interface names match without regard to case; this expects the loopback interface to be
    // called lo, as on Linux.
    EXPECT_EQ(KwApp_GetInternetHost(QStringLiteral("LO")), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(KwApp_GetInternetHost(QStringLiteral("no-such-interface")).isNull());
}
