/*
 * Feeds outside signs of memory shortage into two global flags, gMemoryIsLow and
 * gMemoryIsCritical, and tells the root page when they change. KwApp_InitMemoryWarnings resets the
 * flags, picks the files and passes them to Watch, whose timer then drives Poll. Poll and
 * OnPortalWarning both end in Warn, which raises the state and restarts the one-shot timer that
 * later clears it.
 */
#include "KwMemoryMonitor.h"

#include "KwApp.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtDBus/QDBusConnection>

namespace {

constexpr int kPollMs = 2000;
constexpr int kClearMs = 3500;
constexpr qint64 kMaxFileBytes = 4096; // these files hold a few short lines

QPointer<KwMemoryMonitor> gMonitor;

void NotifyRootPage()
{
    if (KwPage* root = KwApp_GetRootPage()) root->OnMemoryLow();
}

// The clearing step, run once 3.5 s after the last warning: it ends the low state.
QTimer& ClearTimer()
{
    // Made at first use as a child of the application object, which must exist by then.
    static QTimer* timer = [] {
        auto* made = new QTimer(QCoreApplication::instance());
        made->setSingleShot(true);
        QObject::connect(made, &QTimer::timeout, [] {
            if (!gMemoryIsLow) return;
            // Both flags are cleared before the page is told, so it sees the normal state.
            gMemoryIsLow = false;
            gMemoryIsCritical = false;
            NotifyRootPage();
        });
        return made;
    }();
    return *timer;
}

// The lines of a small text file, read in bounded memory; empty when it cannot be read.
QStringList ReadLines(const QString& path)
{
    if (path.isEmpty()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.read(kMaxFileBytes)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The "avg10" share of a PSI line ("some avg10=1.50 avg60=... total=..."), -1 when missing.
double Avg10(const QStringList& lines, QLatin1String kind)
{
    for (const QString& line : lines) {
        // The added space makes the whole first word match. "full avg10=7.25 avg60=..." gives 7.25
        // for "full".
        if (!line.startsWith(kind + QLatin1Char(' '))) continue;
        static const QRegularExpression avg(QStringLiteral("\\bavg10=([0-9.]+)"));
        const QRegularExpressionMatch match = avg.match(line);
        bool ok = false;
        const double value = match.hasMatch() ? match.captured(1).toDouble(&ok) : -1;
        return ok ? value : -1;
    }
    // -1 lies below both thresholds, so missing figures raise no warning.
    return -1;
}

int64_t EventCount(const QStringList& lines, QLatin1String name)
{
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = false;
        // The whole name must match, so "oom" does not pick up the line "oom_kill 3".
        if (parts.size() == 2 && parts[0] == name) {
            const qlonglong value = parts[1].toLongLong(&ok);
            return ok ? value : 0;
        }
    }
    return 0;
}

// This process's cgroup folder (the unified hierarchy), or empty.
QString CgroupFolder()
{
    for (const QString& line : ReadLines(QStringLiteral("/proc/self/cgroup"))) {
        // "0::/user.slice/app" gives "/sys/fs/cgroup/user.slice/app"; the root "/" adds nothing.
        if (!line.startsWith(QLatin1String("0::"))) continue;
        const QString path = line.mid(3).trimmed();
        if (path.contains(QLatin1String(".."))) return QString();
        return QStringLiteral("/sys/fs/cgroup") + (path == QLatin1String("/") ? QString() : path);
    }
    return QString();
}

} // namespace

KwMemoryMonitor::KwMemoryMonitor(QObject* parent) : QObject(parent)
{
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &KwMemoryMonitor::Poll);
}

KwMemoryMonitor* KwMemoryMonitor::Get()
{
    return gMonitor;
}

void KwMemoryMonitor::Watch(const QString& pressureFile, const QString& eventsFile)
{
    pressureFile_ = pressureFile;
    eventsFile_ = eventsFile;
    // With -1 the Poll below just records the event counts. High pressure can still warn in that
    // same call.
    high_ = limit_ = -1;
    Poll(); // the counts so far are no news
    if (pressureFile_.isEmpty() && eventsFile_.isEmpty())
        poll_.stop();
    else
        poll_.start();
}

void KwMemoryMonitor::Poll()
{
    bool warn = false, critical = false;
    const QStringList pressure = ReadLines(pressureFile_);
    // "full" is tested first: full 6 is critical, while full 1 with some 12 is an ordinary
    // warning.
    if (Avg10(pressure, QLatin1String("full")) >= kFullStallPercent)
        critical = true;
    else if (Avg10(pressure, QLatin1String("some")) >= kSomeStallPercent)
        warn = true;

    const QStringList events = ReadLines(eventsFile_);
    // An unreadable file keeps the old counts. Taking it as zeros would make all past events look
    // new at the next reading.
    if (!events.isEmpty()) {
        const int64_t high = EventCount(events, QLatin1String("high"));
        // One sum for three counters: 4, 1 and 1 give 6, and a later 7 is critical.
        const int64_t limit = EventCount(events, QLatin1String("max")) +
                              EventCount(events, QLatin1String("oom")) +
                              EventCount(events, QLatin1String("oom_kill"));
        if (limit_ >= 0 && limit > limit_) critical = true;
        if (high_ >= 0 && high > high_) warn = true;
        high_ = high;
        limit_ = limit;
    }
    if (critical || warn) Warn(critical);
}

void KwMemoryMonitor::OnPortalWarning(uchar level)
{
    Warn(level >= 255);
}

// From normal, a critical warning runs the loop twice and the page hears both steps. Ordinary
// warnings take one step each: the first sets low, the second critical, and a third changes
// nothing.
void KwMemoryMonitor::Warn(bool critical)
{
    // One step per warning; a critical one takes every step left.
    do {
        if (!gMemoryIsLow) {
            gMemoryIsLow = true;
            NotifyRootPage();
        } else if (!gMemoryIsCritical) {
            gMemoryIsCritical = true;
            NotifyRootPage();
        } else {
            break;
        }
    } while (critical && !gMemoryIsCritical);

    // Restarted even when no step was left. Polls come every 2000 ms, so lasting pressure restarts
    // these 3500 ms before they run out.
    ClearTimer().start(kClearMs);
}

void KwApp_InitMemoryWarnings()
{
    gMemoryIsLow = false;
    gMemoryIsCritical = false;
    ClearTimer().stop();
    delete gMonitor.data();
    gMonitor = new KwMemoryMonitor(QCoreApplication::instance());

    const QString cgroup = CgroupFolder();
    QString pressure = cgroup.isEmpty() ? QString() : cgroup + QStringLiteral("/memory.pressure");
    // The cgroup's own file is preferred to the system-wide one; an empty path switches the source
    // off in Watch.
    if (pressure.isEmpty() || !QFile::exists(pressure)) pressure = QStringLiteral("/proc/pressure/memory");
    if (!QFile::exists(pressure)) pressure.clear();
    QString events = cgroup.isEmpty() ? QString() : cgroup + QStringLiteral("/memory.events");
    if (!QFile::exists(events)) events.clear();
    gMonitor->Watch(pressure, events);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"),
                    QStringLiteral("/org/freedesktop/portal/desktop"),
                    QStringLiteral("org.freedesktop.portal.MemoryMonitor"),
                    QStringLiteral("LowMemoryWarning"), gMonitor, SLOT(OnPortalWarning(uchar)));
}
