/*
 * Turns clip-art items into pictures in three layers. LoadPieceBitmap reads one piece file into a
 * bitmap, GetImage composes such pieces into a one-piece picture or a frame, and the canvas, size
 * and thumbnail functions call GetImage with their own sizes and colours. GetImage holds
 * compositionLock for the whole composition, and the mutex is not recursive, so code running
 * inside it must not call GetImage again. A composed one-piece picture also leaves its size in the
 * item's pieceSize, which GetItemSize reads later. Thumbnails go through a file cache first and
 * are rendered only when no file matches.
 */
#include "ClipArtStore.h"

#include "ExportRun.h"
#include "Watermark.h"
#include "WatermarkItemServices.h"
#include "WatermarkKind.h"
#include "WatermarkStore.h"

#include "core/KwAppColor.h"
#include "core/KwAppIcon.h"
#include "core/KwAsyncQueue.h"
#include "core/KwFile.h"
#include "core/KwFileDir.h"
#include "core/KwGeometry.h"
#include "core/KwPrint.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwVectorImage.h"

#include <QtCore/QBuffer>
#include <QtGui/QPainter>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr uint32_t kThumbnailFlags = BITMAP_SCREEN_SCALE | BITMAP_ARGB32;

// Draws the piece into the square (x, y, side, side), mirrored as asked.
void DrawPiece(QPainter* painter, const QImage& piece, float x, float y, float w, float h, bool mirrorX,
               bool mirrorY)
{
    // A piece that could not be loaded leaves a gap in the frame; the rest is still drawn.
    if (piece.isNull()) return;
    painter->save();
    // A mirrored piece starts from its far edge, because the negative scale then draws backwards:
    // with x 90 and w 10 the origin moves to 100 and the piece covers 100 down to 90. The
    // translation has to come before the scale.
    painter->translate(x + (mirrorX ? w : 0), y + (mirrorY ? h : 0));
    painter->scale(mirrorX ? -1 : 1, mirrorY ? -1 : 1);
    painter->drawImage(QRectF(0, 0, w, h), piece);
    painter->restore();
}

// The colour part of a cache file name: pure red gives "FF0000". Alpha is left out, and an invalid
// colour gives "NONE".
QString ColorKey(const QColor& colour)
{
    return colour.isValid() ? colour.name(QColor::HexRgb).mid(1).toUpper() : QStringLiteral("NONE");
}

} // namespace

KwGSize ClipArtPieceSize::Get() const
{
    // One load for both halves; two loads could mix two compositions. The width is the upper 32
    // bits, and all-zero bits decode to 0 by 0, the unknown size.
    const uint64_t both = bits.load();
    return KwGSize{std::bit_cast<float>(uint32_t(both >> 32)), std::bit_cast<float>(uint32_t(both))};
}

void ClipArtPieceSize::Set(KwGSize size)
{
    // The width is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
    // undefined. A size of 64 by 32 is stored as 0x4280000042000000.
    bits = uint64_t(std::bit_cast<uint32_t>(size.w)) << 32 | std::bit_cast<uint32_t>(size.h);
}

