// Path text: the parts, families and tests of a path that read its text alone.
#include "KwFilePath.h"

#include "KwFilePathInternal.h"

#include <QtCore/QChar>

namespace KwFilePathInternal {

// Trailing slashes go first, so "/a/b/" and "/a/b" both give "b". The root gives "/" itself, and
// text without a slash comes back whole.
QString LastComponent(const QString& text)
{
    const QString t = KwPathWithoutTrailingSlash(text);
    if (t == QLatin1String("/")) return t;
    const qsizetype slash = t.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? t : t.mid(slash + 1);
}

// "/a/b/" gives "/a", "/a" gives "/" and a lone "a" gives the empty text; the root stays "/". The
// outer trim handles doubled slashes: "a//b" leaves "a/" before it and "a" after.
QString DeleteLastComponent(const QString& text)
{
    const QString t = KwPathWithoutTrailingSlash(text);
    const qsizetype slash = t.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QString(QLatin1String(""));
    return KwPathWithoutTrailingSlash(t.left(slash == 0 ? 1 : slash));
}

// Joins with one slash whatever the two sides bring: "/a/" and "/b/" give "/a/b". An empty base
// yields the component without its leading slashes, hence a relative path.
QString AppendComponent(const QString& text, const QString& component)
{
    const QString base = KwPathWithoutTrailingSlash(text);
    qsizetype skip = 0;
    while (skip < component.size() && component[skip] == QLatin1Char('/')) ++skip;
    const QString tail = component.mid(skip);
    QString result;
    if (base.isEmpty())
        result = tail;
    else if (base == QLatin1String("/"))
        result = base + tail;
    else if (tail.isEmpty())
        result = base;
    else
        result = base + QLatin1Char('/') + tail;
    return KwPathWithoutTrailingSlash(result);
}

// The extension of one component; empty when it has no dot or starts with its only dot.
QString ComponentExtension(const QString& component)
{
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString(QLatin1String("")) : component.mid(dot + 1);
}

QString DeleteExtension(const QString& text)
{
    const QString t = KwPathWithoutTrailingSlash(text);
    const QString component = LastComponent(t);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return t;
    // The cut is measured from the end because the dot's index counts within the last component:
    // in "/a.b/c.txt" the dot is at 1 of 5, so 4 characters go. The dot in "a.b" is never
    // considered.
    return t.left(t.size() - (component.size() - dot));
}

QString AppendExtension(const QString& text, const QString& ext)
{
    const QString t = KwPathWithoutTrailingSlash(text);
    return ext.isEmpty() ? t : t + QLatin1Char('.') + ext;
}

// The extension as the derived part: a name made only of an extension counts as that extension.
QString PathExtension(const QString& text)
{
    // The prefix moves a leading dot away from index 0, which ComponentExtension would reject:
    // ".txt" becomes "blah_.txt" and gives "txt". DeleteExtension adds no prefix and leaves ".txt"
    // whole.
    return ComponentExtension(QLatin1String("blah_") + LastComponent(text));
}

// Text made up solely of white space and the listed characters counts as empty, so the root "/"
// does too, while ".." does not.
bool IsEmptyPathText(const QString& text)
{
    static const QString trimmed = QStringLiteral(":/\\?%*|<>");
    for (const QChar c : text)
        if (!c.isSpace() && !trimmed.contains(c)) return false;
    return true;
}

// Text ending in "/" is its own folder part: "/a/b/" stays, "/a/b" gives "/a/". The root gives the
// empty text, since IsEmptyPathText holds for it.
QString FolderPart(const QString& text)
{
    if (IsEmptyPathText(text)) return QString(QLatin1String(""));
    if (text.endsWith(QLatin1Char('/'))) return text;
    QString folder = DeleteLastComponent(text);
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

QString CleanForm(const QString& text)
{
    // One pass is not enough for longer runs: "////" becomes "//" first and "/" on the next round.
    QString clean = text;
    while (clean.contains(QLatin1String("//"))) clean.replace(QLatin1String("//"), QLatin1String("/"));
    return clean;
}

QString WithSlash(const QString& text)
{
    return text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
}

// Takes a whole code point; a surrogate passed by itself is refused. Private-use characters are
// accepted, while format characters such as the zero-width joiner are not.
bool IsControlOrIllegal(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_NotAssigned:
    case QChar::Other_Surrogate: return true;
    default: return QChar::isNonCharacter(c);
    }
}

} // namespace KwFilePathInternal

