// Reads arbitrary bytes as a font's OpenType "name" table: every name id answers a text or nothing, read
// within the table's bytes whatever its counts and offsets claim.
#include "imaging/KwFontTables.h"

#include <QtCore/QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 17)) return 0;
    const QByteArray table(reinterpret_cast<const char*>(data), qsizetype(size));
    for (int id = 0; id <= 25; ++id) {
        const QString name = KwFontTables::GetName(table, id);
        // A name is made of the table's bytes: never longer than they are (two bytes a character at
        // most, a Macintosh byte one character).
        if (name.size() > qsizetype(size)) __builtin_trap();
    }
    return 0;
}
