#pragma once

#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The application's string tables: the localised texts of the display keys ("EXPORT > SUCCESS-01",
// "KW-STATUS > ERROR-1") and of the library's own keys ("COMMON_STR_OK").
//
// Table files are "<language>.strings" in the folder "strings" of the resources folder
// (PlatformBundle::ResourcesPath()), for example "strings/en.strings". Their format:
// - UTF-8 text, one entry per line: key = value. The key is the text before the first "=", the
//   value the text after it, both with blanks (spaces and tabs) trimmed at either end; a key
//   cannot hold "=". Line ends may be LF or CR LF; a UTF-8 byte-order mark at the start is
//   skipped.
// - Empty lines and lines whose first non-blank character is "#" are comments.
// - In a value, "\n" stands for a line feed, "\t" for a tab and "\\" for one backslash; any other
//   backslash stays as written.
// - A line without "=", with an empty key or that is not valid UTF-8 is skipped. When a file gives
//   one key twice, the later line holds.
class KwStringTable
{
public:
    // Reads one table file and adds its entries; a key that the table already holds keeps its
    // text (so tables added first take precedence). False when the file cannot be read.
    [[nodiscard]] bool AddFile(const QString& path);
    // The same for table text in memory.
    void AddText(QByteArrayView utf8);

    bool Contains(const QString& key) const { return texts.contains(key); }
    // The text of the key; the key itself when no table holds it.
    QString Lookup(const QString& key) const;
    qsizetype Count() const { return texts.size(); }

    // The tables of a folder for the given languages, most preferred first ("de-DE" tries
    // "de-DE", "de_DE" and then "de"), followed by the English table "en".
    static KwStringTable LoadFolder(const QString& folder, const QStringList& languages);
    // The application's tables: "strings" in the resources folder, for the interface languages
    // of the system then English; loaded on first use and kept for the life of the process.
    static const KwStringTable& Main();
    // The text of the key from the application's tables (the localiser KwImaging_Install installs).
    static QString Localize(const QString& key);

private:
    QHash<QString, QString> texts;
};
