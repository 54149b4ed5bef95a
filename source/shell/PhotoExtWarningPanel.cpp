#include "PhotoExtWarningPanel.h"

#include "core/KwAppServices.h"
#include "core/KwSettings.h"
#include "platform/PlatformBundle.h"

#include <cmath>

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
    // An unchanged value is not written again; a failed write keeps the old file.
    (void)KwFileSaveNumSetting(GetSettingsName(1).toUtf8().constData(), reducePhotoSize ? 1 : 0);
    (void)KwFileSaveNumSetting(GetSettingsName(2).toUtf8().constData(), dontShowAgain ? 1 : 0);
}

void PhotoExtWarningPanel::DeleteSettings()
{
    (void)KwFileDeleteSetting(GetSettingsName(1).toUtf8().constData());
    (void)KwFileDeleteSetting(GetSettingsName(2).toUtf8().constData());
}
