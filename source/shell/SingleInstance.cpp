#include "SingleInstance.h"

#include "CommandLineArguments.h"

#include "core/KwFile.h"
#include "core/KwPrint.h"
#include "core/KwQtEdge.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

SingleInstance::LockResult SingleInstance::AcquireLock(const QString& folder)
{
    if (folder.isEmpty()) {
        KwPrint("Tessaro+ cannot create its single-instance lock directory: %@", QStringLiteral("(null)"));
        return LockResult::Failed;
    }
    if (!QDir().mkpath(folder)) {
        KwPrint("Tessaro+ cannot create its single-instance lock directory: %@", folder);
        return LockResult::Failed;
    }
    const QByteArray path = QDir(folder).filePath(QString::fromLatin1(kLockFileName)).toUtf8();
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        KwPrint("Tessaro+ cannot open its single-instance lock (%d)", errno);
        return LockResult::Failed;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return LockResult::Acquired; // the descriptor stays open: the lock ends with the process
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
        KwPrint("Tessaro+ is already running; closing this duplicate");
        return LockResult::HeldElsewhere;
    }
    KwPrint("Tessaro+ cannot acquire its single-instance lock (%d)", error);
    return LockResult::Failed;
}

QString SingleInstance::GetServerName(const QString& folder)
{
    // A short name (socket paths are limited) that differs per lock file and per user.
    const QByteArray lockPath = QDir(folder).absoluteFilePath(QString::fromLatin1(kLockFileName)).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(lockPath, QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("tessaro-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

QList<QByteArray> SingleInstance::FilesOfArguments(const QList<QByteArray>& arguments)
{
    QList<QByteArray> files;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (CommandLineArguments::IsFileArgument(arguments[i]))
            files.append(CommandLineArguments::AbsolutePath(arguments[i]));
    return files;
}

QStringList SingleInstance::FilesOfArguments(const QStringList& arguments)
{
    QList<QByteArray> bytes;
    for (const QString& argument : arguments) bytes.append(QFile::encodeName(argument));
    QStringList files;
    for (const QByteArray& file : FilesOfArguments(bytes)) files.append(QFile::decodeName(file));
    return files;
}

bool SingleInstance::ForwardFiles(const QString& folder, const QStringList& files, int timeoutMs)
{
    QList<QByteArray> bytes;
    for (const QString& file : files) bytes.append(QFile::encodeName(file));
    return ForwardFiles(folder, bytes, timeoutMs);
}

bool SingleInstance::ForwardFiles(const QString& folder, const QList<QByteArray>& arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(GetServerName(folder));
    if (!socket.waitForConnected(timeoutMs)) return false;
    // Paths are separated by NUL bytes, the one byte no path can hold.
    QByteArray message;
    for (const QByteArray& argument : arguments) message += argument + '\0';
    if (message.size() > kMaxMessageBytes) return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Listen(const QString& folder)
{
    const QString name = GetServerName(folder);
    // Holding the lock, this copy is the only one: a socket left by a copy that crashed can go.
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        KwPrint("Tessaro+ cannot listen for other copies: %@", server_->errorString());
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this,
            [this] { KwRunAtQtEdge("SingleInstance::newConnection", [this] { OnConnection(); }); });
    return true;
}

void SingleInstance::OnConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() > kMaxMessageBytes) {
                KwPrint("Tessaro+ refused an oversized message of another copy");
                buffer->clear();
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            KwRunAtQtEdge("SingleInstance::disconnected", [&] {
                *buffer += socket->readAll();
                QList<QByteArray> files;
                for (const QByteArray& part : buffer->split('\0'))
                    if (!part.isEmpty() && part.size() <= kMaxMessageBytes) files.append(part);
                socket->deleteLater();
                if (!files.isEmpty()) emit filesReceived(files);
            });
        });
    }
}
