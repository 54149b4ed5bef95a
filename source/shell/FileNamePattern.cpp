/*
 * Replaces the tokens of a pattern with facts about one item, and separately turns a text into a
 * name the file system can hold. Expansion cleans nothing: an item's name goes in as it is,
 * slashes included, so a result meant for the disk goes through FileNamePattern_SafeFileName
 * afterwards. Neither function keeps state; the clock is read only when the facts give no time.
 */
#include "FileNamePattern.h"

#include "core/KwStrFormat.h"

#include <QtCore/QDateTime>

#include <iterator>

namespace {

constexpr qsizetype kMaxPatternNameBytes = 255;

// The reference date (1 January 2001 UTC) in seconds since 1970.
constexpr double kReferenceEpoch = 978307200.0;

// Zero stands for "now", so the reference instant itself cannot be asked for. The clock counts
// from 1970, hence the subtraction.
double NowOr(double time)
{
    return time != 0 ? time : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceEpoch;
}

} // namespace

QString FileNamePattern_Expand(const QString& pattern, const FileNamePatternFacts& facts)
{
    const QString fileName = facts.fileName.isEmpty() ? QStringLiteral("Untitled") : facts.fileName;
    // A dot in first place starts no extension: ".profile" is all base, while "a.tar.gz" splits
    // into "a.tar" and "gz".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? fileName.left(dot) : fileName;
    const QString ext = dot > 0 ? fileName.mid(dot + 1) : QString();
    const double now = NowOr(facts.now);

    const auto replacement = [&](int token) -> QString {
        switch (token) {
        case 0: return base;
        case 1: return ext;
        case 2: return KwStrFormatDateTime(now, "TAG").GetQString();
        case 3: {
            const QDateTime date =
                QDateTime::fromMSecsSinceEpoch(qint64((now + kReferenceEpoch) * 1000.0)).toLocalTime();
            const int year = date.isValid() ? date.date().year() : 2005;
            return QString::number(year < 2006 ? 2005 : year);
        }
        case 4: return QString();
        case 5:
            return facts.isVideo
                       ? QStringLiteral("[") + KwStrFormatDuration(facts.videoDuration).GetQString() +
                             QStringLiteral("]")
                       : QString();
        case 6:
            return QStringLiteral("[%1x%2]").arg(KwStrFormatNumber(facts.imageWidth).GetQString(),
                                                 KwStrFormatNumber(facts.imageHeight).GetQString());
        }
        return QString();
    };

    QString result;
    result.reserve(pattern.size() + fileName.size());
    qsizetype at = 0;
    while (at < pattern.size()) {
        bool matched = false;
        if (pattern[at] == QLatin1Char('%')) {
            for (int token = 0; token < int(std::size(kFileNamePatternTokens)); ++token) {
                const QLatin1String name(kFileNamePatternTokens[token]);
                // The slice is cut at the pattern's end, so an unfinished token there does not
                // match. No token begins another, so their order does not affect the match;
                // "%YEARS" gives the year and an "S".
                if (QStringView(pattern).mid(at, name.size()) == name) {
                    result += replacement(token);
                    at += name.size();
                    matched = true;
                    break;
                }
            }
        }
        if (!matched) result += pattern[at++];
    }
    return result;
}

QString FileNamePattern_SafeFileName(const QString& name)
{
    QString safe = name;
    for (QChar& c : safe)
        if (c == QLatin1Char('/') || c == QChar(0)) c = QLatin1Char('_');
    if (safe.isEmpty() || safe.count(QLatin1Char('.')) == safe.size()) return QString();
    if (safe.toUtf8().size() <= kMaxPatternNameBytes) return safe;
    const qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
    QString base = dot > 0 ? safe.left(dot) : safe;
    // The extension keeps its dot here, so ".jpeg" takes 5 bytes and leaves 250 for the base.
    QString ext = dot > 0 ? safe.mid(dot) : QString();
    // An extension too long to keep goes with the rest.
    if (ext.toUtf8().size() > 32) {
        base = safe;
        ext.clear();
    }
    const qsizetype budget = kMaxPatternNameBytes - ext.toUtf8().size();
    while (!base.isEmpty() && base.toUtf8().size() > budget) {
        base.chop(1);
        // Removing the second half of a surrogate pair leaves its first half, which must go too or
        // the name would end in a broken character.
        if (!base.isEmpty() && base.back().isHighSurrogate()) base.chop(1);
    }
    // Shortening can leave a base of dots alone, so that rule is checked again.
    if (base.isEmpty() || base.count(QLatin1Char('.')) == base.size()) return QString();
    return base + ext;
}
