#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <cstdlib>

// The private folder of a fuzz target that writes files for every input: its data root, cache, settings
// and shared data root (the environment points there, so nothing of the user's is ever touched), on a
// memory file system when there is one, where writing and syncing a file costs microseconds instead of
// a disk's milliseconds. Made once, never removed before the process ends.
inline QTemporaryDir& FuzzHome()
{
    static QTemporaryDir* home = [] {
        auto* made = QDir(QStringLiteral("/dev/shm")).exists()
                         ? new QTemporaryDir(QStringLiteral("/dev/shm/tessaro-fuzz-XXXXXX"))
                         : new QTemporaryDir();
        const QByteArray root = made->path().toUtf8();
        for (const char* sub : {"data", "cache", "config", "appgroup"})
            QDir(made->path()).mkpath(QString::fromLatin1(sub));
        setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
        setenv("TESSARO_TEST_APP_GROUP_PATH", (root + "/appgroup").constData(), 1);
        return made;
    }();
    return *home;
}
