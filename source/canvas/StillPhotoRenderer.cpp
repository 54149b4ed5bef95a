/*
 * Renders a photo with its watermarks in one of two ways. RenderPhoto works on the whole picture:
 * PreparePhoto crops, filters and burns in the covers, then the layers are drawn over it from the
 * bottom up. StillPhotoBandRenderer draws the layers straight into rows that are still being
 * decoded and hands finished rows out from top to bottom; NeedsWholePhoto tells which photos have
 * steps that need all pixels at once. Face positions travel as fractions of the picture, so a scan
 * from WholePhotoFaces can be reused at another size. The steps report failure by return value,
 * and a cover that fails stops the whole-photo render.
 */
#include "StillPhotoRenderer.h"

#include "CanvasLayout.h"
#include "CensorWatermarkLayer.h"

#include "core/KwPrint.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwJpegReader.h"
#include "model/WatermarkKind.h"
#include "platform/KwLayerRenderer.h"
#include "redaction/VisionFaceDetector.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// NaN and infinity become 0, since std::clamp would let NaN through.
float Clamp01(float value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

// Alpha is fixed at 1, so a solid cover hides what lies beneath it.
QColor SolidColor(const PhotoRedaction& cover)
{
    return QColor::fromRgbF(Clamp01(cover.r), Clamp01(cover.g), Clamp01(cover.b), 1);
}

// The pixels of a pixel-mode bitmap as an image over its memory (no copy), made the bitmap's alone first.
QImage PixelsOf(KwBitmap& bitmap)
{
    // Detaching comes first because the returned image writes straight into this memory; pixels
    // still shared with another picture would change there too. The image owns nothing, so the
    // bitmap must outlive it and must not be freed or reloaded meanwhile.
    bitmap.DetachPixels();
    if (!bitmap.pixels) return QImage();
    return QImage(bitmap.pixels, bitmap.width, bitmap.height, bitmap.bytesPerRow,
                  KwBitmap::GetQImageFormat(bitmap.flags));
}

// One pass of a box blur of the given radius along rows (vertical: along columns) of a premultiplied
// 32-bit picture, the edges extended.
void BoxBlurPass(QImage& image, int radius, bool vertical)
{
    const int w = image.width(), h = image.height();
    const int lines = vertical ? w : h, length = vertical ? h : w;
    const int window = 2 * radius + 1;
    std::vector<QRgb> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb& {
            return vertical ? reinterpret_cast<QRgb*>(image.scanLine(i))[l]
                            : reinterpret_cast<QRgb*>(image.scanLine(l))[i];
        };
        // The line is copied first because results are written back in place, while the window
        // still needs the old values behind it.
        for (int i = 0; i < length; ++i) line[size_t(i)] = at(i);
        auto px = [&](int i) { return line[size_t(std::clamp(i, 0, length - 1))]; };
        int64_t sa = 0, sr = 0, sg = 0, sb = 0;
        // Sums the window round pixel 0, where indexes before the start repeat the first pixel.
        // After this each step adds one pixel and drops one, so the cost does not grow with the
        // radius.
        for (int i = -radius; i <= radius; ++i) {
            const QRgb p = px(i);
            sa += qAlpha(p), sr += qRed(p), sg += qGreen(p), sb += qBlue(p);
        }
        for (int i = 0; i < length; ++i) {
            // With radius 1 the values 0, 0, 9, 0 become 0, 3, 3, 3. Division truncates all four
            // channels alike, so no colour can exceed its alpha and the pixel stays validly
            // premultiplied.
            at(i) = qRgba(int(sr / window), int(sg / window), int(sb / window), int(sa / window));
            const QRgb in = px(i + radius + 1), out = px(i - radius);
            sa += qAlpha(in) - qAlpha(out), sr += qRed(in) - qRed(out);
            sg += qGreen(in) - qGreen(out), sb += qBlue(in) - qBlue(out);
        }
    }
}

// A Gaussian blur of standard deviation sigma, as three box blurs, the edges extended.
void GaussianBlur(QImage& image, double sigma)
{
    // Three boxes of width 2r+1 have a combined variance of ((2r+1)² - 1) / 4; setting that equal
    // to sigma² and solving for r gives this formula. Sigma 10 gives 9.51, so radius 10. The
    // minimum of 1 keeps a small sigma from leaving the picture unblurred.
    const int radius = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        BoxBlurPass(image, radius, false);
        BoxBlurPass(image, radius, true);
    }
}

