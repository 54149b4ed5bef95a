/*
 * Checks how a path is split, changed, validated and resolved. The first tests work on text alone:
 * parts are read from a path, or one part is replaced and the whole compared. Later ones create
 * real files, because resolution corrects a name from what is on disk and treats existing folders
 * differently from missing ones. Bare names are looked up in the resources and then in the
 * documents folder, so a test that needs its own resources redirects an environment variable and
 * restores it afterwards.
 */
#include "core/KwFilePath.h"
#include "core/KwStatus.h"
#include "support/KwStrTestText.h"
#include "support/TestFileBytes.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace {} // namespace

TEST(KwFilePath, ConstructionFromFolderAndName)
{
    // An empty folder still contributes its slash, so the result is an absolute path and not the
    // bare name.
    EXPECT_EQ(Q(KwFilePath("", "a.jpg")), "/a.jpg");
    EXPECT_EQ(Q(KwFilePath("/x", "a.jpg")), "/x/a.jpg");
    EXPECT_EQ(Q(KwFilePath("/x/", "a.jpg")), "/x/a.jpg");
    // The path of a URL is tidied on the way in: "./" disappears and "y/.." cancels out.
    EXPECT_EQ(Q(KwFilePath(QUrl::fromLocalFile("/x/./y/../a.jpg"))), "/x/a.jpg");
    EXPECT_TRUE(KwFilePath(QUrl()).IsEmpty());
}

TEST(KwFilePath, DerivedParts)
{
    struct Case
    {
        const char* path;
        const char* name;
        const char* ext;
        const char* sansExt;
        const char* dirs;
        const char* parent;
    };
    // A trailing slash marks a folder: "/a/b/" has the name b, is its own folder part, and has the
    // parent "/a/". A name that is nothing but an extension, such as ".jpg", keeps the whole name
    // when the extension is taken off, since nothing would be left. For "/" the name is the slash
    // itself and both folder parts are empty.
    const Case cases[] = {
        {"/a/b.jpg", "b.jpg", "jpg", "b", "/a/", "/a/"},
        {"/a/b/", "b", "", "b", "/a/b/", "/a/"},
        {"b.jpg", "b.jpg", "jpg", "b", "", ""},
        {"/x/.jpg", ".jpg", "jpg", ".jpg", "/x/", "/x/"},
        {".jpg", ".jpg", "jpg", ".jpg", "", ""},
        {"/x/photo", "photo", "", "photo", "/x/", "/x/"},
        {"/x/a.b.png", "a.b.png", "png", "a.b", "/x/", "/x/"},
        {"/a.jpg", "a.jpg", "jpg", "a", "/", "/"},
        {"/", "/", "", "/", "", ""},
    };
    for (const Case& c : cases) {
        const KwFilePath path(c.path);
        EXPECT_EQ(path.GetPathNameNSString(), c.name) << c.path;
        EXPECT_EQ(path.GetPathExtNSString(), c.ext) << c.path;
        EXPECT_EQ(path.GetPathNameSansExtNSString(), c.sansExt) << c.path;
        EXPECT_EQ(path.GetPathNSDirs(), c.dirs) << c.path;
        EXPECT_EQ(Q(path.GetPathParentDirs()), c.parent) << c.path;
    }
}

TEST(KwFilePath, ExtensionFamily)
{
    const KwFilePath jpeg("/x/IMG.JPEG");
    // Entries match without regard to case and with or without their leading dot. The null ends
    // the argument list and must be there.
    EXPECT_TRUE(jpeg.HasPathExts("jpg", ".jpeg", nullptr));
    EXPECT_FALSE(KwFilePath("/x/IMG").HasPathExts("jpg", ".jpeg", nullptr));
    EXPECT_FALSE(jpeg.HasPathExts("", "jpeg", nullptr)); // an empty first entry ends the list
    // A null first entry asks whether there is an extension at all; the cast chooses this overload
    // over the one that takes an array.
    EXPECT_TRUE(jpeg.HasPathExts(static_cast<const char*>(nullptr)));

    const char* const exts[] = {"png", ".JPEG", nullptr};
    EXPECT_TRUE(jpeg.HasPathExts(exts));
    const KwFilePath dotted("/x/name.");
    // A null array sets no condition and is true even for "name.", whose extension is empty; the
    // null first entry below is false for the same path.
    EXPECT_TRUE(dotted.HasPathExts(static_cast<const char* const*>(nullptr)));
    EXPECT_FALSE(dotted.HasPathExts(static_cast<const char*>(nullptr)));

    KwFilePath path("/x/a.jpg");
    // The extension already matches apart from case, so the existing spelling stays.
    path.EnsurePathExt("JPG");
    EXPECT_EQ(Q(path), "/x/a.jpg");
    path.EnsurePathExt("png");
    EXPECT_EQ(Q(path), "/x/a.png");
    path.SetPathExt(".tiff");
    EXPECT_EQ(Q(path), "/x/a.tiff");
    // An empty extension removes the old one together with its dot.
    path.EnsurePathExt("");
    EXPECT_EQ(Q(path), "/x/a");
    KwFilePath folder("/x/");
    // Clearing the extension of a folder path also costs it the trailing slash.
    folder.ClearPathExt();
    EXPECT_EQ(Q(folder), "/x");
}

