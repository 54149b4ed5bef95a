#pragma once

#include "KwGeometry.h"
#include "KwStr.h"

#include <QtGui/QColor>
#include <QtGui/QImage>

// Tagged settings texts: the options of alerts, banners, dialogs and mails in one text.
//
// Grammar:
// - A setting is a tag "</" NAME ">" followed by its value, which runs to the next "</" or to the end of
//   the text. Text before the first "</" is ignored.
// - Names and values are trimmed of blanks at both ends: tabs and the space separators of Unicode, not
//   line breaks. Then a value of at least two characters enclosed in double quotes loses them, and then
//   one enclosed in single quotes loses those, so quotes keep blanks at the edges of a value.
// - The tag "</>" separates groups: the first group holds the settings of the whole, each further group
//   those of one item (for an alert, one button each).
// - A looked-up name may list alternatives separated by "|" ("SUBTITLE | SUB-TITLE"). Names compare
//   case-insensitively by Unicode case folding, so accented and non-Latin names work.
//
// Limits: names in a text hold at most 254 bytes when looked up (a longer one ends the reading of the
// text) and 4,095 bytes when defaults are merged; a looked-up name list holds at most 1,023 bytes; values
// read by the typed readers hold at most 131,071 bytes (254 for levels and icon names). Longer names
// and values are cut at a character boundary, never written past a buffer.
//
// Texts are NUL-terminated UTF-8. Nothing throws and nothing is reported: a missing or unreadable setting
// gives the caller's default. Numbers are read in the C locale (a point as decimal separator).
//
// Text from outside (file names, metadata, user input) is placed in a settings text only through
// KwParseEscapeValue, so that it can never add or replace a setting.
//
// A consumer reads the settings of the whole with the typed readers on the text; then, with a cursor at
// the text's start, it calls KwParseNextSettingGroup and reads each item's settings with the typed readers
// on the cursor, until that answers false.

// Reads the first setting of text into name and value (each cut to its size - 1 bytes, trimmed, the value
// unquoted) and answers the position of the next "</", or of the end of the text. Null when text holds no
// complete tag or when the name has nameSize bytes or more.
const char* KwParseOutNextSetting(const char* text, char* name, int nameSize, char* value, int valueSize);

// Finds a setting of the current group by name (alternatives separated by "|"): true with its value in
// the buffer, else false with an empty buffer.
bool KwParseOutNamedSetting(const char* text, const char* names, char* value, int valueSize);

// The value as text, else the default (null counts as empty).
KwStr KwParseOutStrSetting(const char* text, const char* names, const char* defaultValue = nullptr);

// The value compared case-insensitively with the true words "1", "+", "O", "Y", "T", "YES", "ON", "TRUE",
// "YUP", "SURE", "WHY NOT", "JA", "ДА", then with the false words "0", "-", "X", "N", "F", "NO", "OFF",
// "FALSE", "NOPE", "NAH", "DON'T", "NO WAY", "NEIN", "НЕТ"; any other value or none gives the default.
bool KwParseOutBoolSetting(const char* text, const char* names, bool defaultValue);

// "0x..." read as a hexadecimal 64-bit number (the leading hex digits, 0 when there are none), anything
// else as a decimal 32-bit number (optional sign and the leading digits, kept within the int range);
// a missing setting gives the default.
long long KwParseOutInt64Setting(const char* text, const char* names, long long defaultValue);

// A level: "a:b" gives the quotient a / b ("1:2" is 0.5; b = 0 gives an infinite value); otherwise a
// number, with a trailing "%" dropped, where a number above 5 is divided by 100 ("50%" and "50" give
// 0.5, "2" stays 2, an empty value gives 0). A missing setting gives the default.
float KwParseOutLevelSetting(const char* text, const char* names, float defaultValue);

// A colour: "#" and a name, optionally followed by an alpha ("#RED 50%"), or 3 or 4 numbers for red,
// green, blue and alpha separated by spaces or commas ("255, 0, 0", "1 0 0 0.5"). Numbers above 1 are
// divided by 100 when they end in "%", else by 255 (1 and 1% both mean full intensity); a component
// outside 0..1 makes the value unreadable. An alpha after a name is clamped to 0..1, and an alpha of 0 (or
// an unreadable one) means opaque. The names, compared case-insensitively: BLACK, WHITE, GRAY, LIGHT,
// LIGHTER (grey 0.9), DARK, RED, DARK-RED, GREEN, DARK-GREEN, BLUE, DARK-BLUE, YELLOW, DARK-YELLOW, ORANGE,
// PURPLE, BROWN, CLEAR, TRANSPARENT, RANDOM (random components and alpha) and SAME (the colour that the
// previous call answered; grey before the first). An unreadable value gives the default (an invalid
// QColor meaning none); a missing setting gives the default and leaves the remembered colour alone.
QColor KwParseOutColorSetting(const char* text, const char* names, const QColor& defaultColor = QColor());

// The icon (KwApp_GetIcon) that the setting names, or defaultName when the setting is missing, fitted to
// the size; a null image when there is no name or no such icon.
QImage KwParseOutIconSetting(const char* text, const char* names, KwGSize size, const char* defaultName);

// Moves the cursor past the next group separator "</>" and the white space after it; true when text
// remains there. With no further group (or a null cursor) it answers false and leaves the cursor
// unchanged; when the text ends right after the separator the cursor becomes null.
bool KwParseNextSettingGroup(const char** cursor);

// Appends to text every setting of defaults whose name text does not hold yet (in any group), as
// " </NAME> value" with the trimmed and unquoted value; appended settings join the last group of text.
// A setting that would not fit in textSize - 1 bytes is not appended, so the text never ends in a
// broken tag.
void KwParseInDefaultSettings(char* text, int textSize, const char* defaults);

// Trims blanks (tabs and Unicode space separators) from both ends of text, in place; null is ignored.
void KwParseStripSpaces(char* text);

// Copies the text between startMarker (the text's start when null or empty) and the next endMarker
// after it into dst (cut to dstSize - 1 bytes) and answers the position just after the end marker.
// When a marker is not found, or endMarker is null or empty, dst is emptied and the answer is null.
const char* KwParseOutBoundedStr(const char* text, char* dst, int dstSize, const char* startMarker,
                                 const char* endMarker);

// Outside text made safe to stand as the value of a setting: every "</" in it is broken by an invisible
// word joiner (U+2060) between its two characters, and the whole is enclosed in double quotes around
// single quotes, so that the value reads back exactly as the text was (blanks and quotes at its edges
// included, the word joiners apart) and can never open a tag. Null, empty or invalid UTF-8 text gives
// the value of an empty text.
KwStr KwParseEscapeValue(const char* text);
