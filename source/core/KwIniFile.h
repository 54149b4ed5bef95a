#pragma once

#include "KwFilePath.h"
#include "KwFormat.h"
#include "KwStr.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class KwStatus;

// One INI text held in memory: named sections of key and value pairs, read as text, booleans and
// numbers, changed, and written back to its file with the safe save. A caller makes one object for
// one load-and-read or build-and-save cycle and uses it from one thread.
//
// The text format, exact to the byte:
// - "[name]" headers (blanks inside the brackets trimmed), "key = value" lines, ";" comments; LF or
//   CR LF line ends; keys before the first header belong to a nameless root section that is read
//   but never written.
// - Values are stored encoded: a line feed, carriage return, tab and ";" of a set value become the
//   bytes 0x01, 0x02, 0x03 and 0x04. Reading decodes them; a value that begins with a double quote
//   is quoted up to the next one; outside quotes the first stored ";" with blanks before it ends
//   the value ("a ; note" reads "a", "a;b" reads "a;b").
// - Saved as "[name]\n\n", then "key=value\n" per key, "\n\n" between sections; UTF-8, no BOM.
// - Names match ignoring case through their CRC-32 (KwStrGetCrcNoCase). A section's keys are kept
//   newest first: a parsed section holds its keys in the reverse order of the text, so a load and a
//   save reverse the key order of each section. Of two equal names the first section and the newest
//   key win.
// - Names and values hold at most 131071 bytes and the selected section name 254; longer texts are
//   cut at a character boundary. Texts that are not valid UTF-8 are stored empty.
//
// Sections are found, for every getter and setter that takes one, by the selected index when it is
// not -1 (the named section at that position), else by the given name, else (no name) the root
// section. The getters that take no section read the selected section by its selected name.
class KwIniFile
{
public:
    KwIniFile();
    // An empty object that loads the file at the path (a null path loads nothing).
    explicit KwIniFile(const char* path);
    KwIniFile(const KwIniFile&) = delete;
    KwIniFile& operator=(const KwIniFile&) = delete;
    ~KwIniFile();

    // Replaces the contents by the parsed file. True when the whole file was read and parsed; then
    // the path is remembered for Save. A missing or unreadable file leaves the object empty; a
    // malformed one keeps what stood before the malformed line (logged); in both cases the remembered
    // path stays as it was, so that a later Save without path cannot overwrite the file with less.
    [[nodiscard]] bool Load(const KwFilePath& path);
    // Adds the sections and keys of the text; throws a KwStatus with code 79 at the first malformed
    // line (its number in the technical details), keeping what was added before it.
    void Parse(const char* text);
    // Frees every section and key and empties the selected name; the selected index and the
    // remembered path stay.
    void Destroy();

    // Selects the section by the formatted name (index -1); a name written in brackets ("[MAIN]")
    // loses its first and last characters.
    template <typename... Args>
    void SelectSection(const char* format, const Args&... args)
    {
        SelectSectionNamed(KwFormat(format, args...));
    }
    // Selects the named section at the position (0 the first) and empties the selected name.
    void SelectSectionAt(int index);

    // Copies the value (or, for a missing section or key, the default; null counts as empty) into
    // dst, at most size - 1 bytes cut at a character boundary and a NUL, decoded; returns dst. A key
    // without value gives the empty text, not the default.
    const char* GetStr(const char* section, const char* key, char* dst, int size, const char* defaultValue);
    // The value of the key in the selected section.
    KwStr GetStr(const char* key, const char* defaultValue);
    const char* GetStr(const char* key, char* dst, int size, const char* defaultValue);
    QString GetNSStr(const char* key, const QString& defaultValue);
    QString GetNSStr(const char* section, const char* key, const QString& defaultValue);
    // Empty value: the default; "undefined", -1, "true" or a non-zero integer: true; anything else
    // ("false", "0", "no", "yes"): false. Words ignore case.
    bool GetBool(const char* section, const char* key, bool defaultValue);
    // Empty value: the default; otherwise the longest number at its start, read in the C locale (0
    // when there is none).
    double GetFloat(const char* section, const char* key, double defaultValue);

    // Stores the value (encoded) under the key, replacing the key's value or adding the key as the
    // section's newest; a section that cannot be found is created at the end.
    void SetStr(const char* section, const char* key, const char* value);

    // Writes the named sections safely (KwFileSave: a unique temporary file beside the target,
    // renamed over it) to the path, or to the remembered path when the given one is empty. A
    // failure leaves the old file whole. Sections and keys whose names could not be read back
    // (empty, holding a line break, a "]" in a section name, an "=" in or a leading "[" or ";" on a
    // key name) are left out. True when the file was written.
    [[nodiscard]] bool Save(const KwFilePath& path = KwFilePath(), KwStatus* status = nullptr);

    // The path of the last successful Load; empty before.
    const KwFilePath& GetPath() const { return rememberedPath; }
    // The number of named sections.
    int GetSectionCount() const { return static_cast<int>(sections.size()); }
    // The name of the named section at the position (0 the first); "" outside the sections.
    const char* GetSectionName(int index) const
    {
        if (index < 0 || static_cast<size_t>(index) >= sections.size()) return "";
        const char* name = sections[static_cast<size_t>(index)].name;
        return name ? name : "";
    }

private:
    // Texts live in the object's text store (null: none); they follow the KwStr rule.
    struct Key
    {
        const char* name = nullptr;
        std::uint32_t hash = 0;
        const char* value = nullptr; // encoded
    };
    struct Section
    {
        const char* name = nullptr;
        std::uint32_t hash = 0;
        std::vector<Key> keys; // the newest key last
        // For sections of many keys: the newest key of each hash, over the first indexedKeys keys.
        std::unordered_map<std::uint32_t, size_t> newestKeyOfHash;
        size_t indexedKeys = 0;
    };
    // Copies the text into the text store, cut to the longest name or value; null for an empty or
    // invalid text.
    const char* Keep(const char* text, size_t length);

    void SelectSectionNamed(const std::string& name);
    // The decoded value, or the default, cut to 131071 bytes.
    std::string GetValue(const char* section, const char* key, const char* defaultValue);
    Section* FindSection(const char* section);
    // Appends a section; the first section of each name hash is found directly.
    Section& AddSection(Section&& section);
    const Key* FindKey(const char* section, const char* key);
    // The newest key of the hash in the section, or null.
    Key* NewestKey(Section& section, std::uint32_t hash);

    char selectedName[255] = {};
    int selectedIndex = -1;
    Section root;
    std::vector<Section> sections;
    std::unordered_map<std::uint32_t, size_t> firstSectionOfHash;
    KwFilePath rememberedPath;
    // The text store: blocks filled one after another, freed by Destroy.
    std::vector<std::unique_ptr<char[]>> textBlocks;
    size_t textBlockUsed = 0;
    size_t textBlockSize = 0;
};
