/*
 * Turns declared settings into typed values and back. A read fetches what is stored, parses it and
 * applies the declaration's rule; a write applies the rule first, stores the result and tells
 * KwSettingsNotifier only when the value a getter answers has changed. KwSetting and KwTextSetting
 * share ReadText and WriteText for the text stores, while number files are handled by KwSetting
 * alone.
 */
#include "KwSetting.h"

#include "KwCNumber.h"
#include "KwFile.h"
#include "KwFilePath.h"
#include "KwIniFile.h"
#include "KwSettings.h"
#include "KwSettingsNotifier.h"

#include <QtCore/QSettings>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

namespace {

// One read-modify-write of the settings record's file at a time.
std::mutex gAppSettingsFileLock;

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // A carriage return is dropped only at the end, where a CRLF line ending leaves it.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Only the first text is lowered, so the second must be given in lower case.
               return (x >= 'A' && x <= 'Z' ? char(x - 'A' + 'a') : x) == y;
           });
}

// The whole text as a number in the C locale; none when anything but a number is in it.
std::optional<double> ParseNumber(std::string_view text)
{
    text = Trimmed(text);
    if (text.empty() || text.size() > 64) return std::nullopt;
    // A view need not end in a zero byte, which the C conversion relies on, hence the copy.
    const std::string copy(text);
    char* end = nullptr;
    const double value = KwCStrToDouble(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

// The file of the settings record to read: the shared data root's, else the legacy copy.
KwFilePath AppSettingsFileToRead()
{
    const KwFilePath shared = KwFilePath::GetAppGroupPath(KwStr(kKwAppSettingsFileName));
    if (KwFileExists(shared, true)) return shared;
    return KwFilePath::GetDocsPath(KwStr(kKwAppSettingsFileName));
}

// The stored text of the key; none when missing or empty.
std::optional<std::string> ReadText(KwSettingStore store, const char* key)
{
    switch (store) {
    case KwSettingStore::NumberFile: return std::nullopt;
    case KwSettingStore::UserDefaults: {
        const QSettings settings;
        const QVariant value = settings.value(QString::fromUtf8(key));
        if (!value.isValid()) return std::nullopt;
        const QString text = value.toString();
        // Empty counts as missing because WriteText uses the empty text to mean removal.
        if (text.isEmpty()) return std::nullopt;
        return text.toStdString();
    }
    case KwSettingStore::AppSettingsFile: {
        const std::lock_guard<std::mutex> lock(gAppSettingsFileLock);
        const KwFilePath path = AppSettingsFileToRead();
        if (!KwFileExists(path)) return std::nullopt;
        KwIniFile ini;
        (void)ini.Load(path); // what cannot be read reads as missing
        ini.SelectSection(kKwAppSettingsSection);
        const KwStr text = ini.GetStr(key, "");
        if (text.IsEmpty()) return std::nullopt;
        return std::string(static_cast<const char*>(text));
    }
    }
    return std::nullopt;
}

// Writes the text (empty: removes the value) under the key; false when it could not be written.
bool WriteText(KwSettingStore store, const char* key, const std::string& text)
{
    switch (store) {
    case KwSettingStore::NumberFile: return false;
    case KwSettingStore::UserDefaults: {
        QSettings settings;
        if (text.empty())
            settings.remove(QString::fromUtf8(key));
        else
            settings.setValue(QString::fromUtf8(key), QString::fromStdString(text));
        // Writes out now, so that the status below covers this change and not just the cached
        // value.
        settings.sync();
        return settings.status() == QSettings::NoError;
    }
    case KwSettingStore::AppSettingsFile: {
        // The file keeps every other key as it is; a first write takes the legacy copy's keys along.
        const std::lock_guard<std::mutex> lock(gAppSettingsFileLock);
        // The lock is held from this load to the save; two writers that loaded the same file would
        // otherwise each save it without the other's key.
        const KwFilePath from = AppSettingsFileToRead();
        KwIniFile ini;
        // A file that cannot be read whole is left as it is: writing it would drop the keys not read.
        if (KwFileExists(from) && !ini.Load(from)) return false;
        ini.SelectSection(kKwAppSettingsSection);
        ini.SetStr(kKwAppSettingsSection, key, text.c_str());
        return ini.Save(KwFilePath::GetAppGroupPath(KwStr(kKwAppSettingsFileName)));
    }
    }
    return false;
}

template <class T>
bool SameValue(T a, T b)
{
    return a == b;
}

} // namespace

// ---- Flags, integers and numbers

template <class T>
T KwSetting<T>::Sanitise(T value) const
{
    if constexpr (std::is_same_v<T, bool>) {
        return value;
    } else {
        // NaN must go first: it fails both comparisons below, and std::clamp would hand it back
        // unchanged.
        if constexpr (std::is_same_v<T, float>)
            if (std::isnan(value)) return defaultValue;
        if (value >= minimum && value <= maximum) return value;
        // With a range of 0 to 10 and a default of 5, a stored 12 becomes 5 here, or 10 when the
        // range clamps.
        if (range == KwSettingRange::ToDefault) return defaultValue;
        return std::clamp(value, minimum, maximum);
    }
}

template <class T>
std::optional<T> KwSetting<T>::Parse(std::string_view text) const
{
    text = Trimmed(text);
    if (text.empty()) return std::nullopt;
    if constexpr (std::is_same_v<T, bool>) {
        if (EqualsNoCase(text, "true") || EqualsNoCase(text, "undefined")) return true;
        if (EqualsNoCase(text, "false")) return false;
        // A flag may also be a whole number: "0" is false, "1" and "-3" are true, "0.5" is
        // malformed.
        const std::optional<double> number = ParseNumber(text);
        if (!number || !std::isfinite(*number) || *number != std::floor(*number)) return std::nullopt;
        return *number != 0;
    } else {
        const std::optional<double> number = ParseNumber(text);
        if (!number || std::isnan(*number)) return std::nullopt;
        if constexpr (std::is_same_v<T, int32_t>) {
            if (!std::isfinite(*number) || *number != std::floor(*number)) return std::nullopt;
            // Clamped while still a double, since converting an out-of-range double to an integer
            // is undefined. "7.5" was refused above, while "3000000000" becomes 2147483647 and
            // then meets the range rule in Sanitise.
            return int32_t(std::clamp<double>(*number, INT32_MIN, INT32_MAX));
        } else {
            return KwNarrowToFloat(*number);
        }
    }
}

template <class T>
std::string KwSetting<T>::Format(T value) const
{
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return std::to_string(value);
    } else {
        // std::to_chars ignores the locale, so the decimal sign is always a point. Fourteen digits
        // are more than the nine a float needs to read back unchanged, and fit the buffer easily:
        // 0.1f gives "0.10000000149012".
        char text[64];
        const auto result =
            std::to_chars(text, text + sizeof text, double(value), std::chars_format::general, 14);
        return std::string(text, result.ptr);
    }
}

