/*
 * Reads tagged settings out of one NUL-terminated text and converts their values to texts,
 * numbers, colours and icons. ReadSetting does the scanning; FindSetting walks from tag to tag
 * along the next pointer until a name matches or the group ends, and the typed readers convert
 * what it found. Names and values travel as views into the caller's text, so that text must stay
 * unchanged while they are in use. The state shared between calls is the last colour, kept under a
 * mutex for "#SAME".
 */
#include "KwParse.h"

#include "KwAppColor.h"
#include "KwAppIcon.h"
#include "KwCNumber.h"
#include "KwStrValid.h"

#include <QtCore/QChar>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

namespace {

constexpr size_t kLookupNameBytes = 254;
constexpr size_t kMergeNameBytes = 4095;
constexpr size_t kNameListBytes = 1023;
constexpr size_t kValueBytes = 131071;
constexpr size_t kShortValueBytes = 254;

// UTF-8 continuation bytes have the form 10xxxxxx, so the top two bits decide.
bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The code point that starts at text[0], with its length in bytes; a byte that starts no valid
// sequence reads as U+FFFD of length 1.
char32_t DecodeFirst(std::string_view text, size_t& length)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    length = 1;
    if (lead < 0x80) return lead;
    // The lead byte tells the sequence length; 0x80 to 0xBF is a continuation byte without a lead
    // and gives 0.
    const size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (needed == 0 || needed > text.size()) return 0xFFFD;
    // Masks off the length bits. For the bytes E2 80 83, 0xE2 & 0x0F is 2, and the two further
    // bytes shift in 0 and 3, which gives U+2003, a space that IsBlank accepts.
    char32_t c = lead & (0x7F >> needed);
    for (size_t i = 1; i < needed; ++i) {
        if (!IsContinuation(text[i])) return 0xFFFD;
        c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    // Set only after every byte has passed, so a broken sequence leaves the length at 1.
    length = needed;
    return c;
}

// In ASCII only the tab and the space count, so a line break at the edge of a value stays there.
bool IsBlank(char32_t c)
{
    return c == U'\t' || (c > 0x7F ? QChar::category(c) == QChar::Separator_Space : c == U' ');
}

// Trims tabs and Unicode space separators (not line breaks) from both ends.
std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty()) {
        size_t length = 0;
        if (!IsBlank(DecodeFirst(text, length))) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        // UTF-8 decodes forwards only, so this walks back to where the last character starts, at
        // most four bytes from the end.
        size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && IsContinuation(text[start])) --start;
        size_t length = 0;
        const char32_t c = DecodeFirst(text.substr(start), length);
        // The decoded character must end exactly at the end of the text. In "A" followed by a
        // stray continuation byte it ends one byte early, and trimming stops.
        if (start + length != text.size() || !IsBlank(c)) break;
        text.remove_suffix(length);
    }
    return text;
}

// Removes one pair of double quotes and then one pair of single quotes, which undoes the wrapping
// of KwParseEscapeValue. The order matters: '"a"' loses its single quotes and keeps the double
// ones. The size tests keep a lone quote, being both first and last character, from passing as a
// pair.
std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        value = value.substr(1, value.size() - 2);
    return value;
}

// The longest head of text of at most maxBytes bytes that does not end inside a character.
std::string_view CutTo(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes) return text;
    return text.substr(0, KwUtf8CutLength(text.data(), maxBytes));
}

// One tag with its value; name and value are views into the text that was read and own nothing.
struct Setting
{
    std::string_view name;
    std::string_view value;
    const char* next = nullptr; // the next "</" or the terminating NUL
};

