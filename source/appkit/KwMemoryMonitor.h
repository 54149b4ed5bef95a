#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <cstdint>

// Memory warnings on Linux. Three sources raise them: the kernel's memory pressure information (PSI: the
// cgroup's "memory.pressure", else "/proc/pressure/memory"), the cgroup's memory events ("memory.events":
// more "high" events, or more "max", "oom" or "oom_kill" events, since the last look) and the desktop
// portal's memory monitor (its LowMemoryWarning signal). The files are read every 2 s.
//
// Each warning moves the memory state one step: normal → low (gMemoryIsLow) → critical
// (gMemoryIsCritical); a critical warning (PSI's "full" stall, the cgroup at its limit, the portal's
// critical level) goes all the way. The root page hears OnMemoryLow at every change of the state. 3.5 s
// after the last warning the state is normal again, and the root page hears it once more. Main thread.
class KwMemoryMonitor : public QObject
{
    Q_OBJECT

public:
    // The one monitor of the process (made by KwApp_InitMemoryWarnings), or null.
    static KwMemoryMonitor* Get();

    // The files it reads; empty leaves a source out. Reading starts from what they hold now.
    void Watch(const QString& pressureFile, const QString& eventsFile);
    // Reads the files once (the timer does it every 2 s).
    void Poll();

    // One warning (from any source).
    static void Warn(bool critical);

    // "some" stalls for this share (percent, over the last 10 s) of the time give a warning; "full"
    // stalls for this share give a critical one.
    static constexpr double kSomeStallPercent = 10;
    static constexpr double kFullStallPercent = 5;

public slots:
    // The portal's LowMemoryWarning: levels 50 (low) and 100 (medium) warn, 255 (critical) is critical.
    void OnPortalWarning(uchar level);

private:
    explicit KwMemoryMonitor(QObject* parent);
    friend void KwApp_InitMemoryWarnings();

    QString pressureFile_, eventsFile_;
    int64_t high_ = -1, limit_ = -1; // the event counts last read; -1 before the first reading
    QTimer poll_;
};

// Clears the memory state and starts the monitor on this process's cgroup and the portal (again: an
// earlier monitor is replaced). Called by KwApp_Init.
void KwApp_InitMemoryWarnings();
