#include "KwFilePath.h"

#include "KwFile.h"
#include "KwStatus.h"
#include "platform/PlatformBundle.h"

#include <QtCore/QChar>
#include <QtCore/QLocale>
#include <QtCore/QMutex>

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

// Path texts follow the rules given in KwFilePath.h; the helpers below work on QString so that
// lengths count UTF-16 code units.
namespace {

QString LastComponent(const QString& text)
{
    const QString t = KwPathWithoutTrailingSlash(text);
    if (t == QLatin1String("/")) return t;
    const qsizetype slash = t.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? t : t.mid(slash + 1);
}

QString DeleteLastComponent(const QString& text)
{
    const QString t = KwPathWithoutTrailingSlash(text);
    const qsizetype slash = t.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QString(QLatin1String(""));
    return KwPathWithoutTrailingSlash(t.left(slash == 0 ? 1 : slash));
}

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
    return ComponentExtension(QLatin1String("blah_") + LastComponent(text));
}

bool IsEmptyPathText(const QString& text)
{
    static const QString trimmed = QStringLiteral(":/\\?%*|<>");
    for (const QChar c : text)
        if (!c.isSpace() && !trimmed.contains(c)) return false;
    return true;
}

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
    QString clean = text;
    while (clean.contains(QLatin1String("//"))) clean.replace(QLatin1String("//"), QLatin1String("/"));
    return clean;
}

constexpr char kInvalidText[] = "<?>";
constexpr char kAppGroupEnv[] = "TESSARO_TEST_APP_GROUP_PATH";

bool Stat(const QString& path, struct stat* info)
{
    return !path.isEmpty() && ::stat(path.toUtf8().constData(), info) == 0;
}

bool ExistsOnDisk(const QString& path, bool* isFolder = nullptr)
{
    struct stat info;
    const bool exists = Stat(path, &info);
    if (isFolder) *isFolder = exists && S_ISDIR(info.st_mode);
    return exists;
}

bool IsFolderOnDisk(const QString& path)
{
    bool folder = false;
    return ExistsOnDisk(path, &folder) && folder;
}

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

bool HasAsciiOnly(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x7F) return false;
    return true;
}

bool NamesMatch(const QString& a, const QString& b)
{
    if (a.compare(b, Qt::CaseInsensitive) == 0) return true;
    if (HasAsciiOnly(a) && HasAsciiOnly(b)) return false;
    return KwStr(a).IsEqualNoCase(KwStr(b));
}

// The one-folder listing cache of LocateFileInDir.
struct FolderListingCache
{
    QMutex lock; // "[KWFILE-BROWSE-DIR]"
    QString folder;
    struct timespec modified = {0, 0};
    bool listed = false;
    std::vector<QString> names;
};

FolderListingCache& ListingCache()
{
    static FolderListingCache cache;
    return cache;
}

