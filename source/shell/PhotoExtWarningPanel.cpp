/*
 * Decides the pixel size at which an edited photo is written and keeps the two choices behind that
 * decision. The choices live in static members: loading fills them from the settings files, the
 * size rule reads the reduce choice, and saving puts them back. A new program version starts with
 * the defaults, since the version is part of each setting's name.
 */
#include "PhotoExtWarningPanel.h"

#include "core/KwAppServices.h"
#include "core/KwSettings.h"
#include "platform/PlatformBundle.h"

#include <cmath>
#include <utility>

bool PhotoExtWarningPanel::reducePhotoSize = true;
bool PhotoExtWarningPanel::dontShowAgain = false;

void PhotoExtWarningPanel::Open()
{
    LoadSettings();
    dontShowAgain = false;
}

bool PhotoExtWarningPanel::Close()
{
    return false;
}

bool PhotoExtWarningPanel::CheckPhotoSize(double width, double height)
{
    return std::floor(width * 4 * height) < kPhotoByteLimit;
}

QSize PhotoExtWarningPanel::GetFinalPhotoSize(int width, int height)
{
    if (!reducePhotoSize || width <= 0 || height <= 0 || CheckPhotoSize(width, height))
        return QSize(width, height);
    float w = float(width), h = float(height);
    // Each step leaves 0.9025 of the area. For 4000 x 3000 (48,000,000 bytes) four steps are
    // needed, giving 3258.03 x 2443.52, written as 3259 x 2444. The guard above keeps zero and
    // negative sides out of the loop.
    while (!CheckPhotoSize(w, h)) {
        w *= 0.95f;
        h *= 0.95f;
    }
    const int finalWidth = int(std::ceil(w));
    const int finalHeight = int(std::ceil(double(height) * w / double(width)));
    return QSize(std::max(finalWidth, 1), std::max(finalHeight, 1));
}

QString PhotoExtWarningPanel::GetSettingsName(int which)
{
    const QString name = gAppName.isEmpty() ? PlatformBundle::ExecutableName() : gAppName;
    const QString version = gAppVersion.isEmpty() ? PlatformBundle::Version() : gAppVersion;
    return QStringLiteral("%1_%2_%3").arg(name, version).arg(which);
}

void PhotoExtWarningPanel::LoadSettings()
{
    reducePhotoSize = KwFileLoadNumSetting(GetSettingsName(1).toUtf8().constData(), 1) != 0;
    dontShowAgain = KwFileLoadNumSetting(GetSettingsName(2).toUtf8().constData(), 0) != 0;
}

void PhotoExtWarningPanel::SaveSettings()
{
    // A value already stored is not written again (each write is a safe save, flushed to the disk); a
    // failed write keeps the old file.
    for (const auto& [which, on] : {std::pair{1, reducePhotoSize}, std::pair{2, dontShowAgain}}) {
        const QByteArray key = GetSettingsName(which).toUtf8();
        const float value = on ? 1 : 0;
        // The fallback -1 equals neither 0 nor 1, so a setting that was never stored differs from
        // the choice and gets written.
        if (KwFileLoadNumSetting(key.constData(), -1) != value)
            (void)KwFileSaveNumSetting(key.constData(), value);
    }
}

void PhotoExtWarningPanel::DeleteSettings()
{
    (void)KwFileDeleteSetting(GetSettingsName(1).toUtf8().constData());
    (void)KwFileDeleteSetting(GetSettingsName(2).toUtf8().constData());
}