// Reads the first setting of text. False when there is no complete tag or the name is longer than
// maxName bytes; the value is cut to maxValue bytes before it is trimmed and unquoted.
bool ReadSetting(const char* text, size_t maxName, size_t maxValue, Setting& setting)
{
    if (!text) return false;
    // In "x </SIZE> 12 </ON> 1" the name is SIZE, the raw value " 12 " is trimmed to 12, and next
    // points at "</ON>".
    const char* tag = std::strstr(text, "</");
    if (!tag) return false;
    const char* close = std::strchr(tag + 2, '>');
    if (!close) return false;
    const auto nameLength = static_cast<size_t>(close - (tag + 2));
    if (nameLength > maxName) return false;
    const char* valueStart = close + 1;
    const char* next = std::strstr(valueStart, "</");
    // The last value runs up to the terminating NUL; reading on from there finds no tag, which
    // ends the callers' loops.
    if (!next) next = valueStart + std::strlen(valueStart);
    setting.name = TrimBlanks(std::string_view(tag + 2, nameLength));
    // The cut comes first, so an overlong quoted value can lose its closing quote and then keeps
    // the opening one.
    setting.value = Unquote(
        TrimBlanks(CutTo(std::string_view(valueStart, static_cast<size_t>(next - valueStart)), maxValue)));
    setting.next = next;
    return true;
}

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Compares as QString, because case folding beyond ASCII needs Unicode characters rather than
// bytes.
bool SameName(std::string_view name, const QString& wanted)
{
    return QString::compare(ToQString(name), wanted, Qt::CaseInsensitive) == 0;
}

// The looked-up alternatives, trimmed, up to the first empty one.
QStringList Alternatives(const char* names)
{
    QStringList list;
    if (!names) return list;
    std::string_view rest = CutTo(names, kNameListBytes);
    while (true) {
        const size_t bar = rest.find('|');
        // With no bar left, bar is npos and substr takes the whole rest. In "A||B" the empty
        // second name ends the list, so B is not looked for.
        const std::string_view alternative = TrimBlanks(rest.substr(0, bar));
        if (alternative.empty()) break;
        list.append(ToQString(alternative));
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    return list;
}

// Finds a setting of the group that begins at text by name; its value is cut to maxValue bytes.
bool FindSetting(const char* text, const char* names, size_t maxValue, std::string_view& value)
{
    // Emptied first, so that KwParseOutNamedSetting, which copies the value out even on failure,
    // then writes an empty text.
    value = {};
    if (!text) return false;
    const QStringList alternatives = Alternatives(names);
    Setting setting;
    // The cut to maxValue doesn't move next, so the walk goes on behind the full value of a
    // skipped setting.
    for (const char* at = text; ReadSetting(at, kLookupNameBytes, maxValue, setting); at = setting.next) {
        // An empty tag with an empty value is a group separator: the group ends there.
        if (setting.name.empty() && setting.value.empty()) return false;
        if (setting.name.empty()) continue;
        // The text is the outer loop, so the first matching setting in the text wins, whatever the
        // order of the alternatives.
        for (const QString& alternative : alternatives) {
            if (SameName(setting.name, alternative)) {
                value = setting.value;
                return true;
            }
        }
    }
    return false;
}

// Writes at most size bytes including the NUL: with a size of 4, "abcdef" becomes "abc". A null
// buffer or a size of 0 or less writes nothing, so a caller can leave an output out.
void CopyOut(std::string_view text, char* buffer, int size)
{
    if (!buffer || size <= 0) return;
    const std::string_view cut = CutTo(text, static_cast<size_t>(size) - 1);
    // An empty view may hold a null pointer, which memcpy must not get even for 0 bytes.
    if (!cut.empty()) std::memcpy(buffer, cut.data(), cut.size());
    buffer[cut.size()] = '\0';
}

bool IsOneOf(const QString& value, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(), [&value](const char* word) {
        return QString::compare(value, QString::fromUtf8(word), Qt::CaseInsensitive) == 0;
    });
}

// The answer of the previous KwParseOutColorSetting, for "#SAME"; invalid before the first.
std::mutex lastColorLock;
// Read and written only while lastColorLock is held.
QColor lastColor;

// Takes the lock itself, so it must not be called while lastColorLock is held: the mutex is not
// recursive. Grey also answers when the previous call ended in an invalid default.
QColor RememberedColor()
{
    const std::lock_guard<std::mutex> lock(lastColorLock);
    return lastColor.isValid() ? lastColor : KwApp_GetGrayColor();
}