TEST(KwFilePath, NameFamily)
{
    KwFilePath path("/x/a.jpg");
    // Only the bare name of the argument is used: "new/other.png" loses its folder and its
    // extension, and the path keeps its own .jpg.
    path.SetPathNameSansExt("new/other.png");
    EXPECT_EQ(Q(path), "/x/other.jpg");
    // The name is a format string and replaces the extension too; the arguments must match its
    // placeholders in number and type.
    path.SetPathName("%@-%d.%@", KwStr("b"), 2, "gif");
    EXPECT_EQ(Q(path), "/x/b-2.gif");
    path.SetPathNameAndExt("c", "heic");
    EXPECT_EQ(Q(path), "/x/c.heic");

    // The result tells whether the path changed. The second call finds the suffix already there,
    // ignoring case, and so returns false.
    EXPECT_TRUE(path.SetPathNameSuffix("'s", true));
    EXPECT_EQ(Q(path), "/x/c.heic's");
    EXPECT_FALSE(path.SetPathNameSuffix("'S", true));
    EXPECT_EQ(Q(path), "/x/c.heic's");
    // The suffix may be as long as the whole name.
    EXPECT_TRUE(path.HasPathNameSuffix("C.HEIC'S"));

    EXPECT_TRUE(path.HasPathName("c.heic's"));
    // The full name is compared with case, unlike the name without extension and the suffix.
    EXPECT_FALSE(path.HasPathName("C.heic's"));
    EXPECT_TRUE(KwFilePath("/x/Photo.jpg").HasPathNameSansExt("PHOTO"));
    // An empty name accepts this path, so it acts as no condition.
    EXPECT_TRUE(KwFilePath("/x/Photo.jpg").HasPathNameSansExt(""));
    // The name without extension is ".jpg" here, dot included, so "jpg" does not match.
    EXPECT_FALSE(KwFilePath("/x/.jpg").HasPathNameSansExt("jpg"));
    EXPECT_FALSE(KwFilePath("").HasPathNameSuffix(""));
}

TEST(KwFilePath, FolderFamily)
{
    KwFilePath path("/x/a.jpg");
    // The folder may be given with or without its final slash; the result has exactly one before
    // the name.
    path.SetPathDirs("/y/z/");
    EXPECT_EQ(Q(path), "/y/z/a.jpg");
    path.SetPathDirs("/w/%d", 7);
    EXPECT_EQ(Q(path), "/w/7/a.jpg");
    EXPECT_TRUE(path.HasPathDirs());
    EXPECT_FALSE(KwFilePath("a.jpg").HasPathDirs());
    // The test function receives the folder part with its trailing slash.
    EXPECT_TRUE(path.HasPathDirs([](const KwStr& dirs) { return dirs == "/w/7/"; }));
    // Case is ignored in both modes. With true the whole folder part must match; with false "/W/"
    // is enough for "/w/7/", but an empty text still matches nothing.
    EXPECT_TRUE(path.HasPathDirs("/W/7/", true));
    EXPECT_FALSE(path.HasPathDirs("/W/", true));
    EXPECT_TRUE(path.HasPathDirs("/W/", false));
    EXPECT_FALSE(path.HasPathDirs("", false));
}

