#include "WatermarkServices.h"

#include "Watermark.h"
#include "WatermarkStore.h"
#include "WatermarkStoreInternal.h"

#include "ClipArtStore.h"
#include "SystemPhotoFilters.h"

#include "core/KwCNumber.h"
#include "core/KwFile.h"
#include "core/KwIniFile.h"
#include "core/KwReadBuffer.h"
#include "core/KwService.h"
#include "core/KwStatus.h"
#include "core/KwWriteBuffer.h"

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

void WatermarkServices::RemoveWatermarkPicture(Watermark* record)
{
    if (!record) return;
    // Only plain names inside the record's own folder: nothing outside it is ever deleted.
    const KwFilePath folder = WatermarkStoreInternal::FolderOf(record->id);
    if (!KwFileExists(folder, true)) return;
    const char* const ownFiles[] = {"image.png", "image.jpg", "image.heic",
                                    "thumb.png", "thumb.jpg", "thumb.heic"};
    for (const char* name : ownFiles) KwFileEnsureDeleted(KwFilePath(folder, name));
    const KwStr picture = WatermarkStore::GetPlainFileName(record->imageFileName);
    if (!picture.IsEmpty()) {
        const KwFilePath path(folder, picture);
        if (KwFileExists(path)) KwFileEnsureDeleted(path);
    }
}

bool WatermarkServices::GetSystemFilter(const KwStr& name, PhotoFilter* filter)
{
    const PhotoFilter* found = GetSystemPhotoFilters().GetFilter(name);
    if (!found) return false;
    if (filter) filter->Clone(*found);
    return true;
}

QByteArray WatermarkServices::EncodeFilter(const PhotoFilter& filter)
{
    try {
        KwWriteBuffer buffer;
        filter.Save(&buffer);
        return QByteArray(reinterpret_cast<const char*>(buffer.data), buffer.length);
    } catch (const KwStatus&) {
        return QByteArray();
    }
}

bool WatermarkServices::DecodeFilter(const QByteArray& bytes, PhotoFilter* filter)
{
    if (!filter) return false;
    KwReadBuffer buffer(bytes.constData(), int32_t(bytes.size()));
    filter->Load(&buffer);
    return true;
}

namespace {

void TellClipArt(const ClipArt& item, WatermarkServices::ClipArtFacts* facts)
{
    if (!facts) return;
    facts->id = item.id;
    facts->name = item.fileName;
    facts->scale0 = item.scale0;
    facts->pieceWidth = item.pieceWidth;
    facts->pieceHeight = item.pieceHeight;
}

} // namespace

bool WatermarkServices::FindClipArtById(double id, ClipArtFacts* facts)
{
    const ClipArt* item = GetClipArtStore().FindItem(id);
    if (!item) return false;
    TellClipArt(*item, facts);
    return true;
}

bool WatermarkServices::FindFirstBorderFrame(ClipArtFacts* facts)
{
    for (const ClipArt& item : GetClipArtStore().items) {
        if (item.folderId == -1) {
            TellClipArt(item, facts);
            return true;
        }
    }
    return false;
}

bool WatermarkServices::FindClipArtByName(const KwStr& name, ClipArtFacts* facts)
{
    for (const ClipArt& item : GetClipArtStore().items) {
        if (item.fileName.IsEqualNoCase(name)) {
            TellClipArt(item, facts);
            return true;
        }
    }
    return false;
}
