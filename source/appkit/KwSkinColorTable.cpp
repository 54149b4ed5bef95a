/*
 * Turns lines of named colours into a hash of light and dark pairs and answers lookups from it.
 * Load empties the table, refuses an oversized file and hands the decoded text to Parse, which
 * only adds to or replaces what the table holds. Shared loads the skin's colour file on its first
 * call and returns that one constant table from then on, so a later change of the file is not
 * seen.
 */
#include "KwSkinColorTable.h"

#include "core/KwPrint.h"
#include "platform/PlatformBundle.h"

#include <QtCore/QFile>

namespace {

constexpr qint64 kMaxFileSize = 1 << 20;

// "#RRGGBB" or "#RRGGBBAA"; invalid otherwise.
QColor ParseColor(const QString& text)
{
    if (!text.startsWith(u'#') || (text.size() != 7 && text.size() != 9)) return {};
    bool ok = false;
    const uint value = text.mid(1).toUInt(&ok, 16);
    if (!ok) return {};
    if (text.size() == 7) return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    // Alpha comes last: "#11223380" is red 0x11, green 0x22, blue 0x33 and alpha 0x80, whereas
    // Qt's own reading of such a name takes alpha first.
    return QColor::fromRgb((value >> 24) & 0xFF, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

} // namespace

int KwSkinColorTable::Parse(const QString& text)
{
    int read = 0;
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); i++) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const qsizetype equals = line.indexOf(u'=');
        // Without "=" the index is -1, so the name stays empty and the line is skipped below; the
        // same happens when "=" comes first.
        const QString name = equals > 0 ? line.left(equals).trimmed() : QString();
        const QStringList values = line.mid(equals + 1).split(u' ', Qt::SkipEmptyParts);
        const QColor light = values.isEmpty() ? QColor() : ParseColor(values[0]);
        const QColor dark = values.size() > 1 ? ParseColor(values[1]) : light;
        if (name.isEmpty() || values.size() > 2 || !light.isValid() || !dark.isValid()) {
            KwPrint("Skin colours: line %d skipped", i + 1);
            continue;
        }
        colors.insert(name, {light, dark});
        read++;
    }
    return read;
}

bool KwSkinColorTable::Load(const QString& path)
{
    colors.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.isReadable()) return false;
    if (file.size() > kMaxFileSize) {
        KwPrint("Skin colours: %@ is too large", path);
        return false;
    }
    // One byte more than allowed is asked for, so a file that grew after the size check is still
    // noticed.
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize) return false;
    Parse(QString::fromUtf8(bytes));
    return true;
}

QColor KwSkinColorTable::Get(const QString& name, bool dark) const
{
    const auto it = colors.constFind(name);
    if (it == colors.constEnd()) return {};
    return dark ? it->dark : it->light;
}

QString KwSkinColorTable::GetDefaultPath()
{
    return PlatformBundle::ResourcesPath() + QStringLiteral("/skin/colors.txt");
}

const KwSkinColorTable& KwSkinColorTable::Shared()
{
    static const KwSkinColorTable table = [] {
        KwSkinColorTable t;
        if (!t.Load(GetDefaultPath())) KwPrint("Skin colours: no colour file at %@", GetDefaultPath());
        return t;
    }();
    return table;
}