// Skips white space and commas, then takes the characters up to the next space or comma; answers them
// trimmed and leaves at on the space or comma that ended them (or the end).
std::string_view NextToken(std::string_view value, size_t& at)
{
    // For "255, 0" the first call gives 255 and leaves at on the comma; the next one skips the
    // comma and the space and gives 0.
    while (at < value.size() && (value[at] == ',' || std::isspace(static_cast<unsigned char>(value[at]))))
        ++at;
    const size_t start = at;
    while (at < value.size() && value[at] != ' ' && value[at] != ',') ++at;
    return TrimBlanks(value.substr(start, at - start));
}

// A colour of the name table (the text after "#"); invalid when the table has no such name.
QColor NamedColor(std::string_view text)
{
    const QString name = ToQString(text);
    const auto is = [&name](const char* word) {
        return QString::compare(name, QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    const QColor red(Qt::red);
    const QColor green(Qt::green);
    const QColor blue(Qt::blue);
    const QColor yellow(Qt::yellow);
    if (is("BLACK")) return KwApp_MakeColor(0, 0, 0, 1);
    if (is("WHITE")) return KwApp_MakeColor(1, 1, 1, 1);
    if (is("GRAY")) return KwApp_MakeGrayColor(0.5f, 1);
    if (is("LIGHT")) return KwApp_MakeGrayColor(2.0f / 3, 1);
    if (is("LIGHTER")) return KwApp_MakeGrayColor(0.9f, 1);
    if (is("DARK")) return KwApp_MakeGrayColor(1.0f / 3, 1);
    if (is("RED")) return red;
    if (is("DARK-RED")) return KwApp_MakeDarkerColor(red, 2);
    if (is("GREEN")) return green;
    if (is("DARK-GREEN")) return KwApp_MakeDarkerColor(green, 2);
    if (is("BLUE")) return blue;
    if (is("DARK-BLUE")) return KwApp_MakeDarkerColor(blue, 2);
    if (is("YELLOW")) return yellow;
    if (is("DARK-YELLOW")) return KwApp_MakeDarkerColor(yellow, 2);
    if (is("ORANGE")) return KwApp_MakeColor(1, 0.5f, 0, 1);
    if (is("PURPLE")) return KwApp_MakeColor(0.5f, 0, 0.5f, 1);
    if (is("BROWN")) return KwApp_MakeColor(0.6f, 0.4f, 0.2f, 1);
    if (is("CLEAR") || is("TRANSPARENT")) return KwApp_GetClearColor();
    if (is("RANDOM")) return KwApp_MakeRandomColor(1);
    if (is("SAME")) return RememberedColor();
    // An invalid colour sends ReadColor on to the numeric form.
    return QColor();
}

// A number of a colour value with its scale: above 1 it is divided by 100 when it ended in "%", else
// by 255. Not a number when the text is not one.
long double ScaledNumber(std::string_view text, bool allowNegative)
{
    // A view has no NUL at its end, so the C-style number readers need a copy.
    std::string number(text);
    const bool percent = !number.empty() && number.back() == '%';
    if (percent) number.pop_back();
    if (!KwStrContainsValidFloat(number.c_str(), allowNegative)) return NAN;
    const long double value = KwCStrToLongDouble(number.c_str(), nullptr);
    // 128 gives about 0.502 and 50% gives 0.5, while a value of 1 or less stays as it is, so 0.5%
    // reads as 0.5.
    return value > 1 ? value / (percent ? 100 : 255) : value;
}

// The alpha text after a colour name: an unreadable or zero alpha means opaque.
float NamedColorAlpha(std::string_view text)
{
    std::string alpha(text);
    const bool percent = !alpha.empty() && alpha.back() == '%';
    if (percent) alpha.pop_back();
    while (!alpha.empty() && std::isspace(static_cast<unsigned char>(alpha.back()))) alpha.pop_back();
    long double value = KwCStrToLongDouble(alpha.c_str(), nullptr);
    // clamp would hand NaN back, so it becomes 0 here and ends as opaque.
    if (std::isnan(value)) value = 0;
    if (value > 1) value /= percent ? 100 : 255;
    value = std::clamp<long double>(value, 0, 1);
    // "50%" gives 0.5; "-3" is clamped to 0 and so gives 1; "300" is 300 / 255, clamped to 1.
    return value == 0 ? 1.0f : static_cast<float>(value);
}

// Tries a name after "#" first, then three or four numbers. Every failure is an invalid QColor,
// which KwParseOutColorSetting replaces by the default.
QColor ReadColor(std::string_view value)
{
    size_t at = 0;
    const std::string_view first = NextToken(value, at);
    if (first.size() > 1 && first.front() == '#') {
        QColor named = NamedColor(first.substr(1));
        if (named.isValid()) {
            // at stands on the space or comma that ended the name, so the alpha text starts one
            // further: in "#RED 50%" at is 4 and "50%" is read. The alpha replaces the one the
            // named colour had.
            if (at < value.size()) named.setAlphaF(NamedColorAlpha(value.substr(at + 1)));
            return named;
        }
    }
    // Alpha starts at 1, so three numbers give an opaque colour.
    float components[4] = {0, 0, 0, 1};
    int count = 0;
    // The try for a name has moved at, so the numbers start again from the beginning.
    at = 0;
    while (count < 4) {
        const std::string_view token = NextToken(value, at);
        if (token.empty()) {
            if (at < value.size()) return QColor(); // a token of blanks only
            break;
        }
        const long double component = ScaledNumber(token, true);
        // Written as a negation so that NaN, for which both comparisons are false, is refused
        // together with values outside the range.
        if (!(component >= 0 && component <= 1)) return QColor();
        components[count++] = static_cast<float>(component);
    }
    if (count < 3) return QColor();
    // The loop stops after four numbers without looking further. In "1 0 0 0.5 7" the 7 makes the
    // value unreadable, and a trailing comma would do so too.
    if (count == 4)
        for (; at < value.size(); ++at)
            if (!std::isspace(static_cast<unsigned char>(value[at]))) return QColor();
    return KwApp_MakeColor(components[0], components[1], components[2], components[3]);
}

} // namespace

const char* KwParseOutNextSetting(const char* text, char* name, int nameSize, char* value, int valueSize)
{
    // Emptied before reading, so a null answer leaves empty texts in both buffers.
    CopyOut({}, name, nameSize);
    CopyOut({}, value, valueSize);
    // Also keeps nameSize - 1 below from going negative and becoming a huge size_t.
    if (nameSize <= 0) return nullptr;
    Setting setting;
    const size_t maxValue = valueSize > 0 ? static_cast<size_t>(valueSize) - 1 : 0;
    if (!ReadSetting(text, static_cast<size_t>(nameSize) - 1, maxValue, setting)) return nullptr;
    CopyOut(setting.name, name, nameSize);
    CopyOut(setting.value, value, valueSize);
    return setting.next;
}

// With a null buffer the answer still tells whether the setting was found.
bool KwParseOutNamedSetting(const char* text, const char* names, char* value, int valueSize)
{
    std::string_view found;
    const size_t maxValue = valueSize > 0 ? static_cast<size_t>(valueSize) - 1 : 0;
    const bool ok = FindSetting(text, names, maxValue, found);
    CopyOut(found, value, valueSize);
    return ok;
}

KwStr KwParseOutStrSetting(const char* text, const char* names, const char* defaultValue)
{
    std::string_view value;
    // The default stands in for a missing setting only; a setting that is present with an empty
    // value gives an empty text.
    if (!FindSetting(text, names, kValueBytes, value)) return KwStr(defaultValue);
    return KwStr(std::string(value).c_str());
}

bool KwParseOutBoolSetting(const char* text, const char* names, bool defaultValue)
{
    std::string_view found;
    if (!FindSetting(text, names, kValueBytes, found)) return defaultValue;
    const QString value = ToQString(found);
    if (IsOneOf(value, {"1", "+", "O", "Y", "T", "YES", "ON", "TRUE", "YUP", "SURE", "WHY NOT", "JA",
                        "\xD0\x94\xD0\x90"}))
        return true;
    if (IsOneOf(value, {"0", "-", "X", "N", "F", "NO", "OFF", "FALSE", "NOPE", "NAH", "DON'T", "NO WAY",
                        "NEIN", "\xD0\x9D\xD0\x95\xD0\xA2"}))
        return false;
    return defaultValue;
}

long long KwParseOutInt64Setting(const char* text, const char* names, long long defaultValue)
{
    std::string_view found;
    if (!FindSetting(text, names, kValueBytes, found)) return defaultValue;
    const std::string value(found);
    // Only a prefix at the very start counts: "0x1F" gives 31, while "-0x1F" is read as decimal
    // and gives 0. The int range below doesn't apply to hexadecimal values.
    if (value.size() >= 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X'))
        return KwCStrToLongLong(value.c_str() + 2, nullptr, 16);
    // A decimal 32-bit number; other values (letters, say) give 0.
    const long long decimal = KwCStrToLongLong(value.c_str(), nullptr, 10);
    // 3000000000 becomes 2147483647, although the return type could hold it.
    return std::clamp<long long>(decimal, INT_MIN, INT_MAX);
}

float KwParseOutLevelSetting(const char* text, const char* names, float defaultValue)
{
    std::string_view found;
    if (!FindSetting(text, names, kShortValueBytes, found)) return defaultValue;
    std::string value(found);
    // A colon decides for the quotient, to which the division by 100 doesn't apply: "16:2" gives
    // 8.
    const size_t colon = value.find(':');
    if (colon != std::string::npos) {
        const std::string numerator = value.substr(0, colon);
        const long double a = KwCStrToLongDouble(numerator.c_str(), nullptr);
        const long double b = KwCStrToLongDouble(value.c_str() + colon + 1, nullptr);
        return KwNarrowToFloat(a / b);
    }
    if (!value.empty() && value.back() == '%') value.pop_back();
    const float level = KwNarrowToFloat(KwCStrToDouble(value.c_str(), nullptr));
    // The "%" is gone by now and plays no part: "5" and "5%" both give 5, while "6" gives 0.06 and
    // "150" gives 1.5.
    return level > 5 ? level / 100 : level;
}

bool KwParseNextSettingGroup(const char** cursor)
{
    if (!cursor || !*cursor) return false;
    // A successful call leaves the cursor behind its separator, so searching from there finds the
    // following one.
    const char* separator = std::strstr(*cursor, "</>");
    if (!separator) return false;
    const char* at = separator + 3;
    // The typed readers take a null text as holding no setting, so they answer their defaults for
    // this cursor.
    if (!*at) {
        *cursor = nullptr;
        return false;
    }
    while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\v' || *at == '\f' || *at == '\r') ++at;
    *cursor = at;
    // When only white space followed, the answer is false too, but the cursor then stands on the
    // NUL instead of being null.
    return *at != '\0';
}

// Needs a NUL-terminated text in a buffer of textSize bytes. The text is searched afresh for each
// default, so a name that occurs twice in defaults is appended once, with the first value that
// fits.
void KwParseInDefaultSettings(char* text, int textSize, const char* defaults)
{
    if (!text || textSize <= 0 || !defaults) return;
    Setting wanted;
    for (const char* at = defaults; ReadSetting(at, kMergeNameBytes, kValueBytes, wanted); at = wanted.next) {
        // A group separator is no setting: defaults add settings, never groups.
        if (wanted.name.empty()) continue;
        const QString name = ToQString(wanted.name);
        bool present = false;
        Setting held;
        // Uses ReadSetting directly, because FindSetting would stop at a group separator and miss
        // names in later groups.
        for (const char* in = text; !present && ReadSetting(in, kMergeNameBytes, kValueBytes, held);
             in = held.next)
            present = SameName(held.name, name);
        if (present) continue;
        // Built apart, since text is both source and target. Text "</A> 1" with defaults "</A> 2
        // </B> 3" becomes "</A> 1 </B> 3".
        const std::string merged =
            KwFormat("%s </%s> %s", text, std::string(wanted.name), std::string(wanted.value));
        // Leaves out this setting alone; a shorter one further on may still fit. A merged length
        // of exactly textSize - 1 leaves room for the NUL.
        if (merged.size() > static_cast<size_t>(textSize) - 1) continue;
        std::memcpy(text, merged.c_str(), merged.size() + 1);
    }
}

void KwParseStripSpaces(char* text)
{
    if (!text) return;
    const std::string_view trimmed = TrimBlanks(text);
    // The trimmed view lies inside text, so source and target may overlap, which memcpy doesn't
    // allow.
    std::memmove(text, trimmed.data(), trimmed.size());
    text[trimmed.size()] = '\0';
}

const char* KwParseOutBoundedStr(const char* text, char* dst, int dstSize, const char* startMarker,
                                 const char* endMarker)
{
    CopyOut({}, dst, dstSize);
    if (!text || !endMarker || !*endMarker) return nullptr;
    const char* start = text;
    if (startMarker && *startMarker) {
        start = std::strstr(text, startMarker);
        if (!start) return nullptr;
        start += std::strlen(startMarker);
    }
    // The search starts behind the start marker, so both markers may be equal: with "|" for both,
    // "a|b|c" gives "b" and a position at "c".
    const char* end = std::strstr(start, endMarker);
    if (!end) return nullptr;
    CopyOut(std::string_view(start, static_cast<size_t>(end - start)), dst, dstSize);
    // Doesn't depend on dstSize, so a caller can read on from the right place even after a cut
    // copy.
    return end + std::strlen(endMarker);
}

KwStr KwParseEscapeValue(const char* text)
{
    // Unquote takes off double quotes first and single ones next, one pair each, so exactly this
    // wrapping goes and quotes at the text's own edges stay.
    std::string value = "\"'";
    if (text && KwStr::IsValidUtf8(text, std::strlen(text))) {
        for (const char* c = text; *c; ++c) {
            value += *c;
            // "a</b" becomes "a<", the joiner and "/b", in which a search for "</" finds nothing.
            // Looking at c[1] stays in bounds, as the NUL comes last.
            if (c[0] == '<' && c[1] == '/') value += "\xE2\x81\xA0"; // U+2060 WORD JOINER
        }
    }
    // The closing quotes also part a final "<" of the text from a "/" that might follow the value.
    value += "'\"";
    return KwStr(value.c_str());
}

QColor KwParseOutColorSetting(const char* text, const char* names, const QColor& defaultColor)
{
    std::string_view value;
    if (!FindSetting(text, names, kValueBytes, value)) return defaultColor;
    // Must run before the lock below: "#SAME" takes the same mutex in RememberedColor, and locking
    // it twice on one thread is not allowed.
    QColor answer = ReadColor(value);
    if (!answer.isValid()) answer = defaultColor;
    const std::lock_guard<std::mutex> lock(lastColorLock);
    // A default used for an unreadable value is remembered as well; if it is invalid, the next
    // "#SAME" gives grey.
    lastColor = answer;
    return answer;
}

QImage KwParseOutIconSetting(const char* text, const char* names, KwGSize size, const char* defaultName)
{
    std::string_view value;
    std::string name;
    // A setting that is present with an empty value leaves the name empty and gives a null image,
    // not the default icon.
    if (FindSetting(text, names, kShortValueBytes, value))
        name = value;
    else if (defaultName)
        name = defaultName;
    if (name.empty()) return QImage();
    return KwApp_GetIcon(KwStr(name.c_str()), size, uint32_t(KW_UNSET_INT));
}
