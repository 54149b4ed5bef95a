// The newsletter sign-up as the user reaches it: the Help menu's item, the name and e-mail typed into the
// dialog's fields and Subscribe clicked, the request answered by a web service on this machine.
#include "shell/VantorNewsletterManager.h"

#include "shell/AppMain.h"
#include "shell/MainMenuBar.h"
#include "shell/MainPanel.h"
#include "shell/MainWindow.h"
#include "shell/ShellSettingsTable.h"

#include "support/StoreTestFixture.h"

#include "core/KwAppServices.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A web service on 127.0.0.1 that keeps each request and answers with the status and body set.
class LoopbackService : public QObject
{
public:
    struct Request
    {
        QByteArray head, body;
    };
    LoopbackService()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                auto* buffer = new QByteArray;
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) return;
                    const QByteArray head = buffer->left(end);
                    qsizetype length = 0;
                    for (const QByteArray& line : head.split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    if (buffer->size() < end + 4 + length) return;
                    requests.push_back({head, buffer->mid(end + 4, length)});
                    buffer->clear();
                    if (hangUp) {
                        socket->abort();
                        return;
                    }
                    socket->write("HTTP/1.1 " + QByteArray::number(status) +
                                  " Answer\r\nContent-Type: text/plain\r\n"
                                  "Content-Length: " +
                                  QByteArray::number(answer.size()) + "\r\nConnection: close\r\n\r\n" +
                                  answer);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString Address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

    QTcpServer server;
    std::vector<Request> requests;
    int status = 200;
    QByteArray answer = "{}";
    bool hangUp = false; // the connection dropped without an answer
};

struct ShownAlert
{
    QString title, message;
    KwAlertCompletion completion;
};
std::vector<ShownAlert> gAlerts;

QObject* RecordAlert(const QString& title, const QString& message, const QStringList&,
                     const KwAlertCompletion& completion)
{
    gAlerts.push_back({title, message, completion});
    static QObject page;
    return &page;
}

// The program's window and menu bar over a store; alerts recorded; the service address set to the
// loopback service.
class NewsletterTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        TessaroNameApplication(); // the user defaults are the application's
        gAlerts.clear();
        savedPresenter = gAppAlertPresenter;
        gAppAlertPresenter = &RecordAlert;
        (void)ShellSettingsTable::kNewsletterSubscribed.Delete();
        ASSERT_TRUE(service.server.isListening());
        ASSERT_TRUE(ShellSettingsTable::kNewsletterServiceAddress.Set(service.Address()));
        window = std::make_unique<MainWindow>();
        page = window->LoadMainPage();
        gMainPanel = page;
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        bar = qobject_cast<MainMenuBar*>(window->menuBar());
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("NewsletterDialog")) delete widget;
        window.reset();
        gMainPanel = nullptr;
        gAppAlertPresenter = savedPresenter;
        gAlerts.clear();
        (void)ShellSettingsTable::kNewsletterSubscribed.Delete();
        (void)ShellSettingsTable::kNewsletterServiceAddress.Delete();
        StoreTest::TearDown();
    }

    QDialog* Dialog()
    {
        for (QDialog* dialog : window->findChildren<QDialog*>(QStringLiteral("NewsletterDialog")))
            if (dialog->isVisible()) return dialog;
        return nullptr;
    }
    // The menu item, then the fields typed into and Subscribe clicked.
    void SignUp(const QString& name, const QString& email)
    {
        QAction* item = bar->FindAction(QStringLiteral("Join Newsletter…"));
        ASSERT_NE(item, nullptr);
        item->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Dialog() != nullptr; }, 20000));
        QDialog* dialog = Dialog();
        auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("newsletterName"));
        auto* emailField = dialog->findChild<QLineEdit*>(QStringLiteral("newsletterEmail"));
        auto* subscribe = dialog->findChild<QPushButton*>(QStringLiteral("newsletterSubscribe"));
        ASSERT_TRUE(nameField && emailField && subscribe);
        Type(nameField, name);
        Type(emailField, email);
        QTest::mouseClick(subscribe, Qt::LeftButton);
    }
    // Key presses carrying each character, as a keyboard sends them (any character, not only ASCII).
    static void Type(QWidget* field, const QString& text)
    {
        field->setFocus();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &release);
        }
    }
    bool WaitForAlert(size_t count = 1)
    {
        return QTest::qWaitFor([&] { return gAlerts.size() >= count; }, 20000);
    }

    LoopbackService service;
    KwAppAlertPresenter savedPresenter = nullptr;
    std::unique_ptr<MainWindow> window;
    MainPanel* page = nullptr;
    MainMenuBar* bar = nullptr;
};

} // namespace

