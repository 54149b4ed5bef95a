#include "KwSettings.h"

#include "KwCNumber.h"
#include "KwFile.h"
#include "KwFileAttr.h"
#include "KwPrint.h"

#include <cfloat>
#include <cmath>
#include <cstring>

KwSettings gEmptySettings;

namespace {

// The file name of the key; empty when the key is refused.
QString SettingFileName(const char* key)
{
    if (!key || !*key || std::strchr(key, '/')) return QString();
    const QString name = QString::fromUtf8(key);
    const QString file = name.startsWith(QLatin1Char('.')) ? name : QLatin1Char('.') + name;
    if (file == QLatin1String(".") || file == QLatin1String("..") ||
        !KwStr::IsValidUtf8(key, std::strlen(key)))
        return QString();
    return file;
}

// The path of the key's file (empty for a refused key); with migrate, a file of the same name in the
// Documents folder is first moved there when the settings folder has none.
KwFilePath MakeSettingPath(const char* key, bool migrate)
{
    const QString name = SettingFileName(key);
    if (name.isEmpty()) return KwFilePath();
    const KwFilePath path = KwFilePath::GetSettingsPath(KwStr(name));
    if (!migrate || KwFileExists(path, true)) return path;
    const KwFilePath legacy = KwFilePath::GetDocsPath(KwStr(name));
    if (legacy.GetQString() != path.GetQString() && KwFileExists(legacy, true) && !KwFileMove(legacy, path))
        KwPrint("Settings: \"%@\" could not be moved to \"%@\"; it is read where it is next time", legacy,
                path);
    return path;
}

} // namespace

float KwFileLoadNumSetting(const char* key, float defaultValue)
{
    const KwFilePath path = MakeSettingPath(key, true);
    if (path.IsEmpty() || !KwFileExists(path)) return defaultValue;
    int fd = -1;
    if (!KwFileOpenToRead(path, &fd)) return defaultValue;
    const long long size = KwFileGetSize(fd);
    double value = 0;
    float single = 0;
    const bool read = size == 8 ? KwFileRead(fd, &value, 8) : size == 4 && KwFileRead(fd, &single, 4);
    (void)KwFileClose(fd); // read only: nothing is lost
    if (!read) return defaultValue;
    return size == 8 ? KwNarrowToFloat(value) : single;
}

bool KwFileSaveNumSetting(const char* key, float value)
{
    const KwFilePath path = MakeSettingPath(key, false);
    if (path.IsEmpty()) return false;
    const float stored = KwFileLoadNumSetting(key, FLT_MAX);
    const bool changed = !std::isnan(stored) && !std::isnan(value) && stored != value;
    return KwFileSave(path, &value, 4) && changed;
}

bool KwFileDeleteSetting(const char* key)
{
    const KwFilePath path = MakeSettingPath(key, true);
    if (path.IsEmpty()) return false;
    return KwFileDelete(path);
}
