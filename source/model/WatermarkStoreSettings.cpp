/*
 * Rotates numbered copies of a file through a folder beside it and keeps single numbers as raw
 * binary files. PushBackup() and GetBackupPath() share the numbering, while SaveNumSetting() reads
 * the old value through LoadNumSetting() before it overwrites the file. Nothing is cached, so each
 * call goes to the disk.
 */
#include "WatermarkStoreSettings.h"

#include "core/KwFile.h"

#include <cstring>

namespace WatermarkStoreSettings {

KwFilePath GetBackupPath(const KwFilePath& path, int n)
{
    const QString name = path.GetPathNameNSString();
    // "a.ini" with n = 3 gives "a.ini's/a.0003.ini".
    KwFilePath copy(KwStr("%@%@'s/", path.GetPathNSDirs(), name));
    KwFilePath base(name);
    const QString ext = base.GetPathExtNSString();
    base.ClearPathExt();
    return KwFilePath(copy, KwStr("%@.%04d.%@", base, n, ext));
}

bool PushBackup(const KwFilePath& path, int depth)
{
    if (depth < 1) depth = 8;
    if (!KwFileExists(path)) return false;
    if (KwFileMakeFolders(KwFileWritePath(GetBackupPath(path, 1).GetPathNSDirs()), 0700) != 0) return false;
    int count = 0;
    for (int k = 1; k <= 512; ++k)
        if (KwFileExists(GetBackupPath(path, k))) count = k;
    if (count > 0 && KwFilesAreEqual(path, GetBackupPath(path, 1))) return false;
    // Goes from the oldest down, so each move finds its target number free. With depth 8, copies
    // from 10 up are deleted and 9 becomes 10.
    for (int k = count; k >= 1; --k) {
        if (k > depth + 1)
            KwFileDelete(GetBackupPath(path, k));
        else if (KwFileExists(GetBackupPath(path, k)) &&
                 !KwFileMove(GetBackupPath(path, k), GetBackupPath(path, k + 1)))
            return false;
    }
    return KwFileCopy(path, GetBackupPath(path, 1));
}

float LoadNumSetting(const char* key, float missing)
{
    const KwFilePath path = KwFilePath::GetSettingsPath(key);
    if (!KwFileExists(path)) return missing;
    char bytes[16] = {};
    const int size = KwFileLoad(path, bytes, sizeof bytes);
    if (size == 4) {
        float value;
        memcpy(&value, bytes, 4);
        return value;
    }
    if (size == 8) {
        double value;
        memcpy(&value, bytes, 8);
        return float(value);
    }
    return missing;
}

bool SaveNumSetting(const char* key, float value)
{
    const float old = LoadNumSetting(key, 3.4028235e38f);
    const KwFilePath path = KwFilePath::GetSettingsPath(key);
    KwFileMakeFolders(KwFileWritePath(path.GetPathNSDirs()), 0700);
    // True only when the write succeeded and the value differs from the one stored before.
    return KwFileSave(path, &value, 4) && old != value;
}

} // namespace WatermarkStoreSettings
