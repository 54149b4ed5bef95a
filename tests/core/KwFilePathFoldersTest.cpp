// The well-known folders and the shared data root. Tests that change the root put it back as they found
// it (none chosen yet, or the one an earlier test chose) when they end.
#include "core/KwFilePath.h"
#include "core/KwFilePathInternal.h"
#include "support/KwStrTestText.h"
#include "support/TestFileBytes.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>

#include <sys/stat.h>

namespace {

// While this variable is set, SetupAppGroupDir takes its value as the root, so tests of the other
// choices must unset it first.
constexpr char kRootVariable[] = "TESSARO_TEST_APP_GROUP_PATH";

// Puts the shared data root and the test root variable back as they were when it was made.
class RootScope
{
public:
    // Both values are read before any test code runs, so a scope has to be made before the
    // variable or the root is changed.
    RootScope() : variable(qgetenv(kRootVariable)), root(KwFilePathInternal::SharedRoot()) {}
    ~RootScope()
    {
        qputenv(kRootVariable, variable);
        KwFilePathInternal::ReplaceSharedRoot(root);
    }
    // A copy would restore the same state a second time, perhaps over a later change.
    RootScope(const RootScope&) = delete;
    RootScope& operator=(const RootScope&) = delete;

private:
    const QByteArray variable;
    const KwFilePath root;
};

// Sorted by name so that a result can be compared with a fixed list, and hidden entries are
// included so that a forgotten dot file shows up.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs a test body without the test root variable, then restores it and the root.
class WithoutTestRoot : public RootScope
{
public:
    // The base constructor has already saved the variable when this body runs; unsetting it
    // earlier would lose the value to restore.
    WithoutTestRoot() { qunsetenv(kRootVariable); }
};

// Needs XDG_DATA_HOME to be set. The result ends in a slash, so names are appended directly.
QString DataFolder()
{
    return QString::fromUtf8(qgetenv("XDG_DATA_HOME")) + "/tessaro/";
}

} // namespace

TEST(WellKnownFolders, BeforeSetupTheRootIsDocuments)
{
    RootScope scope;
    KwFilePathInternal::ReplaceSharedRoot(KwFilePath()); // as at the program's start
    // With an empty root, the group path falls back to the documents folder.
    EXPECT_EQ(Q(KwFilePath::GetAppGroupPath("a.ini")), Q(KwFilePath::GetDocsPath("a.ini")));
}

