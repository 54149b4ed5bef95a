#pragma once

#include "KwStr.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>

class KwStatus;

// A file path: the text of a path (or of a URL, or of an "asset:" reference to a photo-library item)
// held as one KwStr, with no field of its own. An empty text is an empty path; a folder path may end
// in "/", and most operations accept both forms.
//
// Text rules (as the operations below use them): the last component is the text after the last
// slash that is not at the end; removing it keeps the text before it without its slash; appending a
// component puts exactly one slash between; the extension of a component is the text after its last
// dot, none when the component has no dot or starts with its only dot. Trailing slashes are dropped
// first (a lone slash stays).
//
// Derived parts: the name is the last component; the extension is that of the name with a prefix put
// in front, so that a name made only of an extension counts as one (".jpg" has the extension "jpg");
// the folder part is the path itself when it ends in "/", else the path without its last component
// followed by "/" (empty for a bare name); the parent folder drops the last component even of a path
// that ends in "/".
//
// Platform strings are returned as QString by value; a null QString stands for "none".
//
// Resolution (GetFinalPath, EnsurePath, GetPathTo) may turn a missing path into an existing file whose
// name differs only in letter case, or a bare name into a bundle resource: it is meant for reading.
// Code that writes resolves with the write form of the file layer (KwFileWritePath, KwFile.h).
class KwFilePath : public KwStr
{
public:
    KwFilePath() = default;
    KwFilePath(const KwFilePath&) = default;
    KwFilePath(KwFilePath&&) noexcept = default;
    KwFilePath(const KwStr& text) : KwStr(text) {}
    KwFilePath(KwStr&& text) noexcept : KwStr(std::move(text)) {}
    KwFilePath(const char* text) : KwStr(text) {}
    KwFilePath(const QString& text) : KwStr(text) {}
    // The folder, a slash unless the folder already ends in one, then the name; an empty folder
    // gives "/name". Two arguments are always folder and name: a formatted path is made as
    // KwFilePath(KwStr(format, ...)).
    KwFilePath(const KwStr& folder, const KwStr& name);
    // The path of the URL's standardized form (a local file's path, else the URL's path); an
    // invalid or empty URL gives the empty path.
    explicit KwFilePath(const QUrl& url);

    KwFilePath& operator=(const KwFilePath&) = default;
    KwFilePath& operator=(KwFilePath&&) noexcept = default;
    using KwStr::operator=;

    // Extension family.
    void ClearPathExt();
    // Removes the extension, then appends the given one (one leading "." dropped; an empty one adds
    // nothing).
    void SetPathExt(const KwStr& ext);
    QString GetPathExtNSString() const;
    // True when the extension equals one of the texts, ignoring case and one leading "." of each.
    // The list ends at a null or empty entry; a null first entry: true when the path has an
    // extension; an empty first entry: false.
    template <typename... Exts>
    bool HasPathExts(const char* first, Exts... rest) const
    {
        const char* list[] = {first, rest..., nullptr};
        return HasPathExtsInList(list);
    }
    // Array form: entries ended by a null entry, or no array (true when the path has an extension
    // or its text ends in ".").
    bool HasPathExts(const char* const* exts) const;
    // Empty: ClearPathExt; otherwise nothing when the path already has it (ignoring case), else
    // SetPathExt.
    void EnsurePathExt(const KwStr& ext);
    // Gives an existing file the preferred extension of its detected type (KwFileGetType, KwFileType.h;
    // "jpg" for JPEG) unless it already has it (any case); only the path's text changes, not the file.
    // False when nothing exists at the path or the type cannot be described; plain text, unknown types
    // and types without extension (folders) leave the path as it is.
    bool EnsureValidPathExt();

