// Parses arbitrary bytes as INI text and reads, changes and re-parses what it found.
#include "core/KwIniFile.h"
#include "core/KwStatus.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The copy gives the input the closing NUL it lacks; through c_str(), parsing ends at the
    // first NUL among the bytes.
    const std::string text(reinterpret_cast<const char*>(data), size);
    KwIniFile ini;
    try {
        ini.Parse(text.c_str());
    } catch (const KwStatus&) {}
    char value[64];
    // Each pass sets the whole input as a value, so the cap of eight sections bounds that work.
    for (int i = 0; i < ini.GetSectionCount() && i < 8; ++i) {
        ini.SelectSectionAt(i);
        ini.GetStr(nullptr, "k", value, sizeof value, "default");
        ini.GetBool(nullptr, "b", false);
        ini.GetFloat(nullptr, "f", 0);
        ini.SetStr(nullptr, "k", text.c_str());
    }
    // Passed through "%s" so that percent signs in the input are not read as conversions.
    ini.SelectSection("%s", text.c_str());
    ini.GetStr("k", "x");
    return 0;
}