using namespace KwFilePathInternal;

const KwFilePath& KwInvalidFilePath()
{
    static const KwFilePath invalid(kInvalidText);
    return invalid;
}

// The name is appended as it stands, without AppendComponent's trimming, and an empty folder puts
// it under "/".
KwFilePath::KwFilePath(const KwStr& folder, const KwStr& name)
{
    QString text = folder.GetQString();
    if (!text.endsWith(QLatin1Char('/'))) text += QLatin1Char('/');
    Set(text + name.GetQString());
}

KwFilePath::KwFilePath(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty()) return;
    const QUrl standard = url.adjusted(QUrl::NormalizePathSegments | QUrl::StripTrailingSlash);
    Set(standard.isLocalFile() ? standard.toLocalFile() : standard.path());
}

// Extension family.

void KwFilePath::ClearPathExt()
{
    const QString text = GetQString();
    const QString cleared = DeleteExtension(text);
    // DeleteExtension can only shorten the text, so equal lengths mean nothing changed. It also
    // drops a trailing slash, so "/a/b/" is set to "/a/b" even without an extension.
    if (cleared.size() != text.size()) Set(cleared);
}

void KwFilePath::SetPathExt(const KwStr& ext)
{
    QString e = ext.GetQString();
    if (e.startsWith(QLatin1Char('.'))) e.remove(0, 1);
    Set(AppendExtension(DeleteExtension(GetQString()), e));
}

QString KwFilePath::GetPathExtNSString() const
{
    return PathExtension(GetQString());
}

