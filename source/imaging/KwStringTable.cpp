/*
 * Loads "key = value" text files into a table and looks up interface texts by key. LoadFolder
 * turns the language list into file names, from most to least preferred, and feeds each existing
 * file through AddFile to AddText. A key that is already in the table is not overwritten, so the
 * order of loading is the order of preference, and later files only fill gaps. Main builds the
 * table for the system's languages once, and Localize reads from it.
 */
#include "KwStringTable.h"

#include "core/KwStr.h"
#include "platform/PlatformBundle.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>

namespace {

QByteArrayView TrimBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.chop(1);
    return text;
}

QByteArray Unescape(QByteArrayView value)
{
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            const char e = value[i + 1];
            if (e == 'n' || e == 't' || e == '\\') {
                out.append(e == 'n' ? '\n' : e == 't' ? '\t' : '\\');
                ++i;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

} // namespace

void KwStringTable::AddText(QByteArrayView utf8)
{
    if (utf8.startsWith("\xEF\xBB\xBF")) utf8 = utf8.sliced(3);
    // Collected apart from texts because the rules differ: within a file the last duplicate of a
    // key wins, between files the first.
    QHash<QString, QString> file;
    while (!utf8.isEmpty()) {
        const qsizetype end = utf8.indexOf('\n');
        const QByteArrayView line = end < 0 ? utf8 : utf8.first(end);
        utf8 = end < 0 ? QByteArrayView() : utf8.sliced(end + 1);

        const QByteArrayView trimmed = TrimBlanks(line);
        if (trimmed.isEmpty() || trimmed.front() == '#') continue;
        if (!KwStr::IsValidUtf8(trimmed.data(), static_cast<size_t>(trimmed.size()))) continue;
        const qsizetype equal = trimmed.indexOf('=');
        if (equal < 0) continue;
        const QByteArrayView key = TrimBlanks(trimmed.first(equal));
        if (key.isEmpty()) continue;
        // Splits at the first '=', so a value may contain more of them. Blanks are trimmed before
        // unescaping, which lets a written \t or \n survive at the edges of a value.
        const QByteArray value = Unescape(TrimBlanks(trimmed.sliced(equal + 1)));
        file.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    }
    for (auto it = file.cbegin(); it != file.cend(); ++it)
        if (!texts.contains(it.key())) texts.insert(it.key(), it.value());
}

bool KwStringTable::AddFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    AddText(file.readAll());
    return true;
}

QString KwStringTable::Lookup(const QString& key) const
{
    const auto it = texts.constFind(key);
    // A missing key answers itself, so the caller still has a text to show.
    return it == texts.cend() ? key : it.value();
}

KwStringTable KwStringTable::LoadFolder(const QString& folder, const QStringList& languages)
{
    QStringList names;
    const auto add = [&names](const QString& name) {
        if (!name.isEmpty() && !names.contains(name)) names.append(name);
    };
    // "pt-BR" gives "pt-BR", "pt_BR" and "pt", all tried before the next language; "en" comes last
    // as the fallback unless the list already named it.
    for (const QString& language : languages) {
        add(language);
        add(QString(language).replace(QLatin1Char('-'), QLatin1Char('_')));
        add(language.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0));
    }
    add(QStringLiteral("en"));

    KwStringTable table;
    const QDir dir(folder);
    for (const QString& name : names) {
        // Names come from the system's language list; refuse anything that could leave the folder.
        if (name.contains(QLatin1Char('/')) || name.contains(QLatin1String(".."))) continue;
        const QString path = dir.filePath(name + QStringLiteral(".strings"));
        if (QFile::exists(path)) (void)table.AddFile(path); // a table that cannot be read adds nothing
    }
    return table;
}

const KwStringTable& KwStringTable::Main()
{
    // Built on the first call, with concurrent first calls waiting for it; a later change of the
    // system's languages has no effect on it.
    static const KwStringTable table =
        LoadFolder(QDir(PlatformBundle::ResourcesPath()).filePath(QStringLiteral("strings")),
                   QLocale::system().uiLanguages());
    return table;
}

QString KwStringTable::Localize(const QString& key)
{
    return Main().Lookup(key);
}
