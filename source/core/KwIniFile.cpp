/*
 * Parses INI text into sections of hashed keys, answers lookups from them and writes them back.
 * Load reads a file and hands it to Parse, which copies names and values, still encoded, into the
 * text store through Keep. Getters go through FindSection and NewestKey to a stored value and
 * decode only their own copy, while SetStr encodes first, so the store holds one form that Save
 * can write unchanged. The selection is shared state that steers lookups even when a section name
 * is passed, so select before using the getters that take no section.
 */
#include "KwIniFile.h"

#include "KwCNumber.h"
#include "KwCrc.h"
#include "KwFile.h"
#include "KwPrint.h"
#include "KwStatus.h"
#include "KwWriteBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One less than the read buffer size, so a text of the longest length and its NUL fill 131072
// bytes exactly.
constexpr size_t kLongestText = 131071;
constexpr size_t kReadBufferSize = 131072;
// Room for 254 bytes and a NUL, which bounds the text GetBool and GetFloat look at.
constexpr int kWordBufferSize = 255;
constexpr size_t kScannedKeys = 64; // sections of more keys are looked up through an index
constexpr int kSaveCapacity = 524288;
constexpr int kSaveGrowth = 1024;

std::uint32_t Hash(const char* text)
{
    return static_cast<std::uint32_t>(KwStrGetCrcNoCase(text));
}

// The length of text[0, length) cut to at most limit bytes, never inside a UTF-8 character.
size_t CutLength(const char* text, size_t length, size_t limit)
{
    if (length <= limit) return length;
    // text[n] is the first byte dropped; while it is a continuation byte (binary 10xxxxxx) the cut
    // would split a character, so it moves back. With limit 4 and "abc" followed by a two-byte
    // character at 3 and 4, text[4] is a continuation byte and text[3] is not, so the result is 3.
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

constexpr size_t kTextBlockSize = 65536;

bool IsIniBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Reverses the value encoding in place and ends the value at its first stored ";" that follows
// blanks (outside a leading quotation).
void Decode(char* s)
{
    // The quotes themselves stay in the value; they only shield a ";" between them. The stored
    // text "a ; b" in quotes followed by " ; note" comes out as the quoted part alone.
    bool quoted = s[0] == '"';
    for (size_t i = quoted ? 1 : 0; s[i]; ++i) {
        // The unsigned copy keeps UTF-8 bytes of 0x80 and above from comparing as negative numbers
        // where char is signed.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 1 && c <= 4) {
            s[i] = "\n\r\t;"[c - 1];
            // Skipping the ";" test here is what lets a set value contain " ; ": its ";" was
            // stored as 0x04 and, once decoded, is not taken for the start of a comment.
            continue;
        }
        if (quoted) {
            if (c == '"') quoted = false;
            continue;
        }
        if (c == ';') {
            size_t start = i;
            while (start > 0 && IsIniBlank(s[start - 1])) --start;
            if (start < i) s[start] = 0;
            return; // the bytes after the ";" stay as stored
        }
    }
}

std::string Encode(const char* value)
{
    std::string text(value ? value : "");
    // Each replacement below is one byte for one byte, so cutting before encoding also bounds the
    // encoded text. The replaced characters are ASCII and cannot occur inside a multi-byte UTF-8
    // character.
    text.resize(CutLength(text.data(), text.size(), kLongestText));
    for (char& c : text) {
        if (c == '\n')
            c = 1;
        else if (c == '\r')
            c = 2;
        else if (c == '\t')
            c = 3;
        else if (c == ';')
            c = 4;
    }
    return text;
}

// Copies text (null counts as empty) into dst of size bytes, cut at a character boundary.
void CopyCut(char* dst, int size, const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    // size must be at least 1: for 0 the subtraction would wrap to a huge limit and the NUL would
    // land outside dst. The callers reject smaller sizes or pass a fixed array.
    const size_t n = CutLength(text ? text : "", length, static_cast<size_t>(size) - 1);
    if (text && n > 0) std::memcpy(dst, text, n);
    dst[n] = 0;
}

