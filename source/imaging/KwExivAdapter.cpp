/*
 * Translates between the metadata inside picture files and a property dictionary with one
 * sub-dictionary per group. Tables pair dictionary keys with exiv2 keys, and a Kind tells how a
 * value converts. Reading runs on a separate thread with a time limit and sends HEIF data through
 * libheif, other formats through exiv2; it also keeps the source's encoded blocks in the
 * dictionary. Writing first merges entries of those blocks into the target and then writes the
 * dictionary's values over them, so the merge has to come first. The block makers at the end run
 * the same two steps without a picture file.
 */
#include "KwExivAdapter.h"
#include "KwImageDecoder.h"
#include "KwJpegReader.h"
#include "KwMetadataKeys.h"
#include "KwPngMetadata.h"

#include "core/KwPrint.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtGui/QColorSpace>
#include <QtGui/QImageReader>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>
#pragma GCC diagnostic pop

#include <libheif/heif.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// exiv2 0.27 hands out its images and values as std::auto_ptr (Image::AutoPtr, Value::AutoPtr), which
// clang reports as deprecated wherever they are named.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

const char kKwSourceMetadataBlocks[] = "{SourceMetadataBlocks}";

namespace {

// Picks the conversion in ReadExifValue and MakeExifValue. A kind used in kExifRows needs both
// directions unless the default handling by exiv2 type suits it; the lens kinds occur only in
// kReadRows and have no writing side.
enum Kind
{
    KIND_AUTO,      // by the type exiv2 stores: text, number or list of numbers
    KIND_LIST,      // always a list of numbers
    KIND_VERSION,   // four digits "0231" <-> (2, 3, 1)
    KIND_BYTE,      // one undefined byte <-> a number
    KIND_BYTES,     // undefined bytes <-> a list of numbers
    KIND_COMMENT,   // a comment with its character set <-> a text
    KIND_DEGREES,   // degrees, minutes, seconds <-> decimal degrees
    KIND_ALTITUDE,  // altitude and its reference <-> a signed altitude
    KIND_GPS_TIME,  // hours, minutes, seconds <-> "HH:mm:ss"
    KIND_READ_ONLY, // describes the encoded pixels: read, never written
    KIND_LENS_MAX,  // a Canon lens triple (long, short, units per mm) <-> the longest focal length
    KIND_LENS_MIN,  // the same triple <-> the shortest focal length
};

// Ties one dictionary entry to one EXIF entry. ReadExif, WriteExif and MergeSourceExif walk the
// same rows, so a new row takes part in reading, writing and merging at once.
struct ExifRow
{
    const char* group;
    // WriteExif compares this pointer with the key constants by address, so a row has to use the
    // constant itself and not a literal with equal text.
    const char* key;
    const char* exivKey;
    Kind kind;
};

const char* const kTiff = kCGImagePropertyTIFFDictionary;
const char* const kExif = kCGImagePropertyExifDictionary;
const char* const kGps = kCGImagePropertyGPSDictionary;
const char* const kIptc = kCGImagePropertyIPTCDictionary;

// The order of rows matters when writing. Each GPS coordinate follows its reference, so the
// hemisphere derived from a negative coordinate replaces a reference written just before. The date
// stamp follows the time stamp, so a date stamp in the dictionary replaces the date taken from a
// full date-time text. The altitude reference has no row because it is handled together with the
// altitude.
const ExifRow kExifRows[] = {
    {kTiff, kCGImagePropertyTIFFCompression, "Exif.Image.Compression", KIND_READ_ONLY},
    {kTiff, kCGImagePropertyTIFFPhotometricInterpretation, "Exif.Image.PhotometricInterpretation",
     KIND_READ_ONLY},
    {kTiff, kCGImagePropertyTIFFDocumentName, "Exif.Image.DocumentName", KIND_AUTO},
    {kTiff, kCGImagePropertyTIFFImageDescription, "Exif.Image.ImageDescription", KIND_AUTO},
    {kTiff, kCGImagePropertyTIFFMake, "Exif.Image.Make", KIND_AUTO},
    {kTiff, kCGImagePropertyTIFFModel, "Exif.Image.Model", KIND_AUTO},
    {kTiff, kCGImagePropertyTIFFOrientation, "Exif.Image.Orientation", KIND_AUTO},
    {kTiff, kCGImagePropertyTIFFXResolution, "Exif.Image.XResolution", KIND_AUTO},
    {kTiff, kCGImagePropertyTIFFYResolution, "Exif.Image.YResolution", KIND_AUTO},
    {kTiff, kCGImagePropertyTIFFResolutionUnit, "Exif.Image.ResolutionUnit", KIND_AUTO},
    {kTiff, kCGImagePropertyTIFFSoftware, "Exif.Image.Software", KIND_AUTO},
    {kTiff, kCGImagePropertyTIFFTransferFunction, "Exif.Image.TransferFunction", KIND_READ_ONLY},
    {kTiff, kCGImagePropertyTIFFDateTime, "Exif.Image.DateTime", KIND_AUTO},
    {kTiff, kCGImagePropertyTIFFArtist, "Exif.Image.Artist", KIND_AUTO},
    {kTiff, kCGImagePropertyTIFFHostComputer, "Exif.Image.HostComputer", KIND_AUTO},
    {kTiff, kCGImagePropertyTIFFCopyright, "Exif.Image.Copyright", KIND_AUTO},
    {kTiff, kCGImagePropertyTIFFWhitePoint, "Exif.Image.WhitePoint", KIND_LIST},
    {kTiff, kCGImagePropertyTIFFPrimaryChromaticities, "Exif.Image.PrimaryChromaticities", KIND_LIST},

    {kExif, kCGImagePropertyExifExposureTime, "Exif.Photo.ExposureTime", KIND_AUTO},
    {kExif, kCGImagePropertyExifFNumber, "Exif.Photo.FNumber", KIND_AUTO},
    {kExif, kCGImagePropertyExifExposureProgram, "Exif.Photo.ExposureProgram", KIND_AUTO},
    {kExif, kCGImagePropertyExifSpectralSensitivity, "Exif.Photo.SpectralSensitivity", KIND_AUTO},
    {kExif, kCGImagePropertyExifISOSpeedRatings, "Exif.Photo.ISOSpeedRatings", KIND_LIST},
    {kExif, kCGImagePropertyExifSensitivityType, "Exif.Photo.SensitivityType", KIND_AUTO},
    {kExif, kCGImagePropertyExifStandardOutputSensitivity, "Exif.Photo.StandardOutputSensitivity", KIND_AUTO},
    {kExif, kCGImagePropertyExifRecommendedExposureIndex, "Exif.Photo.RecommendedExposureIndex", KIND_AUTO},
    {kExif, kCGImagePropertyExifISOSpeed, "Exif.Photo.ISOSpeed", KIND_AUTO},
    {kExif, kCGImagePropertyExifISOSpeedLatitudeyyy, "Exif.Photo.ISOSpeedLatitudeyyy", KIND_AUTO},
    {kExif, kCGImagePropertyExifISOSpeedLatitudezzz, "Exif.Photo.ISOSpeedLatitudezzz", KIND_AUTO},
    {kExif, kCGImagePropertyExifVersion, "Exif.Photo.ExifVersion", KIND_VERSION},
    {kExif, kCGImagePropertyExifDateTimeOriginal, "Exif.Photo.DateTimeOriginal", KIND_AUTO},
    {kExif, kCGImagePropertyExifDateTimeDigitized, "Exif.Photo.DateTimeDigitized", KIND_AUTO},
    {kExif, kCGImagePropertyExifComponentsConfiguration, "Exif.Photo.ComponentsConfiguration", KIND_BYTES},
    {kExif, kCGImagePropertyExifCompressedBitsPerPixel, "Exif.Photo.CompressedBitsPerPixel", KIND_AUTO},
    {kExif, kCGImagePropertyExifShutterSpeedValue, "Exif.Photo.ShutterSpeedValue", KIND_AUTO},
    {kExif, kCGImagePropertyExifApertureValue, "Exif.Photo.ApertureValue", KIND_AUTO},
    {kExif, kCGImagePropertyExifBrightnessValue, "Exif.Photo.BrightnessValue", KIND_AUTO},
    {kExif, kCGImagePropertyExifExposureBiasValue, "Exif.Photo.ExposureBiasValue", KIND_AUTO},
    {kExif, kCGImagePropertyExifMaxApertureValue, "Exif.Photo.MaxApertureValue", KIND_AUTO},
    {kExif, kCGImagePropertyExifSubjectDistance, "Exif.Photo.SubjectDistance", KIND_AUTO},
    {kExif, kCGImagePropertyExifMeteringMode, "Exif.Photo.MeteringMode", KIND_AUTO},
    {kExif, kCGImagePropertyExifLightSource, "Exif.Photo.LightSource", KIND_AUTO},
    {kExif, kCGImagePropertyExifFlash, "Exif.Photo.Flash", KIND_AUTO},
    {kExif, kCGImagePropertyExifFocalLength, "Exif.Photo.FocalLength", KIND_AUTO},
    {kExif, kCGImagePropertyExifSubjectArea, "Exif.Photo.SubjectArea", KIND_LIST},
    {kExif, kCGImagePropertyExifUserComment, "Exif.Photo.UserComment", KIND_COMMENT},
    {kExif, kCGImagePropertyExifSubsecTime, "Exif.Photo.SubSecTime", KIND_AUTO},
    {kExif, kCGImagePropertyExifSubsecTimeOrginal, "Exif.Photo.SubSecTimeOriginal", KIND_AUTO},
    {kExif, kCGImagePropertyExifSubsecTimeDigitized, "Exif.Photo.SubSecTimeDigitized", KIND_AUTO},
    {kExif, kCGImagePropertyExifFlashPixVersion, "Exif.Photo.FlashpixVersion", KIND_VERSION},
    {kExif, kCGImagePropertyExifColorSpace, "Exif.Photo.ColorSpace", KIND_AUTO},
    {kExif, kCGImagePropertyExifPixelXDimension, "Exif.Photo.PixelXDimension", KIND_AUTO},
    {kExif, kCGImagePropertyExifPixelYDimension, "Exif.Photo.PixelYDimension", KIND_AUTO},
    {kExif, kCGImagePropertyExifRelatedSoundFile, "Exif.Photo.RelatedSoundFile", KIND_AUTO},
    {kExif, kCGImagePropertyExifFlashEnergy, "Exif.Photo.FlashEnergy", KIND_AUTO},
    {kExif, kCGImagePropertyExifFocalPlaneXResolution, "Exif.Photo.FocalPlaneXResolution", KIND_AUTO},
    {kExif, kCGImagePropertyExifFocalPlaneYResolution, "Exif.Photo.FocalPlaneYResolution", KIND_AUTO},
    {kExif, kCGImagePropertyExifFocalPlaneResolutionUnit, "Exif.Photo.FocalPlaneResolutionUnit", KIND_AUTO},
    {kExif, kCGImagePropertyExifSubjectLocation, "Exif.Photo.SubjectLocation", KIND_LIST},
    {kExif, kCGImagePropertyExifExposureIndex, "Exif.Photo.ExposureIndex", KIND_AUTO},
    {kExif, kCGImagePropertyExifSensingMethod, "Exif.Photo.SensingMethod", KIND_AUTO},
    {kExif, kCGImagePropertyExifFileSource, "Exif.Photo.FileSource", KIND_BYTE},
    {kExif, kCGImagePropertyExifSceneType, "Exif.Photo.SceneType", KIND_BYTE},
    {kExif, kCGImagePropertyExifCustomRendered, "Exif.Photo.CustomRendered", KIND_AUTO},
    {kExif, kCGImagePropertyExifExposureMode, "Exif.Photo.ExposureMode", KIND_AUTO},
    {kExif, kCGImagePropertyExifWhiteBalance, "Exif.Photo.WhiteBalance", KIND_AUTO},
    {kExif, kCGImagePropertyExifDigitalZoomRatio, "Exif.Photo.DigitalZoomRatio", KIND_AUTO},
    {kExif, kCGImagePropertyExifFocalLenIn35mmFilm, "Exif.Photo.FocalLengthIn35mmFilm", KIND_AUTO},
    {kExif, kCGImagePropertyExifSceneCaptureType, "Exif.Photo.SceneCaptureType", KIND_AUTO},
    {kExif, kCGImagePropertyExifGainControl, "Exif.Photo.GainControl", KIND_AUTO},
    {kExif, kCGImagePropertyExifContrast, "Exif.Photo.Contrast", KIND_AUTO},
    {kExif, kCGImagePropertyExifSaturation, "Exif.Photo.Saturation", KIND_AUTO},
    {kExif, kCGImagePropertyExifSharpness, "Exif.Photo.Sharpness", KIND_AUTO},
    {kExif, kCGImagePropertyExifSubjectDistRange, "Exif.Photo.SubjectDistanceRange", KIND_AUTO},
    {kExif, kCGImagePropertyExifImageUniqueID, "Exif.Photo.ImageUniqueID", KIND_AUTO},
    {kExif, kCGImagePropertyExifCameraOwnerName, "Exif.Photo.CameraOwnerName", KIND_AUTO},
    {kExif, kCGImagePropertyExifBodySerialNumber, "Exif.Photo.BodySerialNumber", KIND_AUTO},
    {kExif, kCGImagePropertyExifLensSpecification, "Exif.Photo.LensSpecification", KIND_LIST},
    {kExif, kCGImagePropertyExifLensMake, "Exif.Photo.LensMake", KIND_AUTO},
    {kExif, kCGImagePropertyExifLensModel, "Exif.Photo.LensModel", KIND_AUTO},
    {kExif, kCGImagePropertyExifLensSerialNumber, "Exif.Photo.LensSerialNumber", KIND_AUTO},
    {kExif, kCGImagePropertyExifGamma, "Exif.Photo.Gamma", KIND_AUTO},

    {kGps, kCGImagePropertyGPSVersion, "Exif.GPSInfo.GPSVersionID", KIND_LIST},
    {kGps, kCGImagePropertyGPSLatitudeRef, "Exif.GPSInfo.GPSLatitudeRef", KIND_AUTO},
    {kGps, kCGImagePropertyGPSLatitude, "Exif.GPSInfo.GPSLatitude", KIND_DEGREES},
    {kGps, kCGImagePropertyGPSLongitudeRef, "Exif.GPSInfo.GPSLongitudeRef", KIND_AUTO},
    {kGps, kCGImagePropertyGPSLongitude, "Exif.GPSInfo.GPSLongitude", KIND_DEGREES},
    {kGps, kCGImagePropertyGPSAltitude, "Exif.GPSInfo.GPSAltitude", KIND_ALTITUDE},
    {kGps, kCGImagePropertyGPSTimeStamp, "Exif.GPSInfo.GPSTimeStamp", KIND_GPS_TIME},
    {kGps, kCGImagePropertyGPSSatellites, "Exif.GPSInfo.GPSSatellites", KIND_AUTO},
    {kGps, kCGImagePropertyGPSStatus, "Exif.GPSInfo.GPSStatus", KIND_AUTO},
    {kGps, kCGImagePropertyGPSMeasureMode, "Exif.GPSInfo.GPSMeasureMode", KIND_AUTO},
    {kGps, kCGImagePropertyGPSDOP, "Exif.GPSInfo.GPSDOP", KIND_AUTO},
    {kGps, kCGImagePropertyGPSSpeedRef, "Exif.GPSInfo.GPSSpeedRef", KIND_AUTO},
    {kGps, kCGImagePropertyGPSSpeed, "Exif.GPSInfo.GPSSpeed", KIND_AUTO},
    {kGps, kCGImagePropertyGPSTrackRef, "Exif.GPSInfo.GPSTrackRef", KIND_AUTO},
    {kGps, kCGImagePropertyGPSTrack, "Exif.GPSInfo.GPSTrack", KIND_AUTO},
    {kGps, kCGImagePropertyGPSImgDirectionRef, "Exif.GPSInfo.GPSImgDirectionRef", KIND_AUTO},
    {kGps, kCGImagePropertyGPSImgDirection, "Exif.GPSInfo.GPSImgDirection", KIND_AUTO},
    {kGps, kCGImagePropertyGPSDestLatitudeRef, "Exif.GPSInfo.GPSDestLatitudeRef", KIND_AUTO},
    {kGps, kCGImagePropertyGPSDestLatitude, "Exif.GPSInfo.GPSDestLatitude", KIND_DEGREES},
    {kGps, kCGImagePropertyGPSDestLongitudeRef, "Exif.GPSInfo.GPSDestLongitudeRef", KIND_AUTO},
    {kGps, kCGImagePropertyGPSDestLongitude, "Exif.GPSInfo.GPSDestLongitude", KIND_DEGREES},
    {kGps, kCGImagePropertyGPSDestBearingRef, "Exif.GPSInfo.GPSDestBearingRef", KIND_AUTO},
    {kGps, kCGImagePropertyGPSDestBearing, "Exif.GPSInfo.GPSDestBearing", KIND_AUTO},
    {kGps, kCGImagePropertyGPSDestDistanceRef, "Exif.GPSInfo.GPSDestDistanceRef", KIND_AUTO},
    {kGps, kCGImagePropertyGPSDestDistance, "Exif.GPSInfo.GPSDestDistance", KIND_AUTO},
    {kGps, kCGImagePropertyGPSProcessingMethod, "Exif.GPSInfo.GPSProcessingMethod", KIND_COMMENT},
    {kGps, kCGImagePropertyGPSAreaInformation, "Exif.GPSInfo.GPSAreaInformation", KIND_COMMENT},
    {kGps, kCGImagePropertyGPSDateStamp, "Exif.GPSInfo.GPSDateStamp", KIND_AUTO},
    {kGps, kCGImagePropertyGPSDifferental, "Exif.GPSInfo.GPSDifferential", KIND_AUTO},
};

// The groups that are only read: what a camera, a raw format or the XMP auxiliary namespace says of
// the shot. Each key is read from the first of its sources (blank-separated EXIF or XMP keys) that the
// file holds. The CIFF group describes Canon's own raw files (CRW), whose entries exiv2 reads as
// Canon maker-note keys; other Canon files get the same keys as the MakerCanon group.
struct ReadRow
{
    const char* group;
    const char* key;
    // Ordered by preference: the first source that yields a usable value ends the search.
    const char* sources;
    Kind kind;
};

// ReadCameraGroups compares the group pointers of the rows with kCiff and kCanon by address, so
// the rows use these constants.
const char* const kExifAux = kCGImagePropertyExifAuxDictionary;
const char* const kCiff = kCGImagePropertyCIFFDictionary;
const char* const kDng = kCGImagePropertyDNGDictionary;
const char* const kCanon = kCGImagePropertyMakerCanonDictionary;
const char* const kNikon = kCGImagePropertyMakerNikonDictionary;

// These rows have no writing side. Their values can still reach another file through the kept
// source blocks, since MergeSourceExif and MergeSourceXmp carry entries that no dictionary group
// decides.
const ReadRow kReadRows[] = {
    {kExifAux, kCGImagePropertyExifAuxLensInfo,
     "Xmp.aux.LensInfo Exif.Photo.LensSpecification Exif.Nikon3.Lens", KIND_LIST},
    {kExifAux, kCGImagePropertyExifAuxLensModel, "Xmp.aux.Lens Exif.Photo.LensModel Exif.Canon.LensModel",
     KIND_AUTO},
    {kExifAux, kCGImagePropertyExifAuxSerialNumber,
     "Xmp.aux.SerialNumber Exif.Photo.BodySerialNumber Exif.Canon.SerialNumber Exif.Nikon3.SerialNumber",
     KIND_AUTO},
    {kExifAux, kCGImagePropertyExifAuxLensID, "Xmp.aux.LensID Exif.CanonCs.LensType Exif.Nikon3.LensType",
     KIND_AUTO},
    {kExifAux, kCGImagePropertyExifAuxLensSerialNumber,
     "Xmp.aux.LensSerialNumber Exif.Photo.LensSerialNumber", KIND_AUTO},
    {kExifAux, kCGImagePropertyExifAuxImageNumber, "Xmp.aux.ImageNumber Exif.Canon.FileNumber", KIND_AUTO},
    {kExifAux, kCGImagePropertyExifAuxFlashCompensation, "Xmp.aux.FlashCompensation Exif.CanonSi.FlashBias",
     KIND_AUTO},
    {kExifAux, kCGImagePropertyExifAuxOwnerName,
     "Xmp.aux.OwnerName Exif.Photo.CameraOwnerName Exif.Canon.OwnerName", KIND_AUTO},
    {kExifAux, kCGImagePropertyExifAuxFirmware, "Xmp.aux.Firmware Exif.Canon.FirmwareVersion", KIND_AUTO},

    {kCiff, kCGImagePropertyCIFFDescription, "Exif.Photo.UserComment", KIND_COMMENT},
    {kCiff, kCGImagePropertyCIFFFirmware, "Exif.Canon.FirmwareVersion", KIND_AUTO},
    {kCiff, kCGImagePropertyCIFFOwnerName, "Exif.Canon.OwnerName", KIND_AUTO},
    {kCiff, kCGImagePropertyCIFFImageName, "Exif.Canon.ImageType", KIND_AUTO},
    {kCiff, kCGImagePropertyCIFFSelfTimingTime, "Exif.CanonCs.Selftimer", KIND_AUTO},
    {kCiff, kCGImagePropertyCIFFCameraSerialNumber, "Exif.Canon.SerialNumber", KIND_AUTO},
    {kCiff, kCGImagePropertyCIFFImageSerialNumber, "Exif.Canon.FileNumber", KIND_AUTO},
    {kCiff, kCGImagePropertyCIFFContinuousDrive, "Exif.CanonCs.DriveMode", KIND_AUTO},
    {kCiff, kCGImagePropertyCIFFFocusMode, "Exif.CanonCs.FocusMode", KIND_AUTO},
    {kCiff, kCGImagePropertyCIFFMeteringMode, "Exif.CanonCs.MeteringMode", KIND_AUTO},
    {kCiff, kCGImagePropertyCIFFShootingMode, "Exif.CanonCs.EasyMode", KIND_AUTO},
    {kCiff, kCGImagePropertyCIFFLensModel, "Exif.Canon.LensModel", KIND_AUTO},
    {kCiff, kCGImagePropertyCIFFLensMaxMM, "Exif.CanonCs.Lens", KIND_LENS_MAX},
    {kCiff, kCGImagePropertyCIFFLensMinMM, "Exif.CanonCs.Lens", KIND_LENS_MIN},
    {kCiff, kCGImagePropertyCIFFWhiteBalanceIndex, "Exif.CanonSi.WhiteBalance", KIND_AUTO},
    {kCiff, kCGImagePropertyCIFFFlashExposureComp, "Exif.CanonSi.FlashBias", KIND_AUTO},
    {kCiff, kCGImagePropertyCIFFMeasuredEV, "Exif.CanonSi.MeasuredEV", KIND_AUTO},

    {kDng, kCGImagePropertyDNGVersion, "Exif.Image.DNGVersion", KIND_LIST},
    {kDng, kCGImagePropertyDNGBackwardVersion, "Exif.Image.DNGBackwardVersion", KIND_LIST},
    {kDng, kCGImagePropertyDNGUniqueCameraModel, "Exif.Image.UniqueCameraModel", KIND_AUTO},
    {kDng, kCGImagePropertyDNGLocalizedCameraModel, "Exif.Image.LocalizedCameraModel", KIND_AUTO},
    {kDng, kCGImagePropertyDNGCameraSerialNumber, "Exif.Image.CameraSerialNumber", KIND_AUTO},
    {kDng, kCGImagePropertyDNGLensInfo, "Exif.Image.LensInfo", KIND_LIST},

    {kCanon, kCGImagePropertyMakerCanonOwnerName, "Exif.Canon.OwnerName", KIND_AUTO},
    {kCanon, kCGImagePropertyMakerCanonCameraSerialNumber, "Exif.Canon.SerialNumber", KIND_AUTO},
    {kCanon, kCGImagePropertyMakerCanonImageSerialNumber, "Exif.Canon.FileNumber", KIND_AUTO},
    {kCanon, kCGImagePropertyMakerCanonFlashExposureComp, "Exif.CanonSi.FlashBias", KIND_AUTO},
    {kCanon, kCGImagePropertyMakerCanonContinuousDrive, "Exif.CanonCs.DriveMode", KIND_AUTO},
    {kCanon, kCGImagePropertyMakerCanonLensModel, "Exif.Canon.LensModel", KIND_AUTO},
    {kCanon, kCGImagePropertyMakerCanonFirmware, "Exif.Canon.FirmwareVersion", KIND_AUTO},
    {kCanon, kCGImagePropertyMakerCanonAspectRatioInfo, "Exif.Canon.AspectInfo", KIND_LIST},

    {kNikon, kCGImagePropertyMakerNikonISOSetting, "Exif.Nikon3.ISOSpeed", KIND_LIST},
    {kNikon, kCGImagePropertyMakerNikonColorMode, "Exif.Nikon3.ColorMode", KIND_AUTO},
    {kNikon, kCGImagePropertyMakerNikonQuality, "Exif.Nikon3.Quality", KIND_AUTO},
    {kNikon, kCGImagePropertyMakerNikonWhiteBalanceMode, "Exif.Nikon3.WhiteBalance", KIND_AUTO},
    {kNikon, kCGImagePropertyMakerNikonSharpenMode, "Exif.Nikon3.Sharpening", KIND_AUTO},
    {kNikon, kCGImagePropertyMakerNikonFocusMode, "Exif.Nikon3.Focus", KIND_AUTO},
    {kNikon, kCGImagePropertyMakerNikonFlashSetting, "Exif.Nikon3.FlashSetting", KIND_AUTO},
    {kNikon, kCGImagePropertyMakerNikonISOSelection, "Exif.Nikon3.ISOSelection", KIND_AUTO},
    {kNikon, kCGImagePropertyMakerNikonFlashExposureComp, "Exif.Nikon3.FlashExposureComp", KIND_BYTES},
    {kNikon, kCGImagePropertyMakerNikonImageAdjustment, "Exif.Nikon3.ImageAdjustment", KIND_AUTO},
    {kNikon, kCGImagePropertyMakerNikonLensAdapter, "Exif.Nikon3.AuxiliaryLens", KIND_AUTO},
    {kNikon, kCGImagePropertyMakerNikonLensType, "Exif.Nikon3.LensType", KIND_BYTE},
    {kNikon, kCGImagePropertyMakerNikonLensInfo, "Exif.Nikon3.Lens", KIND_LIST},
    {kNikon, kCGImagePropertyMakerNikonFocusDistance, "Exif.Nikon3.FocusDistance", KIND_AUTO},
    {kNikon, kCGImagePropertyMakerNikonDigitalZoom, "Exif.Nikon3.DigitalZoom", KIND_AUTO},
    {kNikon, kCGImagePropertyMakerNikonShootingMode, "Exif.Nikon3.ShootingMode", KIND_AUTO},
    {kNikon, kCGImagePropertyMakerNikonCameraSerialNumber, "Exif.Nikon3.SerialNumber", KIND_AUTO},
    {kNikon, kCGImagePropertyMakerNikonShutterCount, "Exif.Nikon3.ShutterCount", KIND_AUTO},
};

// Holds 1 for an altitude below sea level and 0 for one above; ReadExif and WriteExif turn it into
// the sign of the altitude and back.
const char kAltitudeRefKey[] = "Exif.GPSInfo.GPSAltitudeRef";
// Read into the top-level orientation as well as the TIFF group; on writing, the top-level value
// has the last word.
const char kOrientationKey[] = "Exif.Image.Orientation";

// Ties one dictionary entry of the IPTC group to one IPTC data set; ReadIptc, WriteIptc and
// MergeSourceIptc share the rows.
struct IptcRow
{
    const char* key;
    const char* iptcKey;
    bool list; // always a list (the entry may repeat)
};

// Supplemental categories and keywords stay lists even with one value. The other rows give a plain
// text, and a list only when the file repeats the entry.
const IptcRow kIptcRows[] = {
    {kCGImagePropertyIPTCObjectName, "Iptc.Application2.ObjectName", false},
    {kCGImagePropertyIPTCEditStatus, "Iptc.Application2.EditStatus", false},
    {kCGImagePropertyIPTCUrgency, "Iptc.Application2.Urgency", false},
    {kCGImagePropertyIPTCCategory, "Iptc.Application2.Category", false},
    {kCGImagePropertyIPTCSupplementalCategory, "Iptc.Application2.SuppCategory", true},
    {kCGImagePropertyIPTCFixtureIdentifier, "Iptc.Application2.FixtureId", false},
    {kCGImagePropertyIPTCKeywords, "Iptc.Application2.Keywords", true},
    {kCGImagePropertyIPTCContentLocationCode, "Iptc.Application2.LocationCode", false},
    {kCGImagePropertyIPTCContentLocationName, "Iptc.Application2.LocationName", false},
    {kCGImagePropertyIPTCReleaseDate, "Iptc.Application2.ReleaseDate", false},
    {kCGImagePropertyIPTCReleaseTime, "Iptc.Application2.ReleaseTime", false},
    {kCGImagePropertyIPTCExpirationDate, "Iptc.Application2.ExpirationDate", false},
    {kCGImagePropertyIPTCSpecialInstructions, "Iptc.Application2.SpecialInstructions", false},
    {kCGImagePropertyIPTCActionAdvised, "Iptc.Application2.ActionAdvised", false},
    {kCGImagePropertyIPTCReferenceService, "Iptc.Application2.ReferenceService", false},
    {kCGImagePropertyIPTCReferenceDate, "Iptc.Application2.ReferenceDate", false},
    {kCGImagePropertyIPTCReferenceNumber, "Iptc.Application2.ReferenceNumber", false},
    {kCGImagePropertyIPTCDateCreated, "Iptc.Application2.DateCreated", false},
    {kCGImagePropertyIPTCTimeCreated, "Iptc.Application2.TimeCreated", false},
    {kCGImagePropertyIPTCDigitalCreationDate, "Iptc.Application2.DigitizationDate", false},
    {kCGImagePropertyIPTCDigitalCreationTime, "Iptc.Application2.DigitizationTime", false},
    {kCGImagePropertyIPTCOriginatingProgram, "Iptc.Application2.Program", false},
    {kCGImagePropertyIPTCProgramVersion, "Iptc.Application2.ProgramVersion", false},
    {kCGImagePropertyIPTCObjectCycle, "Iptc.Application2.ObjectCycle", false},
    {kCGImagePropertyIPTCByline, "Iptc.Application2.Byline", false},
    {kCGImagePropertyIPTCBylineTitle, "Iptc.Application2.BylineTitle", false},
    {kCGImagePropertyIPTCCity, "Iptc.Application2.City", false},
    {kCGImagePropertyIPTCSubLocation, "Iptc.Application2.SubLocation", false},
    {kCGImagePropertyIPTCProvinceState, "Iptc.Application2.ProvinceState", false},
    {kCGImagePropertyIPTCCountryPrimaryLocationCode, "Iptc.Application2.CountryCode", false},
    {kCGImagePropertyIPTCCountryPrimaryLocationName, "Iptc.Application2.CountryName", false},
    {kCGImagePropertyIPTCOriginalTransmissionReference, "Iptc.Application2.TransmissionReference", false},
    {kCGImagePropertyIPTCHeadline, "Iptc.Application2.Headline", false},
    {kCGImagePropertyIPTCCredit, "Iptc.Application2.Credit", false},
    {kCGImagePropertyIPTCSource, "Iptc.Application2.Source", false},
    {kCGImagePropertyIPTCCopyrightNotice, "Iptc.Application2.Copyright", false},
    {kCGImagePropertyIPTCContact, "Iptc.Application2.Contact", false},
    {kCGImagePropertyIPTCCaptionAbstract, "Iptc.Application2.Caption", false},
    {kCGImagePropertyIPTCWriterEditor, "Iptc.Application2.Writer", false},
    {kCGImagePropertyIPTCImageType, "Iptc.Application2.ImageType", false},
    {kCGImagePropertyIPTCImageOrientation, "Iptc.Application2.ImageOrientation", false},
    {kCGImagePropertyIPTCLanguageIdentifier, "Iptc.Application2.Language", false},
};

// The XMP toolkit behind exiv2 is shared by all threads; exiv2 takes this lock around its use.
void LockXmp(void* data, bool lock)
{
    // data is the mutex that SetUpExiv2 registers. Being recursive, it lets a thread that already
    // holds it lock it again instead of blocking on itself.
    auto* mutex = static_cast<std::recursive_mutex*>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

// exiv2 keeps process-wide state for XMP and for its log: set it up once. HEIF files are read
// through libheif, not through exiv2's own reader.
void SetUpExiv2()
{
    // Concurrent first callers wait here until one of them has finished the set-up, so none goes
    // on with exiv2 half prepared.
    static std::once_flag once;
    // Static, because exiv2 keeps the pointer to it after this function has returned.
    static std::recursive_mutex xmpLock;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize(&LockXmp, &xmpLock);
        // Silences exiv2's own log; failures still arrive as exceptions or return codes, which the
        // callers handle.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    });
}

// Reading.

double RationalToDouble(const Exiv2::Rational& r)
{
    // A zero denominator, as in 0/0, reads as 0 instead of infinity or not-a-number; 1/200 reads
    // as 0.005.
    return r.second == 0 ? 0.0 : static_cast<double>(r.first) / static_cast<double>(r.second);
}

bool IsRationalType(Exiv2::TypeId type)
{
    return type == Exiv2::unsignedRational || type == Exiv2::signedRational;
}

// Types that NumberAt reads as whole numbers and MakeExifValue rounds when writing. Undefined
// bytes are not among them: they have a meaning only through the row's kind.
bool IsIntegerType(Exiv2::TypeId type)
{
    switch (type) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::tiffIfd: return true;
    default: return false;
    }
}

QString TextOf(const std::string& text)
{
    // Stored texts may end in one or more NUL characters: "ABC" followed by two of them reads as
    // "ABC", and anything behind the first one is dropped.
    std::string::size_type end = text.find('\0');
    QString result =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(end == std::string::npos ? text.size() : end));
    // A text of blanks alone becomes an empty text, which is still a valid value for ReadExif but
    // makes ReadCameraGroups try the next source. Other texts keep their surrounding blanks.
    return result.trimmed().isEmpty() ? QString("") : result;
}

