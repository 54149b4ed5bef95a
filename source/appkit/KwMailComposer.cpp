/*
 * Builds a support mail and hands it to the desktop. KwApp_PresentFeedbackComposer reads the
 * options and passes the parts to KwApp_PresentEmailComposer, which writes the attachments into a
 * fresh folder and calls KwApp_ComposeMail; that one tries the launcher first and a "mailto:"
 * address second. Failure can show up at once, as a false answer, or later, when the started
 * program ends with a nonzero code, and the two cases take different routes to the same notice.
 * The copy address travels through the global gAppEmailComposer_cc.
 */
#include "KwMailComposer.h"

#include "KwApp.h"
#include "KwAppInternet.h"
#include "KwAppUtils.h"
#include "KwPage.h"
#include "KwViewState.h"
#include "KwWebPage.h"

#include "core/KwAppServices.h"
#include "core/KwChildProgram.h"
#include "core/KwFormat.h"
#include "core/KwLocalize.h"
#include "core/KwParse.h"
#include "core/KwPrint.h"
#include "core/KwStrFormat.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>

KwService<KwAppMailLauncher> gAppMailLauncher("mail launcher", "tests (xdg-email serves)",
                                              &KwApp_DefaultMailLauncher);
KwStr gAppEmailComposer_cc;
std::atomic<int32_t> gEmailComposerEntries{0};

namespace {

QString NoWatermarkListing()
{
    return QString();
}

} // namespace

KwService<KwAppDebugListing> gAppWatermarkDebugListing("debug text's watermark listing", "KwShell_Install",
                                                       &NoWatermarkListing);

namespace {

const QString kMailProgram = QStringLiteral("xdg-email");

// An empty address fails too, so callers need no separate test for a missing recipient or copy
// address.
bool IsSafeAddress(const QString& address)
{
    return !address.isEmpty() && !address.startsWith(QLatin1Char('-'));
}

// Leaves the mail step whatever way it is left.
struct EntryGuard
{
    // fetch_add gives the count before this entry: 0 for the first call, 1 for one made inside it.
    int32_t before = gEmailComposerEntries.fetch_add(1);
    ~EntryGuard() { gEmailComposerEntries.fetch_sub(1); }
};

// Answers the path when write() took all the bytes, else an empty string, which the caller reads
// as "do not attach". The file is closed on return, before its path is handed on.
QString WriteFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
    return path;
}

} // namespace

QStringList KwApp_MailArguments(const KwMailMessage& message)
{
    QStringList args{QStringLiteral("--utf8")};
    if (IsSafeAddress(message.cc)) args << QStringLiteral("--cc") << message.cc;
    if (!message.subject.isEmpty()) args << QStringLiteral("--subject") << message.subject;
    if (!message.body.isEmpty()) args << QStringLiteral("--body") << message.body;
    for (const QString& file : message.attachments) args << QStringLiteral("--attach") << file;
    if (IsSafeAddress(message.recipient)) args << message.recipient;
    return args;
}

QUrl KwApp_MailtoURL(const KwMailMessage& message)
{
    // The invalid address makes openMailto in KwApp_ComposeMail answer false.
    if (!IsSafeAddress(message.recipient)) return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(message.recipient);
    QUrlQuery query;
    if (IsSafeAddress(message.cc)) query.addQueryItem(QStringLiteral("cc"), message.cc);
    if (!message.subject.isEmpty()) query.addQueryItem(QStringLiteral("subject"), message.subject);
    if (!message.body.isEmpty()) query.addQueryItem(QStringLiteral("body"), message.body);
    // Every character that has a meaning in a query ("&", "=", "+", "#") is escaped in the values.
    QString text;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!text.isEmpty()) text += QLatin1Char('&');
        // The keys are plain words and need no escaping. A value "a+b & c" becomes
        // "a%2Bb%20%26%20c", so its "&" cannot start a new item.
        text += key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    // The text is already percent-encoded, hence StrictMode.
    if (!text.isEmpty()) url.setQuery(text, QUrl::StrictMode);
    return url;
}

bool KwApp_DefaultMailLauncher(const QString& program, const QStringList& arguments,
                               const std::function<void()>& failed)
{
    KwChildProgram mail;
    mail.program = program;
    mail.arguments = arguments;
    // Not left to itself: its exit status tells whether the message reached a mail program.
    return mail.Start([program, failed](int code) {
        // Runs after the launcher has returned, so it holds copies of the program name and the
        // handler. Code 0 counts as handed over.
        if (code == 0) return;
        KwPrint("Mail: %@ ended with %d", program, code);
        if (failed) failed();
    });
}

