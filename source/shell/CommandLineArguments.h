#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <memory>

class QTemporaryDir;

// The program's arguments as the system gives them: bytes. A file's name on Linux is any bytes but NUL
// and the slash, and need not be UTF-8 (a name written by another system, "caf\xE9.jpg"); Qt's text
// arguments turn such bytes into replacement characters, which name no file. Files named on the command
// line are therefore read as bytes, as the folder import reads the names it finds.
class CommandLineArguments
{
public:
    // The arguments of main, the program's own name first.
    static QList<QByteArray> Of(int argc, char** argv);
    // An argument as text, for options and messages (bytes that are no UTF-8 as their Latin-1 reading).
    static QString Text(const QByteArray& argument);
    // True when the argument's bytes are UTF-8 that Qt's file names give back unchanged.
    static bool IsTextName(const QByteArray& argument);
    // The absolute, cleaned path of a file argument, as bytes (relative to the current folder).
    static QByteArray AbsolutePath(const QByteArray& argument);
    // The file URL of a file argument: its absolute path, bytes that are no UTF-8 kept (percent-encoded).
    static QUrl UrlOf(const QByteArray& argument);
    // True for an argument that names a file (not empty, no option).
    static bool IsFileArgument(const QByteArray& argument);
    // True when the argument names an existing folder.
    static bool IsFolder(const QByteArray& argument);
    // True when both arguments name one existing file.
    static bool IsSameFile(const QByteArray& one, const QByteArray& other);
};

// Paths that the program's text-based file code can open for arguments whose names are no UTF-8: each
// such file or folder is reached through a symbolic link in a private folder of the caches folder,
// named by the readable form of its name (Text); a UTF-8 argument is used as it is. The links go with
// the object.
class CommandLinePaths
{
public:
    CommandLinePaths();
    ~CommandLinePaths();

    // A path that opens the existing file (or folder) the argument names.
    QString Existing(const QByteArray& argument);
    // A path at which to write the file the argument names: the argument itself when it is UTF-8, else
    // a hidden name of its own in the file's folder (reached through a link when that folder's name is no
    // UTF-8), which Settle moves to the name asked for.
    QString Output(const QByteArray& argument);
    // Moves what was written for a path that Output made (at that path, or under the other extension an
    // export gave it) to the name its argument asked for (with that extension).
    // A UTF-8 output is left where it is. False with the reason when nothing was there or the move
    // failed.
    bool Settle(const QString& output, QString* error);

private:
    QString Link(const QByteArray& target, const QString& name);

    std::unique_ptr<QTemporaryDir> folder_;
    int links_ = 0;
    struct Planned
    {
        QByteArray target; // the path asked for
        QString stem;      // the hidden name without its extension
    };
    QHash<QString, Planned> outputs_; // by the hidden path
};
