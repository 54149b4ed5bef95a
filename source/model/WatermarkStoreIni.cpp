/*
 * Reads and writes INI text through an in-memory list of sections, which either Load fills from a
 * file or Set builds key by key. Reading goes through a selected section: Select or SelectAt comes
 * first, then the getters look up keys there and return the caller's fallback when nothing usable
 * is found. Set ignores that selection and names its section itself. Values stay encoded in
 * memory, so Save can write them unchanged and only GetStr decodes them.
 */
#include "WatermarkStoreIni.h"

#include "core/KwCNumber.h"
#include "core/KwFile.h"

#include <QtCore/QByteArray>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Interim reader and writer of the INI format, to be replaced by the core library's INI files: the same
// layout (sections in file order, keys of a section newest first, values with line feed, carriage
// return, tab and ";" stored as the bytes 1 to 4) and the same reading rules.
struct WatermarkStoreIni::Impl
{
    struct Key
    {
        std::string name, value; // value stored encoded
    };
    struct Section
    {
        std::string name;
        std::vector<Key> keys; // head first
    };
    std::vector<Section> sections;
    // Index into sections, or -1 for none; Find checks its range, so a bad index makes every
    // getter return its fallback.
    int selected = -1;

    static bool SameName(const std::string& a, const char* b) { return qstricmp(a.c_str(), b) == 0; }

    // Returns the first match from the head. As Parse puts later keys in front, a key given twice
    // in a file, "a=1" then "a=2", reads as 2.
    const Key* Find(const char* key) const
    {
        if (selected < 0 || selected >= int(sections.size())) return nullptr;
        for (const Key& k : sections[selected].keys)
            if (SameName(k.name, key)) return &k;
        return nullptr;
    }

    // Strips blanks at both ends and, at the tail only, the characters in extra as well: with ";"
    // the text "5 ; " becomes "5".
    static std::string Trim(const char* begin, const char* end, const char* extra)
    {
        while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
        while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || (extra && strchr(extra, end[-1])))) --end;
        return std::string(begin, size_t(end - begin));
    }

    // Parses until the end or the first malformed line.
    void Parse(const char* p)
    {
        // Points into the vector, which may move its elements when it grows, so it is set again
        // after each push_back. Keys that come before the first section are dropped.
        Section* current = nullptr;
        while (true) {
            while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
            if (!*p) return;
            if (*p == ';') {
                while (*p && *p != '\r' && *p != '\n') ++p;
                continue;
            }
            if (*p == '[') {
                const char* end = p + 1;
                while (*end && *end != ']' && *end != '\r' && *end != '\n') ++end;
                // An unclosed header ends the parse, but the sections read so far remain.
                if (*end != ']') return;
                std::string name = Trim(p + 1, end, nullptr);
                if (name.empty()) return;
                sections.push_back({name, {}});
                current = &sections.back();
                p = end + 1;
                continue;
            }
            const char* eq = p;
            while (*eq && *eq != '=' && *eq != '\r' && *eq != '\n') ++eq;
            if (*eq != '=' || eq == p) return;
            std::string key = Trim(p, eq, nullptr);
            const char* v = eq + 1;
            while (*v == ' ' || *v == '\t') ++v;
            if (!*v) return;
            const char* vend = v;
            while (*vend && *vend != '\r' && *vend != '\n') ++vend;
            // Raw semicolons at the tail go, while one belonging to a value survives because it is
            // stored as byte 4.
            std::string value = Trim(v, vend, ";");
            if (current) current->keys.insert(current->keys.begin(), Key{key, value});
            p = vend;
        }
    }
};

WatermarkStoreIni::WatermarkStoreIni() : impl(std::make_unique<Impl>()) {}
WatermarkStoreIni::~WatermarkStoreIni() = default;

void WatermarkStoreIni::Load(const KwFilePath& path)
{
    // Cleared before the file is looked at, so a missing file leaves an empty store and not the
    // previous content.
    impl->sections.clear();
    impl->selected = -1;
    if (!KwFileExists(path, true)) return;
    char* block = nullptr;
    KwFileLoad(path, &block);
    if (block) {
        // Parse copies all it keeps into strings, so the block can be freed right after.
        impl->Parse(block);
        free(block);
    }
}