// Mirrors Parse, which ends a header name at the first "]" and rejects a header broken by a line
// end or left empty.
bool IsWritableSectionName(const char* s)
{
    return s && *s && !std::strpbrk(s, "]\r\n");
}

// Mirrors Parse, which takes a leading "[" for a header and a leading ";" for a comment, and ends
// the key name at the first "=".
bool IsWritableKeyName(const char* s)
{
    return s && *s && *s != '[' && *s != ';' && !std::strpbrk(s, "=\r\n");
}

[[noreturn]] void ThrowMalformedLine(int line)
{
    KwStatus status(KW_ERR_MALFORMED);
    status.SetTechDetails(KwStr("line %d", line));
    throw status;
}

} // namespace

KwIniFile::KwIniFile() = default;

KwIniFile::KwIniFile(const char* path)
{
    if (path) (void)Load(KwFilePath(path)); // a file that cannot be read leaves the sections empty
}

KwIniFile::~KwIniFile()
{
    Destroy();
}

// Key and section names and values point into the text blocks, so records and blocks are dropped
// together. Pointers obtained earlier from GetSectionName dangle after this call.
void KwIniFile::Destroy()
{
    sections.clear();
    sections.shrink_to_fit();
    firstSectionOfHash.clear();
    root.keys.clear();
    root.keys.shrink_to_fit();
    textBlocks.clear();
    textBlockUsed = 0;
    textBlockSize = 0;
    selectedName[0] = 0;
}

// Places texts one after another in the newest block and opens another when the rest is too small;
// a text of 131071 bytes gets a block of exactly 131072. Blocks are separate allocations, so kept
// pointers stay valid while the list of blocks grows.
const char* KwIniFile::Keep(const char* text, size_t length)
{
    if (!text) return nullptr;
    length = CutLength(text, length, kLongestText);
    if (length == 0 || !KwStr::IsValidUtf8(text, length)) return nullptr;
    const size_t need = length + 1;
    if (textBlocks.empty() || textBlockSize - textBlockUsed < need) {
        textBlockSize = std::max(kTextBlockSize, need);
        textBlocks.push_back(std::unique_ptr<char[]>(new char[textBlockSize]));
        textBlockUsed = 0;
    }
    char* kept = textBlocks.back().get() + textBlockUsed;
    std::memcpy(kept, text, length);
    kept[length] = 0;
    textBlockUsed += need;
    return kept;
}

bool KwIniFile::Load(const KwFilePath& path)
{
    // Comes before the file is looked at, so a failed load leaves nothing of the former contents
    // behind.
    Destroy();
    if (!KwFileExists(path, true)) return false;
    KwStatus status;
    char* block = nullptr;
    const int size = KwFileLoad(path, &block, &status);
    if (status.IsFailure()) {
        std::free(block);
        KwPrint("INI file %@ could not be read (error %d)", path, status.GetCode());
        return false;
    }
    bool whole = true;
    try {
        Parse(block ? block : "");
        // A NUL byte ends the text: what follows it is not read and must not be lost by a save.
        whole = !block || std::strlen(block) == static_cast<size_t>(size);
        if (!whole) KwPrint("INI file %@ holds a NUL byte; the text after it is not read", path);
    } catch (const KwStatus& failure) {
        KwPrint("INI file %@ is malformed at %@", path,
                KwStr(failure.GetRelatedNSObj(QString::fromLatin1(KW_KEY_TECH_DETAILS)).toString()));
        whole = false;
    }
    std::free(block);
    if (whole) rememberedPath = path;
    return whole;
}