// The request holds exactly the eight members, the address trimmed and the name cut to 80 characters,
// posted as JSON to the subscriber path; a 2xx answer marks the user subscribed.
TEST_F(NewsletterTest, TheSignUpSendsExactlyWhatWasTyped)
{
    const QString name = QString(99, QLatin1Char('n')) + QStringLiteral("é");
    SignUp(name, QStringLiteral(" a@b.c "));
    ASSERT_TRUE(WaitForAlert());
    ASSERT_EQ(service.requests.size(), 1u);
    const LoopbackService::Request& request = service.requests[0];
    EXPECT_TRUE(request.head.startsWith("POST /api/newsletter-subscriber HTTP/1.1"))
        << request.head.toStdString();
    EXPECT_TRUE(request.head.toLower().contains("content-type: application/json"));
    EXPECT_TRUE(request.head.toLower().contains("accept: application/json"));
    QJsonParseError error;
    const QJsonObject body = QJsonDocument::fromJson(request.body, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << request.body.toStdString();
    const QJsonObject expected{
        {"email", "a@b.c"},
        {"name", QString(80, QLatin1Char('n'))},
        {"productSlug", "tessaro-plus"},
        {"platform", "Linux"},
        {"source", "linux_app"},
        {"company", ""},
        {"subscribed", true},
        {"is_owner", true},
    };
    EXPECT_EQ(body, expected) << request.body.toStdString();
    EXPECT_EQ(gAlerts[0].title, QStringLiteral("Thank You"));
    EXPECT_TRUE(VantorNewsletterManager::IsSubscribed());
}

// 409 with any body and a failure whose body says "already" mark the user subscribed with the
// already-subscribed texts; other failures show the error texts and change nothing.
TEST_F(NewsletterTest, AnswersOfTheService)
{
    struct Case
    {
        int status;
        QByteArray body;
        const char* title;
        bool subscribed;
    };
    const Case cases[] = {
        {409, "conflict", "Already Subscribed", true},
        {500, "ALREADY EXISTS", "Already Subscribed", true},
        {500, "internal error", "Could Not Subscribe", false},
        {404, "", "Could Not Subscribe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        (void)ShellSettingsTable::kNewsletterSubscribed.Delete();
        gAlerts.clear();
        service.status = c.status;
        service.answer = c.body;
        SignUp(QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
        ASSERT_TRUE(WaitForAlert());
        EXPECT_EQ(gAlerts[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(VantorNewsletterManager::IsSubscribed(), c.subscribed);
    }
    EXPECT_EQ(service.requests.size(), std::size(cases));
}

// Addresses without a dot or without an at sign never reach the network: the invalid-address alert,
// and its OK brings the dialog back.
TEST_F(NewsletterTest, InvalidAddressesNeverReachTheNetwork)
{
    for (const char* address : {"ab.c", "a@bc", "a@.", "   "}) {
        SCOPED_TRACE(address);
        gAlerts.clear();
        SignUp(QStringLiteral("Ann"), QString::fromLatin1(address));
        ASSERT_TRUE(WaitForAlert());
        EXPECT_EQ(gAlerts[0].title, QStringLiteral("Check the Address"));
        EXPECT_EQ(Dialog(), nullptr);
        gAlerts[0].completion(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Dialog() != nullptr; }, 20000));
        Dialog()->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Dialog() == nullptr; }, 20000));
    }
    // Nothing is to come: a request sent by mistake would reach the local service in a moment, so the
    // check gives it that moment.
    QTest::qWait(200);
    EXPECT_TRUE(service.requests.empty());
    EXPECT_FALSE(VantorNewsletterManager::IsSubscribed());
}

