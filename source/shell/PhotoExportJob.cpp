#include "PhotoExportJob.h"

#include "canvas/StillPhotoLayerBuilder.h"
#include "core/KwFile.h"
#include "core/KwFileAttr.h"
#include "core/KwFileType.h"
#include "core/KwPrint.h"
#include "core/KwStatus.h"
#include "core/KwStrFormat.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwImageDecoder.h"
#include "imaging/KwImageEncoder.h"
#include "imaging/KwImageMetadata.h"
#include "imaging/KwJpegReader.h"
#include "imaging/KwMetadataKeys.h"
#include "imaging/KwPixelMemory.h"

#include <chrono>

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Ends the open unit as cancelled when a cancel was asked for.
bool CancelAsked(const std::function<bool()>& cancelled, KwStatus* status)
{
    if (!cancelled || !cancelled()) return false;
    status->EndWorkCancel();
    return true;
}

} // namespace

QString PhotoExportJob_ApplicationTag()
{
    return QStringLiteral("Tessaro+\n") + QString::fromLatin1(kPhotoExportMakerDomain);
}

KwStr PhotoExportJob_OutputType(const KwFilePath& path, const KwStr& itemType, bool forceJpeg)
{
    if (forceJpeg) return KwStr(kUTTypeJPEG);
    const QString ext = path.GetPathExtNSString();
    if (!ext.isEmpty()) {
        const KwStr type = KwFileTypeOfExt(KwStr(ext));
        if (!type.IsEmpty()) return type;
    }
    return itemType;
}

void PhotoExportJob_EditMetadata(const PhotoExportRequest& request, double now, KwImageMetadata* metadata)
{
    if (request.stripAllMetadata) {
        KwImageMetadata empty;
        empty.SetApplication(PhotoExportJob_ApplicationTag());
        metadata->Clone(&empty);
        return;
    }
    metadata->SetOrientation(KwImageMetadata::ORIENT_UP);
    metadata->SetApplication(PhotoExportJob_ApplicationTag());
    // Partial location tags go with the rest when the location is incomplete.
    if (request.stripGPS || !metadata->HasLocation()) metadata->RemoveLocation();
    if (const auto& tags = request.metadataTags) {
        if (!tags->author.isEmpty()) metadata->SetAuthor(tags->author);
        if (!tags->copyright.isEmpty()) metadata->SetCopyright(tags->copyright);
        if (!tags->keywords.isEmpty()) metadata->SetKeywords(tags->keywords);
        if (!tags->comments.isEmpty()) metadata->SetComments(tags->comments);
        if (tags->useCaptionAsTitle) {
            const QString title = metadata->GetMultiTagStr(
                {{kCGImagePropertyExifDictionary, kCGImagePropertyExifUserComment},
                 {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCaptionAbstract},
                 {kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFImageDescription}});
            if (!title.isEmpty()) metadata->SetTitle(title);
        }
    }
    if (!request.keepCreated) metadata->SetDateOf('C', now);
    if (!request.keepModified) metadata->SetDateOf('M', now);
}

