/*
 * Adapts KwBitmap's fitting, single-colour test and tinting to plain QImage functions and installs
 * them as the rich text's icon services. Each adapter wraps the image with its device pixel ratio;
 * fitting and tinting answer the original image when KwBitmap yields nothing.
 */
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
    // Carries the scale over, so that the icon's logical size matches the fitted image.
    pixels.setDevicePixelRatio(fitted.GetScale());
    return pixels;
}

bool IsSingleColour(const QImage& image)
{
    KwBitmap bitmap;
    const KwImage icon(image, float(image.devicePixelRatio()));
    return bitmap.Load(icon, icon.GetSize(), BITMAP_ARGB32) && bitmap.IsMonochrome(nullptr, false);
}

QImage TintIcon(const QImage& image, const QColor& colour)
{
    const KwImage tinted =
        KwBitmap::NewTintedImage(KwImage(image, float(image.devicePixelRatio())), colour, -1);
    if (tinted.IsNull()) return image;
    QImage pixels = tinted.GetUprightQImage();
    pixels.setDevicePixelRatio(tinted.GetScale());
    return pixels;
}

} // namespace

void KwImaging_InstallRichStrServices()
{
    // Static, because the address passed on must outlive this call.
    static const KwRichStrImageServices services{&FitIcon, &IsSingleColour, &TintIcon};
    gRichStrImageServices.Install(&services);
}