bool KwApp_ComposeMail(const KwMailMessage& message, std::function<void()> cannotCompose)
{
    const KwAppMailLauncher launch = gAppMailLauncher;
    // The opener's own answer counts: a desktop without a mail handler cannot compose.
    const auto openMailto = [message] {
        // The message is captured by value because this can run long after KwApp_ComposeMail has
        // returned, from the failure handler.
        const QUrl mailto = KwApp_MailtoURL(message);
        return mailto.isValid() && gAppURLOpener(mailto);
    };
    const auto failed = [openMailto, cannotCompose] {
        if (!openMailto() && cannotCompose) cannotCompose();
    };
    // When the launch is refused, the fallback's result goes straight back and cannotCompose is
    // not run: the caller must act on false itself. After a successful start, a later failure
    // arrives through the handler instead.
    if (launch(kMailProgram, KwApp_MailArguments(message), failed)) return true;
    return openMailto();
}

QString KwApp_NewMailFolder()
{
    // The last folder is kept until the next mail is composed, since nothing here tells when the
    // mail program has finished reading it.
    static QString previous;
    if (!previous.isEmpty()) QDir(previous).removeRecursively();
    // Cleared before the new folder is made, so a failure below leaves no stale path behind.
    previous.clear();
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("tessaro-mail-XXXXXX")));
    if (!folder.isValid()) return QString();
    folder.setAutoRemove(false); // the mail program reads the files after this call
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    previous = folder.path();
    return previous;
}

bool KwApp_PresentEmailComposer(const KwStr& recipient, const KwStr& subject, const KwStr& attachmentText,
                                const QImage& screenshot, const QString& filePath)
{
    const EntryGuard entry;
    // The guard is taken before this test, so a refused call also counts itself out when it
    // returns.
    if (entry.before > 0) return false;

    KwMailMessage message;
    message.recipient = recipient.GetQString();
    message.cc = gAppEmailComposer_cc.GetQString();
    message.subject = subject.GetQString();
    message.body = KwLocalize(QStringLiteral("KWAPP > FEEDBACK-DUMMY-TEXT"));

    const QString folder = KwApp_NewMailFolder();
    // Without a folder the mail still goes out, just without attachments. Likewise, an attachment
    // that cannot be written is dropped and the others stay.
    if (!folder.isEmpty()) {
        const QString tag = KwStrFormatDateTag(0).GetQString();
        if (!screenshot.isNull()) {
            const QString path = QDir(folder).filePath(QStringLiteral("Ts+ Support [%1].jpg").arg(tag));
            if (screenshot.save(path, "JPEG")) message.attachments << path;
        }
        if (!attachmentText.IsEmpty()) {
            const QString path = WriteFile(folder, QStringLiteral("Ts+ Support [%1].txt").arg(tag),
                                           attachmentText.GetQString().toUtf8());
            if (!path.isEmpty()) message.attachments << path;
        }
        // A folder or a missing path fails isFile(). The copy keeps the file's own name;
        // QFile::copy does not overwrite, so a name already taken in the folder means no
        // attachment.
        const QFileInfo file(filePath);
        if (!filePath.isEmpty() && file.isFile()) {
            const QString copy = QDir(folder).filePath(file.fileName());
            if (QFile::copy(file.absoluteFilePath(), copy)) message.attachments << copy;
        }
    }

    // Captures nothing, so the launcher can keep it and run it after this function has returned.
    const auto cannotEmail = [] {
        const QString cant = KwLocalize(QStringLiteral("KWLIB > CANT-EMAIL-1"));
        if (!cant.isEmpty())
            KwApp_PresentAlert(cant, KwLocalize(QStringLiteral("KWLIB > CANT-EMAIL-2")),
                               {KwApp_NoticeButtonTitle()});
    };
    if (KwApp_ComposeMail(message, cannotEmail)) return true;
    // KwApp_ComposeMail does not run the handler when it answers false, so the notice is shown
    // from here.
    cannotEmail();
    return false;
}