TEST(KwFilePath, EmptinessAndValidity)
{
    // Blanks, slashes and characters that are not allowed in names count as nothing, so a path
    // made only of them is empty. The placeholder "<?>" falls under the same rule.
    for (const char* empty : {"", " // ", "<?>", "\n:\\?%*|<>\t"}) {
        const KwFilePath path(empty);
        EXPECT_TRUE(path.IsPathEmpty()) << empty;
        EXPECT_FALSE(path.AintPathEmpty()) << empty;
        EXPECT_FALSE(static_cast<bool>(path)) << empty;
    }
    EXPECT_TRUE(INVALID_FILE_PATH.IsPathEmpty());
    EXPECT_EQ(Q(INVALID_FILE_PATH), "<?>");

    EXPECT_TRUE(KwFilePath("/a/b:c.jpg").IsValidPath());
    // The stricter form, chosen by true, also refuses a colon in the file name.
    EXPECT_FALSE(KwFilePath("/a/b:c.jpg").IsValidPath(true));
    EXPECT_TRUE(static_cast<bool>(KwFilePath("/a/b:c.jpg")));
    // 164 characters is the longest name accepted; the next line is one over.
    EXPECT_TRUE(KwFilePath(QString("/a/") + QString(164, 'n')).IsValidPath());
    EXPECT_FALSE(KwFilePath(QString("/a/") + QString(165, 'n')).IsValidPath());
    EXPECT_FALSE(KwFilePath("/a/b/..").IsValidPath());
    EXPECT_FALSE(KwFilePath("/a/.").IsValidPath());
    EXPECT_FALSE(KwFilePath("/a/b?.jpg").IsValidPath());
    EXPECT_FALSE(KwFilePath("/a%/b.jpg").IsValidPath());
    EXPECT_FALSE(KwFilePath("/a\n/b.jpg").IsValidPath());
    EXPECT_TRUE(KwFilePath("/a\\b:/c.jpg").IsValidPath()); // colons and backslashes in folders
    EXPECT_FALSE(KwFilePath(QString("/") + QString(2048, 'f') + "/a.jpg").IsValidPath());
    // The folder part counts both slashes: 2046 + 2 = 2048 is the longest accepted, while the line
    // above has 2050. The limit of 164 for names is not applied to folders.
    EXPECT_TRUE(KwFilePath(QString("/") + QString(2046, 'f') + "/a.jpg").IsValidPath());
}

TEST(KwFilePath, ValidFileNames)
{
    EXPECT_EQ(KwFilePath::EnsureValidFileName("a/b:c?.jpg"), "a-b:c-.jpg");
    // Double quotes become single ones, and each of the six other characters becomes its own dash.
    EXPECT_EQ(KwFilePath::EnsureValidFileName("say \"hi\"|<*>%\\"), "say 'hi'------");
    // The tab, the zero-width space and the newline at the ends are dropped, while the control
    // character inside stays. The literal is split because a hexadecimal escape takes every hex
    // digit that follows, and would swallow the a or b.
    EXPECT_EQ(KwFilePath::EnsureValidFileName(QString::fromUtf8("\t\xE2\x80\x8B"
                                                                "a\x01"
                                                                "b\n")),
              "a\x01"
              "b");
    EXPECT_EQ(KwFilePath::EnsureValidFileName(QString(200, 'x')), QString(164, 'x'));

    // A cut never splits a surrogate pair: 163 units and an emoji of two.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString name = QString(163, 'x') + emoji + "tail";
    EXPECT_EQ(KwFilePath::EnsureValidFileName(name), QString(163, 'x'));
    // 100 three-byte characters are 300 bytes: cut to 85 characters (255 bytes).
    const QString wide(100, QChar(0x65E5));
    const QString cut = KwFilePath::EnsureValidFileName(wide);
    EXPECT_EQ(cut, QString(85, QChar(0x65E5)));
    // 100 characters are within the limit of 164, so it is the 300 bytes that make this name
    // invalid.
    EXPECT_FALSE(KwFilePath(QString("/a/") + wide).IsValidPath());

    KwStr text("a*b");
    // The text is changed in place and the result says whether it had to be; a second call finds
    // nothing left to do.
    EXPECT_TRUE(KwFilePath::FixInvalidFileName(&text));
    EXPECT_EQ(Q(text), "a-b");
    EXPECT_FALSE(KwFilePath::FixInvalidFileName(&text));
}