// Keeps whole numbers as integers and turns fractions and floating-point values into doubles. The
// index must be below the value's count.
QVariant NumberAt(const Exiv2::Value& value, long i)
{
    if (IsRationalType(value.typeId())) return RationalToDouble(value.toRational(i));
    if (IsIntegerType(value.typeId())) return static_cast<qlonglong>(value.toLong(i));
    return static_cast<double>(value.toFloat(i));
}

// Converts a stored value for the dictionary. An invalid result means that the entry has nothing
// usable, and the callers then leave the key out. KIND_ALTITUDE gets the plain number here; its
// sign needs a second entry, which ReadExif looks up.
QVariant ReadExifValue(const Exiv2::Exifdatum& datum, Kind kind)
{
    const Exiv2::Value& value = datum.value();
    const long count = value.count();
    const Exiv2::TypeId type = value.typeId();
    switch (kind) {
    case KIND_VERSION: {
        // Stored as four undefined bytes (ASCII digits), which exiv2 prints as numbers: read the bytes.
        std::string digits;
        if (type == Exiv2::undefined || type == Exiv2::unsignedByte) {
            for (long i = 0; i < count; ++i) digits += static_cast<char>(value.toLong(i));
        } else {
            digits = value.toString();
        }
        // Anything but four leading digits gives no value rather than a wrong version.
        if (digits.size() < 4 ||
            !std::all_of(digits.begin(), digits.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
            return {};
        // Trailing zeros are dropped, but two parts remain at least: "0230" gives (2, 3) and
        // "0100" gives (1, 0). MakeExifValue fills the missing parts with zeros again.
        QVariantList parts{QString::fromStdString(digits.substr(0, 2)).toInt(), digits[2] - '0',
                           digits[3] - '0'};
        while (parts.size() > 2 && parts.last().toInt() == 0) parts.removeLast();
        return parts;
    }
    // Further bytes are ignored; an entry without bytes has no value.
    case KIND_BYTE: return count > 0 ? QVariant(static_cast<qlonglong>(value.toLong(0))) : QVariant();
    case KIND_BYTES: {
        QVariantList bytes;
        for (long i = 0; i < count; ++i) bytes.append(static_cast<qlonglong>(value.toLong(i)));
        return bytes;
    }
    case KIND_COMMENT: {
        // comment() answers the text without the "charset=" prefix that toString would put before
        // it.
        if (const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&value))
            return TextOf(comment->comment());
        return TextOf(value.toString());
    }
    case KIND_DEGREES: {
        // Other types cannot hold the three fractions, so they give no coordinate.
        if (count < 1 || !IsRationalType(type)) return {};
        double degrees = 0;
        double unit = 1;
        // The parts count as 1, 1/60 and 1/3600 of a degree: 48/1, 51/1, 3024/100 gives 48 + 0.85
        // + 0.0084 = 48.8584. Missing minutes or seconds count as nothing. The hemisphere is not
        // applied; it stays in the reference's own entry.
        for (long i = 0; i < count && i < 3; ++i, unit *= 60)
            degrees += RationalToDouble(value.toRational(i)) / unit;
        return degrees;
    }
    case KIND_LENS_MAX:
    case KIND_LENS_MIN: {
        if (count < 2) return {};
        // A missing or non-positive third number counts as one unit per millimetre. The triple
        // (700, 180, 10) gives 70 as the longest and 18 as the shortest focal length.
        const double units = count > 2 && value.toLong(2) > 0 ? double(value.toLong(2)) : 1.0;
        return double(value.toLong(kind == KIND_LENS_MAX ? 0 : 1)) / units;
    }
    case KIND_GPS_TIME: {
        // Without all three parts the stored text is passed on as it is.
        if (count < 3) return TextOf(value.toString());
        const double h = RationalToDouble(value.toRational(0));
        const double m = RationalToDouble(value.toRational(1));
        const double s = RationalToDouble(value.toRational(2));
        // Fractions of a second are cut off: 12/1, 30/1, 4550/100 reads as "12:30:45".
        return QString::asprintf("%02d:%02d:%02d", static_cast<int>(h), static_cast<int>(m),
                                 static_cast<int>(s));
    }
    default: break;
    }
    // The remaining kinds go by the stored type, texts first, since they have no numbers to list.
    if (type == Exiv2::asciiString || type == Exiv2::string) return TextOf(value.toString());
    // Raw bytes whose row names no kind for them cannot be interpreted, so the entry is left out.
    if (type == Exiv2::undefined || type == Exiv2::comment) return {};
    if (count < 1) return {};
    // A single number stands alone unless the row asks for a list: an ISO speed rating of 100
    // becomes (100), an orientation of 6 stays 6.
    if (count == 1 && kind != KIND_LIST) return NumberAt(value, 0);
    QVariantList list;
    for (long i = 0; i < count; ++i) list.append(NumberAt(value, i));
    return list;
}

KwPropDict* SubDict(KwPropDict* properties, const char* group)
{
    // Creates the entry when it is missing. An entry that is no dictionary is replaced by an empty
    // one.
    QVariant& entry = (*properties)[QString::fromLatin1(group)];
    if (entry.typeId() != QMetaType::QVariantMap) entry = KwPropDict();
    // Points to the dictionary held inside the variant, so inserts reach properties directly. Use
    // the pointer at once: a later change of properties may move or replace the entry.
    return static_cast<KwPropDict*>(entry.data());
}

// Fills the TIFF, EXIF and GPS groups by walking kExifRows. SubDict is called only once a value
// exists, so a file without GPS entries gets no GPS group, and a missing group later tells the
// writers to take those entries away.
void ReadExif(const Exiv2::ExifData& exif, KwPropDict* properties)
{
    for (const ExifRow& row : kExifRows) {
        const auto it = exif.findKey(Exiv2::ExifKey(row.exivKey));
        // Most files hold only some of the entries; the others leave no trace in the dictionary.
        if (it == exif.end()) continue;
        QVariant value = ReadExifValue(*it, row.kind);
        if (!value.isValid()) continue;
        if (row.kind == KIND_ALTITUDE) {
            // Below sea level reads as a negative altitude.
            const auto ref = exif.findKey(Exiv2::ExifKey(kAltitudeRefKey));
            if (ref != exif.end() && ref->count() > 0) {
                const long below = ref->toLong(0);
                // The reference is kept as an entry of its own besides giving the altitude its
                // sign.
                SubDict(properties, kGps)
                    ->insert(kCGImagePropertyGPSAltitudeRef, static_cast<qlonglong>(below));
                // With reference 1, a stored 120 reads as -120. Taking the absolute value first
                // keeps an already negative number negative instead of flipping it.
                if (below == 1) value = -std::fabs(value.toDouble());
            }
        }
        SubDict(properties, row.group)->insert(QString::fromLatin1(row.key), value);
    }
    // Copied to the top level too, where WriteExif and MergeSourceXmp look for the orientation to
    // write.
    const auto orientation = exif.findKey(Exiv2::ExifKey(kOrientationKey));
    if (orientation != exif.end() && orientation->count() > 0) {
        properties->insert(kCGImagePropertyOrientation, static_cast<qlonglong>(orientation->toLong(0)));
    }
}

// A number or a list of numbers from an XMP text ("24/1 70/1 28/10 4/1", "7"); else the text.
QVariant XmpValue(const Exiv2::Xmpdatum& datum, Kind kind)
{
    const QString text = TextOf(datum.toString());
    // An invalid value lets ReadCameraGroups try the next source.
    if (text.isEmpty()) return {};
    QVariantList numbers;
    for (const QString& part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        double number = 0;
        if (part.contains(QLatin1Char('/'))) {
            // The denominator is parsed first: if it is zero or no number, ok becomes false and
            // the whole entry stays a text, as with "0/0".
            const double over = part.section(QLatin1Char('/'), 1, 1).toDouble(&ok);
            if (ok && over != 0)
                number = part.section(QLatin1Char('/'), 0, 0).toDouble(&ok) / over;
            else
                ok = false;
        } else {
            number = part.toDouble(&ok);
        }
        // One part that is no number makes the whole entry a text: "50 mm" stays "50 mm" and does
        // not become 50.
        if (!ok) return text;
        // Whole results are stored as integers, so "24/1" gives 24 while "28/10" gives 2.8. Below
        // the limit a double holds whole numbers exactly, and they fit the integer type.
        if (number == std::floor(number) && std::fabs(number) < 1e15)
            numbers.append(static_cast<qlonglong>(number));
        else
            numbers.append(number);
    }
    // A row of KIND_LIST keeps a one-number list; otherwise the number stands alone.
    if (numbers.size() == 1 && kind != KIND_LIST) return numbers.first();
    return numbers;
}

// The read-only groups; CIFF only for Canon's raw files, MakerCanon only for the others.
void ReadCameraGroups(const Exiv2::ExifData& exif, const Exiv2::XmpData* xmp, bool canonRaw,
                      KwPropDict* properties)
{
    // Each row searches its sources from left to right and stores the first usable value, so a
    // lens model from XMP goes before the one in the EXIF block, and that one before the maker
    // note.
    for (const ReadRow& row : kReadRows) {
        if ((row.group == kCiff && !canonRaw) || (row.group == kCanon && canonRaw)) continue;
        for (const QString& source : QString::fromLatin1(row.sources).split(QLatin1Char(' '))) {
            QVariant value;
            // The try block sits inside the loop, so a key that throws costs that one source and
            // the search goes on with the next.
            try {
                if (source.startsWith(QLatin1String("Xmp."))) {
                    // A caller without an XMP packet passes null, and those sources are then
                    // skipped.
                    if (!xmp) continue;
                    const auto it = xmp->findKey(Exiv2::XmpKey(source.toStdString()));
                    if (it != xmp->end()) value = XmpValue(*it, row.kind);
                } else {
                    const auto it = exif.findKey(Exiv2::ExifKey(source.toStdString()));
                    if (it != exif.end()) value = ReadExifValue(*it, row.kind);
                }
            } catch (const std::exception&) {
                continue; // a key this exiv2 does not know
            }
            // An empty text counts as missing here, so that a blank entry does not hide a filled
            // one further down the list.
            if (!value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
                continue;
            SubDict(properties, row.group)->insert(QString::fromLatin1(row.key), value);
            // Without this, a later and less preferred source would overwrite the value.
            break;
        }
    }
}

void ReadIptc(const Exiv2::IptcData& iptc, KwPropDict* properties)
{
    for (const IptcRow& row : kIptcRows) {
        const Exiv2::IptcKey key(row.iptcKey);
        QVariantList values;
        // An IPTC entry may occur several times, so all of them are scanned in file order instead
        // of stopping at the first match.
        for (const Exiv2::Iptcdatum& datum : iptc) {
            // Both numbers are compared, because a tag number identifies an entry only together
            // with its record.
            if (datum.tag() == key.tag() && datum.record() == key.record()) {
                values.append(TextOf(datum.toString()));
            }
        }
        if (values.isEmpty()) continue;
        // One keyword gives a list of one text, two by-lines give a list although their row does
        // not ask for one, and a single headline gives a plain text.
        SubDict(properties, kIptc)
            ->insert(QString::fromLatin1(row.key),
                     row.list || values.size() > 1 ? QVariant(values) : values.first());
    }
}

// Declared ahead because ReadImageFacts calls it on two paths before its definition.
void ReadIccFacts(Exiv2::Image& image, KwPropDict* properties);

// A TIFF whose pixels are separated inks (photometric interpretation 5).
bool IsCmykTiff(Exiv2::Image& image)
{
    // The type test comes first, since the tag is taken as a statement about the main picture only
    // in a TIFF.
    if (image.imageType() != Exiv2::ImageType::tiff) return false;
    const Exiv2::ExifData& exif = image.exifData();
    const auto photometric = exif.findKey(Exiv2::ExifKey("Exif.Image.PhotometricInterpretation"));
    return photometric != exif.end() && photometric->count() > 0 && photometric->toLong() == 5;
}

// Adds size, colour model, depth and profile name. The size comes from exiv2 when it knows one,
// else from the image reader; colour facts need a header that the decoders accept. The ICC profile
// is looked at on both ways out.
void ReadImageFacts(Exiv2::Image& image, const QByteArray& bytes, KwPropDict* properties)
{
    if (image.pixelWidth() > 0 && image.pixelHeight() > 0) {
        properties->insert(kCGImagePropertyPixelWidth, image.pixelWidth());
        properties->insert(kCGImagePropertyPixelHeight, image.pixelHeight());
    }
    // Colour facts only for a picture whose header the decoders read: a reader that failed on a damaged
    // header has no format to tell.
    KwImageDecoder::Info info;
    if (!KwImageDecoder::ReadInfo(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                                  &info))
        return ReadIccFacts(image, properties);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A reader that cannot tell the size is not asked for a format, and the colour facts are then
    // left out.
    const QImage::Format format = reader.size().isValid() ? reader.imageFormat() : QImage::Format_Invalid;
    if (format != QImage::Format_Invalid) {
        // One-bit and alpha-only formats have a single channel and therefore count as grey.
        const bool grey = format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16 ||
                          format == QImage::Format_Mono || format == QImage::Format_MonoLSB ||
                          format == QImage::Format_Alpha8;
        // These formats hold 16 bits per channel; every other one is reported with a depth of 8.
        const bool deep = format == QImage::Format_Grayscale16 || format == QImage::Format_RGBA64 ||
                          format == QImage::Format_RGBX64 || format == QImage::Format_RGBA64_Premultiplied;
        // The readers hand every colour picture over as RGB: a print file's CMYK is read from the file
        // itself (a JPEG's frame header, a TIFF's photometric interpretation).
        KwJpegReader::Header jpeg;
        // ReadHeader fails on bytes that are no JPEG, and the test then falls through to the TIFF
        // one.
        const bool cmyk = (KwJpegReader::ReadHeader(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                    size_t(bytes.size()), &jpeg) &&
                           jpeg.isCmyk) ||
                          IsCmykTiff(image);
        // CMYK is asked first, because the format of the reader would call such a picture RGB.
        properties->insert(kCGImagePropertyColorModel, QString(cmyk ? "CMYK" : grey ? "Gray" : "RGB"));
        properties->insert(kCGImagePropertyDepth, deep ? 16 : 8);
        // Fills in the size only when exiv2 had none, so the two sources never mix width and
        // height.
        if (!properties->contains(kCGImagePropertyPixelWidth)) {
            const QSize size = reader.size();
            if (size.isValid()) {
                properties->insert(kCGImagePropertyPixelWidth, size.width());
                properties->insert(kCGImagePropertyPixelHeight, size.height());
            }
        }
    }
    ReadIccFacts(image, properties);
}

void ReadIccFacts(Exiv2::Image& image, KwPropDict* properties)
{
    if (image.iccProfileDefined()) {
        const Exiv2::DataBuf* icc = image.iccProfile();
        // Bytes that are no usable profile give an invalid colour space, and no name is added.
        const QColorSpace space = QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(icc->pData_), static_cast<qsizetype>(icc->size_)));
        if (space.isValid()) properties->insert(kCGImagePropertyProfileName, space.description());
    }
}