bool KwFilePath::HasPathExtsInList(const char* const* list) const
{
    const QString ext = GetPathExtNSString();
    // The list itself must not be null. A null first entry asks for any extension at all; after
    // that a null or an empty entry ends the list.
    if (!list[0]) return !ext.isEmpty();
    for (; *list && **list; ++list) {
        QString entry = QString::fromUtf8(*list);
        if (entry.startsWith(QLatin1Char('.'))) entry.remove(0, 1);
        if (ext.compare(entry, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

bool KwFilePath::HasPathExts(const char* const* exts) const
{
    const QString ext = GetPathExtNSString();
    // A null list asks for any extension, and here a bare final dot as in "a." counts. Unlike in
    // HasPathExtsInList, an empty entry does not end the list but matches a path without
    // extension.
    if (!exts) return !ext.isEmpty() || GetQString().endsWith(QLatin1Char('.'));
    const QString upper = ext.toUpper();
    for (; *exts; ++exts) {
        QString entry = QString::fromUtf8(*exts).toUpper();
        if (entry.startsWith(QLatin1Char('.'))) entry.remove(0, 1);
        if (upper == entry) return true;
    }
    return false;
}

void KwFilePath::EnsurePathExt(const KwStr& ext)
{
    if (ext.IsEmpty()) {
        ClearPathExt();
        return;
    }
    if (!HasPathExts(ext.GetChars())) SetPathExt(ext);
}

// Name family.

void KwFilePath::SetPathName(const KwStr& name)
{
    Set(AppendComponent(DeleteLastComponent(GetQString()), name.GetQString()));
}

void KwFilePath::SetPathNameAndExt(const KwStr& name, const KwStr& ext)
{
    // The name goes first because SetPathExt works on the last component: "x.png" with "jpg" ends
    // as "x.jpg".
    SetPathName(name);
    SetPathExt(ext);
}

void KwFilePath::SetPathNameSansExt(const KwStr& name)
{
    // The old extension must be read before SetPathName replaces it. "/a/b.txt" with the name
    // "c.png" becomes "/a/c", then "/a/c.txt".
    const QString oldExt = GetPathExtNSString();
    SetPathName(KwStr(DeleteExtension(LastComponent(name.GetQString()))));
    if (!oldExt.isEmpty()) Set(AppendExtension(GetQString(), oldExt));
}

bool KwFilePath::SetPathNameSuffix(const KwStr& suffix, bool onlyWhenMissing)
{
    if (onlyWhenMissing && HasPathNameSuffix(suffix)) return false;
    const QString before = GetQString();
    // The suffix follows the whole name, extension included: "/a/b.txt" with "_2" gives
    // "/a/b.txt_2".
    SetPathName(KwStr(LastComponent(before) + suffix.GetQString()));
    return GetQString() != before;
}

bool KwFilePath::HasPathName(const KwStr& name) const
{
    return KwStr(LastComponent(GetQString())) == name;
}

bool KwFilePath::HasPathNameSansExt(const KwStr& name) const
{
    const QString own = GetPathNameSansExtNSString();
    if (name.IsEmpty()) return !own.isEmpty();
    return own.compare(name.GetQString(), Qt::CaseInsensitive) == 0;
}

bool KwFilePath::HasPathNameSuffix(const KwStr& suffix) const
{
    if (IsPathEmpty()) return false;
    QString s = suffix.GetQString();
    // For a folder path the suffix gets the closing slash too, so that "_2" is found at the end of
    // "/a/b_2/".
    if (IsDirPath() && !s.endsWith(QLatin1Char('/'))) s += QLatin1Char('/');
    return GetQString().endsWith(s, Qt::CaseInsensitive);
}

QString KwFilePath::GetPathNameNSString() const
{
    return LastComponent(GetQString());
}

QString KwFilePath::GetPathNameSansExtNSString() const
{
    return DeleteExtension(LastComponent(GetQString()));
}

// Folder family.

void KwFilePath::SetPathDirs(const KwStr& folder)
{
    // Keeps the last component and swaps what precedes it: "/a/b.txt" with "/c/" gives "/c/b.txt".
    Set(AppendComponent(folder.GetQString(), LastComponent(GetQString())));
}

QString KwFilePath::GetPathNSDirs() const
{
    return FolderPart(GetQString());
}

bool KwFilePath::HasPathDirs(const std::function<bool(const KwStr&)>& test) const
{
    const QString folder = GetPathNSDirs();
    return test ? test(KwStr(folder)) : !folder.isEmpty();
}

bool KwFilePath::HasPathDirs(const KwStr& folder, bool exact) const
{
    const QString own = GetPathNSDirs();
    const QString other = folder.GetQString();
    // The own folder part ends in "/" unless empty, so an exact match needs that slash in the
    // argument. The loose test finds the text anywhere: "a/b" matches "/a/bc/".
    if (exact) return own.compare(other, Qt::CaseInsensitive) == 0;
    return !other.isEmpty() && own.contains(other, Qt::CaseInsensitive);
}

KwStr KwFilePath::GetPathParentDirs() const
{
    const QString text = GetQString();
    if (IsEmptyPathText(text)) return KwStr();
    // Unlike GetPathNSDirs, this goes up even from text ending in "/": "/a/b/" gives "/a/", not
    // itself.
    QString parent = DeleteLastComponent(text);
    if (!parent.isEmpty() && !parent.endsWith(QLatin1Char('/'))) parent += QLatin1Char('/');
    return KwStr(parent);
}

// Tests.

bool KwFilePath::IsPathEmpty() const
{
    return IsEmptyPathText(GetQString());
}

bool KwFilePath::AintPathEmpty() const
{
    return !IsPathEmpty() && !(*this == KwStr(kInvalidText));
}

KwFilePath::operator bool() const
{
    // Judges the text alone; the false argument skips the look at the disk.
    return AintPathEmpty() && IsValidPath(false);
}

bool KwFilePath::IsValidPath(bool mustExist) const
{
    const QString text = GetQString();
    if (text.isEmpty() || text == QLatin1String(kInvalidText)) return false;
    const QString name = LastComponent(text);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    // A name is valid when the cleaner would leave it unchanged, so its length limits apply here
    // as well. The root fails at this point: its name "/" would become "-".
    if (EnsureValidFileName(name) != name) return false;
    if (mustExist && !ExistsOnDisk(text)) return false;

    const QString folder = FolderPart(text);
    if (folder.size() > 2048) return false;
    static const QString refused = QStringLiteral("\"?%*|<>\r\n");
    for (auto it = folder.cbegin(); it != folder.cend(); ++it) {
        if (refused.contains(*it)) return false;
        char32_t c = it->unicode();
        // A surrogate pair is judged as one code point and its second half skipped; an unpaired
        // half keeps its own value and is refused.
        if (it->isHighSurrogate() && it + 1 != folder.cend() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        if (IsControlOrIllegal(c)) return false;
    }
    return true;
}

bool KwFilePath::IsLocalPath() const
{
    if (IsPathEmpty()) return false;
    const QString text = GetQString();
    const QString scheme = QUrl(text).scheme().toLower();
    if (!scheme.isEmpty() && !scheme.startsWith(QLatin1String("file"))) return false;
    return !QUrl::fromLocalFile(text).path().isEmpty();
}

// Names of files.

QString KwFilePath::EnsureValidFileName(const QString& name)
{
    QString result = name;
    // Index 163 holds the 164th UTF-16 unit; when it opens a surrogate pair, the cut falls one
    // earlier so the pair is not split.
    if (result.size() > 164) result.truncate(result[163].isHighSurrogate() ? 163 : 164);
    // The byte limit can bite well below 164 units: with three-byte characters 85 remain, exactly
    // 255 bytes. Whole pairs are chopped from the end, so a long name loses its extension first.
    while (result.toUtf8().size() > 255) {
        const qsizetype cut = result.size() >= 2 && result.back().isLowSurrogate() ? 2 : 1;
        result.chop(cut);
    }

    // Trimming works on code points and at both ends only; such characters inside the name stay. A
    // name made up entirely of them becomes empty.
    const QList<uint> points = result.toUcs4();
    qsizetype first = 0;
    qsizetype last = points.size();
    while (first < last && IsControlOrIllegal(points[first])) ++first;
    while (last > first && IsControlOrIllegal(points[last - 1])) --last;
    if (first != 0 || last != points.size()) {
        const QList<uint> kept = points.mid(first, last - first);
        result = QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
    }

    static const QString dashed = QStringLiteral("/\\?%*|<>");
    for (QChar& c : result) {
        if (dashed.contains(c))
            c = QLatin1Char('-');
        else if (c == QLatin1Char('"'))
            c = QLatin1Char('\'');
    }
    return result;
}

bool KwFilePath::FixInvalidFileName(KwStr* name)
{
    if (!name) return false;
    const QString before = name->GetQString();
    const QString valid = EnsureValidFileName(before);
    // True means the caller's text was changed; a null pointer or an already valid name gives
    // false.
    if (valid == before) return false;
    name->Set(valid);
    return true;
}

QString KwPathWithTrailingSlash(const QString& path)
{
    return KwFilePathInternal::WithSlash(path);
}

QString KwPathWithoutTrailingSlash(const QString& path)
{
    // Stopping at one character keeps the root: "///" gives "/", and empty text stays empty.
    qsizetype n = path.size();
    while (n > 1 && path[n - 1] == QLatin1Char('/')) --n;
    return path.left(n);
}