void KwIniFile::Parse(const char* text)
{
    if (!text) return;
    // An index rather than a pointer, because adding a section may move the whole vector.
    size_t currentIndex = SIZE_MAX; // the root section
    const char* p = text;
    int line = 1;
    auto skipSpace = [&] {
        while (*p == ' ' || *p == '\t' || IsLineEnd(*p)) {
            // Counts CR LF once, at its LF, and a lone CR as a line end of its own, so the number
            // in a malformed-line error fits all three styles.
            if (*p == '\n' || (*p == '\r' && p[1] != '\n')) ++line;
            ++p;
        }
    };
    while (true) {
        skipSpace();
        if (!*p) return;
        if (*p == ';') {
            while (*p && !IsLineEnd(*p)) ++p;
            if (!*p) return;
            // For CR LF only the CR is passed here, uncounted; skipSpace then meets the LF and
            // counts it.
            if (*p == '\n' || p[1] != '\n') ++line;
            ++p;
            continue;
        }
        if (*p == '[') {
            ++p;
            while (IsIniBlank(*p)) ++p;
            if (!*p) ThrowMalformedLine(line);
            const char* name = p;
            while (*p && *p != ']' && !IsLineEnd(*p)) ++p;
            if (*p != ']') ThrowMalformedLine(line);
            const char* end = p;
            while (end > name && IsIniBlank(end[-1])) --end;
            if (end == name) ThrowMalformedLine(line);
            Section section;
            section.name = Keep(name, static_cast<size_t>(end - name));
            section.hash = Hash(section.name);
            // Sections of one file tend to hold alike numbers of keys.
            if (currentIndex != SIZE_MAX) section.keys.reserve(sections[currentIndex].keys.size());
            AddSection(std::move(section));
            currentIndex = sections.size() - 1;
            // "[a] x=1" therefore puts the key x into section a.
            ++p; // after the "]": the rest of the line is read as a new line
            continue;
        }
        if (*p == '=') ThrowMalformedLine(line);
        const char* keyStart = p;
        while (*p && *p != '=' && !IsLineEnd(*p)) ++p;
        if (*p != '=') ThrowMalformedLine(line);
        const char* keyEnd = p;
        while (keyEnd > keyStart && IsIniBlank(keyEnd[-1])) --keyEnd;
        ++p;
        while (IsIniBlank(*p)) ++p;
        // Only the end of the text right after "=" is malformed. A line end there gives a key with
        // a null value, which is how Save's "key=" lines for empty values are read back.
        if (!*p) ThrowMalformedLine(line);
        const char* valueStart = p;
        while (*p && !IsLineEnd(*p)) ++p;
        // Trailing ";" and blanks go together, so "5 ; ;" is stored as "5". A ";" that ends a set
        // value survives, since it is stored as 0x04.
        const char* valueEnd = p;
        while (valueEnd > valueStart && (IsIniBlank(valueEnd[-1]) || valueEnd[-1] == ';')) --valueEnd;
        Key key;
        key.name = Keep(keyStart, static_cast<size_t>(keyEnd - keyStart));
        key.hash = Hash(key.name);
        key.value = Keep(valueStart, static_cast<size_t>(valueEnd - valueStart));
        Section* current = currentIndex == SIZE_MAX ? &root : &sections[currentIndex];
        current->keys.push_back(key);
    }
}

void KwIniFile::SelectSectionNamed(const std::string& formatted)
{
    // Without this reset an index chosen earlier would keep overriding the name.
    selectedIndex = -1;
    std::string name = formatted;
    // Only the leading bracket is tested; the last character goes whatever it is, so "[MAIN]"
    // gives "MAIN" and "[" alone gives the empty name, which means the root section.
    if (!name.empty() && name[0] == '[') {
        name.erase(0, 1);
        // The last character, which may take several bytes.
        size_t last = name.size();
        while (last > 0 && (static_cast<unsigned char>(name[last - 1]) & 0xC0) == 0x80) --last;
        if (last > 0) --last;
        name.resize(last);
    }
    CopyCut(selectedName, sizeof selectedName, name.c_str());
}

// The index is not checked here. One outside the sections makes FindSection return null, so
// getters fall back to their defaults.
void KwIniFile::SelectSectionAt(int index)
{
    selectedIndex = index;
    selectedName[0] = 0;
}

