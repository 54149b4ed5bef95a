#pragma once

#include "core/KwGeometry.h"
#include "imaging/KwImage.h"
#include "model/Watermark.h"
#include "platform/KwLayer.h"
#include "platform/KwLayerRenderer.h"
#include "redaction/DetectedFaceRegion.h"

#include <QtCore/QRectF>
#include <QtGui/QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KwBitmap;
class KwRowProgress;

// One cover that the photo pass burns into the pixels, from a cover watermark's record.
struct PhotoRedaction
{
    double x = 0, y = 0;          // the region's top-left corner, fractions of the photo
    double width = 0, height = 0; // fractions
    int32_t mode = 0;             // 0 solid, 1 blur, 2 pixelate, 3 glasses
    int32_t placement = 0;        // 0 manual region, 1 eyes, 2 full face
    float r = 0, g = 0, b = 0;    // 0 to 1
    float strength = 0;           // 0 to 1

    static PhotoRedaction FromRecord(const Watermark& record);
};

// One face found in the prepared photo: rectangles in its pixels, origin top-left. An eye that was not
// found is the null rectangle.
struct RedactionFace
{
    QRectF face, leftEye, rightEye;
};

// What a render of one still photo needs of the main thread's world, taken there before the work moves
// to a worker: copies of the store's records and the facts of the current item. The render itself
// touches no global state.
struct StillPhotoSnapshot
{
    std::vector<Watermark> records;  // the store's records in store order (inactive ones are skipped)
    std::vector<double> stackingIds; // the canvas's layer order, bottom first
    KwGSize workingSize{0, 0};       // the working image size (an active crop's output size)
    KwGSize canvasSize{0, 0};        // the blank picture's size when there is no photo
    KwGSize realSize{0, 0};          // the source photo's pixel size (a border frames it inside a crop)
    bool isVideo = false;            // on video only covers on faces are burned in (see CanvasLayout)
    // Texts of the text kinds as the canvas shows them (tokens expanded), by record id.
    std::vector<std::pair<double, QString>> finalTexts;
    // The faces of the whole photo, prepared at full size as the export prepares it (crop and filters),
    // when known: a preview then covers those faces instead of scanning its own smaller picture, so that
    // it covers what the export will. Null: the picture being prepared is scanned.
    std::shared_ptr<const FaceScanResult> wholePhotoFaces;

    const Watermark* Find(double id) const;
    // The active crop watermark: the last active record of kind 11 in store order; null without one.
    const Watermark* ActiveCrop() const;
    // The covers that the photo pass burns in, in store order.
    std::vector<PhotoRedaction> BurnedInCovers() const;
    QString FinalText(double id) const;
};

// The layer of one watermark for the full photo, in the photo's coordinates, with the record it draws.
struct StillPhotoLayer
{
    const Watermark* record = nullptr;
    KwLayerRef layer;
    KwLayerRef tilesLayer; // tiled watermarks: drawn instead of the layer, without turning or mirroring
};

// Makes the layers of the drawn watermarks of a snapshot for a photo of the size, bottom first.
using StillPhotoLayerBuilder =
    std::function<std::vector<StillPhotoLayer>(const StillPhotoSnapshot& snapshot, QSizeF photoSize)>;

struct StillPhotoResult
{
    KwImage picture;            // null on failure
    int64_t faceScanCount = -1; // -1 no scan, -2 the scan failed, else the faces found
    bool outOfMemory = false;   // no blank picture, a failed crop or a failed filter
};

