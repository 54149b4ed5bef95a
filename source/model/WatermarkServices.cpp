#include "WatermarkServices.h"

#include "Watermark.h"
#include "WatermarkStore.h"
#include "WatermarkStoreInternal.h"

#include "core/KwFile.h"

namespace {

WatermarkServices defaultServices;
WatermarkServices* installedServices = nullptr;

} // namespace

WatermarkServices& GetWatermarkServices()
{
    return installedServices ? *installedServices : defaultServices;
}

void InstallWatermarkServices(WatermarkServices* services)
{
    installedServices = services;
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
