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
//
// The socket lives in a folder that only the user may enter ($XDG_RUNTIME_DIR, else "tessaro-<uid>" made
// with mode 0700 in the temporary folder), and both ends check that the other runs as the same user: the
// paths of the files a user opens never go to, or come from, another user's program.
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
    // The user's private folder for sockets; empty when there is none that is safe to use.
    static QString GetPrivateFolder();
    // The socket path that belongs to the lock file of the folder, in the private folder; empty when
    // there is no private folder (then nothing is forwarded or listened for).
    static QString GetServerName(const QString& folder);

    // Files of a second copy's arguments (options beginning with "-" are left out), made absolute. The
    // arguments are bytes, as the system gives them (file names need not be UTF-8); the text form takes
    // them as UTF-8.
    static QList<QByteArray> FilesOfArguments(const QList<QByteArray>& arguments);
    static QStringList FilesOfArguments(const QStringList& arguments);
    // Hands the arguments (files as bytes) to the running copy; false when it could not be reached in
    // time, or the socket is not one of this user's own copies.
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
