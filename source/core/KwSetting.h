#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// One application setting, declared once with its key, where it is stored, its type, default and range;
// the typed getter and setter go through the declaration. Each library declares the settings it is the
// lowest reader or writer of in its own settings table (`<library>/...SettingsTable.h`); callers never
// name a key themselves.
//
// Stores, each keeping the format that older versions wrote:
// - NumberFile: one number per file in the settings folder (KwSettings.h: 4 bytes, a float; a flag is
//   1 or 0).
// - UserDefaults: QSettings of the application (INI under $XDG_CONFIG_HOME/tessaro/).
// - AppSettingsFile: a key of the section "Settings" of the INI file "AppSettings" in the shared data
//   root, else of the legacy copy in Documents (read only; a write goes to the shared data root). The
//   keys of the settings record are written there by the record's own owner in one save.
//
// A stored value that is missing or malformed (not a number, not a flag, a fraction for an integer)
// reads as the default; one outside the range reads as the default, or as the nearest end of the
// range when the range clamps. A setter stores the value as given after the same rule, and tells
// KwSettingsNotifier when the value a getter answers has changed (never for the same value again).
//
// Getters and setters may be called from any thread; the change signal is emitted on the caller's
// thread.

enum class KwSettingStore : uint8_t
{
    NumberFile,
    UserDefaults,
    AppSettingsFile,
};

// What a value outside the range becomes.
enum class KwSettingRange : uint8_t
{
    ToDefault,
    Clamp,
};

// The settings record's INI file and section (AppSettingsFile).
inline constexpr const char* kKwAppSettingsFileName = "AppSettings";
inline constexpr const char* kKwAppSettingsSection = "Settings";

// A flag, an integer or a number.
template <class T>
struct KwSetting
{
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int32_t> || std::is_same_v<T, float>);

    const char* key;
    KwSettingStore store;
    T defaultValue;
    T minimum = std::numeric_limits<T>::lowest();
    T maximum = std::numeric_limits<T>::max();
    KwSettingRange range = KwSettingRange::ToDefault;

    // The stored value after the rules above, else the default.
    [[nodiscard]] T Get() const { return GetFor(key); }
    // Stores the value (after the range rule); false when it could not be written.
    [[nodiscard]] bool Set(T value) const { return SetFor(key, value); }
    // Removes the stored value, so the getter answers the default; false when it could not be removed.
    [[nodiscard]] bool Delete() const { return DeleteFor(key); }
    // Whether the store holds a well-formed value (in range or not).
    [[nodiscard]] bool IsStored() const { return ReadFor(key).has_value(); }
    // The well-formed stored value before the range rule; none when missing or malformed.
    [[nodiscard]] std::optional<T> ReadStored() const { return ReadFor(key); }

    // The value after the range rule.
    [[nodiscard]] T Sanitise(T value) const;
    // The value of a stored text (AppSettingsFile, UserDefaults) before the range rule; none when
    // malformed or empty.
    [[nodiscard]] std::optional<T> Parse(std::string_view text) const;
    // The stored text of a value: "true"/"false", a decimal integer, a number as "%.14g".
    [[nodiscard]] std::string Format(T value) const;

    // The same for a key of a family (KwSettingFamily) that shares this declaration.
    [[nodiscard]] T GetFor(const char* fullKey) const;
    [[nodiscard]] bool SetFor(const char* fullKey, T value) const;
    [[nodiscard]] bool DeleteFor(const char* fullKey) const;
    [[nodiscard]] std::optional<T> ReadFor(const char* fullKey) const;
};

// A text; UTF-8 of at most maxBytes (cut at a character boundary; 0 for no limit). An empty stored text
// reads as the default when emptyIsDefault.
struct KwTextSetting
{
    const char* key;
    KwSettingStore store;
    const char* defaultValue = "";
    int maxBytes = 0;
    bool emptyIsDefault = true;

    [[nodiscard]] QString Get() const;
    [[nodiscard]] bool Set(const QString& value) const;
    [[nodiscard]] bool Delete() const;
    [[nodiscard]] bool IsStored() const;

    // The text after the length and empty rules.
    [[nodiscard]] std::string Sanitise(std::string value) const;
};

// Settings whose keys are a fixed prefix and a part known when they are used (a version, a view's
// name); one declaration for every key of the family.
template <class T>
struct KwSettingFamily
{
    KwSetting<T> setting; // its key is the prefix

    [[nodiscard]] std::string KeyOf(std::string_view part) const
    {
        return std::string(setting.key) + std::string(part);
    }
    [[nodiscard]] T Get(std::string_view part) const { return setting.GetFor(KeyOf(part).c_str()); }
    [[nodiscard]] bool Set(std::string_view part, T value) const
    {
        return setting.SetFor(KeyOf(part).c_str(), value);
    }
    [[nodiscard]] bool Delete(std::string_view part) const { return setting.DeleteFor(KeyOf(part).c_str()); }
    [[nodiscard]] std::optional<T> ReadStored(std::string_view part) const
    {
        return setting.ReadFor(KeyOf(part).c_str());
    }
};

extern template struct KwSetting<bool>;
extern template struct KwSetting<int32_t>;
extern template struct KwSetting<float>;
