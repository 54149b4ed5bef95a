#include "VideoFramePreparer.h"

#include "model/WatermarkKind.h"

#include <QtGui/QPainter>

#include <cstring>
#include <utility>

VideoFramePreparer::VideoFramePreparer(StillPhotoSnapshot taken) : snapshot(std::move(taken))
{
    // Covers are drawn over the prepared frame (those on faces, which follow the faces from frame to
    // frame, and the layers), never by the preparation.
    snapshot.isVideo = true;
    for (Watermark& record : snapshot.records)
        if (WatermarkKinds::Draws(record.type, WatermarkDrawing::Cover)) record.selected = false;
}

bool VideoFramePreparer::Prepare(const QImage& upright, QImage& output)
{
    if (upright.isNull() || output.isNull() || upright.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const uint32_t flags = BITMAP_ARGB32 | BITMAP_SCALE_1 | BITMAP_NO_CLEAR | BITMAP_NO_PIXEL_ALIGN;
    if (!photo.Init(KwGSize{float(upright.width()), float(upright.height())}, flags) ||
        photo.width != upright.width() || photo.height != upright.height())
        return false;
    const size_t rowBytes = size_t(upright.width()) * 4;
    for (int y = 0; y < upright.height(); ++y)
        std::memcpy(photo.GetPixelPtr(0, y), upright.constScanLine(y), rowBytes);

    StillPhotoResult result;
    if (!StillPhotoRenderer::PreparePhoto(snapshot, photo, true, false, 1, &result)) return false;
    const QImage picture = photo.GetCGImage();
    if (picture.isNull()) return false;

    if (picture.size() == output.size() && picture.format() == output.format()) {
        const size_t outputRow = size_t(output.width()) * 4;
        for (int y = 0; y < output.height(); ++y)
            std::memcpy(output.scanLine(y), picture.constScanLine(y), outputRow);
        return true;
    }
    // Another size (the working size cut for the destination, a crop a pixel off): scaled to fill it.
    QPainter painter(&output);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), output.size()), picture);
    return true;
}