// Fills the bitmap by one of two routes, a PNG scaled to the width or vector art fitted into the
// box. Nothing is returned on failure: GetImage notices it by an invalid bitmap or a null image.
// GetImage calls this with compositionLock held.
void ClipArtStore::LoadPieceBitmap(KwBitmap* bitmap, ClipArt* item, char letter, float w, float h,
                                   uint32_t flags, const QColor& colour, float strength,
                                   const QColor& colour2)
{
    if (!bitmap || !item || item->fileName.IsEmpty()) return;
    KwStr base = item->fileName;
    if (letter) base = KwStr("%@_%c", item->fileName, letter);
    // An inset can use up the whole side: with insetK 1 the shorter side shrinks to exactly 0. One
    // point keeps the divisions and the bitmap size usable.
    if (w == 0) w = 1;
    if (h == 0) h = 1;

    if (item->sourceFormat == ClipArt::BITMAP) {
        const KwFilePath path = GetPieceFilePath(KwStr("%@.png", base));
        if (!path) return;
        // The file is measured once and the size is kept in the item. Only the ratio of the two
        // sides matters here, so it does no harm that GetImage later stores a composed size in the
        // same place.
        KwGSize natural = item->pieceSize.Get();
        if (natural.w == 0) {
            natural = KwBitmap::LoadImage(path, flags).GetSize();
            // An image that cannot be measured counts as a 1 by 1 square, which keeps the division
            // below away from zero.
            if (!(natural.w > 0 && natural.h > 0)) natural = KwGSize{1, 1};
            item->pieceSize.Set(natural);
        }
        // The width decides and the height follows from the picture's ratio: a 200 by 100 source
        // at w 64 becomes 64 by 32. The height passed in is not used for bitmap art.
        const KwGSize target{w, natural.h * w / natural.w};
        KwBitmap loaded;
        // Loaded before the caller's bitmap is freed, so a failed load leaves that bitmap as it
        // was.
        if (!loaded.Load(path, target, flags)) return;
        bitmap->Free();
        if (!bitmap->Init(target, flags | (strength != 0 ? BITMAP_ARGB32 : 0))) return;
        QPainter* painter = bitmap->BecomeRenderTarget(true);
        if (painter) {
            loaded.Draw(painter, KwGRect{0, 0, target.w, target.h}, 1);
            bitmap->ResignRenderTarget();
        }
        if (strength != 0) bitmap->Tint(colour, strength);
        return;
    }

    KwVectorImage art;
    bool loaded = false;
    // The path is asked for inside the loop on purpose: once the damaged copy is deleted,
    // GetPieceFilePath makes a new one for the second attempt. After two failures the caller's
    // bitmap stays untouched.
    for (int attempt = 0; attempt < 2 && !loaded; ++attempt) {
        const KwFilePath path = GetPieceFilePath(KwStr("%@.bsvg", base));
        if (!path) return;
        loaded = art.Load(path);
        // A damaged shared copy: the next attempt copies it again from the resources.
        if (!loaded) (void)KwFileDelete(path); // one that stays is tried again
    }
    if (!loaded) return;

    // Fits the art into w by h and keeps the viewBox ratio. In a 64 by 64 box, 200 by 100 art
    // becomes 64 by 32; 100 by 200 art would be 128 high, so the height is cut to 64 and the width
    // becomes 32.
    const KwGRect box = art.viewBox;
    float fw = w, fh = h;
    if (box.w > 0 && box.h > 0) {
        fh = w * box.h / box.w;
        if (fh > h) {
            fh = h;
            fw = h * box.w / box.h;
        }
        // Very thin art is enlarged until each side has at least 2 points. Art of 1000 by 10 at 64
        // starts as 64 by 0.64 and ends as 256 by 2.56, so the result can be larger than the size
        // asked for. The limit of 64 rounds ends the loop for a side that doubling cannot raise.
        for (int i = 0; i < 64 && fw < 2; ++i) {
            fw *= 2;
            fh *= 2;
        }
        for (int i = 0; i < 64 && fh < 2; ++i) {
            fw *= 2;
            fh *= 2;
        }
    }
    art.fillOverride = colour;
    art.strokeOverride = colour2;
    art.defaultStrokeWidth = 0.25f;
    art.hasShadow = false;
    if (art.isAnalysed && art.isValid) {
        bitmap->Free();
        const KwGSize size = (fw == 0 && fh == 0) ? KwGSize{box.w, box.h} : KwGSize{fw, fh};
        if (!bitmap->Init(size, flags)) return;
        QPainter* painter = bitmap->BecomeRenderTarget(true);
        if (painter) {
            art.Draw(painter, 0, 0, size.w, size.h);
            bitmap->ResignRenderTarget();
        }
    }
    // For vector art the strength counts only when the item is not monochrome, and only when it is
    // positive.
    if (!item->isMonochrome && strength > 0) bitmap->Tint(colour, strength);
}

