/*
 * Decides when to ask the user for a rating, and composes the mails to support and of a page. The
 * gate and its reset both build their key with RaterCounterKey, so they reach the same stored
 * number. The mail functions end in ShowEmailComposer, which writes an HTML body to a file,
 * attaches it and shows a notice when no mail can be composed.
 */
#include "KwAppPR.h"

#include "KwAppInternet.h"
#include "KwAppSettingsTable.h"
#include "KwMailComposer.h"

#include "core/KwAppServices.h"
#include "core/KwLocalize.h"
#include "platform/PlatformBundle.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>

#include <cmath>

namespace {

constexpr int kMaxCounterKeyBytes = 639;

} // namespace

QByteArray KwAppPR::RaterCounterKey()
{
    QString text = QString::fromUtf8(KwAppSettingsTable::kRateCounter.setting.key) +
                   QStringLiteral("%1-%2").arg(PlatformBundle::ExecutableName(), gAppVersion);
    QByteArray key = text.toUtf8();
    // The limit is in bytes but the cuts are in UTF-16 units, so the key is encoded again after
    // each cut. A surrogate pair goes as a whole, since half of one has no valid UTF-8 form.
    while (key.size() > kMaxCounterKeyBytes) {
        text.chop(text.size() >= 2 && text.at(text.size() - 1).isLowSurrogate() ? 2 : 1);
        key = text.toUtf8();
    }
    return key.replace('/', '_'); // a version text never names another folder
}

bool KwAppPR::ShallAskToRateInAppStore()
{
    if (!KwApp_IsInternetReady(KwStr())) return false;
    const QByteArray key = RaterCounterKey();
    const KwSetting<int32_t>& counter = KwAppSettingsTable::kRateCounter.setting;
    const int n = counter.GetFor(key.constData());
    // Must come before the write: storing -1 + 1 would give 0 and start the count again.
    if (n == -1) return false;
    // A count that cannot be written asks again later: nothing is lost.
    (void)counter.SetFor(key.constData(), n + 1);
    // n is the count before this pass: starting from 0, the third, eighth and 22nd passes answer
    // true.
    return n == 2 || n == 7 || n == 21;
}

void KwAppPR::ResetAppStoreRater()
{
    (void)KwAppSettingsTable::kRateCounter.setting.DeleteFor(RaterCounterKey().constData()); // best effort
}

bool KwApp_PresentAppStoreRaterPage(uint64_t storeAppId)
{
    Q_UNUSED(storeAppId);
    return false;
}

namespace {

constexpr qint64 kMaxPageBytes = 16LL * 1024 * 1024;

QString ServiceSubject()
{
    return QStringLiteral("RE: Tessaro+ %1").arg(gAppVersion);
}

} // namespace

void KwAppPR::ShowEmailComposer(const KwStr& subject, const KwStr& recipient, const KwStr& htmlBody)
{
    KwMailMessage message;
    message.recipient = recipient.GetQString();
    message.subject = subject.GetQString();
    if (!htmlBody.IsEmpty()) {
        const QString folder = KwApp_NewMailFolder();
        QFile page(QDir(folder).filePath(KwApp_GetName(true) + QStringLiteral(".html")));
        const QByteArray bytes = htmlBody.GetQString().toUtf8();
        // The file closes at the end of this block, so its bytes are written out before the
        // composer gets its name.
        if (!folder.isEmpty() && page.open(QIODevice::WriteOnly) && page.write(bytes) == bytes.size())
            message.attachments << page.fileName();
    }
    const auto cannotSend = [] {
        KwApp_PresentAlert(KwLocalize(QStringLiteral("KWAPP_PR_CANT_SEND_EMAIL")), QString(),
                           {KwApp_NoticeButtonTitle()});
    };
    if (!KwApp_ComposeMail(message, cannotSend)) cannotSend();
}

void KwAppPR::AskToSendPromoWebPage(const KwStr& pagePath, const KwStr& subject)
{
    QString path = pagePath.GetQString();
    if (path.isEmpty()) return;
    if (!path.contains(QLatin1Char('/'))) path = QDir(PlatformBundle::ResourcesPath()).filePath(path);
    QFile file(path);
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() > kMaxPageBytes ||
        !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString page = decoder.decode(bytes);
    // The decoder does its work when its result becomes the QString above, so an error is known
    // only now. One malformed sequence drops the whole page.
    if (decoder.hasError()) return;
    ShowEmailComposer(subject.IsEmpty() ? KwStr(ServiceSubject()) : subject, KwStr(), KwStr(page));
}

bool KwAppPR::AskForCustomerSupport(const KwStr& recipient, const KwStr& message)
{
    Q_UNUSED(message);
    if (recipient.GetQString().contains(QLatin1Char('@')))
        ShowEmailComposer(KwStr(ServiceSubject()), recipient, KwStr());
    return KwAppSettingsTable::kCustomerHappy.Delete();
}
