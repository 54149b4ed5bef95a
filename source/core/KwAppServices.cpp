/*
 * Holds the application's identity values and implements the alert, drawing quality and URL
 * helpers. KwApp_PresentAlert trims the button list and calls the presenter, directly on the main
 * thread or through the event queue from another. The identity strings have no lock, unlike the
 * atomic version and orientation, so they must not change once other threads read them.
 */
#include "KwAppServices.h"

#include "KwMainThread.h"
#include "KwQtEdge.h"

#include "KwPrint.h"
#include "KwStrResolve.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtGui/QPainter>

#include <cctype>
#include <cerrno>

QString gAppName;
QString gAppTitle;
QString gAppVersion;
std::atomic<float> gOSVersion{0.0f};
std::atomic<int64_t> gOrientation{0};

KwService<KwAppAlertPresenter> gAppAlertPresenter("alert presenter", "the alerts of appkit",
                                                  &KwApp_HeadlessAlertPresenter);

QString KwApp_GetName(bool title)
{
    const QString& name = title ? gAppTitle : gAppName;
    if (!name.isEmpty()) return name;
    return QString::fromLocal8Bit(program_invocation_short_name);
}

bool KwApp_IsMainThread()
{
    return KwIsMainThread();
}

QObject* KwApp_HeadlessAlertPresenter(const QString& title, const QString& message,
                                      const QStringList& buttons, const KwAlertCompletion& completion)
{
    QStringList resolved;
    for (const QString& button : buttons) resolved.append(KwStrResolve(button));
    KwPrint("Alert: %@ | %@ | [%@]", KwStrResolve(title), KwStrResolve(message),
            resolved.join(QLatin1String("] [")));
    // The completion runs before this function returns, so whatever it uses must be ready before
    // the alert is presented.
    if (completion) completion(0);
    return nullptr;
}

QObject* KwApp_PresentAlert(const QString& title, const QString& message, const QStringList& buttons,
                            KwAlertCompletion completion)
{
    QStringList titles;
    for (const QString& button : buttons) {
        // An empty title that is not null is kept: "A", "", null, "B" gives "A" and "".
        if (button.isNull() || titles.size() == 5) break;
        titles.append(button);
    }
    if (!KwApp_IsMainThread()) {
        // The texts and the completion are captured by value because the caller's may be gone when
        // the queued call runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [title, message, titles, completion = std::move(completion)] {
                KwRunAtQtEdge("KwApp_PresentAlert", [&] {
                    // The presenter is looked up when the queued call runs, so one installed in
                    // the meantime is used.
                    if (gAppAlertPresenter) gAppAlertPresenter(title, message, titles, completion);
                });
            },
            Qt::QueuedConnection);
        return nullptr;
    }
    return gAppAlertPresenter ? gAppAlertPresenter(title, message, titles, completion) : nullptr;
}

void KwApp_SetDrawingQuality(QPainter* painter, const char* quality)
{
    if (!painter) return;
    const char letter = quality && *quality ? char(std::toupper(static_cast<unsigned char>(*quality))) : 'L';
    // All three hints are set on each call, so nothing of an earlier quality remains on the
    // painter.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, letter == 'H' || letter == 'M');
    painter->setRenderHint(QPainter::Antialiasing, letter == 'M');
    painter->setRenderHint(QPainter::TextAntialiasing, letter == 'M');
}

QUrl KwApp_MakeURL(const KwStr& text)
{
    const QString path = text.GetQString();
    if (path.isEmpty()) return QUrl();
    const qsizetype scheme = path.indexOf(QLatin1String("://"));
    if (scheme >= 1 && scheme <= 23) {
        const QUrl url(path, QUrl::StrictMode);
        return url.isValid() ? url : QUrl();
    }
    // Made absolute by hand: Qt takes a path that begins with ":" for one of its resources.
    QString absolute =
        path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    // The slash matters when relative URLs are resolved: "c" against "/a/b/" gives "/a/b/c", but
    // against "/a/b" it gives "/a/c".
    if (!absolute.endsWith(QLatin1Char('/')) && QFileInfo(absolute).isDir()) absolute += QLatin1Char('/');
    return QUrl::fromLocalFile(absolute);
}
