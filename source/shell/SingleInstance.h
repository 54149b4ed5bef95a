#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QLocalServer;

// One copy of the application per user: an exclusive advisory lock on "mac-single-instance.lock" in the
// shared data root, held for the life of the process. The copy that holds it listens on a local socket
// named after the lock file; a second copy hands its file arguments over that socket, so files opened
// while the application runs reach the running copy instead of being lost, and then ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kLockFileName = "mac-single-instance.lock";
    // The largest message a running copy accepts from a second one.
    static constexpr qint64 kMaxMessageBytes = 1 << 20;

    enum class LockResult
    {
        Acquired,      // this copy holds the lock
        HeldElsewhere, // another copy runs
        Failed         // the folder, the file or the lock failed (logged)
    };

    // Takes the lock in the folder (made with its parents when missing). The descriptor of an acquired
    // lock is never closed. Logs the refusals.
    static LockResult AcquireLock(const QString& folder);
    // The socket name that belongs to the lock file of the folder.
    static QString GetServerName(const QString& folder);

    // Files of a second copy's arguments (options beginning with "-" are left out), made absolute. The
    // arguments are bytes, as the system gives them (file names need not be UTF-8); the text form takes
    // them as UTF-8.
    static QList<QByteArray> FilesOfArguments(const QList<QByteArray>& arguments);
    static QStringList FilesOfArguments(const QStringList& arguments);
    // Hands the arguments (files as bytes) to the running copy; false when it could not be reached in
    // time.
    static bool ForwardFiles(const QString& folder, const QList<QByteArray>& arguments, int timeoutMs = 3000);
    static bool ForwardFiles(const QString& folder, const QStringList& files, int timeoutMs = 3000);

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;
    // Listens for second copies (the lock must be held). False when the socket could not be made.
    bool Listen(const QString& folder);

signals:
    // Arguments handed over by a second copy (files as bytes), in their order.
    void filesReceived(const QList<QByteArray>& files);

private:
    void OnConnection();

    QLocalServer* server_ = nullptr;
};
