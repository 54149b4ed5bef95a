/*
 * Turns numbers, byte counts, durations and times into display texts, and folds text for
 * searching. Calendar dates come from LocalDateTime, whose invalid result marks a time that cannot
 * be shown: the tag functions turn it into an empty string, KwStrFormatFileDate into the
 * not-available word. Tags are written in the C locale, the other texts in the default QLocale or
 * from the string tables. Nothing is kept between calls, but results depend on the clock, the time
 * zone and that locale.
 */
#include "KwStrFormat.h"

#include "KwBaseText.h"
#include "KwCommonWords.h"
#include "KwDefs.h"
#include "KwStatus.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include <cfloat>
#include <climits>
#include <cmath>

namespace {

constexpr double kTiny = 1.1920928955078125e-7; // 2^-23
constexpr double kAgeLimit = 277516800.0;       // larger values are times, smaller ones ages
constexpr double kSecondsPerDay = 86400.0;
// QDateTime holds milliseconds in 64 bits; times beyond about 292 million years cannot be shown.
constexpr double kLargestTime = 9.0e12;

// The local date and time of a reference-date time; invalid for times it cannot hold.
QDateTime LocalDateTime(double time)
{
    // Tested before the rounding below, since llround has no defined result for a value outside
    // its range. NaN and infinity stop here too.
    if (!std::isfinite(time) || std::fabs(time) > kLargestTime) return QDateTime();
    const auto msecs = static_cast<qint64>(std::llround((time + kKwReferenceDateUnixSeconds) * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(msecs);
}

// A tag of fixed digits, independent of the locale (tags become parts of file names).
KwStr FormatTag(double time, bool now, const char* pattern)
{
    const QDateTime moment = now ? QDateTime::currentDateTime() : LocalDateTime(time);
    if (!moment.isValid()) return KwStr();
    return KwStr(QLocale::c().toString(moment, QString::fromLatin1(pattern)));
}

// A whole number of a double, kept within the range of int.
int ClampToInt(double value)
{
    // Converting a double outside the range of int is undefined behaviour, so both ends are
    // clamped; NaN would slip through the two comparisons and is taken out first.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

KwStr Localized(const char* key)
{
    return KwStr(KwBaseText(key));
}

// Words what KwStrFormatNumber does not print in digits. Whatever is neither NaN nor infinite
// counts as zero, so 5e-8 and subnormals end there as 0 does.
KwStr SpelledOut(double value)
{
    if (std::isnan(value)) return Localized("KWLIB_NUMBER_NAN");
    if (std::isinf(value)) {
        const QString word = KwBaseText("KWLIB_NUMBER_INFINITY");
        return KwStr(value < 0 ? QLocale().negativeSign() + word : word);
    }
    return Localized("KWLIB_NUMBER_ZERO");
}

// Removes trailing zero digits of the fraction, and the decimal separator when nothing is left of it.
QString DropTrailingFractionZeros(QString text, const QLocale& locale)
{
    const QString point = locale.decimalPoint();
    const QString zero = locale.zeroDigit();
    // Text without a separator is returned whole, so "100" keeps its zeros. An empty zero digit
    // must leave here as well: any text ends with an empty string, and the loop below would not
    // finish.
    if (point.isEmpty() || zero.isEmpty() || !text.contains(point)) return text;
    while (text.endsWith(zero)) text.chop(zero.size());
    if (text.endsWith(point)) text.chop(point.size());
    return text;
}

} // namespace

// 1234 prints without a fraction, while 1.999 is rounded to "2.00" and then cut to "2". 0.001 is
// above kTiny, so it ends as the digit "0" and not as the word for zero.
KwStr KwStrFormatNumber(double value, const char* /*options*/)
{
    const bool decimal = value != 0 && std::fabs(value) > kTiny && std::isnormal(value);
    if (!decimal) return SpelledOut(value);
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const bool whole = value == std::trunc(value);
    if (whole) return KwStr(locale.toString(value, 'f', 0));
    return KwStr(DropTrailingFractionZeros(locale.toString(value, 'f', 2), locale));
}

KwStr KwStrFormatDateTime(double time, const char* /*style*/)
{
    return FormatTag(time, time == 0, "yyyy.MM.dd.HHmm");
}

KwStr KwStrFormatFileDate(double time)
{
    if (time == 0 || time == static_cast<double>(FLT_MAX) || time == KW_UNSET || time == -1 ||
        !std::isfinite(time))
        return KwStr(COMMON_STR_NA);
    const QDateTime moment = LocalDateTime(time);
    if (!moment.isValid()) return KwStr(COMMON_STR_NA);
    return KwStr(QLocale().toString(moment, QLocale::ShortFormat));
}

KwStr KwStrFormatDateTag(double time, int /*unused*/)
{
    return FormatTag(time, std::fabs(time) <= kTiny, "yyyy-MM-dd-HHmm");
}

KwStr KwStrFormatDuration(double seconds, const char* /*options*/)
{
    if (seconds == static_cast<double>(FLT_MAX)) seconds = 0;
    // trunc and fmod both keep the sign, so -3700 gives -61 and -40. 119.9 still takes the seconds
    // text; 120 gives 2 and 0.
    if (std::fabs(seconds) >= 120) {
        const int minutes = ClampToInt(std::trunc(seconds / 60));
        const int rest = ClampToInt(std::trunc(std::fmod(seconds, 60)));
        return KwStr(KwBaseText("KWLIB_TIME_MINUTES"), minutes, rest);
    }
    return KwStr(KwBaseText("KWLIB_TIME_SECONDS"), static_cast<float>(seconds));
}

KwStr KwStrFormatTimeSince(double time, const char* options)
{
    // Caught before the subtraction: now - FLT_MAX is a huge negative number, which the FLT_MAX
    // test of KwStrFormatDuration would not recognise.
    if (time == static_cast<double>(FLT_MAX)) return KwStrFormatDuration(0, options);
    return KwStrFormatDuration(KwGetReferenceTime() - time, options);
}

KwStr KwStrFormatTimeAgo(double timeOrAge)
{
    const double now = KwGetReferenceTime();
    // Written as a negation so that NaN, for which the comparison is false, is refused too.
    if (!(timeOrAge > 0) || timeOrAge > now) return KwStr(COMMON_STR_NA);
    const double age = timeOrAge > kAgeLimit ? now - timeOrAge : timeOrAge;

    // Today and yesterday by the calendar; a value given as an age reads as a date of 2001 to 2009.
    const QDate date = LocalDateTime(timeOrAge).date();
    const QDate today = QDate::currentDate();
    if (date == today) return Localized("KWLIB_TIME_AGO_TODAY");
    if (date == today.addDays(-1)) return Localized("KWLIB_TIME_AGO_YESTERDAY");

    const int days = ClampToInt(std::trunc(age / kSecondsPerDay));
    if (days >= 1 && days <= 7) return Localized(KwFormat("KWLIB_TIME_AGO_DAYS_%d", days).c_str());
    // A year counts as 365 days, leap days ignored: 364 days are still given in days, 729 fall
    // under case 1, 730 under case 2, and from 1095 the number is filled in.
    const int years = days / 365;
    switch (years) {
    case 0: return KwStr(KwBaseText("KWLIB_TIME_AGO_DAYS"), days);
    case 1: return Localized("KWLIB_TIME_AGO_YEARS_1_PLUS");
    case 2: return Localized("KWLIB_TIME_AGO_YEARS_2_PLUS");
    default: return KwStr(KwBaseText("KWLIB_TIME_AGO_YEARS"), years);
    }
}

KwStr KwStrFormatDataSize(long long bytes, const char* /*options*/)
{
    return KwStr(QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat));
}

QString KwStrFoldForSearch(const QString& text)
{
    // Decomposing first splits "é" into "e" and a combining mark, which the loop can then drop.
    // The loop sees UTF-16 units, so surrogate pairs pass through unchanged. Both sides of a
    // comparison need this folding.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) folded.append(c);
    return folded.toCaseFolded();
}