// The full-resolution rendering of one watermarked photo and the photo pass the canvas preview shares
// with it. Every function may run on any thread; none reads the store or the canvas.
namespace StillPhotoRenderer {

// The photo the watermarks are drawn over, prepared in the bitmap in place: the upright source (the
// bitmap's content; an empty bitmap stands for "no photo" and becomes a blank picture of the canvas size),
// cropped and resized by the active crop, run through the active filters, with the burned-in covers.
// realPhoto: the source is a photo (a crop then fills the free area with its colour). scale: the pixels
// per point of the result (1 for an export). On failure the bitmap may be empty.
[[nodiscard]] bool PreparePhoto(const StillPhotoSnapshot& snapshot, KwBitmap& photo, bool realPhoto,
                                bool requireFaces, float scale, StillPhotoResult* result);

// The export render: the photo prepared at full size, then every drawn watermark's layer drawn over it
// in stacking order (covers that are not burned in sample the pixels drawn so far). photo holds the
// decoded, upright source (KwBitmap::LoadEncoded decodes straight into it); the picture shares the
// bitmap's pixels, so nothing copies the frame. Failure: a null picture, the counter telling why.
StillPhotoResult RenderPhoto(const StillPhotoSnapshot& snapshot, KwBitmap& photo, bool requireFaces,
                             const StillPhotoLayerBuilder& buildLayers);

// True when the render needs the whole photo before drawing (an active crop, a filter or any cover);
// otherwise the layers can be drawn band by band while the photo is still being decoded.
bool NeedsWholePhoto(const StillPhotoSnapshot& snapshot);

// The most pixels a crop's output may have (16384 x 16384); a larger crop is refused as out of memory
// rather than allocated.
inline constexpr double kMaxCropPixels = 16384.0 * 16384.0;
// Whether the output the crop asks for (width x height, or the square of its width) is within the budget.
bool IsCropWithinPixelBudget(const Watermark& crop);

// ---- Steps, open for tests

// The cover pass on the bitmap's pixels. False when a cover could not be drawn, or when faces were
// required and none was found; *changed tells whether any pixel changed.
// knownFaces: the faces to cover, when already found (see StillPhotoSnapshot::wholePhotoFaces); null
// scans the picture.
[[nodiscard]] bool CreateRedactedPhoto(KwBitmap& photo, const std::vector<PhotoRedaction>& covers,
                                       bool requireFaces, int64_t* faceScanCount, bool* changed,
                                       const FaceScanResult* knownFaces = nullptr);
// The covers drawn into a picture over its own memory: manual regions, and covers on the faces given
// (FacesOfScan). False when a cover could not be drawn; *changed tells whether any pixel changed.
bool DrawCovers(QImage& picture, const std::vector<PhotoRedaction>& covers,
                const std::vector<RedactionFace>& faces, bool* changed = nullptr);
// What an export tells the user when automatic covers had nothing to cover (no face found: 0) or the scan
// could not run (-2); empty for other counts.
QString FaceScanFailureText(int64_t faceScanCount);
// Draws one cover over the rectangle (pixels, top-left origin) of the picture; false when the rectangle
// misses the picture or the mode is unknown.
bool ApplyPhotoRedaction(QImage& picture, const QRectF& rect, const PhotoRedaction& cover);
// The faces of a picture; *failed when the scan could not run.
std::vector<RedactionFace> FindFaces(const QImage& picture, bool* failed);
// The faces of a scan, placed on a picture of the size.
std::vector<RedactionFace> FacesOfScan(const FaceScanResult& scan, QSize pictureSize);
// The faces of the whole photo whose file bytes are given, decoded at full size and prepared as an
// export prepares it (crop and filters, no covers): what an export of the snapshot covers. Kept for the
// last photo and preparation asked about, so that re-renders of a preview do not scan again.
FaceScanResult WholePhotoFaces(const StillPhotoSnapshot& snapshot, const QByteArray& bytes,
                               const QString& path);
// The rectangle a cover of the placement takes on a face; *eyesUsable tells whether the eye tests passed.
QRectF FaceCoverRect(const RedactionFace& face, int32_t placement, bool* eyesUsable = nullptr);
// The full-face rectangle of a face.
QRectF FullFaceRect(const QRectF& face);
// Draws glasses over the eyes of a face; false when they cannot be drawn (the caller then covers the
// full face).
bool DrawGlasses(QImage& picture, const RedactionFace& face, const PhotoRedaction& cover);
// Draws one layer over the painter the way the export does (a tiled watermark's tiles layer as it
// stands; otherwise the layer's frame turned by its record's angle, covers excepted, and mirrored).
// prepared: the layer's offscreen picture drawn ahead for this painter, if any (see KwLayerRenderer).
void DrawLayer(QPainter& painter, const StillPhotoLayer& entry,
               const KwLayerRenderer::Prepared* prepared = nullptr);

} // namespace StillPhotoRenderer

// The render of a photo whose rows are still being decoded on another thread, for a snapshot that does
// not need the whole photo (NeedsWholePhoto false): the layers are built at once for the photo's size and
// grouped into bands of rows they may touch. RowsReady(row), asked by the encoder, waits until the decode
// has passed the rows it needs, draws the layers of a band (clipped to it) once all of its rows are
// there, and answers how many rows from the top are final (-1 once the decode has failed: the picture
// will never be whole). While it waits for rows the decode has not reached, it draws ahead the offscreen
// pictures (transparency, shadows, masks) of the next band's layers, once rows have been given (so that
// they are not held while the most of the photo is): the band then only puts them on. The photo's memory
// must not be shared.
class StillPhotoBandRenderer
{
public:
    StillPhotoBandRenderer(const StillPhotoSnapshot& snapshot, uchar* pixels, int width, int height,
                           qsizetype bytesPerLine, KwRowProgress* decode,
                           const StillPhotoLayerBuilder& buildLayers);
    int RowsReady(int row);
    // The decode ended before the rows that were asked for (the picture is not whole).
    bool DecodeFailed() const { return failed_; }

private:
    struct Band
    {
        int top = 0, bottom = 0;    // rows [top, bottom)
        std::vector<size_t> layers; // indices into layers_, in stacking order
        bool drawn = false;
        bool prepared = false;
    };
    void DrawBand(Band& band);
    // A painter over the photo set up to draw the band.
    void BeginBand(QPainter& painter, const Band& band);
    // Waits for rows [0, rows) of the decode, drawing ahead the next band's offscreen pictures below row
    // meanwhile when it must wait. False when the decode ended without them.
    bool WaitFor(int row, int rows);

    QImage photo_; // over the caller's memory
    KwRowProgress* decode_;
    std::vector<StillPhotoLayer> layers_;
    std::vector<Band> bands_;                         // by top, not overlapping
    std::vector<KwLayerRenderer::Prepared> prepared_; // by layer, the pictures drawn ahead
    int given_ = 0;                                   // rows answered so far
    bool failed_ = false;
};
