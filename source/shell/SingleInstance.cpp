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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

namespace {

// A folder that only this user may enter: a real folder (not a link) owned by the user, closed to
// group and others.
bool IsPrivateFolder(const QByteArray& path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

// The user id of the other end of a connected local socket; -1 when it cannot be told.
long long PeerUser(const QLocalSocket& socket)
{
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0) return -1;
    struct ucred credentials
    {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return -1;
    return credentials.uid;
}

bool IsOwnUser(const QLocalSocket& socket)
{
    return PeerUser(socket) == (long long)::geteuid();
}

} // namespace

QString SingleInstance::GetPrivateFolder()
{
    // The session's runtime folder, when it is what it must be.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && IsPrivateFolder(runtime)) return QFile::decodeName(runtime);
    // Else a folder of this user's own in the temporary folder, made with mode 0700. One that is there
    // already but belongs to another user, is a link or is open to others is not used.
    const QByteArray own =
        QFile::encodeName(QDir::tempPath()) + "/tessaro-" + QByteArray::number(qulonglong(::geteuid()));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST) return QString();
    return IsPrivateFolder(own) ? QFile::decodeName(own) : QString();
}

QString SingleInstance::GetServerName(const QString& folder)
{
    const QString privateFolder = GetPrivateFolder();
    if (privateFolder.isEmpty()) return QString();
    // A name that differs per lock file (per data root) in the user's private folder.
    const QByteArray lockPath = QDir(folder).absoluteFilePath(QString::fromLatin1(kLockFileName)).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(lockPath, QCryptographicHash::Sha1).toHex().left(16);
    const QString name = privateFolder + QStringLiteral("/tessaro-%1.socket").arg(QString::fromLatin1(hash));
    // The path of a local socket holds at most 107 bytes.
    if (QFile::encodeName(name).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) return QString();
    return name;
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
    const QString name = GetServerName(folder);
    if (name.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs)) return false;
    // The paths go only to a copy run by this user.
    if (!IsOwnUser(socket)) {
        KwPrint("Tessaro+ refused to hand its files to a socket of another user");
        socket.abort();
        return false;
    }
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
    if (name.isEmpty()) {
        KwPrint(
            "Tessaro+ has no private folder for its socket; files opened later start a copy of their own");
        return false;
    }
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
        // Only this user's own copies may hand files over.
        if (!IsOwnUser(*socket)) {
            KwPrint("Tessaro+ refused a connection of another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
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