// The selected index wins over the name passed in, even a non-empty one. The returned pointer
// holds only until a section is added.
KwIniFile::Section* KwIniFile::FindSection(const char* section)
{
    if (selectedIndex != -1) {
        if (selectedIndex < 0 || static_cast<size_t>(selectedIndex) >= sections.size()) return nullptr;
        return &sections[static_cast<size_t>(selectedIndex)];
    }
    if (!section || !*section) return &root;
    const auto found = firstSectionOfHash.find(Hash(section));
    return found == firstSectionOfHash.end() ? nullptr : &sections[found->second];
}

KwIniFile::Section& KwIniFile::AddSection(Section&& section)
{
    // Must run before the push, while sections.size() is still the new section's position and the
    // hash has not been moved from. try_emplace leaves an existing entry alone, so the first of
    // two equal names wins; the later one is reachable by index only.
    firstSectionOfHash.try_emplace(section.hash, sections.size());
    sections.push_back(std::move(section));
    return sections.back();
}

const KwIniFile::Key* KwIniFile::FindKey(const char* section, const char* key)
{
    Section* s = FindSection(section);
    return s ? NewestKey(*s, Hash(key)) : nullptr;
}

// Up to 64 keys are scanned from the back, so the first hit is the newest. From the 65th on, the
// index is filled in key order and later positions overwrite earlier ones, with the same result.
// It stores positions, which survive the vector's growth; the returned pointer does not survive an
// added key.
KwIniFile::Key* KwIniFile::NewestKey(Section& s, std::uint32_t hash)
{
    if (s.keys.size() <= kScannedKeys) {
        for (auto k = s.keys.rbegin(); k != s.keys.rend(); ++k)
            if (k->hash == hash) return &*k;
        return nullptr;
    }
    // A section of many keys (a long list) is looked up through an index of its keys, brought up to
    // date with the keys added since; keys are only ever appended.
    for (; s.indexedKeys < s.keys.size(); ++s.indexedKeys)
        s.newestKeyOfHash[s.keys[s.indexedKeys].hash] = s.indexedKeys;
    const auto found = s.newestKeyOfHash.find(hash);
    return found == s.newestKeyOfHash.end() ? nullptr : &s.keys[found->second];
}

const char* KwIniFile::GetStr(const char* section, const char* key, char* dst, int size,
                              const char* defaultValue)
{
    if (!dst || size <= 0) return dst;
    const Key* found = FindKey(section, key);
    // Cutting first is enough, because Decode works in place and never lengthens the text.
    CopyCut(dst, size, found ? found->value : defaultValue);
    Decode(dst);
    return dst;
}

std::string KwIniFile::GetValue(const char* section, const char* key, const char* defaultValue)
{
    // As read through a buffer of 131072 bytes.
    const Key* found = FindKey(section, key);
    const char* stored = found ? found->value : defaultValue;
    std::string value(stored ? stored : "");
    // Stored values already fit this limit, so only a longer default is cut. Defaults are decoded
    // like stored values: "a ; b" as a default reads "a".
    value.resize(CutLength(value.data(), value.size(), kReadBufferSize - 1));
    Decode(value.data());
    // Decode may have put a NUL inside the string; without this the old tail would still count in
    // its size.
    value.resize(std::strlen(value.c_str()));
    return value;
}

KwStr KwIniFile::GetStr(const char* key, const char* defaultValue)
{
    return KwStr(GetValue(selectedName, key, defaultValue).c_str());
}

const char* KwIniFile::GetStr(const char* key, char* dst, int size, const char* defaultValue)
{
    if (!dst || size <= 0) return dst;
    // Here the value is decoded before the cut, so size limits the decoded text.
    CopyCut(dst, size, GetValue(selectedName, key, defaultValue).c_str());
    return dst;
}

QString KwIniFile::GetNSStr(const char* key, const QString& defaultValue)
{
    return GetNSStr(selectedName, key, defaultValue);
}