QByteArray BlockOf(const Exiv2::byte* data, size_t size)
{
    // Copies the bytes, so the result stays valid after exiv2's buffer is gone.
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Keeps the source's blocks whole beside the dictionary's groups.
void KeepSourceBlocks(Exiv2::Image& image, KwPropDict* properties)
{
    // The tables cover only part of what a file may hold. The merge functions take the other
    // entries from these blocks when the dictionary is written into another file.
    KwPropDict blocks;
    if (!image.exifData().empty()) {
        Exiv2::Blob blob;
        // An image that names no byte order gets its block encoded as little-endian, since the
        // encoder needs a definite one.
        const Exiv2::ByteOrder order =
            image.byteOrder() == Exiv2::invalidByteOrder ? Exiv2::littleEndian : image.byteOrder();
        // The block is encoded anew from the parsed entries, not copied from the file, so its
        // layout can differ from the source's.
        Exiv2::ExifParser::encode(blob, order, image.exifData());
        if (!blob.empty()) blocks.insert("Exif", BlockOf(blob.data(), blob.size()));
    }
    if (!image.iptcData().empty()) {
        const Exiv2::DataBuf iptc = Exiv2::IptcParser::encode(image.iptcData());
        if (iptc.size_ > 0) blocks.insert("IPTC", BlockOf(iptc.pData_, size_t(iptc.size_)));
    }
    // The packet is kept as the file has it, without decoding and encoding it again.
    if (!image.xmpPacket().empty()) blocks.insert("XMP", QByteArray::fromStdString(image.xmpPacket()));
    if (image.iccProfileDefined() && image.iccProfile()->size_ > 0)
        blocks.insert("ICC", BlockOf(image.iccProfile()->pData_, size_t(image.iccProfile()->size_)));
    // Without any block the key stays away, so KwExivHasMetadata does not take the dictionary for
    // one with source blocks.
    if (!blocks.isEmpty()) properties->insert(kKwSourceMetadataBlocks, blocks);
}

// A PNG file's own text chunks, whole, among the source's blocks ("PNG-Text"): a PNG written from the
// dictionary carries them again.
void KeepPngText(const QByteArray& bytes, KwPropDict* properties)
{
    const QByteArray text = KwPngTextChunks(bytes);
    if (text.isEmpty()) return;
    // Adds to the blocks already stored, so it has to run after KeepSourceBlocks, which would
    // replace the whole entry. toMap gives a copy, hence the insert that puts it back.
    KwPropDict blocks = properties->value(kKwSourceMetadataBlocks).toMap();
    blocks.insert("PNG-Text", text);
    properties->insert(kKwSourceMetadataBlocks, blocks);
}

// HEIF files hold their EXIF block as an item of the file: it is read through libheif and decoded by
// exiv2. False when the bytes are no HEIF image.
bool ReadHeifProperties(const QByteArray& bytes, KwPropDict* properties)
{
    // The file type stands in the first box, so the beginning is enough; shorter data is passed
    // with its real length.
    const int probe = static_cast<int>(std::min<qsizetype>(bytes.size(), 64));
    const heif_filetype_result kind =
        heif_check_filetype(reinterpret_cast<const uint8_t*>(bytes.constData()), probe);
    // "Maybe" is let through, because the parsing below decides for certain; an unsupported type
    // ends here.
    if (kind != heif_filetype_yes_supported && kind != heif_filetype_maybe) return false;
    heif_context* context = heif_context_alloc();
    // Null until the primary image is found, which the release below tests for.
    heif_image_handle* handle = nullptr;
    // exiv2's parsers throw on damaged blocks: the context and the handle go whatever way this ends.
    struct Release
    {
        // References, not copies: the handle gets its value only after this object has been made,
        // and the destructor has to see that later value.
        heif_context*& context;
        heif_image_handle*& handle;
        ~Release()
        {
            // The handle goes before the context it was taken from.
            if (handle) heif_image_handle_release(handle);
            heif_context_free(context);
        }
    } release{context, handle};
    bool read = false;
    // libheif reads from the caller's bytes without copying them, so they must stay unchanged
    // until the context is freed at the end of this function.
    if (heif_context_read_from_memory_without_copy(context, bytes.constData(),
                                                   static_cast<size_t>(bytes.size()), nullptr)
                .code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        // From here on the picture counts as read. A missing or damaged metadata block only makes
        // the dictionary poorer.
        read = true;
        properties->insert(kCGImagePropertyPixelWidth, heif_image_handle_get_width(handle));
        properties->insert(kCGImagePropertyPixelHeight, heif_image_handle_get_height(handle));
        properties->insert(kCGImagePropertyColorModel, QString("RGB"));
        // Without a known depth libheif answers a negative number, and no depth is stored.
        const int depth = heif_image_handle_get_luma_bits_per_pixel(handle);
        if (depth > 0) properties->insert(kCGImagePropertyDepth, depth);
        KwPropDict blocks;
        heif_item_id id = 0;
        Exiv2::XmpData xmp;
        bool hasXmp = false;
        // Asks for one block of type "mime" and takes it only if its content type is that of XMP,
        // as other data may be stored under the same item type.
        if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "mime", &id, 1) == 1 &&
            QByteArray(heif_image_handle_get_metadata_content_type(handle, id)) == "application/rdf+xml") {
            QByteArray packet(static_cast<qsizetype>(heif_image_handle_get_metadata_size(handle, id)),
                              Qt::Uninitialized);
            // The array was created without contents, so it may be used only after libheif has
            // filled it.
            if (heif_image_handle_get_metadata(handle, id, packet.data()).code == heif_error_Ok) {
                try {
                    // The decoder reports some failures by a non-zero code and others by an
                    // exception; either way hasXmp stays false.
                    hasXmp = Exiv2::XmpParser::decode(xmp, packet.toStdString()) == 0;
                } catch (const std::exception& e) {
                    KwPrint("Metadata: the XMP packet is not read: %s\n", e.what());
                }
                // The packet is kept only when it decodes. Otherwise entries left from a partial
                // decode are removed, so that nothing below sees them.
                if (hasXmp)
                    blocks.insert("XMP", packet);
                else
                    xmp.clear();
            }
        }
        Exiv2::ExifData exif;
        // The raw profile is kept unparsed among the blocks, where KwExivSourceIccProfile finds it
        // for writing.
        const size_t iccSize = heif_image_handle_get_raw_color_profile_size(handle);
        if (iccSize > 0) {
            QByteArray icc(static_cast<qsizetype>(iccSize), Qt::Uninitialized);
            if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
                blocks.insert("ICC", icc);
        }
        if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) == 1) {
            const size_t size = heif_image_handle_get_metadata_size(handle, id);
            QByteArray block(static_cast<qsizetype>(size), Qt::Uninitialized);
            // The first four bytes are the offset, so a block must be longer than that to hold any
            // EXIF data. This also keeps size - 4 below from wrapping around.
            if (size > 4 && heif_image_handle_get_metadata(handle, id, block.data()).code == heif_error_Ok) {
                // The block starts with the offset of the TIFF header after these four bytes.
                const quint32 offset = (quint32(quint8(block[0])) << 24) | (quint32(quint8(block[1])) << 16) |
                                       (quint32(quint8(block[2])) << 8) | quint32(quint8(block[3]));
                // At least one byte must remain behind the offset. With the bytes 0, 0, 0, 6 and
                // the six-byte "Exif" marker after them, the TIFF header starts at byte 10.
                if (offset < size - 4) {
                    const auto* tiff = reinterpret_cast<const Exiv2::byte*>(block.constData()) + 4 + offset;
                    // A damaged EXIF block is left out; the picture's other facts are still read.
                    try {
                        Exiv2::ExifParser::decode(exif, tiff, static_cast<uint32_t>(size - 4 - offset));
                        ReadExif(exif, properties);
                        // Stored last and from the TIFF header on, so a block that cannot be
                        // decoded is not kept, and MergeSourceExif can decode it without knowing
                        // about the offset.
                        blocks.insert("Exif", BlockOf(tiff, size - 4 - offset));
                    } catch (const std::exception& e) {
                        KwPrint("Metadata: the EXIF block is not read: %s\n", e.what());
                        // Entries from a decode that broke off would otherwise still reach
                        // ReadCameraGroups.
                        exif.clear();
                    }
                }
            }
        }
        // Runs even when the EXIF data is empty, because the XMP packet can fill the auxiliary
        // group by itself.
        ReadCameraGroups(exif, hasXmp ? &xmp : nullptr, false, properties);
        if (!blocks.isEmpty()) properties->insert(kKwSourceMetadataBlocks, blocks);
        // The decoder applies the file's rotation and mirroring, and the size above is the picture's
        // as shown: the picture is upright, whatever orientation the EXIF block names.
        properties->insert(kCGImagePropertyOrientation, 1);
        // Tested first, since SubDict would create a TIFF group for a picture that has none.
        if (properties->value(QString::fromLatin1(kTiff)).typeId() == QMetaType::QVariantMap)
            SubDict(properties, kTiff)->insert(kCGImagePropertyTIFFOrientation, 1);
    }
    return read;
}

