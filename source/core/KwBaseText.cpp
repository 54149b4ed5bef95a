/*
 * Answers a text key in two steps: the provider held by gBaseTextProvider is asked first, and the
 * English table below is searched when that provider hands the key back unchanged. Returning the
 * key is how both lookups say that they don't know it, so an unknown key reaches the caller as it
 * was given.
 */
#include "KwBaseText.h"

#include <cstring>

namespace {

struct BuiltInText
{
    const char* key;
    const char* text;
};

// The first entry with a matching key wins. Placeholders such as %@ and %d are returned unfilled,
// so a changed text must keep their number, order and types.
constexpr BuiltInText kBuiltIn[] = {
    {"KW-STATUS > ERROR-1", "Something Went Wrong"},
    {"KW-STATUS > FAILED", "The operation couldn't be completed. (%@ error %d.)"},
    {"KW-SYSERR > ENOSPC", "the disk is full"},
    {"KW-SYSERR > EDQUOT", "your disk quota is used up"},
    {"KW-SYSERR > EROFS", "the folder is read-only"},
    {"KW-SYSERR > EACCES", "permission denied"},
    {"KW-SYSERR > EPERM", "the operation is not permitted"},
    {"KW-SYSERR > ENOENT", "the file or folder does not exist"},
    {"KW-SYSERR > ENOTDIR", "a part of the path is not a folder"},
    {"KW-SYSERR > EISDIR", "a folder has that name"},
    {"KW-SYSERR > EEXIST", "a file of that name already exists"},
    {"KW-SYSERR > ENOTEMPTY", "the folder is not empty"},
    {"KW-SYSERR > ENAMETOOLONG", "the name is too long"},
    {"KW-SYSERR > EIO", "the disk could not be read or written (input/output error)"},
    {"KW-SYSERR > ENOMEM", "there is not enough memory"},
    {"KW-SYSERR > EMFILE", "too many files are open"},
    {"KW-SYSERR > EBUSY", "the file is in use"},
    {"KW-SYSERR > EWOULDBLOCK", "another program is using the file"},
    {"KW-SYSERR > EFBIG", "the file is too large"},
    {"KW-SYSERR > EXDEV", "the file cannot be moved to another disk"},
    {"KW-SYSERR > ELOOP", "there are too many symbolic links in the path"},
    {"KW-SYSERR > ENODEV", "the disk or device is not available"},
    {"KW-SYSERR > ESTALE", "the network folder is no longer available"},
    {"KW-SYSERR > CANCELLED", "the operation was cancelled"},
    {"KW-SYSERR > MALFORMED", "the data is damaged"},
    {"KW-SYSERR > UNKNOWN", "an unknown error of the system"},
    {"KW-SYSERR > SENTENCE", "%@."},
    {"KW-SYSERR > IN-FOLDER", "%@ (folder “%@”)."},
    {"KWLIB_NUMBER_ZERO", "zero"},
    {"KWLIB_NUMBER_INFINITY", "infinity"},
    {"KWLIB_NUMBER_NAN", "not a number"},
    {"KWLIB_TIME_SECONDS", "%.1f s"},
    {"KWLIB_TIME_MINUTES", "%d min %d s"},
    {"KWLIB_TIME_AGO_TODAY", "Today"},
    {"KWLIB_TIME_AGO_YESTERDAY", "Yesterday"},
    {"KWLIB_TIME_AGO_DAYS_1", "1 day ago"},
    {"KWLIB_TIME_AGO_DAYS_2", "2 days ago"},
    {"KWLIB_TIME_AGO_DAYS_3", "3 days ago"},
    {"KWLIB_TIME_AGO_DAYS_4", "4 days ago"},
    {"KWLIB_TIME_AGO_DAYS_5", "5 days ago"},
    {"KWLIB_TIME_AGO_DAYS_6", "6 days ago"},
    {"KWLIB_TIME_AGO_DAYS_7", "A week ago"},
    {"KWLIB_TIME_AGO_DAYS", "%d days ago"},
    {"KWLIB_TIME_AGO_YEARS_1_PLUS", "More than a year ago"},
    {"KWLIB_TIME_AGO_YEARS_2_PLUS", "More than two years ago"},
    {"KWLIB_TIME_AGO_YEARS", "%d years ago"},
};

QString BuiltInBaseText(const QString& key)
{
    const QByteArray name = key.toLatin1();
    // The comparison is exact, including case and spaces. Texts are decoded as UTF-8 because some
    // hold characters beyond ASCII, such as the curly quotes of IN-FOLDER.
    for (const BuiltInText& entry : kBuiltIn)
        if (std::strcmp(entry.key, name.constData()) == 0) return QString::fromUtf8(entry.text);
    return key;
}

} // namespace

KwService<KwBaseTextProvider> gBaseTextProvider("texts of the core's formatting and status", "KwCore_Install",
                                                &BuiltInBaseText);

QString KwBaseText(const char* key)
{
    const QString name = QString::fromLatin1(key);
    const QString text = gBaseTextProvider.Get()(name);
    // An answer equal to the key counts as no answer. If the provider returns "KWLIB_NUMBER_ZERO"
    // for that key, the result is "zero"; for a key missing from the table too, the result is the
    // key.
    return text == name ? BuiltInBaseText(name) : text;
}