QString KwIniFile::GetNSStr(const char* section, const char* key, const QString& defaultValue)
{
    // Held in a local so that the bytes outlive the lookup that reads them through a plain
    // pointer.
    const QByteArray fallback = defaultValue.toUtf8();
    return QString::fromStdString(GetValue(section, key, fallback.constData()));
}

bool KwIniFile::GetBool(const char* section, const char* key, bool defaultValue)
{
    static const std::uint32_t undefinedHash = Hash("undefined");
    static const std::uint32_t falseHash = Hash("false");
    static const std::uint32_t trueHash = Hash("true");
    char text[kWordBufferSize];
    // The empty default makes a missing key and a key without value look the same, so both give
    // defaultValue, unlike in GetStr.
    GetStr(section, key, text, sizeof text, "");
    if (!text[0]) return defaultValue;
    const std::uint32_t hash = Hash(text);
    if (hash == undefinedHash) return true;
    const long long number = KwCStrToLongLong(text, nullptr, 10);
    if (number == -1) return true;
    if (hash == falseHash) return false;
    // "TRUE" matches by its case-blind hash and "2" by its number; "yes" has neither and gives
    // false.
    return hash == trueHash || number != 0;
}

double KwIniFile::GetFloat(const char* section, const char* key, double defaultValue)
{
    char text[kWordBufferSize];
    GetStr(section, key, text, sizeof text, "");
    if (!text[0]) return defaultValue;
    return static_cast<double>(KwCStrToLongDouble(text, nullptr));
}

void KwIniFile::SetStr(const char* section, const char* key, const char* value)
{
    const std::string encoded = Encode(value);
    Section* s = FindSection(section);
    if (!s) {
        Section created;
        created.name = Keep(section, section ? std::strlen(section) : 0);
        created.hash = Hash(created.name);
        s = &AddSection(std::move(created));
    }
    // Replacing only redirects the value pointer, so the key keeps its place and any index entry
    // stays right. The old text remains in the store until Destroy.
    if (Key* existing = NewestKey(*s, Hash(key))) {
        existing->value = Keep(encoded.data(), encoded.size());
        return;
    }
    Key added;
    added.name = Keep(key, key ? std::strlen(key) : 0);
    added.hash = Hash(added.name);
    added.value = Keep(encoded.data(), encoded.size());
    s->keys.push_back(added);
}

bool KwIniFile::Save(const KwFilePath& path, KwStatus* status)
{
    // Only a complete Load sets the remembered path, so an object built from nothing needs an
    // explicit one; without it the result is false and status is left untouched.
    const KwFilePath target = path.IsPathEmpty() ? rememberedPath : path;
    if (target.IsPathEmpty()) return false;

    KwWriteBuffer text(kSaveCapacity, kSaveGrowth);
    bool first = true;
    for (const Section& s : sections) {
        if (!IsWritableSectionName(s.name)) {
            KwPrint("INI file %@: section %@ left out, its name cannot be read back", target, KwStr(s.name));
            continue;
        }
        if (!first) text.WriteZStr("\n\n");
        // Cleared only once a section is really written, so one left out at the start causes no
        // leading blank lines.
        first = false;
        text.WriteZStr("[");
        text.WriteZStr(s.name);
        text.WriteZStr("]\n\n");
        // Newest first: keys x=1 then y=2 added to section A are written as "[A]", an empty line,
        // "y=2" and "x=1".
        for (auto k = s.keys.rbegin(); k != s.keys.rend(); ++k) {
            if (!IsWritableKeyName(k->name)) {
                KwPrint("INI file %@: key %@ left out, its name cannot be read back", target, KwStr(k->name));
                continue;
            }
            text.WriteZStr(k->name);
            text.WriteZStr("=");
            // Written in its encoded form, so a line feed set in a value is the byte 0x01 here and
            // cannot break the line.
            text.WriteZStr(k->value);
            text.WriteZStr("\n");
        }
    }
    const bool saved = KwFileSave(target, text.data, text.length, status);
    if (!saved) KwPrint("INI file %@ could not be saved", target);
    return saved;
}