int WatermarkStoreIni::CountSections() const
{
    return int(impl->sections.size());
}

KwStr WatermarkStoreIni::GetSectionName(int index) const
{
    if (index < 0 || index >= CountSections()) return KwStr();
    return KwStr(impl->sections[index].name.c_str());
}

void WatermarkStoreIni::SelectAt(int index)
{
    impl->selected = index;
}

void WatermarkStoreIni::Select(const char* name)
{
    impl->selected = -1;
    for (int i = 0; i < CountSections(); ++i)
        if (Impl::SameName(impl->sections[i].name, name)) {
            impl->selected = i;
            return;
        }
}

KwStr WatermarkStoreIni::GetStr(const char* key, const char* missing) const
{
    const Impl::Key* k = impl->Find(key);
    // An empty value counts as missing, so a key stored as "" reads back as the fallback.
    if (!k || k->value.empty()) return KwStr(missing);
    std::string value = k->value;
    for (char& c : value) {
        if (c == 1)
            c = '\n';
        else if (c == 2)
            c = '\r';
        else if (c == 3)
            c = '\t';
        else if (c == 4)
            c = ';';
    }
    return KwStr(value.c_str());
}

double WatermarkStoreIni::GetFloat(const char* key, double missing) const
{
    const Impl::Key* k = impl->Find(key);
    if (!k || k->value.empty()) return missing;
    return double(KwCStrToLongDouble(k->value.c_str(), nullptr));
}

bool WatermarkStoreIni::GetBool(const char* key, bool missing) const
{
    const Impl::Key* k = impl->Find(key);
    if (!k || k->value.empty()) return missing;
    const char* v = k->value.c_str();
    // "undefined" and -1 count as true. Otherwise "true" or a non-zero leading number is true, so
    // "2" gives true and "yes" gives false.
    if (qstricmp(v, "undefined") == 0 || atoi(v) == -1) return true;
    if (qstricmp(v, "false") == 0) return false;
    return qstricmp(v, "true") == 0 || atoi(v) != 0;
}

bool WatermarkStoreIni::Has(const char* key) const
{
    const Impl::Key* k = impl->Find(key);
    return k && !k->value.empty();
}

void WatermarkStoreIni::Set(const char* section, const char* key, const char* value)
{
    std::string encoded = value ? value : "";
    // The cut is in bytes and comes before the encoding, which swaps byte for byte and so keeps
    // the length.
    if (encoded.size() > 131071) encoded.resize(131071);
    for (char& c : encoded) {
        if (c == '\n')
            c = 1;
        else if (c == '\r')
            c = 2;
        else if (c == '\t')
            c = 3;
        else if (c == ';')
            c = 4;
    }
    Impl::Section* target = nullptr;
    // Tries the last section first, which spares the search while a section is being filled;
    // returning to an earlier one, as the store does with "MAIN", takes the loop below.
    if (!impl->sections.empty() && Impl::SameName(impl->sections.back().name, section))
        target = &impl->sections.back();
    for (Impl::Section& s : impl->sections)
        if (target)
            break;
        else if (Impl::SameName(s.name, section)) {
            target = &s;
            break;
        }
    if (!target) {
        impl->sections.push_back({section, {}});
        target = &impl->sections.back();
    }
    for (Impl::Key& k : target->keys)
        if (Impl::SameName(k.name, key)) {
            // An existing key keeps its place and only its value changes.
            k.value = encoded;
            return;
        }
    target->keys.insert(target->keys.begin(), Impl::Key{key, encoded});
}

bool WatermarkStoreIni::Save(const KwFilePath& path) const
{
    std::string text;
    for (size_t i = 0; i < impl->sections.size(); ++i) {
        if (i) text += "\n\n";
        text += "[" + impl->sections[i].name + "]\n\n";
        // Written head first, while Parse puts each key it reads in front, so loading and saving a
        // file reverses the order of the keys in each section.
        for (const Impl::Key& k : impl->sections[i].keys) text += k.name + "=" + k.value + "\n";
    }
    return KwFileSave(path, text.data(), (long long)text.size());
}