// Writing.

bool HasGroup(const KwPropDict& properties, const char* group)
{
    // An entry under the group's name that is no dictionary counts as no group.
    return properties.value(QString::fromLatin1(group)).typeId() == QMetaType::QVariantMap;
}

// Joins the items of a list with blanks, the form in which exiv2 reads several values: (2, 3)
// gives "2 3". Other values use their own text form.
QString ValueText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        QStringList parts;
        for (const QVariant& item : value.toList()) parts.append(item.toString());
        return parts.join(QLatin1Char(' '));
    }
    return value.toString();
}

// Gives the usable numbers of a value, where a single value counts as a list of one. Items that
// are no finite numbers are left out, so the result may be shorter than the list, and an invalid
// value gives an empty result.
QList<double> Numbers(const QVariant& value)
{
    QList<double> numbers;
    const QVariantList items =
        value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList{value};
    for (const QVariant& item : items) {
        bool ok = false;
        double number = item.toDouble(&ok);
        if (!ok && item.typeId() == QMetaType::QString) {
            // A text with a unit still counts by its first word: "50 mm" gives 50.
            const QString text = item.toString().trimmed();
            number = text.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
        }
        if (ok && std::isfinite(number)) numbers.append(number);
    }
    return numbers;
}

// Writes a number as a fraction whose numerator fits 32 bits for values up to that range. An
// unsigned entry cannot hold a negative number, so it gets 0.
std::string RationalText(double number, bool isSigned)
{
    if (!isSigned && number < 0) number = 0;
    // Fractions with a fixed denominator keep six significant decimals of ordinary values; large
    // values use fewer.
    long long denominator = 1000000;
    // The denominator shrinks until the numerator fits: 2.8 gives 2800000/1000000, while 5000
    // would give 5000000000 and becomes 500000000/100000.
    while (denominator > 1 && std::fabs(number) * static_cast<double>(denominator) > 2147483647.0)
        denominator /= 10;
    const long long numerator = std::llround(number * static_cast<double>(denominator));
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}

