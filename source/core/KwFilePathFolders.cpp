// The well-known folders: the bundle's resources, Documents, caches, the private temporary folder, the
// shared data root and the settings folder.
#include "KwFilePath.h"

#include "KwFile.h"
#include "KwFilePathInternal.h"
#include "platform/PlatformBundle.h"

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

using namespace KwFilePathInternal;

namespace {

constexpr char kAppGroupEnv[] = "TESSARO_TEST_APP_GROUP_PATH";

// The shared data root and the settings folder.
QMutex gRootLock;
KwFilePath gRoot;

void SetSharedRoot(const QString& root)
{
    QString text = root;
    if (!text.endsWith(QLatin1Char('/'))) text += QLatin1Char('/');
    QMutexLocker lock(&gRootLock);
    gRoot = KwFilePath(CleanForm(text));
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

} // namespace

KwFilePath KwFilePathInternal::SharedRoot()
{
    QMutexLocker lock(&gRootLock);
    return gRoot;
}

void KwFilePathInternal::ReplaceSharedRoot(const KwFilePath& root)
{
    QMutexLocker lock(&gRootLock);
    gRoot = root;
}

// $XDG_CACHE_HOME/tessaro/.
QString KwFilePathInternal::CacheFolderText()
{
    return XdgFolder("XDG_CACHE_HOME", ".cache");
}

// The private temporary folder: "tmp/" in the caches folder, else a per-user folder of the system's.
QString KwFilePathInternal::TempFolderText()
{
    const QString caches = CacheFolderText();
    if (!caches.isEmpty()) return caches + QLatin1String("tmp/");
    const QByteArray system = qgetenv("TMPDIR");
    const QString base = system.startsWith('/') ? QString::fromUtf8(system) : QStringLiteral("/tmp");
    return CleanForm(base + QStringLiteral("/tessaro-%1/").arg(::getuid()));
}

// Creates the temporary folder with mode 0700 and keeps it private; its path, or null when it cannot
// be made or is not ours.
QString KwFilePathInternal::EnsureTempFolder()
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
QString KwFilePathInternal::DocsFolderText()
{
    QString base = EnvPath(kAppGroupEnv);
    if (base.isEmpty()) base = ContainerFolderText();
    if (base.isEmpty()) base = TempFolderText();
    return CleanForm(base + QLatin1String("/Documents/"));
}

QString KwFilePathInternal::AppFolderText()
{
    KwFilePath app(PlatformBundle::ResourcesPath());
    return app.EnsureDirPath();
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

bool KwFilePath::IsInTempFolder(const QString& path)
{
    const QString folder = TempFolderText();
    return !folder.isEmpty() && path.size() > folder.size() && path.startsWith(folder) &&
           !path.contains(QLatin1String("/../"));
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
    // The folder follows the shared data root; it is made once for each root.
    static QMutex lock;
    static QString made;
    const KwFilePath root = SharedRoot();
    const KwFilePath settings =
        root.IsEmpty() ? GetDocsPath(KwStr("/.Settings/")) : root.GetPathTo(KwStr("/.Settings/"));
    {
        QMutexLocker guard(&lock);
        if (made != settings.GetQString()) {
            KwFileMakeFolders(settings.GetQString());
            made = settings.GetQString();
        }
    }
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

QString KwFilePath::GetAppGroupContainerText()
{
    const QString test = EnvPath(kAppGroupEnv);
    return test.isEmpty() ? ContainerFolderText() : CleanForm(test + QLatin1Char('/'));
}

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
