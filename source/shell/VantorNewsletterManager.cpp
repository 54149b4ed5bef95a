/*
 * Takes a newsletter sign-up from prompt to answer and keeps the launch counters. A press on
 * Subscribe leads through IsValidEmail to SubmitEmail, which gets its target from SubscriberUrl
 * and sends on a worker. The answer is handled back on the main thread, where it may set the
 * subscribed setting that stops later automatic prompts. What must last between calls lies in the
 * ShellSettingsTable values, so no object is needed.
 */
#include "VantorNewsletterManager.h"

#include "ShellSettingsTable.h"

#include "appkit/KwPresentedPages.h"
#include "core/KwAppServices.h"
#include "core/KwAsyncQueue.h"
#include "core/KwHTTPRequest.h"
#include "core/KwLocalize.h"
#include "core/KwMainThread.h"
#include "core/KwPrint.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cfloat>
#include <cmath>

namespace {

using namespace ShellSettingsTable;

// The most of an answer's body that is read.
constexpr qint64 kAnswerLimit = 64 * 1024;

// Both arguments are keys for KwLocalize, not text to show. The button index is ignored, and an
// empty then is skipped.
void Alert(const char* titleKey, const char* messageKey, std::function<void()> then = {})
{
    KwApp_PresentAlert(KwLocalize(QString::fromLatin1(titleKey)), KwLocalize(QString::fromLatin1(messageKey)),
                       {KwLocalize(QStringLiteral("COMMON_STR_OK"))}, [then](int) {
                           if (then) then();
                       });
}

// No name is looked up: apart from localhost, only a literal loopback address passes, as
// QHostAddress stays null for other text.
bool IsLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool VantorNewsletterManager::IsSubscribed()
{
    return kNewsletterSubscribed.Get();
}

bool VantorNewsletterManager::ShouldPromptAutomatically()
{
    if (!IsAppStoreBuild() || IsSubscribed()) return false;
    if (kNewsletterDeclinedPermanent.Get()) return false;
    // The second export is the first that can prompt. After one counted refusal the date below
    // decides; a count of 2 ends automatic prompts.
    if (kNewsletterExportCount.Get() < 2 || kNewsletterPromptCount.Get() > 1) return false;
    const QString last = kNewsletterLastPromptDate.Get();
    if (last.isEmpty()) return true;
    // The date is stored in UTC with its Z suffix, so it reads back as the same instant in
    // whatever local time zone. An unreadable date counts as none.
    const QDateTime when = QDateTime::fromString(last, Qt::ISODate);
    if (!when.isValid()) return true;
    // The absolute value lets a stored date in the future, after the clock was set back, count by
    // its distance: 3 days ahead still blocks the prompt, 8 days ahead does not.
    return std::fabs(double(when.secsTo(QDateTime::currentDateTimeUtc()))) / 86400.0 >= 7;
}

void VantorNewsletterManager::RecordWatermarkExportAndCheckPromptFrom(QWidget* page)
{
    KW_ASSERT_MAIN_THREAD();
    (void)kNewsletterExportCount.Set(kNewsletterExportCount.Get() + 1);
    if (!ShouldPromptAutomatically()) return;
    QPointer<QWidget> weak(page);
    // The page may be destroyed during the 850 ms. The weak pointer is then null and the prompt is
    // dropped; passing null on would instead open the dialog over the top page.
    QTimer::singleShot(850, qApp, [weak] {
        if (weak) ShowNewsletterDialogFrom(weak, false);
    });
}

// SubmitEmail does not repeat this test, so its caller has to make it first.
bool VantorNewsletterManager::IsValidEmail(const QString& email)
{
    const QString trimmed = email.trimmed();
    return trimmed.size() > 4 && trimmed.contains(QLatin1Char('@')) && trimmed.contains(QLatin1Char('.'));
}

QString VantorNewsletterManager::CutName(const QString& name)
{
    const QString trimmed = name.trimmed();
    QString cut;
    int characters = 0;
    for (qsizetype i = 0; i < trimmed.size() && characters < kNameLimit; ++characters) {
        // A character outside the basic plane is a pair of UTF-16 units. Taking both at once
        // counts it as one and never splits it, so 80 such characters give 160 units. A high
        // surrogate in last place is taken alone.
        const qsizetype width = trimmed.at(i).isHighSurrogate() && i + 1 < trimmed.size() ? 2 : 1;
        cut += trimmed.mid(i, width);
        i += width;
    }
    return cut;
}

// Each refusal returns the same empty QUrl, which SubmitEmail takes as the sign to stop before a
// request is made.
QUrl VantorNewsletterManager::SubscriberUrl()
{
    QUrl url(kNewsletterServiceAddress.Get().trimmed());
    if (!url.isValid() || url.host().isEmpty()) return QUrl();
    const QString scheme = url.scheme().toLower();
    // Personal data goes over https only; plain http only to this machine (a local test service).
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && IsLoopback(url.host())))
        return QUrl();
    // A base path of "/v1/" becomes "/v1/api/newsletter-subscriber", without a doubled slash.
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path + QLatin1String(kSubscriberPath));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// Returns while the dialog is still open. The dialog deletes itself once closed, so the returned
// pointer must not be kept beyond that.
QDialog* VantorNewsletterManager::ShowNewsletterDialogFrom(QWidget* page, bool forceManual)
{
    KW_ASSERT_MAIN_THREAD();
    if (!page) page = KwApp_GetTopPage();
    if (!page) return nullptr;
    auto* dialog = new QDialog(page->window());
    dialog->setObjectName(QStringLiteral("NewsletterDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(KwLocalize(QStringLiteral("NEWSLETTER > TITLE")));
    dialog->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(dialog);
    auto* message = new QLabel(KwLocalize(QStringLiteral("NEWSLETTER > MSG")), dialog);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* name = new QLineEdit(dialog);
    name->setObjectName(QStringLiteral("newsletterName"));
    name->setPlaceholderText(KwLocalize(QStringLiteral("NEWSLETTER > NAME_HINT")));
    layout->addWidget(name);
    auto* email = new QLineEdit(dialog);
    email->setObjectName(QStringLiteral("newsletterEmail"));
    email->setPlaceholderText(KwLocalize(QStringLiteral("NEWSLETTER > EMAIL_HINT")));
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    layout->addWidget(email);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* notNow = new QPushButton(KwLocalize(QStringLiteral("NEWSLETTER > NOT_NOW")), dialog);
    notNow->setObjectName(QStringLiteral("newsletterNotNow"));
    auto* subscribe = new QPushButton(KwLocalize(QStringLiteral("NEWSLETTER > SUBSCRIBE")), dialog);
    subscribe->setObjectName(QStringLiteral("newsletterSubscribe"));
    subscribe->setDefault(true);
    buttons->addWidget(notNow);
    buttons->addWidget(subscribe);
    layout->addLayout(buttons);

    QPointer<QWidget> weakPage(page);
    // The count and date written here are what ShouldPromptAutomatically reads. Closing the dialog
    // in another way changes neither.
    QObject::connect(notNow, &QPushButton::clicked, dialog, [dialog, forceManual] {
        if (!forceManual) {
            (void)kNewsletterPromptCount.Set(kNewsletterPromptCount.Get() + 1);
            (void)kNewsletterLastPromptDate.Set(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        }
        dialog->close();
    });
    QObject::connect(subscribe, &QPushButton::clicked, dialog, [dialog, name, email, weakPage] {
        // The fields are read before close(), which gives the dialog up for deletion.
        const QString address = email->text().trimmed();
        const QString person = CutName(name->text());
        dialog->close();
        if (IsValidEmail(address)) {
            SubmitEmail(address, person, weakPage);
            return;
        }
        // The dialog comes back, asked for, once the alert is answered.
        Alert("NEWSLETTER > INVALID_EMAIL_TITLE", "NEWSLETTER > INVALID_EMAIL_MSG", [weakPage] {
            if (weakPage) ShowNewsletterDialogFrom(weakPage, true);
        });
    });
    dialog->open();
    return dialog;
}

void VantorNewsletterManager::SubmitEmail(const QString& email, const QString& name, QWidget* page)
{
    KW_ASSERT_MAIN_THREAD();
    Q_UNUSED(page);
    const QUrl url = SubscriberUrl();
    if (url.isEmpty()) {
        KwPrint("[VantorNewsletter] the service address is not https: %@", kNewsletterServiceAddress.Get());
        Alert("NEWSLETTER > ERROR_TITLE", "NEWSLETTER > ERROR_MSG");
        return;
    }
    // Both values are tidied again for callers other than the dialog. A second CutName can only
    // drop blanks that the first cut left at the end.
    const QJsonObject body{
        {QStringLiteral("email"), email.trimmed()},
        {QStringLiteral("name"), CutName(name)},
        {QStringLiteral("productSlug"), QStringLiteral("tessaro-plus")},
        {QStringLiteral("platform"), QLatin1String(kPlatformName)},
        {QStringLiteral("source"), QLatin1String(kSourceName)},
        {QStringLiteral("company"), QString()},
        {QStringLiteral("subscribed"), true},
        {QStringLiteral("is_owner"), true},
    };
    // The request is sent on a worker (the sending blocks); its answer is read on the main thread.
    auto request = std::make_shared<KwHTTPRequest>();
    request->url = url.toEncoded();
    request->method = "POST";
    request->headers = {"Content-Type: application/json", "Accept: application/json"};
    request->firstPart = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request->receiveLimit = kAnswerLimit;
    // Both lambdas share ownership of the request, so it lives until its answer has been read.
    _KwAsyncCreateTask("newsletter sign-up", __FILE__, __LINE__, "AUTO-QUEUE", 0, false, true, [request] {
        const bool sent = request->Send(kTimeoutMs / 1000.0);
        KwRunOnMainQueue("newsletter answer", 0, [request, sent] {
            // The code is the HTTP status of a failed answer, else the transfer's own error number.
            const int status = request->code >= 100 ? request->code : 0;
            const QString answer = QString::fromUtf8(request->receivedData).toLower();
            // A sent request succeeds whatever its code. Otherwise 409 means already subscribed,
            // and so does another HTTP status, such as 400, whose body holds "already" in any
            // case. Status 0 means the transfer itself failed, so the body is not consulted.
            if (sent) {
                (void)kNewsletterSubscribed.Set(true);
                Alert("NEWSLETTER > SUCCESS_TITLE", "NEWSLETTER > SUCCESS_MSG");
            } else if (status == 409 || (status > 0 && answer.contains(QLatin1String("already")))) {
                (void)kNewsletterSubscribed.Set(true);
                Alert("NEWSLETTER > ALREADY_TITLE", "NEWSLETTER > ALREADY_MSG");
            } else {
                KwPrint("[VantorNewsletter] sign-up failed: %d", request->code);
                Alert("NEWSLETTER > ERROR_TITLE", "NEWSLETTER > ERROR_MSG");
            }
        });
    });
}

// Each call adds one to the run count, so a second call in one launch would count it twice.
void InitGoogleAnalytics()
{
    float id = ShellSettingsTable::kUsageUserId.Get();
    // A stored identifier is kept from launch to launch; only 0, an infinity or NaN is replaced.
    if (id == 0 || !std::isfinite(id)) {
        // Spread over the float range, never 0; the top of the range is kept finite.
        const double made =
            double(QRandomGenerator::global()->generate() % 2147483646u) * 1.5845631565758269e29 + 1;
        // The clamp comes before the narrowing, because converting a double beyond the float range
        // is undefined.
        id = float(std::min(made, double(FLT_MAX)));
    }
    (void)ShellSettingsTable::kUsageUserId.Set(id);
    (void)ShellSettingsTable::kUsageRunCount.Set(ShellSettingsTable::kUsageRunCount.Get() + 1);
}