// The value of a datum of the key's own type; null when the value does not fit it.
Exiv2::Value::AutoPtr MakeExifValue(const Exiv2::ExifKey& key, const QVariant& value, Kind kind)
{
    // The type that exiv2 names for the key. The cases for special kinds choose their own type
    // instead, because the layout of their value is fixed.
    Exiv2::TypeId type = key.defaultTypeId();
    std::string text;
    switch (kind) {
    case KIND_VERSION: {
        const QList<double> parts = Numbers(value);
        // A null result tells WriteExif to report the entry and leave it out.
        if (parts.isEmpty()) return Exiv2::Value::AutoPtr();
        // Missing parts count as 0, so (2, 3) gives "0230", the text from which ReadExifValue made
        // that list.
        text = QString::asprintf("%02d%d%d", static_cast<int>(parts.value(0)),
                                 static_cast<int>(parts.value(1)), static_cast<int>(parts.value(2)))
                   .toStdString();
        type = Exiv2::undefined;
        auto result = Exiv2::Value::create(type);
        // Reads the bytes themselves, as the text form of an undefined value would be a row of
        // numbers.
        result->read(reinterpret_cast<const Exiv2::byte*>(text.data()), 4, Exiv2::littleEndian);
        return result;
    }
    case KIND_BYTE:
    case KIND_BYTES: {
        const QList<double> numbers = Numbers(value);
        if (numbers.isEmpty()) return Exiv2::Value::AutoPtr();
        std::string bytes;
        // Keeps the low eight bits of each number, so one outside 0..255 wraps: 256 is written as
        // 0.
        for (double n : numbers) bytes.push_back(static_cast<char>(static_cast<int>(n) & 0xFF));
        auto result = Exiv2::Value::create(Exiv2::undefined);
        result->read(reinterpret_cast<const Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size()),
                     Exiv2::littleEndian);
        return result;
    }
    case KIND_COMMENT: {
        const QString comment = value.toString();
        // Plain ASCII is marked as such; a single character beyond it switches the whole comment
        // to Unicode.
        bool ascii = true;
        for (QChar c : comment) ascii = ascii && c.unicode() < 128;
        auto result = Exiv2::Value::create(Exiv2::comment);
        // exiv2 takes the prefix as the name of the character set and does not count it as part of
        // the comment.
        result->read((ascii ? "charset=Ascii " : "charset=Unicode ") + comment.toStdString());
        return result;
    }
    case KIND_DEGREES: {
        const QList<double> numbers = Numbers(value);
        if (numbers.isEmpty()) return Exiv2::Value::AutoPtr();
        // The sign is dropped, since the unsigned fractions cannot hold it. WriteExif puts it into
        // the hemisphere reference.
        double degrees = std::fabs(numbers.first());
        // Worked through for 48.8584: 48 whole degrees, 0.8584 * 60 = 51.504 gives 51 minutes, and
        // 0.504 * 60 gives 30.24 seconds.
        const double whole = std::floor(degrees);
        const double minutes = std::floor((degrees - whole) * 60.0);
        const double seconds = ((degrees - whole) * 60.0 - minutes) * 60.0;
        // Seconds are kept to four decimals, so the 30.24 of the example becomes 302400/10000.
        text = RationalText(whole, false) + " " + RationalText(minutes, false) + " " +
               std::to_string(std::llround(seconds * 10000.0)) + "/10000";
        auto result = Exiv2::Value::create(Exiv2::unsignedRational);
        result->read(text);
        return result;
    }
    case KIND_ALTITUDE: {
        const QList<double> numbers = Numbers(value);
        if (numbers.isEmpty()) return Exiv2::Value::AutoPtr();
        auto result = Exiv2::Value::create(Exiv2::unsignedRational);
        // Only the height above or below is stored here; WriteExif adds the reference that says
        // which.
        result->read(RationalText(std::fabs(numbers.first()), false));
        return result;
    }
    case KIND_GPS_TIME: {
        // A time of day "HH:mm:ss[.fraction]"; a full date-time text keeps its time here (its date
        // goes to the date stamp).
        QString time = value.toString().trimmed();
        // A colon at position 4 and a blank at position 10 mark a leading date of ten characters,
        // so the time starts at position 11.
        if (time.size() > 10 && time.at(4) == QLatin1Char(':') && time.at(10) == QLatin1Char(' '))
            time = time.mid(11);
        const QStringList parts = time.split(QLatin1Char(':'));
        // A time without seconds, such as "12:30", does not fit the entry's three fractions.
        if (parts.size() != 3) return Exiv2::Value::AutoPtr();
        for (const QString& part : parts) {
            bool ok = false;
            const double number = part.toDouble(&ok);
            // One bad part rejects the whole time, so no half-converted value is written.
            if (!ok || number < 0) return Exiv2::Value::AutoPtr();
            if (!text.empty()) text += ' ';
            // A fraction of a second survives: 45.5 becomes 45500000/1000000.
            text += RationalText(number, false);
        }
        auto result = Exiv2::Value::create(Exiv2::unsignedRational);
        result->read(text);
        return result;
    }
    default: break;
    }

    // Values that are not texts are accepted too: a number stored under a text key is written in
    // its text form, and a list as one text with blanks.
    if (type == Exiv2::asciiString || type == Exiv2::string) {
        const QString string = ValueText(value);
        auto result = Exiv2::Value::create(Exiv2::asciiString);
        result->read(string.toStdString());
        return result;
    }
    // Rows without a kind for raw bytes get the UTF-8 bytes of the value's text.
    if (type == Exiv2::undefined || type == Exiv2::comment) {
        const QString string = ValueText(value);
        auto result = Exiv2::Value::create(Exiv2::undefined);
        const std::string bytes = string.toStdString();
        result->read(reinterpret_cast<const Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size()),
                     Exiv2::littleEndian);
        return result;
    }
    // All remaining types are numeric. Items that are no numbers were dropped by Numbers, and if
    // none is left there is nothing to write.
    const QList<double> numbers = Numbers(value);
    if (numbers.isEmpty()) return Exiv2::Value::AutoPtr();
    // Several values go into one text separated by blanks: (24, 70) under a rational key gives
    // "24000000/1000000 70000000/1000000".
    for (double n : numbers) {
        if (!text.empty()) text += " ";
        if (IsRationalType(type))
            text += RationalText(n, type == Exiv2::signedRational);
        else if (IsIntegerType(type))
            text += std::to_string(std::llround(n));
        else
            text += std::to_string(n);
    }
    auto result = Exiv2::Value::create(type);
    // A non-zero code means that exiv2 could not parse the text for this type.
    if (result->read(text) != 0) return Exiv2::Value::AutoPtr();
    return result;
}