bool KwApp_PresentFeedbackComposer(const KwStr& address, const KwStr& options, const QImage& screenshot)
{
    // Owns the bytes that settings points into; it must live until the last option is read.
    const QByteArray text = options.GetQString().toUtf8();
    const char* settings = text.constData();
    const QByteArray subjectFormat = KwLocalize(QStringLiteral("KWAPP > FEEDBACK-EMAIL-SUBJECT")).toUtf8();
    const QString defaultSubject = QString::fromStdString(
        KwFormat(subjectFormat.constData(), KwApp_GetName(true), KwApp_GetVersion().GetQString()));
    char probe[2];
    // The answer alone matters, not the probed value: it tells a missing option (default subject)
    // from an empty one (no subject).
    const bool hasSubject = KwParseOutNamedSetting(settings, "EMAIL-SUBJECT", probe, sizeof probe);
    const KwStr subject =
        hasSubject ? KwParseOutStrSetting(settings, "EMAIL-SUBJECT") : KwStr(defaultSubject);
    // Set on each call and read back by KwApp_PresentEmailComposer, which has no parameter for it.
    gAppEmailComposer_cc = KwParseOutStrSetting(settings, "EMAIL-CC");
    const long long screen = KwParseOutInt64Setting(settings, "ATTACH-SCREEN", -1);
    KwStr attachText = KwParseOutStrSetting(settings, "ATTACH-TEXT");
    const QString attachFile = KwParseOutStrSetting(settings, "ATTACH-FILE").GetQString();

    // An image is never taken from a number in the options: -1 asks for a snapshot, anything else for
    // none, and a caller's own screenshot comes as the argument.
    QImage shot = screenshot;
    // A screenshot from the caller wins over a snapshot.
    if (shot.isNull() && screen == -1) {
        KwPage* root = KwApp_GetRootPage();
        if (root && KwApp_IsViewVisible(root)) shot = KwApp_SnapshotUIView(root, true, nullptr);
    }
    if (attachText.GetQString() == QLatin1String("-1")) attachText = KwStr(KwApp_GetDebugInfo());

    const QString to = address.GetQString();
    if (!to.isEmpty() && to.contains(QLatin1Char('@')))
        return KwApp_PresentEmailComposer(address, subject, attachText, shot, attachFile);
    return KwApp_PresentWebPage(address);
}

QString KwApp_GetDebugInfo()
{
    const QString rule = QStringLiteral("-------------------------");
    // This call has to fill gDeviceInfo, which is dereferenced right after.
    if (!gDeviceInfo) KwApp_GetDeviceInfo();
    const KwDeviceInfo& device = *gDeviceInfo;
    QStringList lines;
    // The system version is printed with two decimals, so 24.1 reads "24.10".
    lines << rule << QStringLiteral("APPLICATION/ENVIRONMENT:")
          << QStringLiteral("- Version: %1 (%2). Build Date: %3.").arg(gAppVersion, gAppBuild, gAppBuildDate)
          << QStringLiteral("- Launch Count: %1 (%2).")
                 .arg(gAppLaunchCount.load())
                 .arg(gLastVersionLaunchCount.load())
          << rule << QStringLiteral("- OS Version: %1.").arg(double(gOSVersion.load()), 0, 'f', 2)
          << QStringLiteral("- Device: %1 (%2/%3; CPUs: %4).")
                 .arg(device.machine, device.localizedModel, device.modelName)
                 .arg(device.cpuCount)
          << QStringLiteral("- Screen: %1x%2x%3.")
                 .arg(int(gScreenWidth.load()))
                 .arg(int(gScreenHeight.load()))
                 .arg(int(gScreenScale.load()))
          << QStringLiteral("- Device Name: <<%1>>.").arg(device.deviceName);
    if (!device.isSimulator) {
        auto size = [](int64_t bytes) { return KwStrFormatDataSize(bytes).GetQString(); };
        lines << rule << QStringLiteral("MEMORY USAGE:")
              << QStringLiteral("- RAM: %1/%2.").arg(size(KwApp_GetUsedMemory()), size(KwApp_GetFreeMemory()))
              << QStringLiteral("- Total Storage: %1.").arg(size(device.fileSystemSize))
              << QStringLiteral("- Available Storage: %1.").arg(size(device.fileSystemFreeSize));
    }
    lines << QString() << rule << QStringLiteral("ACTIVE WATERMARKS:");
    QString text = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // The listing follows the heading's line break; the default one adds nothing, and the text
    // then ends with the heading.
    text += gAppWatermarkDebugListing();
    return text;
}
