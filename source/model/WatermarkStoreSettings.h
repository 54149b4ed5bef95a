#pragma once

#include "core/KwFilePath.h"

// The store's numbered backups and numeric settings (the same formats as the core library's, which
// will take their place).
namespace WatermarkStoreSettings {

// Pushes the file onto its numbered backups ("<name>'s/<base>.0001.<ext>" newest) keeping depth + 2
// copies at most; nothing when the newest copy equals the file.
bool PushBackup(const KwFilePath& path, int depth);
// The path of backup number n (1 = the newest).
KwFilePath GetBackupPath(const KwFilePath& path, int n);
// A numeric setting: one 4-byte float in the file "." + key of the settings folder.
float LoadNumSetting(const char* key, float missing);
bool SaveNumSetting(const char* key, float value);

} // namespace WatermarkStoreSettings
