#include "PhotoExportJob.h"

#include "AppSettingsPanel.h"
#include "ExportActivityProvider.h"

#include "canvas/StillPhotoLayerBuilder.h"
#include "core/KwFile.h"
#include "core/KwFileAttr.h"
#include "core/KwFileType.h"
#include "core/KwMainThread.h"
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
#include "model/WatermarkKind.h"
#include "model/WatermarkStore.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <thread>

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

// The photo could not be decoded: the status says so for the source file. Always false.
bool DecodeFailure(KwStatus* status, const KwFilePath& source)
{
    status->SetRelatedFile(source);
    status->EndWorkFailure(KwStr("The photo could not be decoded: the file is damaged or not a photo."));
    return false;
}

} // namespace

int PhotoExportJob_WorkerLimit()
{
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, cores - 1);
}

int64_t PhotoExportJob_MemoryEstimate(const PhotoExportRequest& request)
{
    const bool resized = request.photoSize.width() > 0 && request.photoSize.height() > 0;
    const int64_t width =
        resized ? request.photoSize.width() : int64_t(std::max(request.snapshot.realSize.width, 0.f));
    const int64_t height =
        resized ? request.photoSize.height() : int64_t(std::max(request.snapshot.realSize.height, 0.f));
    const int64_t whole = std::max<int64_t>(width * height * 8, int64_t(16) << 20);
    // The window of the streamed road: the decode's lead, a band being drawn, the file's and the encoded
    // bytes not yet given back.
    const bool streamed = !resized && request.allowStreaming && !request.snapshot.isVideo &&
                          request.itemType.IsEqualNoCase(KwStr(kUTTypeJPEG)) &&
                          !StillPhotoRenderer::NeedsWholePhoto(request.snapshot);
    return streamed ? std::min<int64_t>(whole, int64_t(48) << 20) : whole;
}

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
        (void)metadata->Clone(&empty);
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

