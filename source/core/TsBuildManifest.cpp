/*
 * Collects the compile times of source files and turns them into a report on which ones lag behind
 * the newest. Registration adds the raw date and time texts under a lock; they are parsed only
 * when the report is made. The report measures each stamp against the newest stamp, not against
 * the clock, so an old but complete build counts as fresh. Logging works on a copy of the entries,
 * so the lock is not held while the text is built.
 */
#include "TsBuildManifest.h"

#include "KwPrint.h"

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>

#include <ctime>

namespace {

QString Rule()
{
    return QString(80, QLatin1Char('#'));
}

// "##  text", padded with blanks to 78 characters, then "##".
QString Boxed(const QString& text)
{
    // Four characters of lead, padding to 78 and the closing "##" make 80, the width of Rule. Text
    // over 74 characters is not cut and pushes the right edge out.
    QString line = QStringLiteral("##  ") + text;
    if (line.size() < 78) line += QString(78 - line.size(), QLatin1Char(' '));
    return line + QStringLiteral("##");
}

// Minutes are not turned into hours: 3725 seconds gives "62m 5s".
QString MinutesSeconds(int64_t seconds)
{
    return QStringLiteral("%1m %2s").arg(seconds / 60).arg(seconds % 60);
}

} // namespace

// The function-local static is created on first use, so stamps registered by static initialisers
// find it ready whatever order the source files are initialised in.
TsBuildManifest& TsBuildManifest::Get()
{
    static TsBuildManifest manifest;
    return manifest;
}

void TsBuildManifest::Register(const char* path, const char* date, const char* time)
{
    QString file = QString::fromUtf8(path ? path : "");
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole name.
    file = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    const std::lock_guard<std::mutex> guard(lock_);
    entries_.push_back({file, QString::fromLatin1(date ? date : ""), QString::fromLatin1(time ? time : "")});
}

std::vector<TsBuildStampEntry> TsBuildManifest::Entries() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return entries_;
}

void TsRegisterBuildStamp(const char* path, const char* date, const char* time)
{
    TsBuildManifest::Get().Register(path, date, time);
}