TEST(WellKnownFolders, FoldersExistAndJoinNames)
{
    const QString docs = Q(KwFilePath::GetDocsPath());
    EXPECT_TRUE(docs.endsWith("/Documents/"));
    EXPECT_TRUE(QFileInfo(docs).isDir());
    EXPECT_EQ(Q(KwFilePath::GetDocsPath("sub/")), docs + "sub/");

    const QString caches = Q(KwFilePath::GetCachePath());
    EXPECT_EQ(caches, QString::fromUtf8(qgetenv("XDG_CACHE_HOME")) + "/tessaro/");
    EXPECT_TRUE(QFileInfo(caches).isDir());

    const QString temp = Q(KwFilePath::GetTempPath());
    EXPECT_EQ(temp, caches + "tmp/");
    struct stat info;
    ASSERT_EQ(::stat(temp.toUtf8().constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the folder is open to its
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(Q(KwFilePath::GetTempPath("a.jpg")), temp + "a.jpg");

    const QString app = Q(KwFilePath::GetAppPath());
    EXPECT_TRUE(app.endsWith("/"));
    EXPECT_EQ(Q(KwFilePath::GetAppPath("strings/en.strings")), app + "strings/en.strings");

    // The short helpers must give the same paths as the KwFilePath methods they stand beside.
    EXPECT_EQ(Q(KwPathMakeTemp("a.jpg")), temp + "a.jpg");
    EXPECT_EQ(Q(KwPathMakeDocs("b")), docs + "b");
    EXPECT_EQ(Q(KwPathMakeApp("c")), app + "c");
    EXPECT_EQ(Q(KwPathMakeSetting("k")), Q(KwFilePath::GetSettingsPath("k")));
}

TEST(WellKnownFolders, TestVariableMakesTheRoot)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // Two levels are absent, so set-up has to create the whole chain and not just the last folder.
    const QString missing = base.path() + "/missing/root";
    RootScope scope;
    qputenv(kRootVariable, missing.toUtf8());

    KwFilePath::SetupAppGroupDir("group.test");
    EXPECT_TRUE(QFileInfo(missing).isDir());
    EXPECT_EQ(Q(KwFilePath::GetAppGroupPath("watermarks11.ini")), missing + "/watermarks11.ini");

    const QString docs = Q(KwFilePath::GetDocsPath());
    // Two entries are enough to start a move into a group container, as the next test shows, so
    // their staying here is due to the test variable.
    WriteFileBytes(docs + "one", {});
    WriteFileBytes(docs + "two", {});
    KwFilePath::SetupAppGroupDir("group.test");
    EXPECT_EQ(Entries(docs), QStringList({"one", "two"})); // nothing moved
}

TEST(WellKnownFolders, DocumentsMoveIntoTheContainer)
{
    WithoutTestRoot scope;
    const QString container = DataFolder();
    const QString docs = container + "Documents/";
    // Leftovers in the container would clash with the names moved below, so the test starts
    // without it.
    QDir(container).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(docs + "folder"));
    WriteFileBytes(docs + "file.txt", {});
    WriteFileBytes(docs + ".hidden", {});
    WriteFileBytes(docs + "folder/inner.txt", {});

    KwFilePath::SetupAppGroupDir("group.test");
    EXPECT_EQ(Q(KwFilePath::GetAppGroupPath()), container);
    // All three entries have moved up one level, out of Documents into the container that holds
    // it, including the hidden file and the folder with its contents.
    EXPECT_TRUE(Entries(docs).isEmpty());
    EXPECT_TRUE(QFileInfo(container + "file.txt").isFile());
    EXPECT_TRUE(QFileInfo(container + ".hidden").isFile());
    EXPECT_TRUE(QFileInfo(container + "folder/inner.txt").isFile());

    // A single entry stays where it is.
    WriteFileBytes(docs + "single.txt", {});
    // The move needs more than one entry in Documents; with single.txt alone nothing happens.
    KwFilePath::SetupAppGroupDir("group.test");
    EXPECT_EQ(Entries(docs), QStringList({"single.txt"}));

    // A folder that the container already has is not moved, and nothing is lost.
    WriteFileBytes(docs + "second.txt", {});
    ASSERT_TRUE(QDir().mkpath(docs + "folder"));
    WriteFileBytes(docs + "folder/other.txt", {});
    KwFilePath::SetupAppGroupDir("group.test");
    // Three entries were waiting. The two files moved, but folder clashes with the one moved
    // earlier, so it stays whole and is not merged: other.txt remains here and inner.txt there.
    EXPECT_EQ(Entries(docs), QStringList({"folder"}));
    EXPECT_TRUE(QFileInfo(docs + "folder/other.txt").isFile());
    EXPECT_TRUE(QFileInfo(container + "folder/inner.txt").isFile());
    EXPECT_TRUE(QFileInfo(container + "second.txt").isFile());
    // The data folder is shared by the whole test process and would otherwise carry these files
    // into later tests.
    QDir(container).removeRecursively();
}

TEST(WellKnownFolders, NoGroupFallsBackToATemporaryRoot)
{
    WithoutTestRoot scope;
    // Capturing has to start before the call, because the message is written to stderr during
    // set-up.
    testing::internal::CaptureStderr();
    KwFilePath::SetupAppGroupDir("");
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_EQ(console, "[Ts+ Catalyst] App group unavailable; using isolated temporary data root\n");
    const KwFilePath root = KwFilePath::GetAppGroupPath();
    EXPECT_EQ(Q(root), Q(KwFilePath::GetTempPath("Tessaro-Catalyst-NoAppGroup/")));
    EXPECT_TRUE(root.IsRealDirPath());
    EXPECT_TRUE(root.IsTempPath());
}