// A service that hangs up without an answer, or that nothing listens for, gives the error texts and leaves
// the subscription as it was, subscribed or not.
TEST_F(NewsletterTest, TransportErrorsChangeNothing)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString nobody = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    for (const bool subscribed : {false, true})
        for (const bool listening : {true, false}) {
            SCOPED_TRACE(testing::Message() << "subscribed " << subscribed << ", listening " << listening);
            ASSERT_TRUE(ShellSettingsTable::kNewsletterSubscribed.Set(subscribed));
            ASSERT_TRUE(
                ShellSettingsTable::kNewsletterServiceAddress.Set(listening ? service.Address() : nobody));
            service.hangUp = true;
            const size_t reached = service.requests.size();
            gAlerts.clear();
            SignUp(QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
            ASSERT_TRUE(WaitForAlert());
            EXPECT_EQ(gAlerts[0].title, QStringLiteral("Could Not Subscribe"));
            EXPECT_EQ(VantorNewsletterManager::IsSubscribed(), subscribed);
            if (listening)
                EXPECT_GT(service.requests.size(), reached);
            else
                EXPECT_EQ(service.requests.size(), reached);
        }
}

// A service address that is plain http to another machine is refused before anything is sent.
TEST_F(NewsletterTest, PlainHttpGoesOnlyToThisMachine)
{
    EXPECT_EQ(VantorNewsletterManager::SubscriberUrl().toString(),
              service.Address() + QStringLiteral("/api/newsletter-subscriber"));
    ASSERT_TRUE(ShellSettingsTable::kNewsletterServiceAddress.Set(QStringLiteral("http://example.org")));
    EXPECT_TRUE(VantorNewsletterManager::SubscriberUrl().isEmpty());
    ASSERT_TRUE(ShellSettingsTable::kNewsletterServiceAddress.Set(QStringLiteral("https://example.org/")));
    EXPECT_EQ(VantorNewsletterManager::SubscriberUrl().toString(),
              QStringLiteral("https://example.org/api/newsletter-subscriber"));
    ASSERT_TRUE(ShellSettingsTable::kNewsletterServiceAddress.Set(QStringLiteral("http://example.org")));
    SignUp(QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    ASSERT_TRUE(WaitForAlert());
    EXPECT_EQ(gAlerts[0].title, QStringLiteral("Could Not Subscribe"));
}

// The counters: a non-zero identifier made once and kept, and one more launch each time. The automatic
// prompt never comes on Linux, however many exports.
TEST_F(NewsletterTest, UsageCountersAndNoAutomaticPrompt)
{
    (void)ShellSettingsTable::kUsageUserId.Delete();
    (void)ShellSettingsTable::kUsageRunCount.Delete();
    float id = 0;
    for (int launch = 1; launch <= 3; ++launch) {
        InitGoogleAnalytics();
        EXPECT_EQ(ShellSettingsTable::kUsageRunCount.Get(), launch);
        const float now = ShellSettingsTable::kUsageUserId.Get();
        EXPECT_NE(now, 0.0f);
        EXPECT_TRUE(std::isfinite(now));
        if (launch > 1) {
            EXPECT_EQ(now, id);
        }
        id = now;
    }
    (void)ShellSettingsTable::kNewsletterExportCount.Delete();
    for (int i = 0; i < 3; ++i) VantorNewsletterManager::RecordWatermarkExportAndCheckPromptFrom(page);
    EXPECT_EQ(ShellSettingsTable::kNewsletterExportCount.Get(), 3);
    // The prompt would be scheduled by the export's record: it is not asked for.
    EXPECT_FALSE(VantorNewsletterManager::ShouldPromptAutomatically());
    QCoreApplication::processEvents();
    EXPECT_EQ(Dialog(), nullptr);
    (void)ShellSettingsTable::kNewsletterExportCount.Delete();
}