void PhotoExportJob_TakeSettings(PhotoExportRequest* request)
{
    KW_ASSERT_MAIN_THREAD();
    request->quality = AppSettingsPanel::GetJpegCompressionLevel();
    request->smallerJpeg = AppSettingsPanel::IsJpegPressitoMode();
    request->stripGPS = AppSettingsPanel::IsStripGPSMode();
    request->keepCreated = AppSettingsPanel::GetKeepOriginalCreatedDate();
    request->keepModified = AppSettingsPanel::GetKeepOriginalModifiedDate();
    request->forceJpeg = ExportActivityProvider::DoesPostToFacebook();
    if (gWatermarkStore) {
        if (const Watermark* options =
                gWatermarkStore->FindLastActiveWatermark(WatermarkDrawing::ExportOptions)) {
            request->quality = options->exportPhotoQuality;
            request->stripGPS = request->stripGPS || options->exportStripGPSMetadata;
            request->stripAllMetadata = options->exportStripAllMetadata;
        }
        if (const Watermark* tags = gWatermarkStore->FindLastActiveWatermark(WatermarkDrawing::Metadata)) {
            PhotoExportRequest::MetadataTags fields;
            fields.author = tags->authorTag.GetQString();
            fields.copyright = tags->copyrightTag.GetQString();
            if (!tags->keywordsTag.IsEmpty())
                fields.keywords = gWatermarkStore->FinalizeWatermarkText(tags->keywordsTag);
            if (!tags->commentsTag.IsEmpty())
                fields.comments = gWatermarkStore->FinalizeWatermarkText(tags->commentsTag);
            fields.useCaptionAsTitle = tags->useCaptionAsTitle;
            request->metadataTags = fields;
        }
        if (const Watermark* hidden =
                gWatermarkStore->FindLastActiveWatermark(WatermarkDrawing::HiddenText)) {
            request->hiddenTextActive = true;
            request->hiddenText = *hidden;
        }
        request->censorActive = gWatermarkStore->FindLastActiveWatermark(WatermarkDrawing::Cover) != nullptr;
    }
    if (!(request->quality > 0 && request->quality <= 1)) request->quality = 0.954f;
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
    KwImageMetadata metadata;
    KwJpegReader::Header header;
    bool isJpeg = false;
    if (!KwImageDecoder::ReadFile(request.sourcePath.GetQString(), &bytes)) {
        status->SetRelatedFile(request.sourcePath);
        status->EndWorkFailure(KwStr("The photo could not be read."));
        return false;
    }
    isJpeg = KwJpegReader::ReadHeader(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                      size_t(bytes.size()), &header);
    const auto readMetadata = [&](const QByteArray& source) {
        if (request.metadata)
            // Metadata that cannot be copied is left out of the export.
            (void)metadata.Clone(request.metadata.get());
        else
            // Metadata that cannot be read is left out of the export.
            (void)metadata.LoadEncoded(source);
        PhotoExportJob_EditMetadata(request, now, &metadata);
    };

    // The encoder's properties: the edited metadata, the source's subsampling, and for a smaller JPEG
    // optimised Huffman tables and a progressive scan (the same pixels in fewer bytes).
    const auto propertiesFor = [&](QSize pixelSize) {
        if (!request.stripAllMetadata) {
            metadata.SetWidth(float(pixelSize.width()));
            metadata.SetHeight(float(pixelSize.height()));
        }
        KwPropDict properties = metadata.GetProperties() ? *metadata.GetProperties() : KwPropDict();
        if (type.IsEqualNoCase(KwStr(kUTTypePNG)) && request.censorActive)
            properties.insert(kCGImageDestinationOptimizeColorForSharing, false);
        if (isJpeg && header.lumaSampling.isValid())
            properties.insert(kKwJpegLumaSampling, header.lumaSampling);
        properties.insert(kKwJpegOptimizeCoding, request.smallerJpeg);
        properties.insert(kKwJpegProgressive, request.smallerJpeg);
        return properties;
    };
    KwStr written;
    bool saved = false;
    std::chrono::steady_clock::time_point encodeStart;

    // A JPEG without crop, filter or cover, written as JPEG: decoded on a thread of its own (turned
    // upright on the way) while this one draws the watermarks band by band and encodes the rows that are
    // final. An upright photo's rows are final as they are decoded; a photo turned a quarter's band by
    // band of its rows; a photo turned upside down's once it is decoded.
    const bool resized = request.photoSize.width() > 0 && request.photoSize.height() > 0;
    const bool streamed = !resized && request.allowStreaming && isJpeg && !header.isCmyk &&
                          int64_t(bytes.size()) >= header.minimumFileBytes && !request.snapshot.isVideo &&
                          type.IsEqualNoCase(KwStr(kUTTypeJPEG)) &&
                          !StillPhotoRenderer::NeedsWholePhoto(request.snapshot);
    if (!streamed) readMetadata(bytes);
    if (streamed) {
        out.streamed = true;
        const int orientation = std::max(1, header.exifOrientation);
        const QSize size = KwJpegReader::TurnedSize(KwJpegReader::OutputSize(header, 0), orientation);
        QImage memory = KwPixelMemoryImage(size.width(), size.height(), QImage::Format_RGB32);
        if (memory.isNull()) {
            status->EndWorkFailure(KW_ERR_NO_MEMORY);
            return false;
        }
        uchar* const pixels = memory.bits();
        const qsizetype stride = memory.bytesPerLine();
        KwRowProgress progress;
        // An export keeps only a window of its picture in memory, alone or beside the other photos of a
        // batch: the decode stays about 16 MiB ahead of the rows asked for (8 MiB in a batch, whose
        // photos are several at once), and the rows encoded are given back (a photo turned a quarter comes
        // in bands, the next decoded while one is encoded).
        // The file's bytes the decode has passed go too, once nothing else shares them (the metadata
        // reader's thread may still hold its copy for a moment; nothing takes a new one).
        const qsizetype lead = qsizetype(request.batch ? 8 : 16) << 20;
        if (orientation != 3 && orientation != 4) progress.SetLead(std::max(64, int(lead / stride)));
        const std::function<void(size_t)> inputRead = [&bytes](size_t passed) {
            // A page's margin before the decoder's place.
            if (passed > 65536 && bytes.isDetached())
                KwPixelMemoryRelease(const_cast<char*>(bytes.constData()), passed - 65536);
        };
        // The metadata is read while the photo decodes, from a copy of the bytes that keeps them from being
        // given back meanwhile.
        QByteArray metadataSource = bytes;
        std::thread decoder([&bytes, pixels, size, stride, orientation, &progress, &inputRead] {
            QImage target(pixels, size.width(), size.height(), stride, QImage::Format_RGB32);
            // A failed decode reaches the bands through the progress.
            (void)KwJpegReader::DecodeInto(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                           size_t(bytes.size()), 0, &target, nullptr, &progress, orientation,
                                           inputRead);
            bytes = QByteArray(); // the file's bytes go once the pixels are out
        });
        readMetadata(metadataSource);
        metadataSource = QByteArray();
        StillPhotoBandRenderer bands(request.snapshot, pixels, size.width(), size.height(), stride, &progress,
                                     &StillPhotoLayerBuilder_Build);
        out.renderMs = MillisecondsSince(renderStart);
        const KwPropDict properties = propertiesFor(size);
        encodeStart = std::chrono::steady_clock::now();
        status->BeginToWork(KwStr("Store watermarked photo in file"));
        const KwImage picture(QImage(pixels, size.width(), size.height(), stride, QImage::Format_RGB32));
        // The JPEG encoder asks for the row after the last one it was given once it has encoded every
        // row above it, which are never read again; a first question for any other row is an encoder
        // that reads the whole picture, which then keeps it all.
        int given = 0;
        const auto rowsReady = [&](int row) {
            if (row == given && row > 0) KwPixelMemoryRelease(pixels, size_t(row) * size_t(stride));
            given = bands.RowsReady(row);
            return given;
        };
        saved = !CancelAsked(cancelled, status) &&
                KwImageEncoder::SaveImage(picture, path, 1.0f - request.quality, type, &properties, status,
                                          &written, rowsReady);
        // The decode ends before its memory goes, whatever the encoder did; a damaged photo writes nothing.
        progress.WaitFor(INT_MAX);
        decoder.join();
        if (bands.DecodeFailed() && !status->IsCancel()) {
            // A damaged photo: the encoder stopped and wrote nothing; the decode is the step that failed.
            status->BeginToWork(KwStr("Decode the photo"));
            return DecodeFailure(status, request.sourcePath);
        }
    } else {
        KwBitmap photo;
        if (!photo.LoadEncoded(bytes, {0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1,
                               request.sourcePath.GetQString()))
            return DecodeFailure(status, request.sourcePath);
        // The size asked for: the upright photo scaled to exactly that many pixels.
        if (resized && QSize(photo.width, photo.height) != request.photoSize) {
            const QImage scaled =
                photo.GetCGImage().scaled(request.photoSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            photo.Free();
            if (scaled.isNull() || !photo.Load(KwImage(scaled), {0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1)) {
                status->EndWorkFailure(KW_ERR_NO_MEMORY);
                return false;
            }
        }
        bytes = QByteArray(); // the file's bytes go before the render needs its memory
        if (CancelAsked(cancelled, status)) return false;

        // The render: the watermarks' own layers over the photo, on this thread.
        StillPhotoResult rendered = StillPhotoRenderer::RenderPhoto(
            request.snapshot, photo, request.requireFaces, &StillPhotoLayerBuilder_Build);
        out.faceScanCount = rendered.faceScanCount;
        out.renderMs = MillisecondsSince(renderStart);
        if (rendered.picture.IsNull()) {
            if (const QString text = StillPhotoRenderer::FaceScanFailureText(rendered.faceScanCount);
                !text.isEmpty())
                status->EndWorkFailure(KwStr(text));
            else if (rendered.outOfMemory)
                status->EndWorkFailure(KW_ERR_NO_MEMORY);
            else
                status->EndWorkFailure(-1);
            return false;
        }
        if (CancelAsked(cancelled, status)) return false;

        // The encode, with the pixel size of the picture written.
        const KwImage& picture = rendered.picture;
        const KwPropDict properties =
            propertiesFor(QSize(int(picture.GetPixelWidth()), int(picture.GetPixelHeight())));
        encodeStart = std::chrono::steady_clock::now();
        status->BeginToWork(KwStr("Store watermarked photo in file"));
        saved = KwImageEncoder::SaveImage(picture, path, 1.0f - request.quality, type, &properties, status,
                                          &written);
    }
    if (request.batch)
        KwPrint("[Ts+ Batch] item %d canvas render: %.0f ms\n", request.itemNumber, out.renderMs);
    // The picture's memory goes back to the system: a batch's workers keep none of it between photos.
    KwPixelMemoryTrim();
    if (!saved) {
        if (!status->IsCancel()) status->EndWorkFailure(-1);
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
                          KwStr("Made with Tessaro+ for Linux\n(%@; %@)", request.versionText,
                                KwStrFormatDateTag(KwGetReferenceTime())));
    if (CancelAsked(cancelled, status)) return false;
    if (status->IsRunning()) status->EndWorkSuccess();
    return true;
}
