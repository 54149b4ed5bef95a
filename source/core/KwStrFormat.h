#pragma once

#include "KwStr.h"

// Display texts of numbers, byte counts, durations and times, in the user's current locale (the default
// QLocale, which is the system locale unless QLocale::setDefault chose another).
//
// Times are seconds since the reference date (1 January 2001, 00:00:00 UTC) as doubles; dates are shown
// in the local time zone. Localised words come from the application's string tables (KwLocalize); the
// not-available word is COMMON_STR_NA. Options arguments are accepted and not read. Every function
// returns its text by value and may run on any thread.

// The number with grouping separators and at most 2 fraction digits (none for whole numbers):
// 1234 gives "1,234" and 1234.5678 "1,234.57" in an English locale. Zero, values of magnitude at most
// 2^-23, subnormal, infinite and NaN values are spelled out ("zero", "infinity", "not a number").
KwStr KwStrFormatNumber(double value, const char* options = nullptr);

// The file date tag of a time: "yyyy.MM.dd.HHmm" in local time, for example "2024.03.15.0930"; the
// time 0 means now. Always in ASCII digits, whatever the locale. The style is not read.
KwStr KwStrFormatDateTime(double time, const char* style = nullptr);

// Short date and short time of the locale ("3/15/24 9:30 AM"); the times 0, FLT_MAX, the unset value
// 234487808, -1 and times that are not finite give the not-available word.
KwStr KwStrFormatFileDate(double time);

// The date tag of a time: "yyyy-MM-dd-HHmm" in local time, for example "2024-03-15-0930"; a time of
// magnitude at most 2^-23 means now. Always in ASCII digits. The second argument is not read.
KwStr KwStrFormatDateTag(double time, int unused = 0);

// A duration: under 120 seconds (in magnitude) the text of "KWLIB_TIME_SECONDS" with the seconds as a
// float; otherwise the text of "KWLIB_TIME_MINUTES" with the total whole minutes and the remaining whole
// seconds (3,700 seconds give 61 and 40). FLT_MAX counts as 0 seconds.
KwStr KwStrFormatDuration(double seconds, const char* options = nullptr);

// The duration from a time to now (KwStrFormatDuration of now - time); FLT_MAX gives 0 seconds.
KwStr KwStrFormatTimeSince(double time, const char* options = nullptr);

// The age of a time in words: today, yesterday, 1 to 7 days ago, n days ago, more than 1 or 2 years ago,
// n years ago ("KWLIB_TIME_AGO_..." keys). A value above 277,516,800 (October 2009) is a time; a smaller
// positive value is an age in seconds. Values not above 0 and times in the future give the
// not-available word.
KwStr KwStrFormatTimeAgo(double timeOrAge);

// A byte count in decimal units (1 kB = 1,000 bytes) with the unit names of the locale: "1.2 MB".
KwStr KwStrFormatDataSize(long long bytes, const char* options = nullptr);

// The text case-folded and without its combining marks (decomposed first), for matching that ignores
// letter case and accents: "Café" and "CAFE" fold alike.
QString KwStrFoldForSearch(const QString& text);
