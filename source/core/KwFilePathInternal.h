#pragma once

// Helpers shared by the three files of KwFilePath (path text, resolution on disk, well-known folders);
// not for other code.

#include "KwFilePath.h"

#include <QtCore/QString>

namespace KwFilePathInternal {

inline constexpr char kInvalidText[] = "<?>";

// Path text (KwFilePath.cpp): the rules of KwFilePath.h on QString, so that lengths count UTF-16 code
// units.
QString LastComponent(const QString& text);
QString DeleteLastComponent(const QString& text);
QString AppendComponent(const QString& text, const QString& component);
QString ComponentExtension(const QString& component);
QString DeleteExtension(const QString& text);
QString AppendExtension(const QString& text, const QString& ext);
QString PathExtension(const QString& text);
bool IsEmptyPathText(const QString& text);
QString FolderPart(const QString& text);
QString CleanForm(const QString& text);
QString WithSlash(const QString& text);
bool IsControlOrIllegal(char32_t c);

// On disk (KwFilePathResolve.cpp).
bool ExistsOnDisk(const QString& path, bool* isFolder = nullptr);
bool IsFolderOnDisk(const QString& path);

// Well-known folders (KwFilePathFolders.cpp).
KwFilePath SharedRoot();
// Puts a root back as it was (the empty path: none chosen yet); for tests.
void ReplaceSharedRoot(const KwFilePath& root);
QString CacheFolderText();
QString TempFolderText();
QString EnsureTempFolder();
QString DocsFolderText();
QString AppFolderText();

} // namespace KwFilePathInternal