// Square cells of the size with a cell centred on the centre, each filled with its mean colour.
void Pixellate(QImage& image, double cell, QPointF centre)
{
    const int w = image.width(), h = image.height();
    // Steps back from the middle cell to the first cell that starts at or before 0. With centre 5
    // and cell 4 the middle cell starts at 3 and the first at -1, giving cells at -1, 3 and 7.
    const double x0 = centre.x() - cell / 2 - std::ceil((centre.x() - cell / 2) / cell) * cell;
    const double y0 = centre.y() - cell / 2 - std::ceil((centre.y() - cell / 2) / cell) * cell;
    for (double top = y0; top < h; top += cell) {
        // Both borders are floored the same way, so one cell's end is the next one's start and a
        // fractional cell size leaves no gap or overlap.
        const int ya = std::max(0, int(std::floor(top))), yb = std::min(h, int(std::floor(top + cell)));
        if (ya >= yb) continue;
        for (double left = x0; left < w; left += cell) {
            const int xa = std::max(0, int(std::floor(left))), xb = std::min(w, int(std::floor(left + cell)));
            // A cell can be empty after clipping and rounding; skipping it also keeps the pixel
            // count n below from being 0.
            if (xa >= xb) continue;
            int64_t sa = 0, sr = 0, sg = 0, sb = 0;
            for (int y = ya; y < yb; ++y) {
                const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = xa; x < xb; ++x)
                    sa += qAlpha(row[x]), sr += qRed(row[x]), sg += qGreen(row[x]), sb += qBlue(row[x]);
            }
            const int64_t n = int64_t(yb - ya) * (xb - xa);
            const QRgb mean = qRgba(int(sr / n), int(sg / n), int(sb / n), int(sa / n));
            for (int y = ya; y < yb; ++y) {
                QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                std::fill(row + xa, row + xb, mean);
            }
        }
    }
}

QPointF Centre(const QRectF& rect)
{
    return rect.center();
}

} // namespace

// ---- Snapshot

PhotoRedaction PhotoRedaction::FromRecord(const Watermark& record)
{
    PhotoRedaction cover;
    cover.x = record.x;
    cover.y = record.y;
    cover.width = record.coverWidth;
    cover.height = record.coverHeight;
    cover.mode = record.coverFillMode;
    cover.placement = record.coverPlacement;
    cover.r = record.colorR;
    cover.g = record.colorG;
    cover.b = record.colorB;
    cover.strength = record.coverStrength;
    return cover;
}

// The pointer leads into records, so it holds only while that list is neither changed nor
// destroyed.
const Watermark* StillPhotoSnapshot::Find(double id) const
{
    for (const Watermark& record : records)
        if (record.id == id) return &record;
    return nullptr;
}

// With several selected crops the last one in store order wins.
const Watermark* StillPhotoSnapshot::ActiveCrop() const
{
    const Watermark* crop = nullptr;
    for (const Watermark& record : records)
        if (record.selected && WatermarkKinds::Draws(record.type, WatermarkDrawing::Crop)) crop = &record;
    return crop;
}

std::vector<PhotoRedaction> StillPhotoSnapshot::BurnedInCovers() const
{
    std::vector<PhotoRedaction> covers;
    for (const Watermark& record : records)
        if (record.selected && CanvasLayout::IsBurnedInCover(record, isVideo))
            covers.push_back(PhotoRedaction::FromRecord(record));
    return covers;
}

// Prefers the text expanded when the snapshot was taken; without one it falls back to the record's
// raw text, and to an empty string for an unknown id.
QString StillPhotoSnapshot::FinalText(double id) const
{
    for (const auto& [key, text] : finalTexts)
        if (key == id) return text;
    const Watermark* record = Find(id);
    return record ? record->text.GetQString() : QString();
}

