#include "ExportNaming.h"

#include "core/KwFilePath.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace {

constexpr char kMarker[] = "-(W";
constexpr int kMaxNameBytes = 255;

// The name cut before the last marker, when it holds one.
QString CutBeforeLastMarker(const QString& name)
{
    const qsizetype at = name.lastIndexOf(QLatin1String(kMarker));
    return at >= 0 ? name.left(at) : name;
}

// The leading integer of the text (0 when it has none).
long long LeadingInteger(const QString& text)
{
    long long value = 0;
    for (QChar c : text) {
        if (!c.isDigit() || c.unicode() > '9') break;
        value = std::min<long long>(value * 10 + (c.unicode() - '0'), 1000000000LL);
    }
    return value;
}

// Removes whole characters from the end of the base until base + rest fits the file system's limit.
QString FitBase(QString base, const QString& rest)
{
    const qsizetype budget = kMaxNameBytes - rest.toUtf8().size();
    while (!base.isEmpty() && base.toUtf8().size() > budget) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate()) base.chop(1);
    }
    return base;
}

} // namespace

ExportName MakeExportName(const ExportNameFacts& facts)
{
    ExportName result;
    // The name with the export type's extension (the type as the type table spells it).
    KwFilePath name(facts.fileName);
    if (!facts.typeExtension.isEmpty())
        name.SetPathExt(KwStr(facts.typeExtension));
    else if (!facts.video && facts.forceJpeg)
        name.SetPathExt(KwStr("JPG"));
    // A name that the file-name rules would change ("50% off.jpg", "a|b.jpg", one too long) keeps what
    // the rules leave of its base, and its extension: the export is still named after the user's photo.
    const bool folderPart = facts.fileName.contains(QLatin1Char('/'));
    const bool noName = facts.fileName.isEmpty() || facts.fileName == QLatin1String(".") ||
                        facts.fileName == QLatin1String("..") || facts.fileName == facts.notAvailableWord;
    if (!folderPart && !noName && !name.IsValidPath()) {
        const QString ext = name.GetPathExtNSString();
        const QString dotExt = ext.isEmpty() ? QString() : QStringLiteral(".") + ext;
        QString base = KwFilePath::EnsureValidFileName(name.GetPathNameSansExtNSString());
        while (!base.isEmpty() && KwFilePath::EnsureValidFileName(base + dotExt) != base + dotExt) {
            base.chop(1);
            if (!base.isEmpty() && base.back().isHighSurrogate()) base.chop(1);
        }
        if (!base.isEmpty()) name = KwFilePath(base + dotExt);
    }

    // An unusable name (empty, ".", "..", one with nothing left by the file-name rules, the "n/a" word)
    // gives the default name, which carries no extension of its own.
    if (!name.IsValidPath() || folderPart || noName || name.GetQString() == facts.notAvailableWord) {
        name = KwFilePath(facts.defaultName);
        result.usedDefaultName = true;
    }
    QString ext = name.GetPathExtNSString();
    QString base = name.GetPathNameSansExtNSString();
    if (base.isEmpty() && ext.isEmpty()) base = name.GetQString();
    if (!ext.isEmpty() && (ext.compare(QLatin1String("DNG"), Qt::CaseInsensitive) == 0 ||
                           ext.compare(QLatin1String("PDF"), Qt::CaseInsensitive) == 0))
        ext = QStringLiteral("JPG");
    if (facts.postToFacebook) ext = QStringLiteral("JPG");

    const QString tag = result.usedDefaultName ? facts.dateTag : QStringLiteral("W");
    QString candidate = QStringLiteral("%1-(%2)").arg(base, tag);

    // Markers of earlier exports already in the name are counted, so that the counter continues.
    int markers = 0;
    QString cut = base;
    while (cut.endsWith(QLatin1Char(')'))) {
        const qsizetype at = cut.lastIndexOf(QLatin1String(kMarker));
        if (at < 0) break;
        const qsizetype length = cut.size() - at - 4;
        if (length < 0) break;
        long long n = 1;
        if (length > 0) n = std::max(1LL, LeadingInteger(cut.mid(at + 3, length)));
        cut = cut.left(at);
        markers = int(std::min<long long>(markers + n, 1000000000LL));
    }
    int repeat = 0;
    if (markers > 0) {
        repeat = markers + 1;
        candidate = QStringLiteral("%1-(%2%3)").arg(cut, tag).arg(repeat);
    }

    const QString current = CutBeforeLastMarker(candidate.toUpper());
    const QString previous =
        CutBeforeLastMarker(KwFilePath(facts.lastExportFileName).GetPathNameSansExtNSString().toUpper());
    int suffix = std::max(facts.lastExportSuffix, repeat);
    QString marker;
    if (!previous.isEmpty() && previous == current && suffix > 1) {
        marker = QStringLiteral("-(W%1)").arg(suffix);
        ++suffix;
    } else {
        marker = QStringLiteral("-(W)");
        suffix = 2;
    }
    const QString dotExt = ext.isEmpty() ? QString() : QStringLiteral(".") + ext;
    result.fileName = FitBase(current, marker + dotExt) + marker + dotExt;
    result.lastExportSuffix = suffix;
    return result;
}

QString MakeFreeFileName(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? fileName.left(dot) : fileName;
    const QString ext = dot > 0 ? fileName.mid(dot) : QString();
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? fileName : QStringLiteral("%1-%2%3").arg(base).arg(n).arg(ext);
        if (!QFileInfo::exists(dir.filePath(name)) && !QFileInfo(dir.filePath(name)).isSymLink()) return name;
    }
    return QString();
}
