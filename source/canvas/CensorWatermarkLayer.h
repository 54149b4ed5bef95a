#pragma once

#include "platform/KwLayer.h"
#include "redaction/DetectedFaceRegion.h"
#include "redaction/VisionFaceDetector.h"

#include "core/KwService.h"

#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtGui/QImage>

#include <functional>

class Watermark;

// The layer of a cover watermark (kind 14). It draws nothing itself: the record becomes the cover model,
// the cover renderer draws it over the whole displayed image into a picture of that size, and the
// picture becomes the layer's contents. The layer also answers the hit test of its cover.
//
// On the canvas (main thread) automatic covers use the faces of the photo the canvas shows, found once
// per photo by an asynchronous scan and kept in a cache shared by every cover layer. The cache knows its
// photo by the generation number the photo display gives each picture it shows, never by an address.
// For an export the layer is drawn over given pixels and scans them on the calling thread, leaving the
// cache alone.
class CensorWatermarkLayer : public KwLayer
{
    Q_OBJECT

public:
    explicit CensorWatermarkLayer(double watermarkId = 0);
    ~CensorWatermarkLayer() override;

    double GetWatermarkId() const { return censorWatermarkId_; }
    // Stores the id; a record whose picture scale is not above 0.0001 gets 1. Main thread.
    void Init(double watermarkId);

    // Redraws the cover for the canvas: over the canvas's image view (the working photo during an export
    // render), with the shown photo as the pixels blur and pixelate sample. Nothing without the record or
    // with an empty size. Main thread.
    void Update();
    // The same with the facts given: the size to cover, the photo beneath and its generation number.
    void Update(QSizeF size, const QImage& photo, quint64 photoGeneration);

    // Redraws the cover over the given pixels at their size, scanning them for faces when the cover is
    // automatic. record: the cover's record (an export's copy); null reads the store (main thread only).
    // Nothing for a null or empty picture or a missing record. Any thread that owns the layer.
    // (A video frame is scanned by the quick depth: a scan runs for every frame.) False when the cover
    // could not be drawn (a value of the record that is not a finite number): nothing then covers what
    // should be hidden, and an export must fail.
    bool UpdateForSourceImage(const QImage& picture, const Watermark* record = nullptr,
                              VisionFaceDetector::Depth depth = VisionFaceDetector::Depth::Whole);
    // One video frame, the same way.
    void UpdateForVideoFrameImage(const QImage& frame, const Watermark* record = nullptr)
    {
        UpdateForSourceImage(frame, record, VisionFaceDetector::Depth::Quick);
    }

    // Whether the point (the layer's coordinates) lies on the cover, with a margin of 9 points. Main thread.
    bool ContainsCanvasPoint(QPointF point) const;

    // Removes the sublayers and the contents.
    void Free();

    // Forgets the cached faces and their photo; a running scan no longer counts as running. The main
    // page calls it whenever it shows a new photo.
    static void ClearFaceDetectionCache();
    // The cached faces when they belong to the photo of that generation; null otherwise. Main thread.
    static const DetectedFaceList* CachedFaces(quint64 photoGeneration);
    // True while a scan for the canvas runs.
    static bool IsDetectingFaces();

private:
    bool DrawCover(const Watermark& record, QSizeF size, const QImage& photo, const DetectedFaceList& faces);

    double censorWatermarkId_ = 0;
};

// Called on the main thread when a scan for the canvas has filled the face cache (the canvas lays out its
// selected watermark again; installed by KwCanvas_Install); on its default nothing happens.
using CensorFacesDetectedHandler = void (*)();
extern KwService<CensorFacesDetectedHandler> gFacesDetectedHandler;