bool Later(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The shared data root and the settings folder.
QMutex gRootLock;
KwFilePath gRoot;

KwFilePath SharedRoot()
{
    QMutexLocker lock(&gRootLock);
    return gRoot;
}

void SetSharedRoot(const QString& root)
{
    QString text = root;
    if (!text.endsWith(QLatin1Char('/'))) text += QLatin1Char('/');
    QMutexLocker lock(&gRootLock);
    gRoot = KwFilePath(CleanForm(text));
}

QString WithSlash(const QString& text)
{
    return text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
}

QString EnvPath(const char* name)
{
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? QString() : QString::fromUtf8(value);
}

// "tessaro/" in the folder that the XDG variable names, or in its default below the home folder;
// null without either.
QString XdgFolder(const char* variable, const char* homeDefault)
{
    QString base = EnvPath(variable);
    if (base.isEmpty() || !base.startsWith(QLatin1Char('/'))) {
        const QString home = EnvPath("HOME");
        if (home.isEmpty()) return QString();
        base = home + QLatin1Char('/') + QLatin1String(homeDefault);
    }
    return CleanForm(base + QLatin1String("/tessaro/"));
}

// The application group's data folder, $XDG_DATA_HOME/tessaro/.
QString ContainerFolderText()
{
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

// $XDG_CACHE_HOME/tessaro/.
QString CacheFolderText()
{
    return XdgFolder("XDG_CACHE_HOME", ".cache");
}

// The private temporary folder: "tmp/" in the caches folder, else a per-user folder of the system's.
QString TempFolderText()
{
    const QString caches = CacheFolderText();
    if (!caches.isEmpty()) return caches + QLatin1String("tmp/");
    const QByteArray system = qgetenv("TMPDIR");
    const QString base = system.startsWith('/') ? QString::fromUtf8(system) : QStringLiteral("/tmp");
    return CleanForm(base + QStringLiteral("/tessaro-%1/").arg(::getuid()));
}

// Creates the temporary folder with mode 0700 and keeps it private; its path, or null when it cannot
// be made or is not ours.
QString EnsureTempFolder()
{
    const QString folder = TempFolderText();
    if (KwFileMakeFolders(folder, 0700) != 0) return QString();
    struct stat info;
    const QByteArray bytes = KwPathWithoutTrailingSlash(folder).toUtf8();
    if (::lstat(bytes.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return QString();
    if ((info.st_mode & 077) != 0) ::chmod(bytes.constData(), 0700);
    return folder;
}

// Documents: "Documents/" in the folder that the shared data root is taken from (the test folder of
// TESSARO_TEST_APP_GROUP_PATH, else the application's data folder).
QString DocsFolderText()
{
    QString base = EnvPath(kAppGroupEnv);
    if (base.isEmpty()) base = ContainerFolderText();
    if (base.isEmpty()) base = TempFolderText();
    return CleanForm(base + QLatin1String("/Documents/"));
}

QString AppFolderText()
{
    KwFilePath app(PlatformBundle::ResourcesPath());
    return app.EnsureDirPath();
}

} // namespace

const KwFilePath& KwInvalidFilePath()
{
    static const KwFilePath invalid(kInvalidText);
    return invalid;
}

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
    SetPathName(name);
    SetPathExt(ext);
}

void KwFilePath::SetPathNameSansExt(const KwStr& name)
{
    const QString oldExt = GetPathExtNSString();
    SetPathName(KwStr(DeleteExtension(LastComponent(name.GetQString()))));
    if (!oldExt.isEmpty()) Set(AppendExtension(GetQString(), oldExt));
}

bool KwFilePath::SetPathNameSuffix(const KwStr& suffix, bool onlyWhenMissing)
{
    if (onlyWhenMissing && HasPathNameSuffix(suffix)) return false;
    const QString before = GetQString();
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
    if (exact) return own.compare(other, Qt::CaseInsensitive) == 0;
    return !other.isEmpty() && own.contains(other, Qt::CaseInsensitive);
}

KwStr KwFilePath::GetPathParentDirs() const
{
    const QString text = GetQString();
    if (IsEmptyPathText(text)) return KwStr();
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
    return AintPathEmpty() && IsValidPath(false);
}

bool KwFilePath::IsValidPath(bool mustExist) const
{
    const QString text = GetQString();
    if (text.isEmpty() || text == QLatin1String(kInvalidText)) return false;
    const QString name = LastComponent(text);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    if (EnsureValidFileName(name) != name) return false;
    if (mustExist && !ExistsOnDisk(text)) return false;

    const QString folder = FolderPart(text);
    if (folder.size() > 2048) return false;
    static const QString refused = QStringLiteral("\"?%*|<>\r\n");
    for (auto it = folder.cbegin(); it != folder.cend(); ++it) {
        if (refused.contains(*it)) return false;
        char32_t c = it->unicode();
        if (it->isHighSurrogate() && it + 1 != folder.cend() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        if (IsControlOrIllegal(c)) return false;
    }
    return true;
}

bool KwFilePath::IsDirPath() const
{
    if (!AintPathEmpty()) return false;
    const QString text = GetQString();
    return text.endsWith(QLatin1Char('/')) || IsFolderOnDisk(text);
}

bool KwFilePath::IsRealPath(bool* isFolder) const
{
    if (isFolder) *isFolder = false;
    return ExistsOnDisk(GetQString(), isFolder);
}

bool KwFilePath::IsRealDirPath() const
{
    return IsFolderOnDisk(GetQString());
}

bool KwFilePath::IsRealFilePath() const
{
    bool folder = false;
    return ExistsOnDisk(GetQString(), &folder) && !folder;
}

bool KwFilePath::IsLocalPath() const
{
    if (IsPathEmpty()) return false;
    const QString text = GetQString();
    const QString scheme = QUrl(text).scheme().toLower();
    if (!scheme.isEmpty() && !scheme.startsWith(QLatin1String("file"))) return false;
    return !QUrl::fromLocalFile(text).path().isEmpty();
}

bool KwFilePath::IsTempPath() const
{
    const QString temp = EnsureTempFolder();
    return !temp.isEmpty() && HasPathDirs(KwStr(temp), false);
}

bool KwFilePath::IsAppPath() const
{
    return HasPathDirs(KwStr(AppFolderText()), false);
}

bool KwFilePath::IsExternalPath() const
{
    if (IsPathEmpty()) return false;
    if (GetQString().startsWith(QLatin1String("asset:"))) return true;
    if (!HasPathDirs()) return false;
    if (IsAppPath()) return false;
    if (HasPathDirs(KwStr(DocsFolderText()), false)) return false;
    if (IsTempPath()) return false;
    const QString caches = CacheFolderText();
    if (!caches.isEmpty() && HasPathDirs(KwStr(caches), false)) return false;
    const KwFilePath root = SharedRoot();
    if (root && HasPathDirs(root, false)) return false;
    return true;
}

// Resolution.

QString KwFilePath::GetFinalPath() const
{
    const QString text = GetQString();
    if (text.isEmpty()) return text;
    const QString clean = CleanForm(text);

    bool folder = false;
    if (ExistsOnDisk(clean, &folder)) return folder ? WithSlash(clean) : clean;

    const QString dirs = FolderPart(clean);
    if (!dirs.isEmpty()) {
        if (::access(clean.toUtf8().constData(), R_OK) == 0) return clean;
        const QString found = LocateFileInDir(LastComponent(clean), dirs);
        return found.isNull() ? clean : found;
    }

    const QString candidate = AppendComponent(AppFolderText(), clean);
    if (ExistsOnDisk(candidate)) return candidate;
    const QString found = LocateFileInDir(LastComponent(candidate), FolderPart(candidate));
    if (!found.isNull()) return found;
    return AppendComponent(GetDocsPath().GetQString(), clean);
}

const KwFilePath& KwFilePath::EnsurePath()
{
    const QString text = GetQString();
    const QString resolved = GetFinalPath();
    if (resolved != text) Set(resolved);
    return *this;
}

const KwFilePath& KwFilePath::EnsureDirPath(bool withSlash)
{
    QString text = GetQString();
    if (withSlash && !text.endsWith(QLatin1Char('/')))
        Set(text + QLatin1Char('/'));
    else if (!withSlash && text.size() > 1 && text.endsWith(QLatin1Char('/')))
        Set(text.left(text.size() - 1));
    return EnsurePath();
}

QString KwFilePath::EnsureDirPath() const
{
    if (IsEmpty()) return QString(QLatin1String(""));
    return WithSlash(GetFinalPath());
}

QString KwFilePath::EnsureRealDirPath() const
{
    if (IsPathEmpty() || !IsValidPath(false)) return QString();
    const QString folder = EnsureDirPath();
    if (IsFolderOnDisk(folder)) return folder;
    if (KwFileMakeFolders(folder) != 0) return QString();
    // Folders made in the temporary folder would be hidden and kept out of backups here: Linux has
    // neither notion (KwFileBeInvisible, KwFileBeAutoBackupped).
    return folder;
}

QString KwFilePath::LocateFileInDir(const QString& name, const QString& folder)
{
    FolderListingCache& cache = ListingCache();
    QMutexLocker lock(&cache.lock);

    const QString exact = folder + name;
    if (ExistsOnDisk(exact)) return exact;
    struct stat info;
    if (!Stat(folder, &info) || !S_ISDIR(info.st_mode)) return QString();

    if (cache.folder != folder || Later(info.st_mtim, cache.modified)) {
        cache.folder = folder;
        cache.modified = info.st_mtim;
        cache.names.clear();
        cache.listed = false;
        if (DIR* dir = ::opendir(folder.toUtf8().constData())) {
            while (const struct dirent* entry = ::readdir(dir)) {
                const char* n = entry->d_name;
                if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
                cache.names.push_back(QString::fromUtf8(n));
            }
            ::closedir(dir);
            cache.listed = true;
        }
    }
    if (!cache.listed) return QString();
    for (const QString& entry : cache.names)
        if (NamesMatch(entry, name)) return folder + entry;
    return QString();
}

// Names of files.

QString KwFilePath::EnsureValidFileName(const QString& name)
{
    QString result = name;
    if (result.size() > 164) result.truncate(result[163].isHighSurrogate() ? 163 : 164);
    while (result.toUtf8().size() > 255) {
        const qsizetype cut = result.size() >= 2 && result.back().isLowSurrogate() ? 2 : 1;
        result.chop(cut);
    }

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
    if (valid == before) return false;
    name->Set(valid);
    return true;
}

// Joining and URLs.

KwFilePath KwFilePath::GetPathTo(const KwStr& name) const
{
    if (name.IsEmpty()) return *this;
    KwFilePath resolved(*this);
    resolved.EnsurePath();
    const QString tail = name.GetQString();
    QString result = AppendComponent(resolved.GetPathNSDirs(), tail);
    if (tail.endsWith(QLatin1Char('/')) && !result.endsWith(QLatin1Char('/'))) result += QLatin1Char('/');
    return KwFilePath(result);
}

QUrl KwFilePath::GetPathUrl(KwStatus* status) const
{
    KwStatus local;
    KwStatus* s = status ? status : &local;
    const bool keep = s->IsFailure();
    if (!keep) s->Clear();

    if (IsPathEmpty()) {
        static const QUrl empty(QStringLiteral("file:"));
        return empty;
    }
    const QString text = GetQString();
    QUrl url;
    if (IsLocalPath()) {
        if (QUrl(text).scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
            url = QUrl(text);
        } else {
            KwFilePath resolved(*this);
            resolved.EnsurePath();
            QString path = resolved.GetQString();
            if (IsDirPath()) path = WithSlash(path);
            url = QUrl::fromLocalFile(path);
        }
    } else {
        url = QUrl(text);
        if (!url.isValid() || url.isEmpty()) url = QUrl::fromLocalFile(text);
    }
    if (url.isValid() && !url.isEmpty()) return url;

    if (!keep) {
        s->SetRelatedNSObj(QString::fromLatin1(KW_KEY_FILE_PATH), text);
        s->EndWorkFailure(KW_ERR_IO);
    }
    return QUrl();
}

// Well-known folders.

KwFilePath KwFilePath::GetAppPath(const KwStr& name)
{
    KwFilePath app(PlatformBundle::ResourcesPath());
    app.EnsureDirPath(true);
    return app.GetPathTo(name);
}

KwFilePath KwFilePath::GetDocsPath(const KwStr& name)
{
    const KwFilePath docs(DocsFolderText());
    docs.EnsureRealDirPath();
    return docs.GetPathTo(name);
}

KwFilePath KwFilePath::GetTempPath(const KwStr& name)
{
    EnsureTempFolder();
    return KwFilePath(TempFolderText()).GetPathTo(name);
}

KwFilePath KwFilePath::GetCachePath(const KwStr& name)
{
    const QString caches = CacheFolderText();
    if (caches.isEmpty()) return GetTempPath(name);
    const KwFilePath folder(caches);
    folder.EnsureRealDirPath();
    return folder.GetPathTo(name);
}

KwFilePath KwFilePath::GetAppGroupPath(const KwStr& name)
{
    const KwFilePath root = SharedRoot();
    if (root.IsEmpty()) return GetDocsPath(name);
    return root.GetPathTo(name);
}

KwFilePath KwFilePath::GetSettingsPath(const KwStr& key)
{
    static std::once_flag once;
    static KwFilePath settings;
    std::call_once(once, [] {
        const KwFilePath root = SharedRoot();
        settings = root.IsEmpty() ? GetDocsPath(KwStr("/.Settings/")) : root.GetPathTo(KwStr("/.Settings/"));
        KwFileMakeFolders(settings.GetQString());
    });
    const QString k = key.GetQString();
    return settings.GetPathTo(KwStr(k.startsWith(QLatin1Char('.')) ? k : QLatin1Char('.') + k));
}

KwFilePath KwFilePath::GetLocalizedAppPath(const KwStr& name)
{
    QString language = QLocale().uiLanguages().value(0);
    const qsizetype dash = language.indexOf(QLatin1Char('-'));
    if (dash >= 0) language.truncate(dash);
    const QString app = AppFolderText();
    for (const QString& code : {language, QStringLiteral("Base"), QStringLiteral("en")}) {
        if (code.isEmpty()) continue;
        const QString path = AppendComponent(app + code + QLatin1String(".lproj"), name.GetQString());
        if (ExistsOnDisk(path)) return KwFilePath(path);
    }
    return KwFilePath();
}

namespace {

// Moves the entries of Documents into the shared data root by renaming them, when Documents holds
// more than one entry. An entry that cannot be renamed (a folder of the same name already in the
// root, another file system) stays where it is.
void MoveDocumentsInto(const QString& root)
{
    const QString docs = DocsFolderText();
    std::vector<QString> names;
    if (DIR* dir = ::opendir(docs.toUtf8().constData())) {
        while (const struct dirent* entry = ::readdir(dir)) {
            const char* n = entry->d_name;
            if (std::strcmp(n, ".") != 0 && std::strcmp(n, "..") != 0) names.push_back(QString::fromUtf8(n));
        }
        ::closedir(dir);
    }
    if (names.size() <= 1) return;
    for (const QString& name : names) {
        const QByteArray from = (docs + name).toUtf8();
        const QByteArray to = (root + name).toUtf8();
        ::rename(from.constData(), to.constData());
    }
}

} // namespace

void KwFilePath::SetupAppGroupDir(const KwStr& groupIdentifier)
{
    static std::atomic<int> running{0};
    if (running.fetch_add(1) != 0) {
        running.fetch_sub(1);
        return;
    }
    const QString test = EnvPath(kAppGroupEnv);
    if (!test.isEmpty()) {
        KwFileMakeFolders(test);
        SetSharedRoot(test);
    } else {
        const QString container = groupIdentifier.IsEmpty() ? QString() : ContainerFolderText();
        if (!container.isEmpty() && KwFileMakeFolders(container) == 0) {
            SetSharedRoot(container);
            MoveDocumentsInto(SharedRoot().GetQString());
        } else {
            EnsureTempFolder();
            const QString fallback = TempFolderText() + QLatin1String("Tessaro-Catalyst-NoAppGroup/");
            KwFileMakeFolders(fallback, 0700);
            SetSharedRoot(fallback);
            std::fputs("[Ts+ Catalyst] App group unavailable; using isolated temporary data root\n", stderr);
        }
    }
    running.fetch_sub(1);
}

QString KwFileWritePath(const KwFilePath& path)
{
    const QString text = path.GetQString();
    if (IsEmptyPathText(text)) return text;
    const QString clean = CleanForm(text);
    if (IsFolderOnDisk(clean)) return WithSlash(clean);
    if (FolderPart(clean).isEmpty()) return AppendComponent(KwFilePath::GetDocsPath().GetQString(), clean);
    return clean;
}

KwStr KwPathMakeApp(const char* name)
{
    return KwFilePath::GetAppPath(KwStr(name));
}

KwStr KwPathMakeDocs(const char* name)
{
    return KwFilePath::GetDocsPath(KwStr(name));
}

KwStr KwPathMakeTemp(const char* name)
{
    return KwFilePath::GetTempPath(KwStr(name));
}

KwStr KwPathMakeSetting(const char* key)
{
    return KwFilePath::GetSettingsPath(KwStr(key));
}

QString KwPathWithoutTrailingSlash(const QString& path)
{
    qsizetype n = path.size();
    while (n > 1 && path[n - 1] == QLatin1Char('/')) --n;
    return path.left(n);
}