template <class T>
std::optional<T> KwSetting<T>::ReadFor(const char* fullKey) const
{
    if (store == KwSettingStore::NumberFile) {
        // NaN stands for "nothing stored", because any ordinary fallback, 0 included, could be a
        // real stored value. A file that holds NaN therefore reads as missing too.
        const float stored = KwFileLoadNumSetting(fullKey, std::numeric_limits<float>::quiet_NaN());
        if (std::isnan(stored)) return std::nullopt;
        if constexpr (std::is_same_v<T, bool>) {
            return stored != 0;
        } else if constexpr (std::is_same_v<T, int32_t>) {
            if (!std::isfinite(stored) || stored != std::floor(stored)) return std::nullopt;
            // Clamps as double because a float cannot hold INT32_MAX: it would round up to
            // 2147483648, which overflows the cast.
            return int32_t(std::clamp<double>(stored, INT32_MIN, INT32_MAX));
        } else {
            return stored;
        }
    }
    const std::optional<std::string> text = ReadText(store, fullKey);
    if (!text) return std::nullopt;
    return Parse(*text);
}

template <class T>
T KwSetting<T>::GetFor(const char* fullKey) const
{
    const std::optional<T> stored = ReadFor(fullKey);
    return stored ? Sanitise(*stored) : defaultValue;
}

