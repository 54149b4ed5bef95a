#pragma once

#include "core/KwFilePath.h"
#include "core/KwIniFile.h"
#include "core/KwStr.h"

#include <string>

// The store's view of an INI file: the reads and writes that the store file and packages need, over
// KwIniFile. An empty value counts as missing.
class WatermarkStoreIni
{
public:
    // Reads the file; true when it was read whole. A missing or unreadable file gives no sections, a
    // malformed one what stands before its first malformed line.
    [[nodiscard]] bool Load(const KwFilePath& path) { return ini.Load(path); }
    int CountSections() const { return ini.GetSectionCount(); }

    // Reading selects a section by position (0 the first) or by name (ignoring case).
    void SelectAt(int index)
    {
        selectedName.clear();
        ini.SelectSectionAt(index);
    }
    void Select(const char* name)
    {
        selectedName = name;
        ini.SelectSection("%s", name);
    }
    KwStr GetStr(const char* key, const char* missing = "")
    {
        KwStr value = ini.GetStr(key, "");
        return value.IsEmpty() ? KwStr(missing) : value;
    }
    double GetFloat(const char* key, double missing) { return ini.GetFloat(Section(), key, missing); }
    bool GetBool(const char* key, bool missing) { return ini.GetBool(Section(), key, missing); }
    bool Has(const char* key) { return !ini.GetStr(key, "").IsEmpty(); }

    // Writing: the value goes to the named section, which is appended when new.
    void Set(const char* section, const char* key, const char* value) { ini.SetStr(section, key, value); }
    // Saves the text safely over the path; false when it could not be written.
    [[nodiscard]] bool Save(const KwFilePath& path, KwStatus* status = nullptr)
    {
        return ini.Save(path, status);
    }

private:
    const char* Section() const { return selectedName.empty() ? nullptr : selectedName.c_str(); }

    KwIniFile ini;
    std::string selectedName;
};