    // Name family.
    // Replaces the last component by the name (a text, or a format with its arguments).
    void SetPathName(const KwStr& name);
    template <typename A, typename... R>
    void SetPathName(const char* format, const A& first, const R&... rest)
    {
        SetPathName(KwStr(format, first, rest...));
    }
    void SetPathNameAndExt(const KwStr& name, const KwStr& ext);
    // Replaces the name, keeping the old extension; the argument is reduced to its own last
    // component without extension.
    void SetPathNameSansExt(const KwStr& name);
    // Appends the suffix to the last component (after its extension). With onlyWhenMissing nothing
    // happens when HasPathNameSuffix already holds. True when the path changed.
    bool SetPathNameSuffix(const KwStr& suffix, bool onlyWhenMissing);
    bool HasPathName(const KwStr& name) const;
    // Empty name: true when the name without extension is not empty; else equal ignoring case.
    bool HasPathNameSansExt(const KwStr& name) const;
    // True when the whole path text ends with the suffix, ignoring case; a folder path adds a "/"
    // to the suffix. False for an empty path.
    bool HasPathNameSuffix(const KwStr& suffix) const;
    QString GetPathNameNSString() const;
    QString GetPathNameSansExtNSString() const;

    // Folder family.
    // The folder with the path's last component appended to it.
    void SetPathDirs(const KwStr& folder);
    template <typename A, typename... R>
    void SetPathDirs(const char* format, const A& first, const R&... rest)
    {
        SetPathDirs(KwStr(format, first, rest...));
    }
    // The folder part.
    QString GetPathNSDirs() const;
    // With a test: its answer for the folder part; without: the folder part is not empty.
    bool HasPathDirs(const std::function<bool(const KwStr&)>& test = nullptr) const;
    // Exact: the folder part equals the folder ignoring case; otherwise the folder part contains the
    // folder's text ignoring case (an empty folder is never contained).
    bool HasPathDirs(const KwStr& folder, bool exact) const;
    // The parent folder.
    KwStr GetPathParentDirs() const;

    // Tests.
    // Nothing remains after trimming ": / \ ? % * | < >", blanks and line breaks at both ends, or the
    // text is INVALID_FILE_PATH.
    bool IsPathEmpty() const;
    bool AintPathEmpty() const;
    // Not empty, not INVALID_FILE_PATH, and a valid path (existence not required).
    explicit operator bool() const;
    // Not empty, not "." or ".." as last component, a name that EnsureValidFileName keeps, a folder
    // part of at most 2048 UTF-16 code units without quotes, ? % * | < >, line breaks, illegal or
    // control characters; with mustExist the path must exist on disk.
    bool IsValidPath(bool mustExist = false) const;
    // Ends in "/" or names an existing folder.
    bool IsDirPath() const;
    bool IsRealPath(bool* isFolder = nullptr) const;
    bool IsRealDirPath() const;
    bool IsRealFilePath() const;
    // A path of the local file system (no URL scheme other than file).
    bool IsLocalPath() const;
    // The folder part contains the temporary folder (IsTempPath), the bundle's resources folder
    // (IsAppPath).
    bool IsTempPath() const;
    bool IsAppPath() const;
    // An "asset:" reference or a file outside the bundle, Documents, temporary, caches and shared
    // data root folders.
    bool IsExternalPath() const;

    // Resolution (for reading).
    // The path as it exists on disk: an existing folder ends in "/"; a missing name is looked up
    // ignoring case in its folder; a bare name is looked up in the bundle resources, else it is
    // joined to the Documents folder. The path is not changed.
    QString GetFinalPath() const;
    // Sets the path to GetFinalPath (when the text differs) and returns it.
    const KwFilePath& EnsurePath();
    // With withSlash a "/" is appended when missing, without one trailing "/" is removed; then
    // EnsurePath.
    const KwFilePath& EnsureDirPath(bool withSlash);
    // GetFinalPath with a trailing "/"; the empty text for an empty path.
    QString EnsureDirPath() const;
    // The folder form of the path, creating the folder when missing; null when the path is empty,
    // not valid or cannot be created.
    QString EnsureRealDirPath() const;
    // The folder (ending in "/") followed by the name when that exists; else the first entry of the
    // folder whose name equals the name ignoring case; else null. One folder listing is cached while
    // the folder's modification time does not grow.
    static QString LocateFileInDir(const QString& name, const QString& folder);