TEST(WellKnownFolders, SettingsFiles)
{
    const KwFilePath setting = KwFilePath::GetSettingsPath("finalJpegQuality");
    // A leading dot is added only when the name lacks one, so both spellings name the same file.
    EXPECT_EQ(Q(setting), Q(KwFilePath::GetSettingsPath(".finalJpegQuality")));
    EXPECT_TRUE(Q(setting).endsWith("/.Settings/.finalJpegQuality"));
    const QString folder = setting.GetPathNSDirs();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // An empty name still gets its dot, which leaves the folder followed by a bare dot.
    EXPECT_EQ(Q(KwFilePath::GetSettingsPath("")), folder + ".");
}

TEST(WellKnownFolders, LocalizedResources)
{
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    for (const char* folder : {"de.lproj", "Base.lproj", "en.lproj", "fr.lproj"})
        ASSERT_TRUE(QDir(resources.path()).mkpath(folder));
    // x.strings exists for German, Base and English, y.strings for English and French. Each lookup
    // below depends on which of these folders lacks the file.
    WriteFileBytes(resources.path() + "/de.lproj/x.strings", {});
    WriteFileBytes(resources.path() + "/Base.lproj/x.strings", {});
    WriteFileBytes(resources.path() + "/en.lproj/x.strings", {});
    WriteFileBytes(resources.path() + "/en.lproj/y.strings", {});
    WriteFileBytes(resources.path() + "/fr.lproj/y.strings", {});
    const QByteArray saved = qgetenv("TESSARO_RESOURCES");
    qputenv("TESSARO_RESOURCES", resources.path().toUtf8());
    // A default-constructed QLocale takes the current default, which is kept here to be put back
    // at the end.
    const QLocale before;

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Q(KwFilePath::GetLocalizedAppPath("x.strings")), resources.path() + "/de.lproj/x.strings");
    // Neither the German folder nor Base has y.strings, so the search ends at English.
    EXPECT_EQ(Q(KwFilePath::GetLocalizedAppPath("y.strings")), resources.path() + "/en.lproj/y.strings");
    QFile::remove(resources.path() + "/de.lproj/x.strings");
    // With the German file gone, Base is preferred to English although both have the file.
    EXPECT_EQ(Q(KwFilePath::GetLocalizedAppPath("x.strings")), resources.path() + "/Base.lproj/x.strings");
    QLocale::setDefault(QLocale(QLocale::French));
    EXPECT_EQ(Q(KwFilePath::GetLocalizedAppPath("y.strings")), resources.path() + "/fr.lproj/y.strings");
    // No folder has this name, and the answer is an empty path rather than a guess at one.
    EXPECT_TRUE(KwFilePath::GetLocalizedAppPath("z.strings").IsEmpty());

    // The default locale and the environment belong to the whole process, so later tests would see
    // these changes.
    QLocale::setDefault(before);
    qputenv("TESSARO_RESOURCES", saved);
}

TEST(WellKnownFolders, WithoutACachesFolderCachesAreTemporary)
{
    QTemporaryDir system;
    ASSERT_TRUE(system.isValid());
    const QByteArray cache = qgetenv("XDG_CACHE_HOME"), home = qgetenv("HOME"), tmp = qgetenv("TMPDIR");
    qunsetenv("XDG_CACHE_HOME");
    // HOME has to go as well, since a caches folder can normally be derived from it when
    // XDG_CACHE_HOME is unset.
    qunsetenv("HOME");
    qputenv("TMPDIR", system.path().toUtf8());

    const QString temp = Q(KwFilePath::GetTempPath());
    EXPECT_TRUE(temp.startsWith(system.path() + "/tessaro-")) << temp.toStdString();
    // Caches and temporary files now share one folder, so the same name gives the same path in
    // both.
    EXPECT_EQ(Q(KwFilePath::GetCachePath("x.bin")), Q(KwFilePath::GetTempPath("x.bin")));
    struct stat info;
    ASSERT_EQ(::stat(temp.toUtf8().constData(), &info), 0);
    // The system's temporary folder is usually shared between users, so the owner-only mode
    // matters here too.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    qputenv("XDG_CACHE_HOME", cache);
    qputenv("HOME", home);
    // qgetenv returns a null array for an unset variable, which keeps "unset" apart from "set but
    // empty" when it is put back.
    if (tmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
}