TEST(KwFilePath, ResolutionOnDisk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString f = dir.path() + "/f";
    ASSERT_TRUE(QDir().mkpath(f));
    WriteFileBytes(f + "/img_1.jpg", {});

    // The name is corrected to the spelling on disk. This relies on a file system that tells case
    // apart, where IMG_1.JPG is not itself a file.
    EXPECT_EQ(KwFilePath(f + "/IMG_1.JPG").GetFinalPath(), f + "/img_1.jpg");
    EXPECT_EQ(KwFilePath(f + "//img_1.jpg").GetFinalPath(), f + "/img_1.jpg");
    // An existing folder gains its trailing slash, while a name that is not found comes back
    // unchanged.
    EXPECT_EQ(KwFilePath(f).GetFinalPath(), f + "/");
    EXPECT_EQ(KwFilePath(f + "/none.jpg").GetFinalPath(), f + "/none.jpg");
    // The listing is cached, but a folder that changed is listed again.
    WriteFileBytes(f + "/Later.PNG", {});
    EXPECT_EQ(KwFilePath(f + "/later.png").GetFinalPath(), f + "/Later.PNG");
    EXPECT_EQ(KwFilePath::LocateFileInDir("LATER.png", f + "/"), f + "/Later.PNG");
    // A folder that cannot be listed gives a null string.
    EXPECT_TRUE(KwFilePath::LocateFileInDir("x", f + "/missing/").isNull());

    KwFilePath path(f + "/IMG_1.JPG");
    path.EnsurePath();
    EXPECT_EQ(Q(path), f + "/img_1.jpg");
    KwFilePath folder(f);
    folder.EnsureDirPath(false);
    EXPECT_EQ(Q(folder), f + "/");
    KwFilePath missing(dir.path() + "/new");
    // With true the path is made a folder path although nothing exists there; the line only adds
    // the slash to the text.
    missing.EnsureDirPath(true);
    EXPECT_EQ(Q(missing), dir.path() + "/new/");
    EXPECT_EQ(KwFilePath(f).EnsureDirPath(), f + "/");

    const KwFilePath made(dir.path() + "/made/deep");
    // This form creates the folders as well, both levels here, and returns null when the path is
    // not valid.
    EXPECT_EQ(made.EnsureRealDirPath(), dir.path() + "/made/deep/");
    EXPECT_TRUE(QFileInfo(dir.path() + "/made/deep").isDir());
    EXPECT_TRUE(KwFilePath(dir.path() + "/bad?/x").EnsureRealDirPath().isNull());

    bool isFolder = false;
    EXPECT_TRUE(KwFilePath(f).IsRealPath(&isFolder));
    EXPECT_TRUE(isFolder);
    EXPECT_TRUE(KwFilePath(f).IsRealDirPath());
    EXPECT_TRUE(KwFilePath(f).IsDirPath());
    // A trailing slash is enough for IsDirPath, whereas IsRealDirPath needs the folder on disk.
    EXPECT_TRUE(KwFilePath("/nowhere/x/").IsDirPath());
    EXPECT_TRUE(KwFilePath(f + "/img_1.jpg").IsRealFilePath());
    // The check for a real file takes the spelling as given and does not correct it as
    // GetFinalPath does.
    EXPECT_FALSE(KwFilePath(f + "/IMG_1.JPG").IsRealFilePath());
}

TEST(KwFilePath, BareNamesResolveInResourcesThenDocuments)
{
    const KwFilePath docsName = KwFilePath::GetDocsPath("no-such-resource.bin");
    // A name found nowhere resolves to the documents folder with its spelling kept, so the path
    // can serve for a file yet to be written.
    EXPECT_EQ(KwFilePath("no-such-resource.bin").GetFinalPath(), Q(docsName));
    EXPECT_EQ(KwFilePath("No-Such-Resource.BIN").GetFinalPath(),
              KwFilePath::GetDocsPath("No-Such-Resource.BIN").GetQString());

    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    WriteFileBytes(resources.path() + "/Strings.INI", {});
    const QByteArray old = qgetenv("TESSARO_RESOURCES");
    qputenv("TESSARO_RESOURCES", resources.path().toUtf8());
    // The resource folder is changed while the program runs, so it must be read from the variable
    // again and not remembered from earlier calls.
    EXPECT_EQ(KwFilePath("Strings.INI").GetFinalPath(), resources.path() + "/Strings.INI");
    EXPECT_EQ(KwFilePath("strings.ini").GetFinalPath(), resources.path() + "/Strings.INI");
    // x.png does not exist; lying below the resource folder is enough to be an application path,
    // and such a path is not external.
    EXPECT_TRUE(KwFilePath(resources.path() + "/x.png").IsAppPath());
    EXPECT_FALSE(KwFilePath(resources.path() + "/x.png").IsExternalPath());
    qputenv("TESSARO_RESOURCES", old);
}

