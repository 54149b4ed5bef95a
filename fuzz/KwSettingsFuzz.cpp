// Reads arbitrary bytes as each kind of settings file: a number file (".key" in the settings folder), the
// settings record ("AppSettings", an INI text) and the user defaults (QSettings' INI file). The first byte
// chooses the file and the setting read; a setting answers its default or a value within its range.
#include "FuzzHome.h"

#include "core/KwFilePath.h"
#include "core/KwSetting.h"
#include "core/KwSettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace {

constexpr KwSetting<float> kNumber{"FuzzNumber", KwSettingStore::NumberFile, 0.5f, 0.0f, 1.0f};
constexpr KwSetting<float> kRecordNumber{
    "fuzzQuality", KwSettingStore::AppSettingsFile, 0.9f, 0.1f, 1.0f, KwSettingRange::Clamp};
constexpr KwSetting<int32_t> kRecordCount{"fuzzCount", KwSettingStore::AppSettingsFile, 3, 0, 10};
constexpr KwSetting<bool> kRecordFlag{"fuzzFlag", KwSettingStore::AppSettingsFile, true};
constexpr KwSetting<int32_t> kDefaultsCount{"Fuzz/Count", KwSettingStore::UserDefaults, 7, 1, 9};
constexpr KwSetting<bool> kDefaultsFlag{"Fuzz/Flag", KwSettingStore::UserDefaults, false};

template <class T>
void Check(const KwSetting<T>& setting)
{
    const T value = setting.Get();
    if constexpr (!std::is_same_v<T, bool>) {
        if (!(value == setting.defaultValue || (value >= setting.minimum && value <= setting.maximum)))
            __builtin_trap();
        if constexpr (std::is_same_v<T, float>)
            if (!std::isfinite(value)) __builtin_trap();
    }
}

void Write(const QString& path, const std::uint8_t* data, std::size_t size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) __builtin_trap();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)FuzzHome(); // the files live in a private folder
    new QCoreApplication(*argc, *argv);
    QCoreApplication::setOrganizationName(QStringLiteral("tessaro-fuzz"));
    QCoreApplication::setApplicationName(QStringLiteral("tessaro-fuzz"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 16)) return 0;
    // The first byte chooses the file and the setting read from it: each read loads and parses the whole
    // file again, so one setting an input tries the same reading as all of them.
    const std::uint8_t which = data[0] % 3, setting = data[0] / 3 % 3;
    ++data, --size;
    if (which == 0) {
        Write(KwFilePath::GetSettingsPath(KwStr(kNumber.key)).GetQString(), data, size);
        if (setting == 0)
            Check(kNumber);
        else
            (void)KwFileLoadNumSetting(kNumber.key, 0.25f);
    } else if (which == 1) {
        Write(KwFilePath::GetAppGroupPath(KwStr(kKwAppSettingsFileName)).GetQString(), data, size);
        if (setting == 0) Check(kRecordNumber);
        if (setting == 1) Check(kRecordCount);
        if (setting == 2) Check(kRecordFlag);
    } else {
        const QString path = QSettings().fileName();
        Write(path, data, size);
        if (setting == 2)
            Check(kDefaultsFlag);
        else
            Check(kDefaultsCount);
    }
    return 0;
}
