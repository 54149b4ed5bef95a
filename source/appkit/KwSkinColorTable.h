#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtGui/QColor>

// A table of named colours, each with a light and a dark variant, read from the skin's colour file
// ("skin/colors.txt" of the resources folder): one "NAME = LIGHT [DARK]" per line, colours as "#RRGGBB"
// or "#RRGGBBAA", "#" lines and empty lines comments. A line that cannot be read is skipped (logged);
// a later line of the same name replaces an earlier one. Names are matched exactly.
class KwSkinColorTable
{
public:
    // Reads the table from text; the lines read.
    int Parse(const QString& text);
    // Reads the file; false (and an empty table) when it cannot be read. Files above 1 MiB are refused.
    [[nodiscard]] bool Load(const QString& path);

    // The colour of the name for the appearance; invalid when the table has no such name.
    QColor Get(const QString& name, bool dark) const;
    bool IsEmpty() const { return colors.isEmpty(); }

    // The table of the skin's colour file, read on first use; empty when the file is missing.
    static const KwSkinColorTable& Shared();
    // The path of the skin's colour file.
    static QString GetDefaultPath();

private:
    struct Pair
    {
        QColor light;
        QColor dark;
    };
    QHash<QString, Pair> colors;
};