namespace StillPhotoRenderer {

// ---- Faces

std::vector<RedactionFace> FindFaces(const QImage& picture, bool* failed)
{
    const FaceScanResult scan = VisionFaceDetector::DetectFacesSync(picture);
    if (failed) *failed = scan.failed;
    return FacesOfScan(scan, picture.size());
}

// Scales the scan's fractions to pixels of a picture of this size, so one scan serves any size of
// the same picture.
std::vector<RedactionFace> FacesOfScan(const FaceScanResult& scan, QSize pictureSize)
{
    std::vector<RedactionFace> faces;
    const double W = pictureSize.width(), H = pictureSize.height();
    for (const DetectedFaceRegion& region : scan.faces) {
        RedactionFace face;
        const double fw = region.faceWidthPercent() * W, fh = region.faceHeightPercent() * H;
        face.face = QRectF(region.faceCenterX() * W - fw / 2, region.faceCenterY() * H - fh / 2, fw, fh);
        // The eye centres from the eye line; each eye a box of 2 by 2 pixels round its centre.
        const double half = region.eyeDistancePercent() / 2, a = region.eyeAngleRadians();
        const QPointF mid(region.eyeMidX() * W, region.eyeMidY() * H);
        // The eye distance is a fraction of the width, so both parts of the step use W; using H
        // for the vertical part would bend the angle on a photo that is not square. At W 1000,
        // distance 0.1 and angle 0, each eye lies 50 pixels from the middle.
        const QPointF step(half * std::cos(a) * W, half * std::sin(a) * W);
        // Without an eye distance the eye boxes are left unset, and FaceCoverRect then covers the
        // full face instead.
        if (region.eyeDistancePercent() > 0) {
            face.leftEye = QRectF(mid - step - QPointF(1, 1), QSizeF(2, 2));
            face.rightEye = QRectF(mid + step - QPointF(1, 1), QSizeF(2, 2));
        }
        faces.push_back(face);
    }
    return faces;
}

// Grows the detected box by 9% of its width on each side and 12% of its height above and below:
// 100 by 100 becomes 118 by 124.
QRectF FullFaceRect(const QRectF& face)
{
    const double w = face.width(), h = face.height();
    return face.adjusted(-0.09 * w, -0.12 * h, 0.09 * w, 0.12 * h);
}

// Gives a band over the eyes, or the full face for placement 2 and for eyes that look implausible.
// eyesUsable is set in either case, and DrawCovers relies on it before it tries glasses.
QRectF FaceCoverRect(const RedactionFace& face, int32_t placement, bool* eyesUsable)
{
    const QRectF& box = face.face;
    const double w = box.width(), h = box.height();
    bool usable = !face.leftEye.isNull() && !face.rightEye.isNull();
    if (usable) {
        const QPointF l = Centre(face.leftEye), r = Centre(face.rightEye);
        const double d = std::hypot(r.x() - l.x(), r.y() - l.y());
        // Eyes inside the box, in its upper half (y downward here), neither too close nor too far apart.
        usable = box.contains(l) && box.contains(r) && (l.y() + r.y()) / 2 <= box.center().y() &&
                 d >= 0.23 * w && d <= 0.88 * w;
    }
    if (eyesUsable) *eyesUsable = usable;
    if (placement == 2 || !usable) return FullFaceRect(box);
    const QRectF u = face.leftEye.united(face.rightEye);
    // The face-based minimums usually decide, because eye boxes from a scan are only 2 pixels
    // wide. For a 200 by 200 face with eyes 80 apart, the width is the larger of 82 + 32 and 164,
    // the height the larger of 2 + 24 and 56, so the band is 164 by 56.
    const double bw = std::max(u.width() + 0.16 * w, 0.82 * w),
                 bh = std::max(u.height() + 0.12 * h, 0.28 * h);
    return QRectF(u.center().x() - bw / 2, u.center().y() - bh / 2, bw, bh);
}

// ---- Covers

bool ApplyPhotoRedaction(QImage& picture, const QRectF& rect, const PhotoRedaction& cover)
{
    if (!rect.isValid()) return false;
    // Rounds outward, so pixels the rectangle only partly touches are covered as well.
    const QRect area = rect.toAlignedRect().intersected(picture.rect());
    if (area.isEmpty()) return false;
    const QColor solid = SolidColor(cover);
    // Glasses arrive here when they could not be drawn as glasses, and are then filled solid.
    if (cover.mode == 0 || cover.mode == 3) {
        QPainter painter(&picture);
        painter.fillRect(area, solid);
        return true;
    }
    if (cover.mode != 1 && cover.mode != 2) return false;
    const double m = std::min(area.width(), area.height());
    const double s = Clamp01(cover.strength);
    // The effect works on a copy of the area alone, so colours from outside do not bleed in.
    // Premultiplied pixels let the averages weigh colour by alpha.
    QImage region = picture.copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (region.isNull()) return false;
    if (cover.mode == 1) {
        // Strength scales with the shorter side, so a cover looks alike at different photo sizes.
        // For an area of 200 by 100 and strength 0.5, sigma is 13.75 here and a pixel cell below
        // is 29. The minimum of 2 keeps an effect on tiny areas.
        GaussianBlur(region, std::max(2.0, (s * 0.225 + 0.025) * m));
    } else {
        Pixellate(region, std::max(2.0, (s * 0.42 + 0.08) * m),
                  QPointF(area.width() / 2.0, area.height() / 2.0));
    }
    QPainter painter(&picture);
    // The solid colour goes under the processed copy. Where that copy is translucent, the cover
    // colour shows through and not the original pixels.
    painter.fillRect(area, solid);
    painter.drawImage(area.topLeft(), region);
    return true;
}

// Draws two lenses and a bridge, turned along the line between the eyes. Returns false without
// drawing when the eyes are less than a pixel apart, so that DrawCovers can cover the face
// instead.
bool DrawGlasses(QImage& picture, const RedactionFace& face, const PhotoRedaction& cover)
{
    const QPointF l = Centre(face.leftEye), r = Centre(face.rightEye);
    const double dx = r.x() - l.x(), dy = r.y() - l.y(), d = std::hypot(dx, dy);
    // Written as a negation so that a NaN distance is refused too; the divisions by d below depend
    // on it.
    if (!(d >= 1)) return false;
    const double eyeWidth = std::max(face.leftEye.width(), face.rightEye.width());
    const double lensW = std::max(1.5 * eyeWidth, 0.82 * d);
    const double lensH = std::max(0.24 * face.face.height(), 0.56 * d);
    const double bridgeH = std::max(1.0, 0.14 * lensH);
    QPainterPath glasses;
    // The origin is the middle between the eyes, and the lenses are centred on -d/2 and d/2. With
    // d 100, eye boxes 2 wide and a face 250 high, each lens is 82 by 60, spanning -91 to -9 and 9
    // to 91, with a bridge 8.4 high.
    glasses.addRoundedRect(QRectF(-(lensW + d) / 2, -lensH / 2, lensW, lensH), 0.25 * lensH, 0.25 * lensH);
    glasses.addRoundedRect(QRectF(-(lensW + d) / 2 + d, -lensH / 2, lensW, lensH), 0.25 * lensH,
                           0.25 * lensH);
    glasses.addRoundedRect(QRectF(-d / 2, -bridgeH / 2, d, bridgeH), bridgeH / 2, bridgeH / 2);
    // The bridge overlaps the lenses; the default odd-even rule would leave holes where they meet.
    glasses.setFillRule(Qt::WindingFill);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate((l + r) / 2);
    // Combined with the translation before it, this turns the x axis onto the eye line about the
    // middle point.
    painter.setTransform(QTransform(dx / d, dy / d, -dy / d, dx / d, 0, 0), true);
    painter.fillPath(glasses, SolidColor(cover));
    return true;
}

// Finds faces if a cover needs them, then draws the covers straight into the photo's memory. Known
// faces replace a new scan and must come from the same crop and filters, or their fractions point
// at the wrong places.
bool CreateRedactedPhoto(KwBitmap& photo, const std::vector<PhotoRedaction>& covers, bool requireFaces,
                         int64_t* faceScanCount, bool* changed, const FaceScanResult* knownFaces)
{
    if (changed) *changed = false;
    if (covers.empty()) return true;
    QImage picture = PixelsOf(photo);
    if (picture.isNull()) return false;

    std::vector<RedactionFace> faces;
    const bool wantsFaces =
        std::any_of(covers.begin(), covers.end(), [](const PhotoRedaction& c) { return c.placement != 0; });
    if (wantsFaces) {
        bool failed = false;
        if (knownFaces) {
            failed = knownFaces->failed;
            faces = FacesOfScan(*knownFaces, picture.size());
        } else {
            faces = FindFaces(picture, &failed);
        }
        // -2 marks a failed scan, apart from 0 for a scan without faces. When no cover needs faces
        // this is not written, and the caller's value stays.
        if (faceScanCount) *faceScanCount = failed ? -2 : int64_t(faces.size());
        if (requireFaces && faces.empty()) return false;
    }
    return DrawCovers(picture, covers, faces, changed);
}

// Draws covers in list order, so a later blur samples the earlier covers. It stops at the first
// failure, with the covers drawn before it still in the picture and changed already true.
bool DrawCovers(QImage& picture, const std::vector<PhotoRedaction>& covers,
                const std::vector<RedactionFace>& faces, bool* changed)
{
    if (changed) *changed = false;
    const double W = picture.width(), H = picture.height();
    for (const PhotoRedaction& cover : covers) {
        if (cover.placement == 0) {
            QRectF rect;
            // A cover without a size keeps an empty rectangle, which ApplyPhotoRedaction refuses,
            // so the call fails instead of skipping it.
            if (cover.width > 0 && cover.height > 0) {
                // At least one pixel and at most the whole photo. On 1000 pixels, a width of
                // 0.0001 becomes 0.001, and x 0.95 with width 0.2 moves to 0.8.
                const double w = std::clamp(cover.width, 1 / W, 1.0),
                             h = std::clamp(cover.height, 1 / H, 1.0);
                const double x = std::min(std::clamp(cover.x, 0.0, 1.0), 1 - w);
                const double y = std::min(std::clamp(cover.y, 0.0, 1.0), 1 - h);
                rect = QRectF(x * W, y * H, w * W, h * H);
            }
            if (!ApplyPhotoRedaction(picture, rect, cover)) return false;
            if (changed) *changed = true;
            continue;
        }
        for (const RedactionFace& face : faces) {
            bool eyesUsable = false;
            const QRectF rect = FaceCoverRect(face, cover.placement, &eyesUsable);
            if (cover.mode == 3 && cover.placement == 1 && eyesUsable && DrawGlasses(picture, face, cover)) {
                if (changed) *changed = true;
                continue;
            }
            // Glasses that could not be drawn become a solid cover over the full face, not just
            // over the eye band.
            if (!ApplyPhotoRedaction(picture, cover.mode == 3 ? FullFaceRect(face.face) : rect, cover))
                return false;
            if (changed) *changed = true;
        }
    }
    return true;
}

// Gives the user's message for the counts that CreateRedactedPhoto reports; others, including -1
// for no scan, give an empty text.
QString FaceScanFailureText(int64_t faceScanCount)
{
    if (faceScanCount == -2)
        return QStringLiteral(
            "Couldn\u2019t scan this photo for faces. Choose Manual to place a cover before "
            "exporting");
    if (faceScanCount == 0)
        return QStringLiteral("No faces were found. Choose Manual to place a cover before exporting");
    return QString();
}

// ---- The photo pass

bool IsCropWithinPixelBudget(const Watermark& crop)
{
    const double width = crop.imageWidth;
    // Size mode 0 is square, so the width counts for both sides: 3000 stands for 9,000,000 pixels.
    const double height = crop.sizeMode != 0 ? crop.imageHeight : crop.imageWidth;
    if (!std::isfinite(width) || !std::isfinite(height)) return false;
    return width * height <= kMaxCropPixels;
}

// Runs the steps in a fixed order: source or blank, crop, filters, covers. Covers come last so
// that no filter alters them and faces are sought in the picture as it will appear. Most failures
// set outOfMemory, a crop over the budget included; a failed cover or missing required faces just
// return false.
bool PreparePhoto(const StillPhotoSnapshot& snapshot, KwBitmap& photo, bool realPhoto, bool requireFaces,
                  float scale, StillPhotoResult* result)
{
    StillPhotoResult local;
    StillPhotoResult& out = result ? *result : local;
    out.faceScanCount = -1;
    out.outOfMemory = false;
    const uint32_t pixelFlags = BITMAP_ARGB32 | (scale == 1 ? BITMAP_SCALE_1 : 0);

    // The source, else a blank picture of the canvas's size.
    if (!photo.IsValid() || !photo.pixels) {
        photo.Free();
        photo.scale = 1;
        const KwGSize blank = snapshot.canvasSize;
        if (!(blank.w >= 1 && blank.h >= 1) || !photo.Init(blank, BITMAP_ARGB32 | BITMAP_SCALE_1)) {
            out.outOfMemory = true;
            return false;
        }
        // A blank picture is not a real photo, so the crop below gives it no background colour.
        realPhoto = false;
    }

    // Crop and resize into the working size.
    if (const Watermark* crop = snapshot.ActiveCrop()) {
        // An output beyond the budget is refused, in the preview (fitted to the canvas) as in the export.
        if (!IsCropWithinPixelBudget(*crop)) {
            photo.Free();
            out.outOfMemory = true;
            return false;
        }
        KwGSize frame = snapshot.workingSize;
        const float photoScale = photo.scale > 0 ? photo.scale : 1;
        if (!(frame.w >= 1 && frame.h >= 1))
            frame = KwGSize{photo.width / photoScale, photo.height / photoScale};
        // The source must be taken before Free, since the cropped result is loaded into the same
        // bitmap.
        const KwImage source = photo.GetUIImage();
        photo.Free();
        photo.scale = scale;
        photo.backgroundColor = QColor();
        if (crop->opacity > 0 && realPhoto)
            photo.backgroundColor =
                QColor::fromRgbF(Clamp01(crop->colorR), Clamp01(crop->colorG), Clamp01(crop->colorB), 1);
        const bool loaded =
            !source.IsNull() && photo.Load(source, frame, pixelFlags | BITMAP_FIT_ZOOM | BITMAP_HIGH_QUALITY,
                                           KwGPoint{crop->sizeDx, crop->sizeDy}, crop->sizeZoom);
        // The background serves this one load; clearing it keeps it out of the filter loads below.
        photo.backgroundColor = QColor();
        if (!loaded) {
            out.outOfMemory = true;
            return false;
        }
        // Flips come after the load, so the crop's offset and zoom apply to the unflipped picture.
        if (crop->hFlip) photo.FlipHorisontal();
        if (crop->vFlip) photo.FlipUpsideDown();
    }

    // Filters, in store order; a failing filter keeps the picture so far.
    for (const Watermark& record : snapshot.records) {
        if (!record.selected || !WatermarkKinds::Draws(record.type, WatermarkDrawing::Filter) ||
            record.filter.IsEmpty())
            continue;
        const KwImage before = photo.GetUIImage();
        const KwImage filtered = record.filter.FilterUIImage(before, record.filterBlendLevel);
        if (filtered.IsNull()) {
            out.outOfMemory = true;
            // Leaves the loop but not the method, so the covers are still burned in; the result
            // can be true with outOfMemory set.
            break;
        }
        if (filtered.IsSameImage(before)) continue;
        photo.Free();
        if (!photo.Load(filtered, filtered.GetSize(), pixelFlags)) {
            out.outOfMemory = true;
            return false;
        }
    }

    const std::vector<PhotoRedaction> covers = snapshot.BurnedInCovers();
    bool changed = false;
    return CreateRedactedPhoto(photo, covers, requireFaces, &out.faceScanCount, &changed,
                               snapshot.wholePhotoFaces.get());
}

namespace {

// What decides the faces of a whole photo: the file and the crop and filters that prepare it.
QString WholePhotoKey(const StillPhotoSnapshot& snapshot, const QString& path)
{
    const QFileInfo file(path);
    QString key = QStringLiteral("%1|%2|%3|%4x%5")
                      .arg(path)
                      .arg(file.size())
                      .arg(file.lastModified().toMSecsSinceEpoch())
                      .arg(double(snapshot.workingSize.w))
                      .arg(double(snapshot.workingSize.h));
    for (const Watermark& record : snapshot.records) {
        if (!record.selected) continue;
        if (WatermarkKinds::Draws(record.type, WatermarkDrawing::Crop))
            key += QStringLiteral("|crop %1 %2 %3 %4 %5 %6")
                       .arg(double(record.sizeDx))
                       .arg(double(record.sizeDy))
                       .arg(double(record.sizeZoom))
                       .arg(int(record.hFlip))
                       .arg(int(record.vFlip))
                       .arg(double(record.opacity));
        if (WatermarkKinds::Draws(record.type, WatermarkDrawing::Filter) && !record.filter.IsEmpty())
            key += QStringLiteral("|filter %1 %2 ").arg(record.id).arg(double(record.filterBlendLevel)) +
                   QString::fromLatin1(record.filter.ToBytes().toBase64());
    }
    return key;
}

} // namespace

// Scans the photo as cropped and filtered but uncovered, and remembers the last result for one
// key. A repeated call with the same key returns it without decoding.
FaceScanResult WholePhotoFaces(const StillPhotoSnapshot& snapshot, const QByteArray& bytes,
                               const QString& path)
{
    static std::mutex lock;
    static QString lastKey;
    static FaceScanResult lastFaces;
    const QString key = WholePhotoKey(snapshot, path);
    {
        // The lock is held just for the lookup, not during the slow scan. Two threads may
        // therefore scan the same photo at once, and the later one's result stays.
        std::lock_guard guard(lock);
        if (key == lastKey) return lastFaces;
    }
    KwBitmap photo;
    if (!photo.LoadEncoded(bytes, {0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1, path))
        return FaceScanResult{true, {}};
    StillPhotoSnapshot uncovered = snapshot;
    uncovered.wholePhotoFaces.reset();
    // Deselecting the covers keeps them from hiding faces, and also keeps PreparePhoto from
    // starting a scan of its own.
    for (Watermark& record : uncovered.records)
        if (WatermarkKinds::Draws(record.type, WatermarkDrawing::Cover)) record.selected = false;
    StillPhotoResult prepared;
    if (!PreparePhoto(uncovered, photo, true, false, 1, &prepared)) return FaceScanResult{true, {}};
    const FaceScanResult faces = VisionFaceDetector::DetectFacesSync(PixelsOf(photo));
    photo.Free();
    std::lock_guard guard(lock);
    // Load and preparation failures return before this point, so they are not remembered and the
    // next call tries again.
    lastKey = key;
    lastFaces = faces;
    return faces;
}

// ---- The export render

void DrawLayer(QPainter& painter, const StillPhotoLayer& entry, const KwLayerRenderer::Prepared* prepared)
{
    const KwLayerRef& layer = entry.tilesLayer ? entry.tilesLayer : entry.layer;
    if (!layer) return;
    const bool hidden = layer->IsHidden();
    layer->SetHidden(false);
    painter.save();
    KwLayerRenderer::Render(painter, *layer, prepared);
    painter.restore();
    layer->SetHidden(hidden);
}

// The photo is used up: it is freed on failure and otherwise handed over as result.picture. A
// result without a picture means failure, even when outOfMemory is false, as with a cover that
// cannot be drawn.
StillPhotoResult RenderPhoto(const StillPhotoSnapshot& snapshot, KwBitmap& photo, bool requireFaces,
                             const StillPhotoLayerBuilder& buildLayers)
{
    StillPhotoResult result;
    if (!PreparePhoto(snapshot, photo, photo.IsValid(), requireFaces, 1, &result)) {
        photo.Free();
        return result;
    }
    const QSizeF size(photo.width, photo.height);
    std::vector<StillPhotoLayer> layers;
    if (buildLayers) layers = buildLayers(snapshot, size);

    QPainter* painter = photo.BecomeRenderTarget(true);
    if (!painter) {
        result.outOfMemory = true;
        photo.Free();
        return result;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    for (StillPhotoLayer& entry : layers) {
        if (!entry.record || !entry.layer) continue;
        if (auto* cover = dynamic_cast<CensorWatermarkLayer*>(entry.layer.get())) {
            // A cover samples what is drawn so far.
            KwImage drawn = photo.ResignRenderTarget();
            const bool covered = cover->UpdateForSourceImage(drawn.GetQImage(), entry.record);
            drawn = KwImage();
            if (!covered) {
                // A cover that cannot be drawn never lets the photo out uncovered: the render fails.
                KwPrint("StillPhotoRenderer: a cover could not be drawn");
                photo.Free();
                return result;
            }
            photo.cachedImage = KwImage();
            painter = photo.BecomeRenderTarget(true);
            if (!painter) {
                result.outOfMemory = true;
                photo.Free();
                return result;
            }
        }
        DrawLayer(*painter, entry);
        // Releases each layer's picture once drawn, so that a large export does not hold them all
        // to the end. The layers cannot be drawn a second time.
        entry.layer->SetContents(QImage());
    }
    result.picture = photo.ResignRenderTarget();
    return result;
}

} // namespace StillPhotoRenderer

namespace StillPhotoRenderer {

// Crops, covers and filters work on the picture as a whole, so a photo with one of them selected
// cannot go out row by row. An empty filter does not count, as PreparePhoto skips it too.
bool NeedsWholePhoto(const StillPhotoSnapshot& snapshot)
{
    for (const Watermark& record : snapshot.records) {
        if (!record.selected) continue;
        if (WatermarkKinds::Draws(record.type, WatermarkDrawing::Crop) ||
            WatermarkKinds::Draws(record.type, WatermarkDrawing::Cover))
            return true;
        if (WatermarkKinds::Draws(record.type, WatermarkDrawing::Filter) && !record.filter.IsEmpty())
            return true;
    }
    return false;
}

} // namespace StillPhotoRenderer

// Wraps the caller's pixels without copying, so they must outlive this object, as must decode.
StillPhotoBandRenderer::StillPhotoBandRenderer(const StillPhotoSnapshot& snapshot, uchar* pixels, int width,
                                               int height, qsizetype bytesPerLine, KwRowProgress* decode,
                                               const StillPhotoLayerBuilder& buildLayers)
    : photo_(pixels, width, height, bytesPerLine, QImage::Format_RGB32), decode_(decode)
{
    if (buildLayers) layers_ = buildLayers(snapshot, QSizeF(width, height));
    // The rows each layer may touch (its drawing, sublayers and shadows, two pixels of antialiasing),
    // merged into bands that never share a layer.
    std::vector<Band> spans;
    for (size_t i = 0; i < layers_.size(); ++i) {
        const StillPhotoLayer& entry = layers_[i];
        const KwLayerRef& layer = entry.tilesLayer ? entry.tilesLayer : entry.layer;
        if (!entry.record || !layer) continue;
        const QRectF extent =
            layer->GetTransformToSuperlayer().mapRect(KwLayerRenderer::GetRenderExtent(*layer));
        // An extent from 100.4 to 200.2 becomes rows 98 to 203, with the end excluded. Layers
        // wholly above or below the photo end up empty and are dropped.
        const int top = std::clamp(int(std::floor(extent.top())) - 2, 0, height);
        const int bottom = std::clamp(int(std::ceil(extent.bottom())) + 2, 0, height);
        if (bottom <= top) continue;
        spans.push_back(Band{top, bottom, {i}, false});
    }
    std::sort(spans.begin(), spans.end(), [](const Band& a, const Band& b) { return a.top < b.top; });
    for (Band& span : spans) {
        // Spans are sorted by top, so comparing with the last band is enough. Rows 100 to 200, 150
        // to 300 and 400 to 500 give two bands, 100 to 300 and 400 to 500.
        if (!bands_.empty() && span.top < bands_.back().bottom) {
            Band& last = bands_.back();
            last.bottom = std::max(last.bottom, span.bottom);
            last.layers.insert(last.layers.end(), span.layers.begin(), span.layers.end());
        } else {
            bands_.push_back(span);
        }
    }
    // Merging followed the top rows; sorting by index brings back the stacking order, bottom
    // first.
    for (Band& band : bands_) std::sort(band.layers.begin(), band.layers.end());
}

void StillPhotoBandRenderer::BeginBand(QPainter& painter, const Band& band)
{
    painter.begin(&photo_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The clip keeps drawing out of rows that belong to other bands or were already handed out.
    painter.setClipRect(QRect(0, band.top, photo_.width(), band.bottom - band.top));
}

// Waits until the given number of rows is decoded, and first uses the time to prepare one coming
// band. Nothing is prepared before the first rows are out or when the rows are already there.
bool StillPhotoBandRenderer::WaitFor(int row, int rows)
{
    if (given_ > 0 && !decode_->Has(rows)) {
        // The next band below row not yet drawn ahead: its layers' offscreen pictures, for the state of
        // the painter that will draw it (nothing is drawn through that painter here).
        for (Band& band : bands_) {
            if (band.drawn || band.prepared || band.top < row) continue;
            band.prepared = true;
            if (prepared_.size() != layers_.size()) prepared_.resize(layers_.size());
            QPainter painter;
            BeginBand(painter, band);
            // The transform, clip and hints come from a painter set up just as DrawBand will do
            // it, so the prepared pictures fit the later drawing.
            const QTransform outer = painter.deviceTransform();
            const QRect visible = QRect(QPoint(0, 0), photo_.size()) &
                                  outer.mapRect(painter.clipBoundingRect()).toAlignedRect();
            const QPainter::RenderHints hints = painter.renderHints();
            painter.end();
            for (size_t i : band.layers) {
                const StillPhotoLayer& entry = layers_[i];
                const KwLayerRef& layer = entry.tilesLayer ? entry.tilesLayer : entry.layer;
                if (!layer) continue;
                // Shown, as DrawLayer draws it.
                const bool hidden = layer->IsHidden();
                layer->SetHidden(false);
                prepared_[i] = KwLayerRenderer::Prepare(*layer, outer, visible, hints);
                layer->SetHidden(hidden);
            }
            break;
        }
    }
    return decode_->WaitFor(rows);
}

void StillPhotoBandRenderer::DrawBand(Band& band)
{
    band.drawn = true;
    QPainter painter;
    BeginBand(painter, band);
    for (size_t i : band.layers) {
        // prepared_ stays empty until a band is prepared ahead; the layer is then drawn without a
        // prepared picture.
        StillPhotoRenderer::DrawLayer(painter, layers_[i], i < prepared_.size() ? &prepared_[i] : nullptr);
        layers_[i].layer->SetContents(QImage());
        if (i < prepared_.size()) prepared_[i] = KwLayerRenderer::Prepared();
    }
}

// Returns the row before which all rows are final, or -1 after a failure, which is permanent. The
// caller passes the last result as the next row. With height 400 and a band from 100 to 300, the
// results are 64, 100, 300, 364 and 400.
int StillPhotoBandRenderer::RowsReady(int row)
{
    const int height = photo_.height();
    if (failed_) return -1;
    for (Band& band : bands_) {
        if (band.drawn || band.bottom <= row) continue;
        if (band.top <= row) {
            // The row lies in a band: all of its rows first, then its layers.
            if (!WaitFor(row, band.bottom)) {
                failed_ = true;
                return -1;
            }
            DrawBand(band);
            given_ = band.bottom;
            return band.bottom;
        }
        // Plain rows up to the next band.
        const int until = std::min(band.top, row + 64);
        if (!WaitFor(row, until)) failed_ = true;
        given_ = until;
        return failed_ ? -1 : until;
    }
    // Below the last band nothing more is drawn; the steps of 64 run on to the photo's end.
    const int until = std::min(height, row + 64);
    if (!WaitFor(row, until)) failed_ = true;
    given_ = until;
    return failed_ ? -1 : until;
}