// The scale sets the corner size of frames and has no effect on a one-piece picture. The item is
// looked up before the lock is taken, which relies on the catalogue staying unchanged after Load.
KwImage ClipArtStore::GetImage(double id, float w, float h, uint32_t flags, float scale, float insetK,
                               float red, float green, float blue, float strength, float red2, float green2,
                               float blue2, float alpha2)
{
    ClipArt* item = FindItem(id);
    if (!item) return KwImage();
    // One composition at a time; the lock is given back on every way out.
    std::lock_guard<std::mutex> turn(compositionLock);

    const QColor colour = KwApp_MakeColor(red, green, blue, 1);
    const QColor colour2 = alpha2 != 0 ? KwApp_MakeColor(red2, green2, blue2, alpha2) : QColor();
    // Corner size and inset both derive from half the shorter side: at 200 by 100 half is 50, and
    // insetK 0.06 gives an inset of 3.
    const float half = 0.5f * std::min(w, h);
    const float inset = insetK * half;

    if (item->outputScheme == ClipArt::SIMPLE_ONE_PIECE) {
        KwBitmap piece;
        LoadPieceBitmap(&piece, item, 0, w - 2 * inset, h - 2 * inset, flags, colour, strength, colour2);
        if (!piece.IsValid()) return KwImage();
        // Pixels divided by the scale give points: 128 pixels at scale 2 are remembered as 64. The
        // latest composition wins, so readers can rely on the ratio more than on the absolute
        // size. A failed piece returned above and leaves the old value.
        item->pieceSize.Set(KwGSize{piece.width / piece.scale, piece.height / piece.scale});
        return piece.GetUIImage();
    }

    KwBitmap frame;
    if (!frame.Init(KwGSize{w, h}, flags)) return KwImage();
    QPainter* painter = frame.BecomeRenderTarget(true);
    if (!painter) return KwImage();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setRenderHint(QPainter::Antialiasing, false);
    // The corner side, rounded up to a whole number: half 50, scale0 1 and scale 0.23 give 11.5,
    // so 12. The upper limit is never below minScale, because std::clamp is undefined when its
    // limits are crossed.
    const float cs = std::ceil(half * item->scale0 *
                               std::clamp(scale, item->minScale, std::max(item->minScale, item->maxScale)));
    const float i = inset;

    if (item->outputScheme == ClipArt::SOLID_COLOR_FRAME) {
        // The bars are half a corner thick, 6 for a corner of 12.
        const float t = cs / 2;
        painter->fillRect(QRectF(i, i, w - 2 * i, t), colour);
        painter->fillRect(QRectF(i, h - i - t, w - 2 * i, t), colour);
        // The side bars reach 1 point into the top and bottom bars so that no seam shows. With h
        // 100, inset 0 and t 6 they run from 5 to 95, while the bottom bar starts at 94. The
        // colour is opaque, so the overlap is invisible.
        painter->fillRect(QRectF(i, i + t - 1, t, h + 2 - 2 * (i + t)), colour);
        painter->fillRect(QRectF(w - i - t, i + t - 1, t, h + 2 - 2 * (i + t)), colour);
        if (colour2.isValid()) {
            painter->setPen(QPen(colour2, 1.5));
            painter->setBrush(Qt::NoBrush);
            // The line is centred on the inner edge of the bars, half of it on the bar and half
            // inside the opening.
            painter->drawRect(QRectF(i + t, i + t, w - 2 * (i + t), h - 2 * (i + t)));
        }
    } else if (cs > 0) {
        // Reached only with cs above 0, which the tile counts below divide by. One corner piece,
        // drawn for the top left, serves all four corners by mirroring.
        KwBitmap corner;
        LoadPieceBitmap(&corner, item, 'c', cs, cs, flags, colour, strength, colour2);
        const QImage c = corner.GetCGImage();
        DrawPiece(painter, c, i, i, cs, cs, false, false);
        DrawPiece(painter, c, w - i - cs, i, cs, cs, true, false);
        DrawPiece(painter, c, i, h - i - cs, cs, cs, false, true);
        DrawPiece(painter, c, w - i - cs, h - i - cs, cs, cs, true, true);

        if (item->outputScheme == ClipArt::CORNER_AND_TILED_BARS) {
            KwBitmap hTile, vTile;
            LoadPieceBitmap(&hTile, item, 'h', cs, cs, flags, colour, strength, colour2);
            LoadPieceBitmap(&vTile, item, 'v', cs, cs, flags, colour, strength, colour2);
            const QImage ht = hTile.GetCGImage(), vt = vTile.GetCGImage();
            painter->save();
            // Tiles are clipped to the gap between the corners, so the last one may be cut but
            // does not run into the corner art.
            painter->setClipRect(QRectF(cs + i, i, w - 2 * i - 2 * cs, h - 2 * i));
            // One more than the whole tiles that fit, to cover the remainder: w 200, inset 0 and
            // cs 12 leave 176, which gives 15 tiles covering 180. A gap already filled by whole
            // tiles gets one extra that the clip hides.
            const int n = int((w - 2 * i - 2 * cs) / cs + 1);
            for (int k = 0; k < n && k < 100000; ++k) {
                DrawPiece(painter, ht, cs + i + k * cs, i, cs, cs, false, false);
                DrawPiece(painter, ht, cs + i + k * cs, h - i - cs, cs, cs, false, true);
            }
            painter->restore();
            // The horizontal clip has been restored by now; otherwise the side tiles would be cut
            // by it. The vertical tile is drawn for the left edge and mirrored for the right.
            painter->save();
            painter->setClipRect(QRectF(i, cs + i, w - 2 * i, h - 2 * i - 2 * cs));
            const int m = int((h - 2 * i - 2 * cs) / cs + 1);
            for (int k = 0; k < m && k < 100000; ++k) {
                DrawPiece(painter, vt, i, cs + i + k * cs, cs, cs, false, false);
                DrawPiece(painter, vt, w - i - cs, cs + i + k * cs, cs, cs, true, false);
            }
            painter->restore();
        } else {
            // The sole bar is a square of twice the corner side, centred on each edge.
            const float bs = 2 * cs;
            KwBitmap bar;
            LoadPieceBitmap(&bar, item, 'b', bs, bs, flags, colour, strength, colour2);
            const QImage b = bar.GetCGImage();
            // The bar is left out where it would touch the corners: with cs 12 and no inset the
            // side must be at least 48.
            if (w >= 2 * (cs + i) + bs) {
                DrawPiece(painter, b, (w - bs) / 2, i, bs, bs, false, false);
                DrawPiece(painter, b, (w - bs) / 2, h - i - bs, bs, bs, false, true);
            }
            if (h >= 2 * (cs + i) + bs && !b.isNull()) {
                // A quarter turn clockwise puts the bar on the left edge.
                const QImage turned = b.transformed(QTransform().rotate(90));
                DrawPiece(painter, turned, i, (h - bs) / 2, bs, bs, false, false);
                DrawPiece(painter, turned, w - i - bs, (h - bs) / 2, bs, bs, true, false);
            }
        }
    }
    return frame.ResignRenderTarget();
}