// Changes an existing entry in place, because add appends without looking for the same key and
// would leave two.
void SetExif(Exiv2::ExifData& exif, const char* exivKey, const Exiv2::Value& value)
{
    const Exiv2::ExifKey key(exivKey);
    auto it = exif.findKey(key);
    if (it != exif.end())
        it->setValue(&value);
    else
        exif.add(key, &value);
}

// A key that is not present is no error, so callers need not test for it.
void EraseExif(Exiv2::ExifData& exif, const char* exivKey)
{
    auto it = exif.findKey(Exiv2::ExifKey(exivKey));
    if (it != exif.end()) exif.erase(it);
}

// Writes the dictionary's values over whatever MergeSourceExif has put in place. The rows go in
// table order, and the fix-ups after the loop then see the final entries.
void WriteExif(const KwPropDict& properties, Exiv2::ExifData& exif)
{
    for (const ExifRow& row : kExifRows) {
        if (row.kind == KIND_READ_ONLY || !HasGroup(properties, row.group)) continue;
        const KwPropDict group = properties.value(QString::fromLatin1(row.group)).toMap();
        const QVariant value = group.value(QString::fromLatin1(row.key));
        // A key that the dictionary lacks is not erased here; MergeSourceExif has already kept the
        // source's entry from coming in.
        if (!value.isValid()) continue;
        // Inside the loop, so an entry that exiv2 refuses is reported and the remaining rows are
        // still written.
        try {
            const Exiv2::ExifKey key(row.exivKey);
            Exiv2::Value::AutoPtr exifValue = MakeExifValue(key, value, row.kind);
            // The value does not fit the key. The message names it, and the entry stays as it was.
            if (!exifValue.get()) {
                KwPrint("Metadata: %s cannot hold the value %@\n", row.exivKey, ValueText(value));
                continue;
            }
            SetExif(exif, row.exivKey, *exifValue);
            // The reference is rewritten with every altitude, so it cannot contradict the new
            // sign: -120 is stored as 120 with reference 1, and 0 or more gets reference 0.
            if (row.kind == KIND_ALTITUDE) {
                Exiv2::DataValue below(Exiv2::unsignedByte);
                below.read(Numbers(value).value(0) < 0 ? "1" : "0");
                SetExif(exif, kAltitudeRefKey, below);
            }
            if (row.kind == KIND_GPS_TIME) {
                const QString text = value.toString().trimmed();
                // Only a text with a blank behind its first ten characters can carry a date. A
                // plain time or an impossible date gives an invalid QDate, and no stamp is
                // written.
                const QDate date = text.size() > 10 && text.at(10) == QLatin1Char(' ')
                                       ? QDate::fromString(text.left(10), QStringLiteral("yyyy:MM:dd"))
                                       : QDate();
                if (date.isValid()) {
                    // A date stamp in the dictionary itself replaces this one, as its row comes
                    // later in the table.
                    Exiv2::AsciiValue stamp(date.toString(QStringLiteral("yyyy:MM:dd")).toStdString());
                    SetExif(exif, "Exif.GPSInfo.GPSDateStamp", stamp);
                }
            }
            if (row.kind == KIND_DEGREES) {
                // A negative coordinate names its hemisphere when the reference does not.
                const QList<double> numbers = Numbers(value);
                // Compares the key pointers, which works because the rows are built from the same
                // constants. The last branch stands for the destination longitude, the one
                // coordinate left.
                const char* refKey =
                    row.key == kCGImagePropertyGPSLatitude       ? "Exif.GPSInfo.GPSLatitudeRef"
                    : row.key == kCGImagePropertyGPSLongitude    ? "Exif.GPSInfo.GPSLongitudeRef"
                    : row.key == kCGImagePropertyGPSDestLatitude ? "Exif.GPSInfo.GPSDestLatitudeRef"
                                                                 : "Exif.GPSInfo.GPSDestLongitudeRef";
                const bool latitude =
                    row.key == kCGImagePropertyGPSLatitude || row.key == kCGImagePropertyGPSDestLatitude;
                // A coordinate of 0 or more leaves the reference alone, so 48.8584 with reference
                // "S" stays in the south, while -48.8584 gets "S" in any case.
                if (!numbers.isEmpty() && numbers.first() < 0) {
                    Exiv2::AsciiValue ref(latitude ? "S" : "W");
                    SetExif(exif, refKey, ref);
                }
            }
        } catch (const std::exception& e) {
            KwPrint("Metadata: %s not written: %s\n", row.exivKey, e.what());
        }
    }
    // A GPS group without a version gets the current one, as readers expect.
    if (HasGroup(properties, kGps) &&
        exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSVersionID")) == exif.end()) {
        Exiv2::DataValue version(Exiv2::unsignedByte);
        // One number per byte: the four bytes 2, 3, 0, 0.
        version.read("2 3 0 0");
        SetExif(exif, "Exif.GPSInfo.GPSVersionID", version);
    }
    // The top-level orientation is the one the image is shown with.
    const QVariant orientation = properties.value(kCGImagePropertyOrientation);
    if (orientation.isValid()) {
        const QList<double> numbers = Numbers(orientation);
        // A value that is no number becomes 0, which falls outside the range below.
        const int value = numbers.isEmpty() ? 0 : static_cast<int>(numbers.first());
        if (value >= 1 && value <= 8) {
            Exiv2::UShortValue exifValue;
            exifValue.read(std::to_string(value));
            SetExif(exif, kOrientationKey, exifValue);
        } else {
            // EXIF defines the orientations 1 to 8; for any other value the entry is removed
            // rather than written.
            EraseExif(exif, kOrientationKey);
        }
    }
}

