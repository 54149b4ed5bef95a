// Reads arbitrary bytes as a string table ("<language>.strings"), alone and after the table's own
// entries: at most one entry a line is kept, the first table's entries win, and a key that no table holds
// answers itself. Inputs of at most 4 KiB (a hundred lines or so) keep a pass quick.
#include "imaging/KwStringTable.h"

#include <QtCore/QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 12)) return 0;
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    KwStringTable table;
    table.AddText("COMMON_STR_OK = OK\nKEY \\t = line\\nbreak\n");
    table.AddText(text);
    if (table.Count() > text.count('\n') + 3) __builtin_trap();
    if (table.Lookup(QStringLiteral("COMMON_STR_OK")) != QStringLiteral("OK")) __builtin_trap();
    const QString absent = QStringLiteral("NO SUCH KEY \x01");
    if (table.Lookup(absent) != absent) __builtin_trap();
    return 0;
}
