#pragma once

#include "KwFilePath.h"

#include <QtCore/QObject>

#include <memory>

// Numeric settings: one number per file in the settings folder of the shared data root
// (KwFilePath::GetSettingsPath), named "." followed by the key (a key that begins with "." is the
// file name itself). A file holds exactly 4 bytes, one float in the processor's byte order; a file of
// 8 bytes holding a double is read too. A file of the same name left directly in the Documents folder
// by an older layout is moved into the settings folder on the key's first read, save or delete.
//
// A key must be a non-empty name: keys holding "/" and the names "." and ".." are refused (they would
// name a file outside the folder). The functions can be called from any thread, report nothing and
// never throw.

// The stored value; the default when the key is refused or there is no valid file.
float KwFileLoadNumSetting(const char* key, float defaultValue);
// Writes the value as the key's 4-byte file with the safe save (a failure leaves the old file).
// True when it was written and differs from the value stored before (a missing value counts as
// FLT_MAX; a NaN on either side counts as unchanged).
[[nodiscard]] bool KwFileSaveNumSetting(const char* key, float value);
// Deletes the key's file; true also when there was none, false for a refused key.
[[nodiscard]] bool KwFileDeleteSetting(const char* key);

// A small settings record: an object reference, a path and a flag.
struct KwSettings
{
    std::shared_ptr<QObject> object;
    KwFilePath path;
    bool flag = false;
};

// The empty settings record of the process.
extern KwSettings gEmptySettings;
