#pragma once

#include <QtCore/QString>

// File-name patterns of the export-options watermark: a pattern such as "%FNAME-%YEAR.%FEXT" names the
// exported file after the current item. Pure functions: the caller gathers the facts on the main thread.
struct FileNamePatternFacts
{
    QString fileName;         // the current item's file name; empty when there is no item
    bool isVideo = false;     // the current item is a video
    double videoDuration = 0; // seconds
    double imageWidth = 0, imageHeight = 0;
    double now = 0; // the time (seconds since the reference date); 0 means now
};

// The tokens, in the order the pattern page lists them.
inline constexpr const char* kFileNamePatternTokens[] = {"%FNAME",  "%FEXT", "%FDAT", "%YEAR",
                                                         "%WCOUNT", "%MOVD", "%DIMS"};

// The pattern with its tokens replaced, in one pass over the pattern: a token's text (the item's own
// name holding "%YEAR", say) is never expanded again. Case-sensitive; unknown "%" words stay as they are.
//   %FNAME  the item's name without extension ("Untitled" without an item)
//   %FEXT   its extension without the dot (empty when there is none)
//   %FDAT   the time as "yyyy.MM.dd.HHmm"
//   %YEAR   the year (2005 when the clock says earlier than 2006)
//   %WCOUNT nothing
//   %MOVD   "[" duration "]" for a video; nothing for a photo
//   %DIMS   "[" width "x" height "]" in the locale's number format
QString FileNamePattern_Expand(const QString& pattern, const FileNamePatternFacts& facts);

// The expanded name as a file name Linux can hold: "/" and NUL become "_", a name of only dots or of
// nothing gives an empty result (the caller falls back to its own name), and a name longer than 255
// bytes in UTF-8 loses whole characters from the end of its base (the extension stays).
QString FileNamePattern_SafeFileName(const QString& name);
