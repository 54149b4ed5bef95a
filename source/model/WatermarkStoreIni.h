#pragma once

#include "core/KwFilePath.h"
#include "core/KwStr.h"

#include <memory>

// The store's view of an INI file: the few reads and writes that the store file and packages need,
// over the core library's INI files. Values are returned decoded; an empty value counts as missing.
class WatermarkStoreIni
{
public:
    WatermarkStoreIni();
    ~WatermarkStoreIni();
    WatermarkStoreIni(const WatermarkStoreIni&) = delete;
    WatermarkStoreIni& operator=(const WatermarkStoreIni&) = delete;

    // Reads the file; a missing or unreadable file gives no sections, a malformed one what stands before
    // its first malformed line.
    void Load(const KwFilePath& path);
    // The number of named sections, and the name of one by position (0 = the first).
    int CountSections() const;
    KwStr GetSectionName(int index) const;

    // Reading selects a section by position or by name (ignoring case); the getters read it.
    void SelectAt(int index);
    void Select(const char* name);
    KwStr GetStr(const char* key, const char* missing = "") const;
    double GetFloat(const char* key, double missing) const;
    bool GetBool(const char* key, bool missing) const;
    bool Has(const char* key) const;

    // Writing: values go to the named section, which is appended when new.
    void Set(const char* section, const char* key, const char* value);
    // Saves the text safely over the path; false when it could not be written.
    bool Save(const KwFilePath& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
