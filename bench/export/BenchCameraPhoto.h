/*
 * Writes the JPEG with its metadata in one step, then has an external tool add the thumbnail to
 * the finished file. Only the first step decides the result, so a photo without a thumbnail still
 * counts as saved.
 */
#pragma once

// Saves a picture as a camera saves a photo: JPEG at quality 0.92, a camera's EXIF (maker, model, aperture,
// exposure, capture date) and, where exiftool is installed, a 160-pixel-wide EXIF thumbnail.

#include "core/KwFilePath.h"
#include "core/KwStr.h"
#include "imaging/KwImage.h"
#include "imaging/KwImageEncoder.h"
#include "imaging/KwImageMetadata.h"
#include "imaging/KwMetadataKeys.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtGui/QImage>

inline bool SaveAsCameraPhoto(const QImage& image, const QString& path)
{
    KwImageMetadata meta;
    meta.SetApplication(QStringLiteral("Camera firmware 1.0"));
    meta.SetDateOf('C', 610027200);
    KwPropDict* tiff = meta.GetSubDict(kCGImagePropertyTIFFDictionary);
    tiff->insert(kCGImagePropertyTIFFMake, QStringLiteral("Canon"));
    tiff->insert(kCGImagePropertyTIFFModel, QStringLiteral("EOS R5"));
    KwPropDict* exif = meta.GetSubDict(kCGImagePropertyExifDictionary);
    exif->insert(kCGImagePropertyExifFNumber, 2.8);
    exif->insert(kCGImagePropertyExifExposureTime, 0.004);
    // The encoder takes the loss, not the quality: 1 - 0.92 = 0.08.
    if (!KwImageEncoder::SaveImage(KwImage(image), KwFilePath(path), 0.08f, KwStr(kUTTypeJPEG),
                                   meta.GetProperties(), nullptr))
        return false;
    const QString thumbnail = path + ".thumb.jpg";
    // Integer arithmetic keeps the proportions, rounding down: 6000 x 4000 gives 160 x 106. The
    // width must not be zero.
    const QImage small = image.scaled(160, 160 * image.height() / image.width(), Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation);
    // The exit code is ignored, since exiftool may be missing. The call waits for the tool to
    // finish, so the temporary file can be removed right after it.
    if (small.save(thumbnail, "JPEG", 85))
        QProcess::execute(QStringLiteral("exiftool"),
                          {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                           "-ThumbnailImage<=" + thumbnail, path});
    QFile::remove(thumbnail);
    return true;
}
