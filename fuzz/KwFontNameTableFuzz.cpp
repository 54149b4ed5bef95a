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
    // Each name id is found by the same walk over every record: the ids of the first records the table
    // holds (so that their texts are decoded, of whatever platform) and the PostScript name the program
    // asks for, not every id in turn.
    int ids[5] = {6, -1, -1, -1, -1};
    for (int i = 0; i < 4 && 6 + 12 * (i + 1) <= int(size); ++i)
        ids[i + 1] = data[12 + 12 * i] << 8 | data[13 + 12 * i];
    for (const int id : ids) {
        if (id < 0) continue;
        const QString name = KwFontTables::GetName(table, id);
        // A name is made of the table's bytes: never longer than they are (two bytes a character at
        // most, a Macintosh byte one character).
        if (name.size() > qsizetype(size)) __builtin_trap();
    }
    return 0;
}