// Answers from the remembered size when there is one. Otherwise it renders, and a one-piece
// composition stores its size on the way, so the next call needs no rendering. A vector frame
// stores nothing and is rendered at each call. Passing a null size just asks whether a size can be
// had.
bool ClipArtStore::GetItemSize(double id, KwGSize* size)
{
    const ClipArt* item = FindItem(id);
    if (!item) return false;
    KwGSize known = item->pieceSize.Get();
    if (!(known.w > 0 && known.h > 0)) {
        const KwImage picture =
            GetImage(id, 64, 64, BITMAP_SCALE_1 | BITMAP_ARGB32, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        if (picture.IsNull()) return false;
        known = picture.GetSize();
    }
    if (size) *size = known;
    return true;
}

KwImage ClipArtStore::GetCanvasImage(double watermarkId, float w, float h)
{
    if (!gWatermarkStore) return KwImage();
    const Watermark* record = gWatermarkStore->FindWatermark(watermarkId);
    if (!record) return KwImage();
    // A copy: the record may change while the picture is composed.
    const Watermark r = *record;
    return GetCanvasImage(r, w, h);
}

KwImage ClipArtStore::GetCanvasImage(const Watermark& r, float w, float h)
{
    if (WatermarkKinds::PictureSource(r.type) != WatermarkPictureSource::ClipArt) return KwImage();
    ClipArt* item = FindItem(r.clipArtId);
    if (!item) return KwImage();

    // Scale 1 is the rule. The screen scale needs all three: not a solid frame, no export running,
    // and retina mode on.
    uint32_t flags = BITMAP_SCALE_1;
    WatermarkItemServices& services = GetWatermarkItemServices();
    if (item->outputScheme != ClipArt::SOLID_COLOR_FRAME && !ExportRun::IsRunning() &&
        services.IsRetinaMode())
        flags = BITMAP_SCREEN_SCALE;
    KwImage picture = GetImage(r.clipArtId, w, h, flags, r.imageScale, r.borderInset, r.colorR, r.colorG,
                               r.colorB, r.imageTintK, r.colorR2, r.colorG2, r.colorB2, r.opacity2);
    if (picture.IsNull() || !WatermarkKinds::Draws(r.type, WatermarkDrawing::Border) || !r.shadow)
        return picture;

    // The radius is a fraction of the shorter side, capped at a tenth. The negated test below also
    // turns away a value that is not a number.
    const float factor = std::min(r.borderShadowRadius, 0.1f);
    if (!(factor > 0)) return picture;
    // The frame's shadow, offset 0, falls inward only: what falls outside is cut by the picture's edge.
    const QImage pixels = picture.GetQImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Measured in pixels, so the shadow keeps its proportion at each scale: 1200 by 800 with a
    // radius of 0.05 gives a blur of 40 and a sigma of 20.
    const float shorter = std::min(pixels.width(), pixels.height());
    const float blur = factor * shorter;
    QImage shadow(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        // Makes a silhouette: SourceIn keeps the picture's alpha and replaces its colour with the
        // shadow's. The block ends the painter before the pixels are handed to OpenCV.
        QPainter p(&shadow);
        p.drawImage(0, 0, pixels);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(shadow.rect(),
                   KwApp_MakeColor(r.shadowR, r.shadowG, r.shadowB, std::clamp(r.shadowK, 0.0f, 1.0f)));
    }
    // A view of the shadow's own memory, not a copy, so the blur changes the image directly and
    // the image must outlive it. The row length is passed because rows may be padded.
    cv::Mat m(shadow.height(), shadow.width(), CV_8UC4, shadow.bits(), size_t(shadow.bytesPerLine()));
    // The kernel size of 0 below makes OpenCV derive it from sigma, which must then be positive;
    // 0.5 is the floor. The constant border treats the outside as transparent. Premultiplied
    // pixels keep transparent areas from adding colour to the blur.
    const double sigma = std::max(0.5, blur / 2.0);
    cv::GaussianBlur(m, m, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
    QImage result(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    {
        QPainter p(&result);
        p.drawImage(0, 0, shadow);
        p.drawImage(0, 0, pixels);
    }
    // The scale is carried over, so the picture keeps its size in points.
    return KwImage(result, picture.GetScale(), KwImage::Up);
}

// Gives the colour used both for the cache file name and for the rendering. With consume false the
// white flag is only looked at; with true it is cleared, even when the item then turns out black.
// Solid frames and kinds other than 's' and 'S' return before touching it.
QColor ClipArtStore::ThumbnailColor(const ClipArt& item, char kind, bool consume)
{
    if (item.outputScheme == ClipArt::SOLID_COLOR_FRAME) return KwApp_MakeColor(0.5f, 0.5f, 0.5f, 1);
    const QColor black = KwApp_MakeColor(0, 0, 0, 1);
    if (kind != 's' && kind != 'S') return black;
    const bool white =
        consume ? forceWhiteClipArtThumbnail.exchange(false) : forceWhiteClipArtThumbnail.load();
    const bool monoVector = item.sourceFormat == ClipArt::VECTOR && item.isMonochrome;
    // Only 'S' shows an item's own colour. Kind 's' renders such an item black, and the white flag
    // does not change that.
    if (kind == 'S' && monoVector && item.HasOwnColor()) return KwApp_MakeColor(item.r, item.g, item.b, 1);
    if (white && monoVector && !item.HasOwnColor()) return KwApp_MakeColor(1, 1, 1, 1);
    return black;
}

KwFilePath ClipArtStore::GetThumbnailsFolderPath()
{
    const KwFilePath folder = KwFilePath::GetTempPath("clip-art-thumbnails/");
    (void)KwFileEnsureDirExists(folder); // without it, thumbnails are made and not kept
    return folder;
}

KwFilePath ClipArtStore::GetThumbnailFilePath(double id, float width, char kind)
{
    const ClipArt* item = FindItem(id);
    if (!item) return KwFilePath();
    // Looks at the flag without clearing it, so the path can be worked out several times before
    // one rendering.
    const QColor colour = ThumbnailColor(*item, kind, false);
    // Black "Rose" at 64.5 wide, kind 's', gives "Rose_64_s_000000_thumb.png": the width loses its
    // fraction. A kind of 0 is written as '0'.
    const KwFilePath path(GetThumbnailsFolderPath(), KwStr("%@_%d_%c_%@_thumb.png", item->fileName,
                                                           int(width), kind ? kind : '0', ColorKey(colour)));
    return path;
}

KwImage ClipArtStore::HasThumbnailReady(double id, float width, float height, char kind)
{
    const KwFilePath path = GetThumbnailFilePath(id, width, kind);
    if (!path || !KwFileExists(path)) return KwImage();
    return KwBitmap::LoadImage(path, BITMAP_SCREEN_SCALE);
}

KwImage ClipArtStore::GetThumbnail(double id, float w, float h, char kind)
{
    if (id == 0) return KwImage();
    ClipArt* item = FindItem(id);
    if (!item) return KwImage();
    // A hit returns before the white flag is consumed; only a rendering clears it.
    if (KwImage cached = HasThumbnailReady(id, w, h, kind)) return cached;

    // The file name is fixed before the white flag is consumed.
    const KwFilePath path = GetThumbnailFilePath(id, w, kind);
    KwImage picture;
    if (item->outputScheme == ClipArt::SOLID_COLOR_FRAME) {
        // The same grey that ThumbnailColor gives for solid frames, so the file name matches the
        // picture.
        picture = GetImage(id, w, h, kThumbnailFlags, 0.45f, 0, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0);
    } else if (kind == 'B') {
        // Kind 'B' shows an enlarged detail. With the default smallThumbScaleK of 0.64, k is 2.56:
        // a thumbnail 100 wide renders the frame 256 wide and keeps its top-left 100.
        const float k = item->smallThumbScaleK * 4;
        const KwImage detail = GetImage(id, w * k, h * k, kThumbnailFlags, item->largeThumbScaleK * 0.7f,
                                        0.06f, 0, 0, 0, 0.35f, 0, 0, 0, 0);
        KwBitmap thumbnail;
        if (!thumbnail.Init(KwGSize{w, h}, kThumbnailFlags)) return KwImage();
        QPainter* painter = thumbnail.BecomeRenderTarget(true);
        if (!painter) return KwImage();
        if (detail) detail.Draw(painter, QRectF(QPointF(0, 0), QSizeF(detail.GetSize())));
        picture = thumbnail.ResignRenderTarget();
    } else {
        const QColor colour = ThumbnailColor(*item, kind, true);
        picture = GetImage(id, w, h, kThumbnailFlags, item->largeThumbScaleK * 0.7f, 0, colour.redF(),
                           colour.greenF(), colour.blueF(), 0, 0, 0, 0, 0);
    }
    if (picture.IsNull()) return picture;

    // Written in the background; a failure only means the thumbnail is rendered again next time.
    const QImage pixels = picture.GetUprightQImage();
    // The task captures image and path by value because it may run after this call has returned.
    // The PNG is encoded in memory first, so a failed encoding writes no file.
    _KwAsyncCreateTask(
        "ClipArtStore::SaveThumbnail", __FILE__, __LINE__, "AUTO-QUEUE", 0, false, true, [pixels, path] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (pixels.save(&buffer, "PNG") && !KwFileSave(path, bytes.constData(), bytes.size()))
                KwPrint("ClipArt: the thumbnail cache \"%@\" could not be written", path);
        });
    return picture;
}

KwImage ClipArtStore::GetFolderThumbnail(double folderId, float w, float h)
{
    const ClipArtFolder* folder = FindFolder(folderId);
    // A thumbnail that comes back null, as for an id with no item, falls through to the icon.
    if (folder && folder->thumbnailId != -1)
        if (KwImage thumbnail = GetThumbnail(folder->thumbnailId, w, h, 's')) return thumbnail;
    return KwImage(KwApp_GetIcon("ClipArtFolder", KwGSize{0, 0}));
}
