#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

// The change signal of every setting (KwSetting.h): Changed carries the key whose value changed. It is
// emitted once for each real change, on the thread that made it; a receiver on another thread connects
// with a queued connection.
class KwSettingsNotifier : public QObject
{
    Q_OBJECT

public:
    // The one notifier of the process (never deleted).
    static KwSettingsNotifier& Get();
    // Emits Changed for the key.
    static void Tell(const QString& key);

signals:
    void Changed(const QString& key);

private:
    KwSettingsNotifier() = default;
};
