#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>

// The size choice of the editing command (PhotoEditExt): whether a photo too large for the limit is
// reduced (by default it is), kept in two numeric settings named after the program, its version and 1
// (reduce) or 2 (don't show again). An edit starts with Open and ends with SaveSettings, which writes a
// choice only when it differs from the stored one, so the choice of the last finished edit carries over.
// Main thread.
class PhotoExtWarningPanel
{
public:
    // The limit: four bytes per pixel under this many bytes.
    static constexpr double kPhotoByteLimit = 34320000;

    static bool reducePhotoSize;
    static bool dontShowAgain;

    // Loads the choices and clears dontShowAgain.
    static void Open();
    // Nothing to close; answers false.
    static bool Close();
    // The size a photo of width x height is written at: while reducing and the size is over the limit,
    // both sides shrink by 0.95 steps until it fits; the width is then rounded up and the height is
    // height x (unrounded width) / width rounded up. Otherwise the photo's own size.
    static QSize GetFinalPhotoSize(int width, int height);
    // True when width x 4 x height (its whole-number part) is below the limit.
    static bool CheckPhotoSize(double width, double height);
    static void LoadSettings();
    static void SaveSettings();
    static void DeleteSettings();
    // The name of setting 1 (reduce) or 2 (don't show again): program, version and number.
    static QString GetSettingsName(int which);
};
