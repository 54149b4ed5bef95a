#include "WatermarkItemServices.h"

#include "ClipArtStore.h"
#include "core/KwService.h"
#include "imaging/KwBitmap.h"

namespace {

WatermarkItemServices defaultItemServices;
KwService<WatermarkItemServices*> installedItemServices("watermark pictures and tokens: item, export, canvas",
                                                        "the shell (9) and the canvas (4)",
                                                        &defaultItemServices);

} // namespace

WatermarkItemServices& GetWatermarkItemServices()
{
    return *installedItemServices.Get();
}

void InstallWatermarkItemServices(WatermarkItemServices* services)
{
    installedItemServices.Install(services);
}

bool WatermarkItemServices::GetClipArtSize(double clipArtId, KwGSize* size)
{
    ClipArtStore& catalogue = GetClipArtStore();
    const ClipArt* item = catalogue.FindItem(clipArtId);
    if (!item) return false;
    KwGSize known{item->pieceWidth, item->pieceHeight};
    if (!(known.w > 0 && known.h > 0)) {
        const KwImage picture = catalogue.GetImage(clipArtId, 64, 64, BITMAP_SCALE_1 | BITMAP_ARGB32, 1, 0, 0,
                                                   0, 0, 0, 0, 0, 0, 0);
        if (picture.IsNull()) return false;
        known = picture.GetSize();
    }
    if (size) *size = known;
    return true;
}

KwImage WatermarkItemServices::GetClipArtThumbnail(double clipArtId, KwGSize size, char kindLetter)
{
    return GetClipArtStore().GetThumbnail(clipArtId, size.w, size.h, kindLetter);
}