template <class T>
bool KwSetting<T>::SetFor(const char* fullKey, T value) const
{
    // Read before the write replaces it. Both sides of the later comparison have passed the range
    // rule, so storing 5 where nothing was stored and the default is 5 writes the value but tells
    // nobody.
    const T before = GetFor(fullKey);
    value = Sanitise(value);
    bool written = false;
    if (store == KwSettingStore::NumberFile) {
        // Integers pass through a float here, which is exact up to 16777216 in size; 16777217
        // would be stored as 16777216.
        const float number = std::is_same_v<T, bool> ? (value ? 1.0f : 0.0f) : float(value);
        (void)KwFileSaveNumSetting(fullKey, number);
        // The save answers false also when the same value is stored again, so its result cannot
        // stand for success; the value is read back instead.
        written = ReadFor(fullKey).has_value();
    } else {
        written = WriteText(store, fullKey, Format(value));
    }
    if (written && !SameValue(before, value)) KwSettingsNotifier::Tell(QString::fromUtf8(fullKey));
    return written;
}

template <class T>
bool KwSetting<T>::DeleteFor(const char* fullKey) const
{
    const T before = GetFor(fullKey);
    const bool removed = store == KwSettingStore::NumberFile ? KwFileDeleteSetting(fullKey)
                                                             : WriteText(store, fullKey, std::string());
    // After a removal the getter answers the default, so that is what the old value is compared
    // with.
    if (removed && !SameValue(before, defaultValue)) KwSettingsNotifier::Tell(QString::fromUtf8(fullKey));
    return removed;
}

// The member bodies are visible only in this source file, so a further value type needs an
// instantiation here, its extern line in the header and a place in the static_assert.
template struct KwSetting<bool>;
template struct KwSetting<int32_t>;
template struct KwSetting<float>;

// ---- Texts

std::string KwTextSetting::Sanitise(std::string value) const
{
    if (maxBytes > 0 && value.size() > size_t(maxBytes)) {
        // Steps back while the first byte to be cut is a UTF-8 continuation byte. With maxBytes 4,
        // "abcé" has five bytes and the cut falls inside the two-byte "é", so end moves to 3 and
        // "abc" remains.
        size_t end = size_t(maxBytes);
        while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
        value.resize(end);
    }
    // Comes after the cut, so a text that the cut leaves empty also becomes the default.
    if (value.empty() && emptyIsDefault) return defaultValue;
    return value;
}

QString KwTextSetting::Get() const
{
    const std::optional<std::string> text = ReadText(store, key);
    // A missing text goes through Sanitise as an empty one, so without emptyIsDefault it reads as
    // empty, not as defaultValue.
    return QString::fromStdString(Sanitise(text.value_or(std::string())));
}

bool KwTextSetting::Set(const QString& value) const
{
    const QString before = Get();
    // With emptyIsDefault an empty value turns into the default's text and that is stored; a text
    // still empty here removes the key.
    const std::string text = Sanitise(value.toStdString());
    const bool written = WriteText(store, key, text);
    // Sanitised once more because Get does the same to the stored text, so this compares what
    // callers saw before with what they see now.
    if (written && before != QString::fromStdString(Sanitise(text)))
        KwSettingsNotifier::Tell(QString::fromUtf8(key));
    return written;
}

bool KwTextSetting::Delete() const
{
    const QString before = Get();
    const bool removed = WriteText(store, key, std::string());
    // An empty text through Sanitise is what Get answers once the key is gone.
    if (removed && before != QString::fromStdString(Sanitise(std::string())))
        KwSettingsNotifier::Tell(QString::fromUtf8(key));
    return removed;
}

bool KwTextSetting::IsStored() const
{
    return ReadText(store, key).has_value();
}
