#pragma once

#include "KwMediaAssetType.h"

#include "core/KwGeometry.h"
#include "core/KwStatus.h"
#include "core/KwStr.h"
#include "imaging/KwImage.h"
#include "imaging/KwPropDict.h"

#include <QtCore/QUrl>

#include <cstdint>
#include <optional>

// One input item of a picked-media set, as a picker, a drop or the import hands it over.
struct KwMediaAssetDict
{
    // A type identifier: "public.image", "public.movie", a file's own type, or empty (refused by the
    // set's validation).
    KwStr mediaType;
    // The file of an imported copy, or of a library item.
    QUrl mediaURL;
    // The file of a copy made from a picker result.
    QUrl imageURL;
    // The name the user knows the file by, when its copy had to be named otherwise (a name that is
    // no UTF-8); empty: the file's own name.
    KwStr fileName;
    // The folder-library item (its id, KwMediaLibrary), empty for none.
    KwStr libraryItem;
    // Pictures held in memory (null: none); the edited one wins.
    KwImage originalImage;
    KwImage editedImage;
    // Image properties handed in with the item.
    std::optional<KwPropDict> metadata;

    // The picture the item holds in memory: the edited one, else the original one.
    const KwImage& GetImage() const { return editedImage.IsNull() ? originalImage : editedImage; }
};

// The description of one item of a set, kept beside its input item. Only the current item keeps its
// heavy data (metadata, error, preview picture and preview file).
struct KwMediaAssetInfo
{
    int32_t index = 0;                  // position in the set
    double number = 0;                  // position + 1
    bool processed = false;             // a batch has handled the item
    KwMediaAssetType type;              // the cached type; code -1 until worked out
    KwStr typeUTI;                      // the item's type identifier
    KwGSize dimensions{0, 0};           // pixels
    int64_t orientation = -1;           // KwImage orientation; -1 unknown
    int64_t dataSize = 0;               // bytes of the item's file; 0 unknown
    int64_t pixelBytes = 0;             // width x 4 x height
    double duration = -1.0;             // seconds of a video; -1 unknown
    int32_t cloudState = -1;            // -1 unknown, 0 local (the folder library has nothing else)
    double date = 0;                    // seconds since the reference date; 0 unknown
    std::optional<KwPropDict> metadata; // image properties
    KwStr fileName;                     // display file name
    KwStr altFileName;                  // alternate file name
    KwStr libraryAsset;                 // the folder-library item, found at preparation
    KwStr localPath;                    // the prepared local file
    KwStr previewPath;                  // the preview file; deleted when the field is cleared
    double previewTime = 0;             // seconds into a video of the preview frame
    KwImage previewImage;               // the preview while a preparation hands it to its job
    bool busy = false;                  // a preparation runs
    double prepStart = 0;               // when it began (seconds since the reference date); 0 when none runs
    double prepDuration = 0;            // seconds the last preparation took
    KwStatus error;                     // the error of the last preparation (success: none)
    int32_t requestId = 0;              // the running library request, 0 none

    bool HasError() const { return error.IsFailure(); }
};

// The quick description of one folder-library item.
struct KwQuickPHAssetInfo
{
    int64_t mediaType = 0; // 1 image, 2 video, 3 audio
    KwMediaAssetType type;
    double creationDate = 0;
    double modificationDate = 0;
    int64_t byteSize = 0;
    KwGSize dimensions{0, 0};
    double duration = 0;
    int32_t resourceCount = 0;
    KwStr fileName;
    KwStr altFileName;
    KwStr typeUTI;
};
