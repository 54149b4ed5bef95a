/*
 * Keeps the program's arguments as raw bytes and turns them into paths that code working with
 * QString can open. A name that survives the conversion to QString and back is used directly. For
 * other names, Existing gives a symbolic link with a readable name, and Output gives a hidden name
 * in the target's folder. After writing to a path from Output, the caller passes it to Settle,
 * which renames the file to the bytes that were asked for.
 */
#include "CommandLineArguments.h"

#include "core/KwFilePath.h"
#include "media/KwMediaAssets.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStringDecoder>
#include <QtCore/QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

// Copies the arguments, argv[0] included, and stops at a null entry even if argc promises more.
QList<QByteArray> CommandLineArguments::Of(int argc, char** argv)
{
    QList<QByteArray> arguments;
    for (int i = 0; i < argc && argv && argv[i]; ++i) arguments.append(QByteArray(argv[i]));
    return arguments;
}

// Bytes that are not valid UTF-8 are read as Latin-1, so a lone byte E9 shows as "é". The result
// is for reading and for link names; it need not encode back to the same bytes.
QString CommandLineArguments::Text(const QByteArray& argument)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(argument);
    return decoder.hasError() ? QString::fromLatin1(argument) : text;
}

// With UTF-8 names a stray byte FF decodes to the replacement character, which encodes to three
// other bytes, so the comparison fails.
bool CommandLineArguments::IsTextName(const QByteArray& argument)
{
    return QFile::encodeName(QFile::decodeName(argument)) == argument;
}

// Relative arguments are joined to the current folder at the time of the call: in /home/u,
// "x/../b.jpg" gives /home/u/b.jpg. The dots are resolved in the text alone, without looking at
// the disk.
QByteArray CommandLineArguments::AbsolutePath(const QByteArray& argument)
{
    const QByteArray path =
        argument.startsWith('/') ? argument : QFile::encodeName(QDir::currentPath()) + '/' + argument;
    // Latin-1 keeps every byte as one character: the cleaning works on the slashes and dots alone.
    return QDir::cleanPath(QString::fromLatin1(path)).toLatin1();
}

QUrl CommandLineArguments::UrlOf(const QByteArray& argument)
{
    return KwMediaAssets::GetUrlOfPathBytes(AbsolutePath(argument));
}

// A file whose name begins with a dash has to be given as "./-a.jpg"; a lone "-" is not a file
// either.
bool CommandLineArguments::IsFileArgument(const QByteArray& argument)
{
    return !argument.isEmpty() && !argument.startsWith('-');
}

bool CommandLineArguments::IsFolder(const QByteArray& argument)
{
    struct stat info = {};
    return ::stat(AbsolutePath(argument).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Device and inode decide, so two spellings, a link and its target, or two hard links count as the
// same file. If either path cannot be read, the answer is false.
bool CommandLineArguments::IsSameFile(const QByteArray& one, const QByteArray& other)
{
    struct stat a = {}, b = {};
    return ::stat(AbsolutePath(one).constData(), &a) == 0 &&
           ::stat(AbsolutePath(other).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

CommandLinePaths::CommandLinePaths() = default;

CommandLinePaths::~CommandLinePaths() = default;

// Returns an empty string on any failure. The folder is made at the first need and removed with
// this object, so the links are valid only while it lives.
QString CommandLinePaths::Link(const QByteArray& target, const QString& name)
{
    if (!folder_) {
        // In the caches folder: the temporary folder's files are never opened through a link.
        folder_ = std::make_unique<QTemporaryDir>(KwFilePath::GetCachePath().GetQString() +
                                                  QStringLiteral("/arguments-XXXXXX"));
        if (!folder_->isValid()) return QString();
    }
    // Each link in a folder of its own: two arguments of the same name never meet.
    const QString dir = folder_->filePath(QString::number(links_++));
    if (!QDir().mkdir(dir)) return QString();
    const QString link = dir + QLatin1Char('/') + name;
    return ::symlink(target.constData(), QFile::encodeName(link).constData()) == 0 ? link : QString();
}

QString CommandLinePaths::Existing(const QByteArray& argument)
{
    if (CommandLineArguments::IsTextName(argument)) return QFile::decodeName(argument);
    const QByteArray path = CommandLineArguments::AbsolutePath(argument);
    const QString link = Link(path, CommandLineArguments::Text(path.mid(path.lastIndexOf('/') + 1)));
    return link.isEmpty() ? CommandLineArguments::Text(argument) : link;
}

// A text name is returned as it is and not recorded, so Settle has nothing to do for it. Otherwise
// the hidden file goes into the target's own folder, through a link if the folder's name is not
// text either, which lets the final rename stay within one folder.
QString CommandLinePaths::Output(const QByteArray& argument)
{
    if (CommandLineArguments::IsTextName(argument)) return QFile::decodeName(argument);
    const QByteArray path = CommandLineArguments::AbsolutePath(argument);
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? path.left(slash) : QByteArray("/");
    const QString suffix = QFileInfo(CommandLineArguments::Text(path.mid(slash + 1))).suffix();
    // A name of its own, so that no other file of the folder is written over on the way.
    const QString stem = QStringLiteral(".tessaro-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate64(), 0, 36);
    const QString folderPath =
        CommandLineArguments::IsTextName(folder) ? QFile::decodeName(folder) : Existing(folder);
    const QString output =
        folderPath + QLatin1Char('/') + stem + (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
    outputs_.insert(output, Planned{path, stem});
    return output;
}

// A path that Output did not record counts as settled. On failure the reason is written to error,
// which must not be null.
bool CommandLinePaths::Settle(const QString& output, QString* error)
{
    const auto asked = outputs_.constFind(output);
    if (asked == outputs_.cend()) return true;
    const QFileInfo planned(output);
    QString written = planned.exists() ? output : QString();
    QByteArray target = asked->target;
    if (written.isEmpty()) {
        // Written under another extension: the one file of the hidden name's stem.
        const QStringList found =
            planned.dir().entryList({asked->stem + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
        // With no match or several, there is no telling which file is the result.
        if (found.size() != 1) {
            *error = QStringLiteral("The written file was not found.");
            return false;
        }
        written = planned.dir().filePath(found.first());
        // The target takes the extension really written: a name ending in ".jpg" whose file came
        // out as ".png" loses 4 bytes and gains ".png". A dot at position 0 starts a hidden name,
        // not an extension, so there the new one is appended.
        const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
        const qsizetype dot = name.lastIndexOf('.');
        if (dot > 0) target.chop(name.size() - dot);
        target += '.' + QFile::encodeName(QFileInfo(found.first()).suffix());
    }
    // rename replaces an existing target. If it fails, the message is built before the hidden file
    // is removed, as the removal could change errno.
    if (::rename(QFile::encodeName(written).constData(), target.constData()) != 0) {
        *error = QStringLiteral("%1 cannot be written: %2")
                     .arg(CommandLineArguments::Text(target), QString::fromLocal8Bit(std::strerror(errno)));
        (void)QFile::remove(written);
        return false;
    }
    return true;
}
