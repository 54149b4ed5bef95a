// QR-code pictures: the record's text encoded by libqrencode, painted four pixels per module in the
// watermark's two colours with its quiet zone, and stored as the watermark's picture.
#include "WatermarkStore.h"

#include "core/KwMainThread.h"
#include "core/KwPrint.h"
#include "imaging/KwBitmap.h"

#include <QtCore/QByteArray>
#include <QtGui/QColor>

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kModulePixels = 4;
// The largest picture side: a quiet zone read from a damaged store file cannot ask for more.
constexpr int kMaxSide = 4096;

uint8_t ByteComponent(float value)
{
    if (!(value > 0)) return 0;
    if (value >= 1) return 255;
    return uint8_t(value * 255.0f);
}

QRgb OpaqueColour(float red, float green, float blue)
{
    return qRgba(ByteComponent(red), ByteComponent(green), ByteComponent(blue), 255);
}

} // namespace

void WatermarkStore::GenerateQRImage(double id)
{
    KW_ASSERT_MAIN_THREAD();
    const Watermark* record = FindWatermark(id);
    if (!record) return;
    const QString text = record->text.GetQString();
    const QByteArray utf8 = text.toUtf8();
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), &QRcode_free);
    if (!code) return; // no symbol holds the text: the old picture stays

    const int w = code->width;
    const double zone = double(float(w) * record->qrBorderSize) * 0.4;
    int q = std::isfinite(zone) && zone > 0 ? int(std::min(zone, double(kMaxSide))) : 0;
    q = std::min(q, (kMaxSide - kModulePixels * w) / (2 * kModulePixels));
    const int side = kModulePixels * w + 2 * kModulePixels * q;

    KwBitmap bitmap;
    if (!bitmap.Init(KwGSize{float(side), float(side)},
                     BITMAP_ARGB32 | BITMAP_SCALE_1 | BITMAP_NO_PIXEL_ALIGN) ||
        bitmap.width != side || bitmap.height != side) {
        KwPrint("[Ts+ QR] GenerateQRImage id=%0.014g: no bitmap of %dx%d", id, side, side);
        return;
    }
    const QRgb dark = OpaqueColour(record->colorR, record->colorG, record->colorB);
    const QRgb light = OpaqueColour(record->colorR2, record->colorG2, record->colorB2);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(bitmap.GetPixelPtr(0, y));
        std::fill(row, row + side, light);
    }
    std::vector<uint8_t> modules(size_t(w + 2 * q));
    for (int y = 0; y < w; ++y) {
        std::fill(modules.begin(), modules.end(), 0);
        for (int x = 0; x < w; ++x)
            modules[size_t(q + x)] = code->data[size_t(y) * size_t(w) + size_t(x)] & 1;
        for (int dy = 0; dy < kModulePixels; ++dy) {
            auto* row = reinterpret_cast<QRgb*>(bitmap.GetPixelPtr(0, kModulePixels * (q + y) + dy));
            for (size_t m = 0; m < modules.size(); ++m)
                std::fill(row + m * kModulePixels, row + (m + 1) * kModulePixels, modules[m] ? dark : light);
        }
    }
    const KwImage image = bitmap.GetUIImage(1.0f);
    KwPrint("[Ts+ QR] GenerateQRImage id=%0.014g textLen=%d size=%dx%d", id, int(text.size()),
            int(image.GetSize().width), int(image.GetSize().height));
    // A failed write keeps the previous picture and plays the error sound itself.
    static_cast<void>(SetWatermarkImage(id, image, KwStr()));
}
