/*
 * Paints covers over detected faces, or over the record's own rectangle, into a picture that
 * becomes the layer's contents. On the canvas, Update takes faces from a cache shared by all these
 * layers; on a miss it starts a scan and draws without faces, and the scan's end fills the cache
 * and calls gFacesDetectedHandler. UpdateForSourceImage scans synchronously and leaves that cache
 * alone. ContainsCanvasPoint works out the cover geometry again for hit tests, using the cached
 * faces. ClearFaceDetectionCache makes a scan still under way count for nothing.
 */
#include "CensorWatermarkLayer.h"

#include "CanvasReferenceSize.h"
#include "CanvasShownPhoto.h"

#include "appkit/KwAppLayers.h"
#include "core/KwDispatchQueue.h"
#include "core/KwMainThread.h"
#include "model/WatermarkStore.h"
#include "redaction/RedactionRenderer.h"
#include "redaction/RedactionWatermark.h"
#include "redaction/VisionFaceDetector.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr double kDegreesPerRadian = 57.29577791868204;

// The face cache of the canvas: the faces of one shown photo, known by its generation number.
struct FaceCache
{
    // Unset means not scanned yet; an empty list means scanned with no face found, which is a
    // valid result and is not scanned again.
    std::optional<DetectedFaceList> faces;
    quint64 photoGeneration = 0;
    bool detecting = false;
    // Bumped by every clearing, so that a scan started before it does not count as running after it.
    quint64 epoch = 0;
};

FaceCache& Cache()
{
    static FaceCache cache;
    return cache;
}

// Whether the offset from a cover's centre, turned into the cover's axes, lies within the limits.
bool WithinTurned(QPointF offset, double angleDegrees, double limitX, double limitY)
{
    // Turning by the negative angle undoes the cover's rotation. For a cover at 90 degrees with
    // limits 50 and 20, the offset (0, 40) becomes (40, 0) and lies inside, though unturned it
    // would miss.
    const double a = -angleDegrees * kRadiansPerDegree;
    const double c = std::cos(a), s = std::sin(a);
    const double x = offset.x() * c - offset.y() * s;
    const double y = offset.x() * s + offset.y() * c;
    return std::fabs(x) <= limitX && std::fabs(y) <= limitY;
}

} // namespace

CensorWatermarkLayer::CensorWatermarkLayer(double watermarkId)
{
    SetMasksToBounds(false);
    Init(watermarkId);
}

CensorWatermarkLayer::~CensorWatermarkLayer() = default;

void CensorWatermarkLayer::Init(double watermarkId)
{
    censorWatermarkId_ = watermarkId;
    // Off the main thread only the id is kept and the store is not read. The negated test below
    // also repairs a NaN scale.
    if (!KwDispatchQueue::OnMainThread()) return;
    if (Watermark* record = FindStoredWatermark(watermarkId); record && !(record->imageScale > 0.0001f))
        record->imageScale = 1;
}

void CensorWatermarkLayer::Free()
{
    KwApp_DeleteSubCALayers(this);
    SetContents(QImage());
}

bool CensorWatermarkLayer::DrawCover(const Watermark& record, QSizeF size, const QImage& photo,
                                     const DetectedFaceList& faces)
{
    // Rounded up so that a fractional size keeps its last row and column: 100.2 wide gives 101
    // pixels. The renderer still gets the exact size.
    QImage picture(int(std::ceil(size.width())), int(std::ceil(size.height())),
                   QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return false;
    picture.fill(Qt::transparent);
    bool drawn = false;
    {
        // The inner scope ends the painter before the picture is handed to the layer.
        QPainter painter(&picture);
        drawn = RedactionRenderer::Render(&painter, size, CensorLayer_MakeCoverModel(record, faces), photo);
    }
    SetContentsScale(1);
    SetContents(picture);
    return drawn;
}

void CensorWatermarkLayer::Update()
{
    // The canvas has laid the layer over the image: its bounds are the size to cover.
    QSizeF size = GetBounds().size();
    if (!(size.width() > 0 && size.height() > 0)) {
        const KwGSize reference = CanvasReferenceSize();
        size = QSizeF(reference.w, reference.h);
    }
    const CanvasShownPhoto& shown = CanvasShownPhoto_Get();
    Update(size, shown.picture, shown.generation);
}

void CensorWatermarkLayer::Update(QSizeF size, const QImage& photo, quint64 photoGeneration)
{
    KW_ASSERT_MAIN_THREAD();
    const Watermark* record = FindStoredWatermark(censorWatermarkId_);
    if (!record) return;
    // Clearing comes before the size test, so an unusable size leaves the layer blank, whereas a
    // missing record leaves the old picture in place.
    Free();
    const double W = size.width(), H = size.height();
    if (!(W > 0 && H > 0) || !std::isfinite(W) || !std::isfinite(H)) return;
    // The canvas places the layer over the image; the picture spans it.
    if (GetBounds() != QRectF(0, 0, W, H)) SetBounds(QRectF(0, 0, W, H));

    DetectedFaceList faces;
    if (record->coverPlacement != 0) {
        FaceCache& cache = Cache();
        // Generation 0 never counts as a hit, because it is also the value of a cleared cache.
        if (cache.faces && cache.photoGeneration == photoGeneration && photoGeneration != 0) {
            faces = *cache.faces;
        } else if (!photo.isNull() && !cache.detecting) {
            // The flag allows one scan at a time across all layers; a layer updated meanwhile is
            // drawn without faces.
            cache.detecting = true;
            const quint64 epoch = cache.epoch;
            // The callback captures two numbers and not the layer, so the layer may be destroyed
            // before the scan ends.
            VisionFaceDetector::DetectFaces(photo, [photoGeneration, epoch](const FaceScanResult& result) {
                FaceCache& done = Cache();
                // The detecting flag is left alone here, as it may by now belong to a newer scan.
                if (done.epoch != epoch) return; // the photo changed meanwhile
                done.faces = result.faces;
                done.photoGeneration = photoGeneration;
                done.detecting = false;
                // Called after the cache is filled and the flag lowered, so an Update made from
                // the handler finds the faces.
                gFacesDetectedHandler();
            });
        }
    }
    DrawCover(*record, QSizeF(W, H), photo, faces);
}

bool CensorWatermarkLayer::UpdateForSourceImage(const QImage& picture, const Watermark* record,
                                                VisionFaceDetector::Depth depth)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return true;
    if (!record) {
        // The store is looked up on the main thread only; a worker has to pass its own record.
        if (!KwDispatchQueue::OnMainThread()) return true;
        record = FindStoredWatermark(censorWatermarkId_);
    }
    if (!record) return true;
    DetectedFaceList faces;
    if (record->coverPlacement != 0) faces = VisionFaceDetector::DetectFacesSync(picture, depth).faces;
    const QSizeF size(picture.width(), picture.height());
    SetBounds(QRectF(QPointF(0, 0), size));
    // The position is the layer's centre, so half the size puts its corner at the origin: 4000 x
    // 3000 gives (2000, 1500).
    SetPosition(QPointF(size.width() / 2, size.height() / 2));
    return DrawCover(*record, size, picture, faces);
}

