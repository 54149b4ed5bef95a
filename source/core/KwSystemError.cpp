/*
 * Turns error codes into words for the user. KwSystemErrorReason gives a fragment, from the table
 * when the code is listed and otherwise from the C library; KwSystemErrorMessage builds a sentence
 * around it, naming the folder when a path is given. An empty string means there is nothing
 * specific to say, and the message function passes it on.
 */
#include "KwSystemError.h"

#include "KwBaseText.h"
#include "KwStatus.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

// Maps a code to the key of its text. Codes may share a key, as ENFILE and EMFILE do; the first
// entry with a matching code wins.
struct Reason
{
    int code;
    const char* key;
};

// The codes with words of their own; the texts are base texts (KwBaseText.cpp, the string tables).
constexpr Reason kReasons[] = {
    {ENOSPC, "KW-SYSERR > ENOSPC"},
    {EDQUOT, "KW-SYSERR > EDQUOT"},
    {EROFS, "KW-SYSERR > EROFS"},
    {EACCES, "KW-SYSERR > EACCES"},
    {EPERM, "KW-SYSERR > EPERM"},
    {ENOENT, "KW-SYSERR > ENOENT"},
    {ENOTDIR, "KW-SYSERR > ENOTDIR"},
    {EISDIR, "KW-SYSERR > EISDIR"},
    {EEXIST, "KW-SYSERR > EEXIST"},
    {ENOTEMPTY, "KW-SYSERR > ENOTEMPTY"},
    {ENAMETOOLONG, "KW-SYSERR > ENAMETOOLONG"},
    {EIO, "KW-SYSERR > EIO"},
    {ENOMEM, "KW-SYSERR > ENOMEM"},
    {EMFILE, "KW-SYSERR > EMFILE"},
    {ENFILE, "KW-SYSERR > EMFILE"},
    {EBUSY, "KW-SYSERR > EBUSY"},
    {ETXTBSY, "KW-SYSERR > EBUSY"},
    {EWOULDBLOCK, "KW-SYSERR > EWOULDBLOCK"},
    {EFBIG, "KW-SYSERR > EFBIG"},
    {EXDEV, "KW-SYSERR > EXDEV"},
    {ELOOP, "KW-SYSERR > ELOOP"},
    {ENODEV, "KW-SYSERR > ENODEV"},
    {ENXIO, "KW-SYSERR > ENODEV"},
    {ENOMEDIUM, "KW-SYSERR > ENODEV"},
    {ESTALE, "KW-SYSERR > ESTALE"},
    {ECANCELED, "KW-SYSERR > CANCELLED"},
    // The system's own codes that are no errno values on Linux.
    {KW_ERR_MALFORMED, "KW-SYSERR > MALFORMED"},
    {KW_ERR_CANCELLED, "KW-SYSERR > CANCELLED"},
};

} // namespace

QString KwSystemErrorReason(int code)
{
    if (code == 0 || code == KW_ERR_FAILED) return QString();
    for (const Reason& reason : kReasons)
        if (reason.code == code) return KwBaseText(reason.key);
    char buffer[256] = {0};
    // The GNU form: the text may be the library's own and not the buffer.
    const char* text = strerror_r(code, buffer, sizeof(buffer));
    QString words = QString::fromLocal8Bit(text ? text : "");
    if (words.isEmpty()) return KwBaseText("KW-SYSERR > UNKNOWN");
    // "No such device" reads as a reason inside a sentence.
    if (words.size() > 1 && words.at(0).isUpper() && words.at(1).isLower()) words[0] = words.at(0).toLower();
    return words;
}

QString KwSystemErrorMessage(int code, const QString& path)
{
    QString reason = KwSystemErrorReason(code);
    if (reason.isEmpty()) return QString();
    // The reason opens the sentence, so its first letter is raised. The empty check above makes
    // index 0 valid.
    reason[0] = reason.at(0).toUpper();
    if (path.isEmpty()) return KwBaseText("KW-SYSERR > SENTENCE").replace(QLatin1String("%@"), reason);
    const QFileInfo info(path);
    // A directory is named itself; anything else, including a path that does not exist, gives its
    // parent: "/data/a.txt" shows "/data".
    const QString folder =
        QDir::toNativeSeparators(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    QString message = KwBaseText("KW-SYSERR > IN-FOLDER");
    const qsizetype first = message.indexOf(QLatin1String("%@"));
    if (first < 0) return message;
    message.replace(first, 2, reason);
    // The placeholders are filled by position, reason first, so a translated text must keep that
    // order. Searching on behind the inserted reason leaves a "%@" inside it alone, and one in the
    // folder name is not scanned either.
    const qsizetype second = message.indexOf(QLatin1String("%@"), first + reason.size());
    if (second >= 0) message.replace(second, 2, folder);
    return message;
}