int64_t TsBuildParseStamp(const QString& date, const QString& time)
{
    // __DATE__ pads a day below 10 with a blank ("Dec  7 2026").
    static const QRegularExpression pattern(
        QStringLiteral("^([A-Z][a-z]{2}) +(\\d{1,2}) (\\d{4}) (\\d{1,2}):(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(date + QLatin1Char(' ') + time);
    if (!match.hasMatch()) return 0;
    static const QStringList months{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                    QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                    QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                    QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    // The pattern accepts any capital and two small letters; an unknown month such as "Foo" is
    // caught here as -1.
    const int month = int(months.indexOf(match.captured(1)));
    const int day = match.captured(2).toInt(), hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt(), second = match.captured(6).toInt();
    // Second 60 is let through for a leap second.
    if (month < 0 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return 0;
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0, so 2026 becomes 126 and December 11.
    parts.tm_year = match.captured(3).toInt() - 1900;
    parts.tm_mon = month;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1; // daylight saving as the system says
    const std::time_t seconds = std::mktime(&parts);
    return seconds == std::time_t(-1) ? 0 : int64_t(seconds);
}

QStringList TsBuildManifest::LogLines(const std::vector<TsBuildStampEntry>& entries, int64_t now)
{
    int64_t newest = 0;
    // Runs parallel to entries: stamps[i] belongs to entries[i], with 0 for texts that could not
    // be parsed.
    std::vector<int64_t> stamps;
    for (const TsBuildStampEntry& entry : entries) {
        stamps.push_back(TsBuildParseStamp(entry.date, entry.time));
        newest = std::max(newest, stamps.back());
    }
    // -1 means that no stamp could be read. A newest stamp later than now also gives a negative
    // age, and both leave out the age line.
    const int64_t age = newest > 0 ? now - newest : -1;
    // An entry without a readable stamp gets lag 0, so it is not marked as stale.
    const auto lagOf = [newest](int64_t stamp) { return newest > 0 && stamp > 0 ? newest - stamp : 0; };
    const auto isTracked = [](const TsBuildStampEntry& entry) {
        // Compares the name up to its first dot, so the extension does not matter.
        return entry.file.section(QLatin1Char('.'), 0, 0) == QLatin1String(kTrackedFile);
    };

    QStringList lines{QString(), QString()};
    int tracked = -1;
    // Stops at the first match; that entry alone decides the verdict line, though several may
    // carry the tracked name.
    for (size_t i = 0; i < entries.size() && tracked < 0; ++i)
        if (isTracked(entries[i])) tracked = int(i);
    if (tracked < 0) {
        lines << QStringLiteral(
                     "[Ts+ PROPS] ⚠️  PROPS NOT REGISTERED -- can't verify %1 (add TS_TU_BUILD_STAMP();)")
                     .arg(QLatin1String(kTrackedFile));
    } else {
        const TsBuildStampEntry& entry = entries[size_t(tracked)];
        const int64_t lag = lagOf(stamps[size_t(tracked)]);
        // The limit itself still passes: 1800 seconds is fresh, 1801 is stale and shown as "30m
        // 1s".
        if (lag > kFreshnessWindow)
            lines << QStringLiteral(
                         "[Ts+ PROPS] 🔴🔴🔴 STALE -- DO NOT TEST. %1 was compiled %2 before the newest "
                         "file: clean the build folder and rebuild.")
                         .arg(entry.file, MinutesSeconds(lag));
        else
            lines << QStringLiteral(
                         "[Ts+ PROPS] 🟢🟢🟢 FRESH -- SAFE TO TEST. %1 compiled %2 %3. 🟢🟢🟢")
                         .arg(entry.file, entry.date, entry.time);
    }

    lines << QString() << Rule()
          << QStringLiteral(
                 "##########################  Ts+ BUILD MANIFEST  ################################")
          << Rule();
    if (age >= 0)
        lines << QStringLiteral("##  newest tracked file compiled %1m %2s ago (vs wall clock)")
                     .arg(age / 60)
                     .arg(age % 60);
    bool stale = false;
    // The tracked file's entries first, then the others, each group in registration order.
    for (const bool trackedGroup : {true, false}) {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (isTracked(entries[i]) != trackedGroup) continue;
            const int64_t lag = lagOf(stamps[i]);
            const bool old = lag > kFreshnessWindow;
            stale = stale || old;
            // The temporary byte arrays behind the %s arguments live until the end of this full
            // expression. Keeping their constData pointers in variables beforehand would leave
            // them dangling.
            lines << QString::asprintf(
                "##  [%s]  %-30s  %s %s%s", old ? "STALE" : "  OK ", entries[i].file.toUtf8().constData(),
                entries[i].date.toUtf8().constData(), entries[i].time.toUtf8().constData(),
                old ? qPrintable(QStringLiteral("   <-- %1 OLDER than newest!").arg(MinutesSeconds(lag)))
                    : "");
        }
    }
    lines << Rule();
    if (entries.empty()) {
        lines << Boxed(QStringLiteral("(no files registered -- add TS_TU_BUILD_STAMP(); at file scope)"));
    } else if (!stale) {
        // The 30 minutes are written out here; a change of kFreshnessWindow needs this text
        // changed too.
        lines << Boxed(QStringLiteral("All files compiled within 30 minutes of the newest: good to test."));
    } else {
        lines << QStringLiteral(
                     "##  !!!!!!  STALE FILE(S) ABOVE -- YOU ARE RUNNING OLD CODE FOR THEM  !!!!!!  ##")
              << Boxed(QStringLiteral("Clean the build folder and rebuild everything."))
              << Boxed(QStringLiteral("Check that the build goes to its usual build folder."));
    }
    lines << Rule();
    return lines;
}

void TsBuildManifest::Log() const
{
    // One text, so that no other entry comes between its lines.
    KwPrintMessage(
        LogLines(Entries(), QDateTime::currentSecsSinceEpoch()).join(QLatin1Char('\n')).toStdString());
}