TEST(KwFilePath, GetPathTo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString f = dir.path() + "/f";
    ASSERT_TRUE(QDir().mkpath(f));
    // An existing folder is recognised on disk even without its slash, so the name goes inside it.
    EXPECT_EQ(Q(KwFilePath(f).GetPathTo("x")), f + "/x");
    EXPECT_EQ(Q(KwFilePath(f + "/").GetPathTo("x")), f + "/x");
    // Nothing exists at this path, so its last part is taken as a file name and replaced.
    EXPECT_EQ(Q(KwFilePath("/missing/file.jpg").GetPathTo("x")), "/missing/x");
    EXPECT_EQ(Q(KwFilePath(f).GetPathTo("sub/")), f + "/sub/");
    EXPECT_EQ(Q(KwFilePath(f).GetPathTo("%@-%d.txt", "n", 3)), f + "/n-3.txt");
    // An empty name returns the path as it was, without adding a slash.
    EXPECT_EQ(Q(KwFilePath(f).GetPathTo("")), f);
}

TEST(KwFilePath, LocalTempAndExternalPaths)
{
    EXPECT_TRUE(KwFilePath("/a/b.jpg").IsLocalPath());
    // A file URL given as text counts as local, while other schemes do not.
    EXPECT_TRUE(KwFilePath("file:///a/b.jpg").IsLocalPath());
    EXPECT_FALSE(KwFilePath("https://example.org/a.jpg").IsLocalPath());
    EXPECT_FALSE(KwFilePath("asset:123").IsLocalPath());

    const KwFilePath temp = KwFilePath::GetTempPath("x/y.jpg");
    // The answer comes from where the path lies; the test creates neither the folder x nor the
    // file.
    EXPECT_TRUE(temp.IsTempPath());
    EXPECT_FALSE(temp.IsExternalPath());
    EXPECT_FALSE(KwFilePath::GetDocsPath("a.jpg").IsExternalPath());
    EXPECT_FALSE(KwFilePath::GetCachePath("a.jpg").IsExternalPath());
    EXPECT_FALSE(KwFilePath::GetAppGroupPath("a.jpg").IsExternalPath());

    EXPECT_TRUE(KwFilePath("asset:ABC-123").IsExternalPath());
    // A bare name resolves to the resources or the documents folder, so it is not external.
    EXPECT_FALSE(KwFilePath("a.jpg").IsExternalPath());
    EXPECT_FALSE(KwFilePath("").IsExternalPath());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // QTemporaryDir uses the system's temporary folder, which is not the application's own, so the
    // path is external and not temporary.
    EXPECT_TRUE(KwFilePath(dir.path() + "/photo.jpg").IsExternalPath());
    EXPECT_FALSE(KwFilePath(dir.path() + "/photo.jpg").IsTempPath());
}

TEST(KwFilePath, PathUrls)
{
    // Empty and placeholder paths give the same URL, which still has the file scheme.
    const QUrl empty = KwFilePath("").GetPathUrl();
    EXPECT_EQ(KwFilePath("<?>").GetPathUrl(), empty);
    EXPECT_EQ(empty.scheme(), "file");

    const QUrl web = KwFilePath("https://example.org/a b.jpg").GetPathUrl();
    EXPECT_EQ(web.host(), "example.org");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QUrl folder = KwFilePath(dir.path()).GetPathUrl();
    EXPECT_TRUE(folder.isLocalFile());
    // The URL of an existing folder carries a trailing slash even though the path had none.
    EXPECT_EQ(folder.toLocalFile(), dir.path() + "/");

    // A clean status is cleared; one that already failed is left as it is.
    KwStatus clean;
    // The status is set running first, so that its being cleared by the call can be seen.
    clean.BeginToWork("Step");
    EXPECT_TRUE(KwFilePath("/a/b.jpg").GetPathUrl(&clean).isLocalFile());
    EXPECT_FALSE(clean.IsRunning());
    KwStatus failed(KW_ERR_MALFORMED);
    // The failed status does not stop the conversion: the URL is still returned, and the earlier
    // error code survives for the caller.
    EXPECT_TRUE(KwFilePath("/a/b.jpg").GetPathUrl(&failed).isLocalFile());
    EXPECT_EQ(failed.GetCode(), KW_ERR_MALFORMED);
}
