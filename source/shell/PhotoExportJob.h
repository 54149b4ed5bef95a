#pragma once

#include "canvas/StillPhotoRenderer.h"
#include "core/KwFilePath.h"
#include "core/KwStr.h"

#include <QtCore/QSize>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class KwImageMetadata;
class KwStatus;

// What one photo export needs, taken on the main thread (PhotoExportJob_TakeRequest, MainPanel's
// TakePhotoExportRequest): the source file, a copy of its metadata, the settings and the watermarks'
// snapshot. Nothing in it refers to the store, the settings or the main page, so any thread may run the
// job with it, and several jobs may run at once (a batch).
struct PhotoExportRequest
{
    KwFilePath sourcePath;                     // the photo's file
    KwStr itemType;                            // the item's type identifier (used without an extension)
    std::shared_ptr<KwImageMetadata> metadata; // the item's metadata (a copy); null: read from the file
    StillPhotoSnapshot snapshot;               // the watermarks
    float quality = 0.954f;                    // the lossy quality, 0..1
    // A JPEG is written with optimised Huffman tables and a progressive scan: a smaller file with the
    // same pixels (the "Pressito" setting).
    bool smallerJpeg = false;
    bool stripGPS = false;
    bool keepCreated = false, keepModified = false;
    bool stripAllMetadata = false;       // the export-options watermark's
    bool forceJpeg = false;              // a Facebook share
    bool hiddenTextActive = false;       // a hidden-text watermark is active (a JPEG is refused)
    std::optional<Watermark> hiddenText; // a copy of that watermark's record
    bool censorActive = false;           // a cover watermark is active
    bool requireFaces = true;            // automatic covers fail without faces
    // The fields of the active metadata watermark, the comments and keywords with their tokens expanded.
    struct MetadataTags
    {
        QString author, copyright, keywords, comments;
        bool useCaptionAsTitle = false;
    };
    std::optional<MetadataTags> metadataTags;
    QString versionText; // the application's version text, for the extended attribute
    int itemNumber = 0;  // 1-based, for the batch's log lines
    bool batch = false;
    // A JPEG without crop, filter or cover may be decoded (and turned upright) on a second thread while
    // its rows are drawn and encoded (tests turn it off to compare).
    bool allowStreaming = true;
    // The upright photo's pixel size to render at (the editing command's size rule); 0 x 0: its own.
    QSize photoSize;
};

// What a finished (or failed) job found.
struct PhotoExportOutcome
{
    KwFilePath path;            // the written file (its extension repaired)
    KwStr writtenType;          // the type written
    int64_t faceScanCount = -1; // the render's counter
    bool hiddenTextRefused = false;
    bool streamed = false; // decoded on a second thread while its rows were drawn and encoded
    double renderMs = 0, encodeMs = 0;
};

// The maker's web site, the second line of the written files' application tag.
inline constexpr char kPhotoExportMakerDomain[] = "tessaro.app";

// Fills the request's settings, on the main thread: the lossy quality, GPS and dates from the settings
// record, and from the store's active watermarks the export options, the metadata fields, the hidden
// text and whether a cover is active.
void PhotoExportJob_TakeSettings(PhotoExportRequest* request);

// Writes the watermarked photo to the path: decodes the source upright (one read of the file), edits a
// copy of the metadata, renders the watermarks over it (StillPhotoRenderer with the layer builder),
// encodes with the request's type and quality through the imaging library (a JPEG keeps the source's
// chroma subsampling, Huffman tables not optimised) by the safe save, repairs the extension, refuses a
// JPEG under a hidden-text watermark, sets the file dates and the extended attribute. The status gets the
// units of work of each step and the first failure; cancelled() is asked between steps (a cancel ends
// the open unit as cancelled). Reentrant: any thread, several at once.
bool PhotoExportJob_Run(const PhotoExportRequest& request, const KwFilePath& path, KwStatus* status,
                        const std::function<bool()>& cancelled, PhotoExportOutcome* outcome);

// The photos several exports may have in flight at once (a batch, the editing command's folder): as many as
// the cores less one (the window makes the next items current meanwhile), and at most this much memory
// counted for them together (PhotoExportJob_MemoryEstimate); a photo alone may take more.
inline constexpr int64_t kPhotoExportMemoryBudget = int64_t(1) << 30;
int PhotoExportJob_WorkerLimit();
// The memory one job of the request is counted for: a JPEG decoded while it is drawn and encoded keeps a
// window of its picture (at most a few tens of MiB whatever its size); any other photo its decoded
// picture and the drawn copy.
int64_t PhotoExportJob_MemoryEstimate(const PhotoExportRequest& request);

// The application tag of the written files: "Tessaro+", a line feed and the maker's domain.
QString PhotoExportJob_ApplicationTag();
// The output type for a path: its extension's type, else the item's type; JPEG when forced.
KwStr PhotoExportJob_OutputType(const KwFilePath& path, const KwStr& itemType, bool forceJpeg);
// Edits the metadata for the written file as the request asks (orientation up, application tag, GPS,
// the metadata watermark's fields, dates); with strip-all the result holds only the application tag.
void PhotoExportJob_EditMetadata(const PhotoExportRequest& request, double now, KwImageMetadata* metadata);