void WriteIptc(const KwPropDict& properties, Exiv2::IptcData& iptc)
{
    // Without the group the target's own IPTC entries stay as they are.
    if (!HasGroup(properties, kIptc)) return;
    const KwPropDict group = properties.value(QString::fromLatin1(kIptc)).toMap();
    // Set only when an entry was added, so that the character set is not declared for a block that
    // got no new text.
    bool wrote = false;
    for (const IptcRow& row : kIptcRows) {
        const QVariant value = group.value(QString::fromLatin1(row.key));
        if (!value.isValid()) continue;
        try {
            const Exiv2::IptcKey key(row.iptcKey);
            // All former entries of the key go first. add appends, so the old keywords would
            // otherwise remain beside the new ones. An empty list in the dictionary therefore
            // removes the key.
            for (auto it = iptc.begin(); it != iptc.end();) {
                if (it->tag() == key.tag() && it->record() == key.record())
                    it = iptc.erase(it);
                else
                    ++it;
            }
            // Each item of a list becomes an entry of its own, which is how IPTC stores keywords.
            const QVariantList items =
                value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList
                    ? value.toList()
                    : QVariantList{value};
            for (const QVariant& item : items) {
                Exiv2::StringValue text(ValueText(item).toStdString());
                iptc.add(key, &text);
                wrote = true;
            }
        } catch (const std::exception& e) {
            KwPrint("Metadata: %s not written: %s\n", row.iptcKey, e.what());
        }
    }
    if (wrote) {
        // The texts are UTF-8.
        iptc["Iptc.Envelope.CharacterSet"] = std::string("\x1b%G");
    }
}

// Replaces an XMP entry by the value (typed, never packet text).
void ReplaceXmp(Exiv2::XmpData& xmp, const char* key, const Exiv2::Value& value)
{
    // The old entry is removed instead of changed, because the new value may be of another XMP
    // type, such as an array in place of a text.
    auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it != xmp.end()) xmp.erase(it);
    xmp.add(Exiv2::XmpKey(key), &value);
}

// A text of the dictionary's group, empty when it has none.
QString GroupText(const KwPropDict& properties, const char* group, const char* key)
{
    // A missing group and a missing key both give an empty text, which WriteXmp takes as nothing
    // to copy.
    if (!HasGroup(properties, group)) return QString();
    const QVariant value =
        properties.value(QString::fromLatin1(group)).toMap().value(QString::fromLatin1(key));
    return value.isValid() ? ValueText(value) : QString();
}

// The XMP copies of the author, copyright, keywords, description and title, so that readers that look at
// XMP first see what the EXIF and IPTC entries say.
void WriteXmp(const KwPropDict& properties, Exiv2::XmpData& xmp)
{
    // A JPEG holds its XMP packet in one 64 KB segment: a text too long for it has no XMP copy, so that
    // the file is still written.
    constexpr qsizetype kMaxXmpTextBytes = 8192;
    // The limit is measured in UTF-8 bytes, the form in which the packet stores the text, so a
    // text with many non-ASCII characters reaches it sooner.
    const QString artist = GroupText(properties, kTiff, kCGImagePropertyTIFFArtist);
    if (!artist.isEmpty() && artist.toUtf8().size() <= kMaxXmpTextBytes) {
        // Creators are an ordered array in XMP; the whole artist text becomes its single item,
        // even if it names several people.
        Exiv2::XmpArrayValue creators(Exiv2::xmpSeq);
        creators.read(artist.toStdString());
        ReplaceXmp(xmp, "Xmp.dc.creator", creators);
    }
    // Writes a text as a language alternative with the single entry "x-default", the one readers
    // use when no language matches. Empty or overlong texts leave the XMP entry as it was.
    const auto langAlt = [&xmp](const char* key, const QString& text) {
        if (text.isEmpty() || text.toUtf8().size() > kMaxXmpTextBytes) return;
        Exiv2::LangAltValue value;
        value.value_["x-default"] = text.toStdString();
        ReplaceXmp(xmp, key, value);
    };
    langAlt("Xmp.dc.rights", GroupText(properties, kTiff, kCGImagePropertyTIFFCopyright));
    langAlt("Xmp.dc.description", GroupText(properties, kTiff, kCGImagePropertyTIFFImageDescription));
    langAlt("Xmp.dc.title", GroupText(properties, kIptc, kCGImagePropertyIPTCObjectName));
    if (HasGroup(properties, kIptc)) {
        const QVariant keywords = properties.value(QString::fromLatin1(kIptc))
                                      .toMap()
                                      .value(QString::fromLatin1(kCGImagePropertyIPTCKeywords));
        if (keywords.isValid()) {
            const QVariantList items =
                keywords.typeId() == QMetaType::QVariantList || keywords.typeId() == QMetaType::QStringList
                    ? keywords.toList()
                    : QVariantList{keywords};
            // Keywords are an unordered array in XMP. Each read call below adds one item to it.
            Exiv2::XmpArrayValue subject(Exiv2::xmpBag);
            bool any = false;
            // Adds up over all keywords, as they share the limit.
            qsizetype bytes = 0;
            for (const QVariant& item : items) {
                const QString text = ValueText(item);
                bytes += text.toUtf8().size();
                // The sum already includes this keyword. Once it passes the limit, this keyword
                // and all later ones are left out, while the earlier ones are still written.
                if (text.isEmpty() || bytes > kMaxXmpTextBytes) continue;
                subject.read(text.toStdString());
                any = true;
            }
            // An array without items would replace the source's keywords by nothing, so it is not
            // written.
            if (any) ReplaceXmp(xmp, "Xmp.dc.subject", subject);
        }
    }
}

// ---- The source's blocks under the dictionary

QByteArray SourceBlock(const KwPropDict& properties, const char* name)
{
    // A missing dictionary entry or block gives an empty array at the end of the chain, which the
    // callers take as no such block.
    return properties.value(QString::fromLatin1(kKwSourceMetadataBlocks)).toMap().value(name).toByteArray();
}

// Tags that describe the source's encoded pixels, not the picture: never carried into another file.
const char* const kPixelStructureTags[] = {
    "Exif.Image.NewSubfileType",
    "Exif.Image.ImageWidth",
    "Exif.Image.ImageLength",
    "Exif.Image.BitsPerSample",
    "Exif.Image.Compression",
    "Exif.Image.PhotometricInterpretation",
    "Exif.Image.StripOffsets",
    "Exif.Image.SamplesPerPixel",
    "Exif.Image.RowsPerStrip",
    "Exif.Image.StripByteCounts",
    "Exif.Image.PlanarConfiguration",
    "Exif.Image.TileWidth",
    "Exif.Image.TileLength",
    "Exif.Image.TileOffsets",
    "Exif.Image.TileByteCounts",
    "Exif.Image.SubIFDs",
    "Exif.Image.JPEGInterchangeFormat",
    "Exif.Image.JPEGInterchangeFormatLength",
};

// The source's EXIF entries that the written file keeps: those the dictionary does not decide (its
// groups decide the entries of the table; a group it lacks takes its entries away, the whole GPS block
// for the GPS group), without the thumbnail and the description of the source's pixels.
void MergeSourceExif(const KwPropDict& properties, Exiv2::ExifData& exif)
{
    const QByteArray block = SourceBlock(properties, "Exif");
    // A dictionary that was not read from a file has no source block; the target then gets just
    // what WriteExif adds.
    if (block.isEmpty()) return;
    Exiv2::ExifData source;
    Exiv2::ExifParser::decode(source, reinterpret_cast<const Exiv2::byte*>(block.constData()),
                              static_cast<uint32_t>(block.size()));
    // The thumbnail shows the source's picture and would no longer match if the pixels were
    // changed.
    Exiv2::ExifThumb(source).erase();
    for (const char* tag : kPixelStructureTags) EraseExif(source, tag);
    // A key that was removed from a group must not come back from the source block, so its entry
    // is taken out. An entry that no row names stays.
    for (const ExifRow& row : kExifRows) {
        // These entries are never written from the dictionary, so their absence from it says
        // nothing about them.
        if (row.kind == KIND_READ_ONLY) continue;
        if (!HasGroup(properties, row.group) ||
            !properties.value(QString::fromLatin1(row.group)).toMap().contains(QString::fromLatin1(row.key)))
            EraseExif(source, row.exivKey);
    }
    // The rows alone do not cover every GPS entry, the altitude reference for one. The whole group
    // goes, so that no part of a removed position remains.
    if (!HasGroup(properties, kGps)) {
        for (auto it = source.begin(); it != source.end();)
            it = it->groupName() == "GPSInfo" ? source.erase(it) : std::next(it);
    }
    for (const Exiv2::Exifdatum& datum : source) {
        // Entries that the target already has win over the source's. WriteExif then replaces those
        // that the dictionary decides.
        if (exif.findKey(Exiv2::ExifKey(datum.key())) == exif.end()) exif.add(datum);
    }
}

// The source's IPTC entries that the written file keeps: all when the dictionary has the IPTC group,
// but for the entries of the table that it lacks; none without the group.
void MergeSourceIptc(const KwPropDict& properties, Exiv2::IptcData& iptc)
{
    const QByteArray block = SourceBlock(properties, "IPTC");
    if (block.isEmpty() || !HasGroup(properties, kIptc)) return;
    Exiv2::IptcData source;
    // A block that does not decode is passed over, and the write goes on with the dictionary's
    // values.
    if (Exiv2::IptcParser::decode(source, reinterpret_cast<const Exiv2::byte*>(block.constData()),
                                  static_cast<uint32_t>(block.size())) != 0)
        return;
    const KwPropDict group = properties.value(QString::fromLatin1(kIptc)).toMap();
    // A key missing from the group was removed on purpose as far as the merge can tell, so its
    // entries are taken out of the source, repeated ones included.
    for (const IptcRow& row : kIptcRows) {
        if (group.contains(QString::fromLatin1(row.key))) continue;
        const Exiv2::IptcKey key(row.iptcKey);
        for (auto it = source.begin(); it != source.end();)
            it = it->tag() == key.tag() && it->record() == key.record() ? source.erase(it) : std::next(it);
    }
    for (const Exiv2::Iptcdatum& datum : source) {
        // An entry of the target with the same key keeps the source's out.
        if (iptc.findKey(Exiv2::IptcKey(datum.key())) == iptc.end()) iptc.add(datum);
    }
}

// The source's XMP packet, its copies of the picture's size and orientation brought in line with the
// dictionary, and its position gone when the dictionary has none.
void MergeSourceXmp(const KwPropDict& properties, Exiv2::XmpData& xmp)
{
    const QByteArray packet = SourceBlock(properties, "XMP");
    // Without a packet nothing is merged, and WriteXmp starts from what the target holds.
    if (packet.isEmpty()) return;
    Exiv2::XmpData source;
    if (Exiv2::XmpParser::decode(source, packet.toStdString()) != 0) return;
    // The size copies are removed and not rewritten: they describe the source's pixels, and a
    // picture written at another size would contradict them.
    for (const char* key : {"Xmp.tiff.ImageWidth", "Xmp.tiff.ImageLength", "Xmp.exif.PixelXDimension",
                            "Xmp.exif.PixelYDimension"}) {
        auto it = source.findKey(Exiv2::XmpKey(key));
        if (it != source.end()) source.erase(it);
    }
    const QList<double> orientation = Numbers(properties.value(kCGImagePropertyOrientation));
    // Corrected only where the packet has an orientation; none is added to a packet without one. A
    // value outside 1 to 8 removes the entry, matching what WriteExif does with the EXIF one.
    auto it = source.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
    if (it != source.end()) {
        if (!orientation.isEmpty() && orientation.first() >= 1 && orientation.first() <= 8)
            it->setValue(std::to_string(int(orientation.first())));
        else
            source.erase(it);
    }
    if (!HasGroup(properties, kGps)) {
        // XMP keeps positions in its "exif" group under names that begin with "GPS", so the test
        // is for that prefix and leaves the other entries of the group.
        for (auto gps = source.begin(); gps != source.end();)
            gps = gps->groupName() == "exif" && gps->tagName().rfind("GPS", 0) == 0 ? source.erase(gps)
                                                                                    : std::next(gps);
    }
    for (const Exiv2::Xmpdatum& datum : source) {
        // Runs before WriteXmp, which later replaces the author, rights, description, title and
        // keywords with the dictionary's.
        if (xmp.findKey(Exiv2::XmpKey(datum.key())) == xmp.end()) xmp.add(datum);
    }
}