    // Names of files.
    // The name cut to 164 UTF-16 code units and to 255 UTF-8 bytes (at a character boundary),
    // illegal and control characters trimmed from both ends, / \ ? % * | < > turned into "-" and
    // double quotes into apostrophes. Colons stay.
    static QString EnsureValidFileName(const QString& name);
    static bool FixInvalidFileName(KwStr* name);

    // Joining and URLs.
    // This path resolved; an existing folder stands for itself, anything else for the folder it lies
    // in; the name is appended as a component (a name ending in "/" gives a folder path). An empty
    // name gives a copy of this path.
    KwFilePath GetPathTo(const KwStr& name) const;
    template <typename A, typename... R>
    KwFilePath GetPathTo(const char* format, const A& first, const R&... rest) const
    {
        return GetPathTo(KwStr(format, first, rest...));
    }
    // The URL of the path: the shared file URL of the empty path, the file URL of the resolved path
    // (a folder URL for a folder), or the URL of a text with another scheme. Null (and code 5 in the
    // status) when none can be made. A status that already failed is left as it is; another is
    // cleared first.
    QUrl GetPathUrl(KwStatus* status = nullptr) const;

    // Well-known folders (the name is joined with GetPathTo; an empty name gives the folder itself).
    // The bundle's resources folder; nothing is created.
    static KwFilePath GetAppPath(const KwStr& name = KwStr());
    // The application's own Documents folder ("Documents/" in the data folder); created when missing.
    static KwFilePath GetDocsPath(const KwStr& name = KwStr());
    // The private temporary folder ("tmp/" in the caches folder, mode 0700); created when missing.
    static KwFilePath GetTempPath(const KwStr& name = KwStr());
    // Whether the path text (absolute, clean) names an item inside the private temporary folder;
    // nothing is created.
    static bool IsInTempFolder(const QString& path);
    // The caches folder ($XDG_CACHE_HOME/tessaro/); created when missing.
    static KwFilePath GetCachePath(const KwStr& name = KwStr());
    // The shared data root; GetDocsPath before SetupAppGroupDir.
    static KwFilePath GetAppGroupPath(const KwStr& name = KwStr());
    // The file of one setting: "." followed by the key (a key that begins with "." as it is) in the
    // ".Settings" folder of the shared data root (of Documents without root).
    static KwFilePath GetSettingsPath(const KwStr& key);
    // The resource in "<language>.lproj", "Base.lproj" or "en.lproj" of the bundle resources (the
    // first of the preferred languages, cut before "-"); the empty path when none has it.
    static KwFilePath GetLocalizedAppPath(const KwStr& name);
    // Chooses the shared data root, once at start-up: "TESSARO_TEST_APP_GROUP_PATH" when set; else
    // the data folder of the application group ($XDG_DATA_HOME/tessaro/), into which the entries of
    // Documents are moved when it holds more than one; without a group the folder
    // "Tessaro-Catalyst-NoAppGroup" of the temporary folder.
    static void SetupAppGroupDir(const KwStr& groupIdentifier);
    // The folder SetupAppGroupDir takes as the shared data root when the group's folder can be made
    // ("TESSARO_TEST_APP_GROUP_PATH", else $XDG_DATA_HOME/tessaro/), without making or moving anything;
    // empty without either.
    static QString GetAppGroupContainerText();

private:
    bool HasPathExtsInList(const char* const* list) const;
};

// The path "<?>" returned where no valid path can be produced; every emptiness test treats it as
// empty.
const KwFilePath& KwInvalidFilePath();
#define INVALID_FILE_PATH (KwInvalidFilePath())

// The texts of GetAppPath, GetDocsPath, GetTempPath and GetSettingsPath of a name or key; empty when
// the path is empty.
// The path text without its trailing slashes ("/" itself stays "/").
QString KwPathWithoutTrailingSlash(const QString& path);
// The path text ending in one slash of its own, or the one it has.
QString KwPathWithTrailingSlash(const QString& path);

KwStr KwPathMakeApp(const char* name);
KwStr KwPathMakeDocs(const char* name);
KwStr KwPathMakeTemp(const char* name);
KwStr KwPathMakeSetting(const char* key);