bool CensorWatermarkLayer::ContainsCanvasPoint(QPointF point) const
{
    const Watermark* record = FindStoredWatermark(censorWatermarkId_);
    const QRectF bounds = GetBounds();
    const double W = bounds.width(), H = bounds.height();
    if (!record || !(W >= 1) || !(H >= 1)) return false;
    double s = record->imageScale > 0.0001f ? record->imageScale : 1.0;
    s = std::clamp(s, 0.15, 4.0);

    const FaceCache& cache = Cache();
    if (record->coverPlacement != 0 && cache.faces && !cache.faces->empty()) {
        for (const DetectedFaceRegion& face : *cache.faces) {
            QPointF centre;
            double width = 0, height = 0, angle = record->angle;
            // Placement 2 covers the whole face unless the fill mode is 3; every other case is a
            // band over the eyes, turned with them.
            if (record->coverPlacement == 2 && record->coverFillMode != 3) {
                centre = QPointF(face.faceCenterX() * W, face.faceCenterY() * H);
                width = face.faceWidthPercent() * 1.08 * s * W;
                height = face.faceHeightPercent() * 1.08 * s * H;
            } else {
                centre = QPointF(face.eyeMidX() * W, face.eyeMidY() * H);
                // Both sides of the band derive from the eye distance. With W 1000, a distance of
                // 0.1 and scale 1, the width is 205 and the height 69.7, or 87.15 in fill mode 3.
                width = face.eyeDistancePercent() * 2.05 * s * W;
                height = width * (record->coverFillMode == 3 ? 0.42 : 0.34);
                angle += face.eyeAngleRadians() * kDegreesPerRadian;
            }
            // The extra 9 units on each side make a cover easier to hit near its edge.
            if (WithinTurned(point - centre, angle, width / 2 + 9, height / 2 + 9)) return true;
        }
        // Once faces are known the record's own rectangle is not tested; it serves when there are
        // none or the placement is 0.
        return false;
    }

    // The centre uses the unscaled size, so scaling grows the cover evenly about it. With x 0.2,
    // coverWidth 0.4 and W 500 the centre is 200; scale 2 makes it span 0 to 400.
    const QPointF centre((record->x + 0.5 * record->coverWidth) * W,
                         (record->y + 0.5 * record->coverHeight) * H);
    const double width = record->coverWidth * W * s, height = record->coverHeight * H * s;
    // Tiny covers keep a reach of 13, which is what the formula gives at a width of 8, so there is
    // no jump.
    const double limitX = width < 8 ? 13 : width / 2 + 9;
    const double limitY = height < 8 ? 13 : height / 2 + 9;
    return WithinTurned(point - centre, record->angle, limitX, limitY);
}

void CensorWatermarkLayer::ClearFaceDetectionCache()
{
    FaceCache& cache = Cache();
    cache.faces.reset();
    cache.photoGeneration = 0;
    // Lowered at once, so a scan of the new photo can start while the old one is still running.
    cache.detecting = false;
    ++cache.epoch;
}

const DetectedFaceList* CensorWatermarkLayer::CachedFaces(quint64 photoGeneration)
{
    const FaceCache& cache = Cache();
    // The pointer leads into the cache itself: use it before the cache is cleared or filled again.
    return cache.faces && cache.photoGeneration == photoGeneration ? &*cache.faces : nullptr;
}

bool CensorWatermarkLayer::IsDetectingFaces()
{
    return Cache().detecting;
}

namespace {

// The default handler, so a scan that ends before another one is installed has something to call.
void NothingToDo() {}

} // namespace

KwService<CensorFacesDetectedHandler> gFacesDetectedHandler("canvas: faces found for the shown photo",
                                                            "KwCanvas_Install", &NothingToDo);