bool PhotoExportJob_Run(const PhotoExportRequest& request, const KwFilePath& path0, KwStatus* status,
                        const std::function<bool()>& cancelled, PhotoExportOutcome* outcome)
{
    KwStatus localStatus;
    if (!status) status = &localStatus;
    PhotoExportOutcome localOutcome;
    PhotoExportOutcome& out = outcome ? *outcome : localOutcome;
    out = PhotoExportOutcome();
    KwFilePath path = path0;
    out.path = path;
    KwStr type = PhotoExportJob_OutputType(path, request.itemType, request.forceJpeg);

    status->BeginToWork(KwStr("Watermark the photo"));
    if (CancelAsked(cancelled, status)) return false;

    // The source, read once for its pixels, its metadata and its subsampling.
    const double now = KwGetReferenceTime();
    const double sourceCreated = KwFileGetDate(request.sourcePath, 'C');
    const double sourceModified = KwFileGetDate(request.sourcePath, 'M');
    const auto renderStart = std::chrono::steady_clock::now();
    QByteArray bytes;
    KwBitmap photo;
    KwImageMetadata metadata;
    QSize lumaSampling;
    {
        if (!KwImageDecoder::ReadFile(request.sourcePath.GetQString(), &bytes)) {
            status->SetRelatedFile(request.sourcePath);
            status->EndWorkFailure(KwStr("The photo could not be read."));
            return false;
        }
        if (request.metadata)
            metadata.Clone(request.metadata.get());
        else
            metadata.LoadEncoded(bytes);
        KwJpegReader::Header header;
        if (KwJpegReader::ReadHeader(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                     size_t(bytes.size()), &header))
            lumaSampling = header.lumaSampling;
        if (!photo.LoadEncoded(bytes, {0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1,
                               request.sourcePath.GetQString())) {
            status->SetRelatedFile(request.sourcePath);
            status->EndWorkFailure(
                KwStr("The photo could not be decoded: the file is damaged or not a photo."));
            return false;
        }
        bytes = QByteArray(); // the file's bytes go before the render needs its memory
    }
    PhotoExportJob_EditMetadata(request, now, &metadata);
    if (CancelAsked(cancelled, status)) return false;

    // The render: the watermarks' own layers over the photo, on this thread.
    StillPhotoResult rendered = StillPhotoRenderer::RenderPhoto(request.snapshot, photo, request.requireFaces,
                                                                &StillPhotoLayerBuilder_Build);
    out.faceScanCount = rendered.faceScanCount;
    out.renderMs = MillisecondsSince(renderStart);
    if (request.batch)
        KwPrint("[Ts+ Batch] item %d canvas render: %.0f ms\n", request.itemNumber, out.renderMs);
    if (rendered.picture.IsNull()) {
        if (rendered.faceScanCount == -2)
            status->EndWorkFailure(KwStr(
                "Couldn\u2019t scan this photo for faces. Choose Manual to place a cover before exporting"));
        else if (rendered.faceScanCount == 0)
            status->EndWorkFailure(
                KwStr("No faces were found. Choose Manual to place a cover before exporting"));
        else if (rendered.outOfMemory)
            status->EndWorkFailure(KW_ERR_NO_MEMORY);
        else
            status->EndWorkFailure(-1);
        return false;
    }
    if (CancelAsked(cancelled, status)) return false;

    // The encode, with the pixel size of the picture written.
    const KwImage& picture = rendered.picture;
    if (!request.stripAllMetadata) {
        metadata.SetWidth(float(picture.GetPixelWidth()));
        metadata.SetHeight(float(picture.GetPixelHeight()));
    }
    KwPropDict properties = metadata.GetProperties() ? *metadata.GetProperties() : KwPropDict();
    if (type.IsEqualNoCase(KwStr(kUTTypePNG)) && request.censorActive)
        properties.insert(kCGImageDestinationOptimizeColorForSharing, false);
    if (lumaSampling.isValid()) properties.insert(kKwJpegLumaSampling, lumaSampling);
    properties.insert(kKwJpegOptimizeCoding, false);
    const auto encodeStart = std::chrono::steady_clock::now();
    status->BeginToWork(KwStr("Store watermarked photo in file"));
    KwStr written;
    const bool saved =
        KwImageEncoder::SaveImage(picture, path, 1.0f - request.quality, type, &properties, status, &written);
    rendered = StillPhotoResult();
    photo.Free();
    KwPixelMemoryTrim();
    if (!saved) {
        status->EndWorkFailure(-1);
        return false;
    }
    out.encodeMs = MillisecondsSince(encodeStart);
    if (request.batch)
        KwPrint("[Ts+ Batch] item %d image encode: %.0f ms\n", request.itemNumber, out.encodeMs);

    // The extension of the type really written.
    if (!written.IsEmpty() && !written.IsEqualNoCase(type)) {
        KwFilePath repaired = path;
        if (repaired.EnsureValidPathExt() && repaired != path) {
            if (!KwFileMove(path, repaired, status)) return false;
            path = repaired;
        }
        type = written;
    }
    out.path = path;
    out.writtenType = type;
    if (CancelAsked(cancelled, status)) return false;

    // A hidden text cannot be written into a JPEG here: the caller refuses the export.
    if (type.IsEqualNoCase(KwStr(kUTTypeJPEG)) && request.hiddenTextActive) {
        out.hiddenTextRefused = true;
        return false;
    }

    // The file's dates (a creation date cannot be set on Linux) and the extended attribute; failures
    // here are ignored.
    if (request.keepCreated) (void)KwFileSetDate(path, sourceCreated > 0 ? sourceCreated : now, 'C');
    if (request.keepModified) (void)KwFileSetDate(path, sourceModified > 0 ? sourceModified : now, 'M');
    (void)KwFileSetExAttr(path, KwStr("Tessaro+"),
                          KwStr("Made with Tessaro+ for iOS\n(%@; %@)", request.versionText,
                                KwStrFormatDateTag(KwGetReferenceTime())));
    if (CancelAsked(cancelled, status)) return false;
    if (status->IsRunning()) status->EndWorkSuccess();
    return true;
}
