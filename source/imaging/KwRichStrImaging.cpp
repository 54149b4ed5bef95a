#include "KwRichStrImaging.h"

#include "KwBitmap.h"
#include "core/KwRichStr.h"

namespace {

QImage FitIcon(const QImage& image, KwGSize size)
{
    if (image.isNull()) return image;
    const KwImage fitted = KwBitmap::NewFitImage(KwImage(image, float(image.devicePixelRatio())), size);
    if (fitted.IsNull()) return image;
    QImage pixels = fitted.GetUprightQImage();
    pixels.setDevicePixelRatio(fitted.GetScale());
    return pixels;
}

} // namespace

void KwImaging_InstallRichStrServices()
{
    gRichStrImageServices.fitImage = &FitIcon;
}
