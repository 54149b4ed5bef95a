#include "WatermarkServices.h"

#include "core/KwCNumber.h"
#include "core/KwFile.h"
#include "core/KwIniFile.h"
#include "core/KwService.h"

namespace {

WatermarkServices defaultServices;
KwService<WatermarkServices*> installedServices("watermark model: shell and canvas facts",
                                                "the shell (9) and the canvas (4)", &defaultServices);

// The application's settings file: "AppSettings" in the shared data root, else in Documents.
QString AppSetting(const char* key)
{
    KwFilePath path = KwFilePath::GetAppGroupPath(KwStr("AppSettings"));
    if (!KwFileExists(path, true)) path = KwFilePath::GetDocsPath(KwStr("AppSettings"));
    if (!KwFileExists(path)) return QString();
    KwIniFile ini;
    ini.Load(path);
    ini.SelectSection("Settings");
    return ini.GetNSStr(key, QString());
}

} // namespace

float WatermarkServices::GetSignatureScanContrast()
{
    const QByteArray text = AppSetting("signatureScanContrast").toUtf8();
    char* end = nullptr;
    const double value = KwCStrToDouble(text.constData(), &end);
    const bool number = !text.isEmpty() && end == text.constData() + text.size();
    return number && value >= 0 && value <= 1 ? float(value) : 0.74f;
}

KwStr WatermarkServices::GetHiddenTextDefaultPassword()
{
    const QString password = AppSetting("hiddenTextDefaultPassword");
    return password.isEmpty() ? KwStr(kHiddenTextDefaultPassword) : KwStr(password);
}

WatermarkServices& GetWatermarkServices()
{
    return *installedServices.Get();
}

void InstallWatermarkServices(WatermarkServices* services)
{
    installedServices.Install(services);
}