QByteArray ReadAll(Exiv2::BasicIo& io)
{
    io.open();
    const long size = io.size();
    QByteArray bytes;
    bytes.resize(size);
    // Reading has to start at the beginning to get the whole file.
    io.seek(0, Exiv2::BasicIo::beg);
    const long read = io.read(reinterpret_cast<Exiv2::byte*>(bytes.data()), size);
    io.close();
    // A short read gives an empty array, which KwExivWriteProperties treats as a failure, so a
    // truncated file never replaces the caller's bytes.
    if (read != size) return {};
    return bytes;
}

} // namespace

namespace {

// The containers whose metadata exiv2 reads itself: still-image formats. Its readers of ISO media and
// other movie containers (QuickTime, BMFF, Matroska, RIFF, ASF) are never used: a damaged byte can send
// them round for ever. HEIF and AVIF files are read through libheif instead.
bool IsExivImageType(int type)
{
    namespace T = Exiv2::ImageType;
    for (const int known : {T::jpeg, T::exv, T::crw, T::tiff, T::mrw, T::png, T::cr2, T::raf, T::orf, T::gif,
                            T::psd, T::tga, T::bmp, T::jp2, T::rw2, T::pgf, T::webp})
        if (type == known) return true;
    // Types outside the list are refused, the value for unknown data among them. A format that
    // exiv2 learns later stays refused until it is named above.
    return false;
}

// True for ISO media bytes ("ftyp" after the first box's size), whatever the size and the brand say.
bool IsIsoMedia(const QByteArray& bytes)
{
    // The box size takes four bytes, "ftyp" four and the brand four more, hence the minimum of 12.
    return bytes.size() >= 12 && bytes.mid(4, 4) == "ftyp";
}

// Reads all metadata on the calling thread, without a time limit; KwExivReadProperties supplies
// the thread and the limit. Exceptions end here, as one leaving a detached thread would end the
// process.
bool ReadProperties(const QByteArray& bytes, KwPropDict* properties)
{
    SetUpExiv2();
    try {
        // Collected apart from the caller's dictionary, which is assigned only on success, so a
        // failure halfway leaves it untouched.
        KwPropDict read;
        // ISO media files are HEIF or AVIF pictures for libheif, or nothing: never exiv2's container readers.
        if (IsIsoMedia(bytes) || KwImageDecoder::IsHeif(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                        size_t(bytes.size()))) {
            // ISO media that libheif does not take is given up here and does not fall through to
            // exiv2.
            if (!ReadHeifProperties(bytes, &read)) return false;
            *properties = read;
            return true;
        }
        const auto* data = reinterpret_cast<const Exiv2::byte*>(bytes.constData());
        // The type is found from the leading bytes before open, so a reader outside the list is
        // never created for the data.
        if (!IsExivImageType(Exiv2::ImageFactory::getType(data, long(bytes.size())))) return false;
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(data, long(bytes.size()));
        if (!image.get()) return false;
        image->readMetadata();
        // Comes first, so that the size and colour facts are in place before the groups are added.
        ReadImageFacts(*image, bytes, &read);
        ReadExif(image->exifData(), &read);
        // The flag chooses between the CIFF group and the MakerCanon group for the same maker-note
        // keys.
        ReadCameraGroups(image->exifData(), &image->xmpData(), image->imageType() == Exiv2::ImageType::crw,
                         &read);
        ReadIptc(image->iptcData(), &read);
        if (image->imageType() == Exiv2::ImageType::png)
            (void)KwPngReadProperties(bytes, &read); // PNG text that cannot be read adds nothing
        // Has to precede KeepPngText, which adds its chunk to the entry made here.
        KeepSourceBlocks(*image, &read);
        if (image->imageType() == Exiv2::ImageType::png) KeepPngText(bytes, &read);
        *properties = read;
        return true;
    } catch (const std::exception& e) {
        KwPrint("Metadata: not read: %s\n", e.what());
        return false;
    }
}

} // namespace

// How long KwExivReadProperties waits, in milliseconds. Atomic, because it may be changed while
// other threads are reading.
std::atomic<int> gKwMetadataReadLimitMs{5000};

bool KwExivReadProperties(const QByteArray& bytes, KwPropDict* properties)
{
    // Checked before a thread is started, as there is nothing to read or nowhere to put the
    // result.
    if (bytes.isEmpty() || !properties) return false;
    // The read runs on a thread of its own, and the caller waits for it within the limit: a file that
    // holds a reader longer is given up (its thread ends on its own, with its copy of the bytes), and the
    // caller goes on without its metadata.
    struct Read
    {
        // Protects the fields below, which the reading thread fills and the waiting caller looks
        // at.
        std::mutex lock;
        std::condition_variable done;
        // The condition waited for. The notification alone is not enough: a wait can wake without
        // one, or the read may be over before the wait begins.
        bool finished = false;
        bool ok = false;
        KwPropDict properties;
    };
    // Owned by the caller and the thread together. After a timeout the caller leaves first, and
    // the late thread still has somewhere to put its result.
    auto read = std::make_shared<Read>();
    // Both captures are by value, so the thread does not depend on the caller's variables once it
    // is detached.
    std::thread([read, bytes] {
        KwPropDict found;
        // The lengthy work runs without the lock, which is held only for handing over the result.
        // Otherwise the caller could not return when its time is up.
        const bool ok = ReadProperties(bytes, &found);
        std::lock_guard guard(read->lock);
        read->ok = ok;
        read->properties = std::move(found);
        read->finished = true;
        read->done.notify_all();
    }).detach();
    std::unique_lock guard(read->lock);
    // The wait releases the lock, so the thread can store its result, and takes it again before
    // returning. A read that finished earlier is noticed at once.
    if (!read->done.wait_for(guard, std::chrono::milliseconds(gKwMetadataReadLimitMs.load()),
                             [&] { return read->finished; })) {
        KwPrint("Metadata: not read: the file held the reader for more than %d ms\n",
                gKwMetadataReadLimitMs.load());
        return false;
    }
    // The read ended in time but found no usable metadata; the caller's dictionary is left as it
    // was.
    if (!read->ok) return false;
    *properties = std::move(read->properties);
    return true;
}

// Writes the dictionary into the picture held in bytes. The new file is built apart and assigned
// at the very end, so on failure bytes still holds the old picture and error, when given, says
// why.
bool KwExivWriteProperties(QByteArray* bytes, const KwPropDict& properties, QString* error)
{
    if (!bytes || bytes->isEmpty()) {
        if (error) *error = QStringLiteral("no image data");
        return false;
    }
    SetUpExiv2();
    try {
        const auto* data = reinterpret_cast<const Exiv2::byte*>(bytes->constData());
        // Failures inside the block are thrown, so that they share the one exit that fills in
        // error.
        if (IsIsoMedia(*bytes) || !IsExivImageType(Exiv2::ImageFactory::getType(data, long(bytes->size()))))
            throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType);
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(data, long(bytes->size()));
        if (!image.get()) throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType);
        const int type = image->imageType();
        // For these two formats the call succeeds with the bytes unchanged: the picture is written
        // without metadata.
        if (type == Exiv2::ImageType::bmp || type == Exiv2::ImageType::gif) return true;
        // Loads what the target already holds. The merge functions need it to keep from replacing
        // those entries, and the write keeps whatever is not changed.
        image->readMetadata();
        // Each kind of metadata is written only where the format has a place for it. Merging goes
        // before writing, so that the dictionary has the last word.
        if (image->supportsMetadata(Exiv2::mdExif)) {
            MergeSourceExif(properties, image->exifData());
            WriteExif(properties, image->exifData());
        }
        if (image->supportsMetadata(Exiv2::mdIptc)) {
            MergeSourceIptc(properties, image->iptcData());
            WriteIptc(properties, image->iptcData());
        }
        if (image->supportsMetadata(Exiv2::mdXmp)) {
            MergeSourceXmp(properties, image->xmpData());
            WriteXmp(properties, image->xmpData());
        }
        const QByteArray icc = KwExivSourceIccProfile(properties);
        // A profile in the target describes its actual pixels and is kept; the source's is used
        // only when there is none.
        if (!icc.isEmpty() && !image->iccProfileDefined() && image->supportsMetadata(Exiv2::mdIccProfile)) {
            Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte*>(icc.constData()), long(icc.size()));
            image->setIccProfile(profile);
        }
        // The image was opened from memory, so this builds the new file in exiv2's own buffer and
        // not in bytes.
        image->writeMetadata();
        QByteArray written = ReadAll(image->io());
        // An empty result would otherwise be handed out as the picture.
        if (written.isEmpty()) throw Exiv2::Error(Exiv2::kerFailedToReadImageData);
        // A PNG keeps the source's own text chunks (title, author, comments ...).
        const QByteArray pngText = SourceBlock(properties, "PNG-Text");
        // Inserted into the finished file, after exiv2 has written it. If that fails, the whole
        // write fails.
        if (type == Exiv2::ImageType::png && !pngText.isEmpty() &&
            !KwPngInsertTextChunks(&written, pngText, properties))
            throw Exiv2::Error(Exiv2::kerFailedToReadImageData);
        *bytes = written;
        return true;
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
}

namespace {

// One metadata block of the dictionary: the source's entries it keeps, then its own, encoded by encode;
// empty when there is nothing to write or the block cannot be made.
template <typename Data, typename Encode>
QByteArray MakeMetadataBlock(const KwPropDict& properties, const char* what,
                             void (*merge)(const KwPropDict&, Data&), void (*write)(const KwPropDict&, Data&),
                             Encode encode)
{
    // The block makers can be called without any file having been read before, so the set-up is
    // done here too.
    SetUpExiv2();
    try {
        Data data;
        // The same order as in KwExivWriteProperties, but starting from empty data, so there are
        // no entries of a target to respect.
        merge(properties, data);
        write(properties, data);
        // Nothing to write gives an empty array rather than an encoded block without entries.
        if (data.empty()) return {};
        return encode(data);
    } catch (const std::exception& e) {
        KwPrint("Metadata: no %s: %s\n", what, e.what());
        return {};
    }
}

} // namespace

// The result starts with the TIFF header; a caller that embeds it in a JPEG segment has to put the
// "Exif" marker before it.
QByteArray KwExivMakeExifBlock(const KwPropDict& properties)
{
    return MakeMetadataBlock<Exiv2::ExifData>(
        properties, "EXIF block", MergeSourceExif, WriteExif, [](const Exiv2::ExifData& exif) {
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
            return QByteArray(reinterpret_cast<const char*>(blob.data()),
                              static_cast<qsizetype>(blob.size()));
        });
}

QByteArray KwExivMakeXmpPacket(const KwPropDict& properties)
{
    return MakeMetadataBlock<Exiv2::XmpData>(properties, "XMP packet", MergeSourceXmp, WriteXmp,
                                             [](const Exiv2::XmpData& xmp) {
                                                 std::string packet;
                                                 // A non-zero code means that the packet could not be
                                                 // made, and the caller gets an empty array.
                                                 if (Exiv2::XmpParser::encode(packet, xmp) != 0)
                                                     return QByteArray();
                                                 return QByteArray::fromStdString(packet);
                                             });
}

QByteArray KwExivMakeIptcBlock(const KwPropDict& properties)
{
    return MakeMetadataBlock<Exiv2::IptcData>(
        properties, "IPTC block", MergeSourceIptc, WriteIptc, [](const Exiv2::IptcData& iptc) {
            // Wraps the entries in a Photoshop image resource, starting from no existing
            // resources. The block is therefore not in the plain form that KeepSourceBlocks stores
            // under "IPTC".
            const Exiv2::DataBuf block = Exiv2::Photoshop::setIptcIrb(nullptr, 0, iptc);
            return QByteArray(reinterpret_cast<const char*>(block.pData_),
                              static_cast<qsizetype>(block.size_));
        });
}

QByteArray KwExivSourceIccProfile(const KwPropDict& properties)
{
    // Empty when the source had no profile or the dictionary was not read from a file.
    return SourceBlock(properties, "ICC");
}

bool KwExivHasMetadata(const KwPropDict& properties)
{
    // Counts only what the writers can use. The size and colour facts and the read-only camera
    // groups do not make a dictionary worth writing.
    return properties.contains(kCGImagePropertyOrientation) || properties.contains(kKwSourceMetadataBlocks) ||
           HasGroup(properties, kTiff) || HasGroup(properties, kExif) || HasGroup(properties, kGps) ||
           HasGroup(properties, kIptc);
}

#pragma GCC diagnostic pop
