/*
 * Gives metadata tags readable labels and turns their values into readable text. The first part is
 * constant data: a table of keys and labels for each metadata group, ended by a null row, and
 * index tables that pair the groups with their tag tables by position. The second part makes the
 * value text in two steps: TagValueToStr turns a QVariant into plain text, and HumanizeTagStr
 * takes such text, reads the number at its start and replaces known codes with words or fractions.
 * Groups and keys are compared by address, so callers must pass the key constants themselves, not
 * equal strings.
 */
#include "KwMetadataTags.h"
#include "KwImageMetadata.h"

#include "core/KwCNumber.h"
#include "core/KwStrFormat.h"

#include <QtCore/QDateTime>

#include <cmath>

// The tables hold only addresses of constants, so they are complete before any code runs.

const KwTagDef knownExifTagDefs[] = {
    {kCGImagePropertyExifExposureTime, "Exposure Time"},
    {kCGImagePropertyExifFNumber, "FNumber"},
    {kCGImagePropertyExifExposureProgram, "Exposure Program"},
    {kCGImagePropertyExifSpectralSensitivity, "Spectral Sensitivity"},
    {kCGImagePropertyExifISOSpeedRatings, "ISO Speed Ratings"},
    {kCGImagePropertyExifOECF, "OECF"},
    {kCGImagePropertyExifSensitivityType, "Sensitivity Type"},
    {kCGImagePropertyExifStandardOutputSensitivity, "Standard Output Sensitivity"},
    {kCGImagePropertyExifRecommendedExposureIndex, "Recommended Exposure Index"},
    {kCGImagePropertyExifISOSpeed, "ISO Speed"},
    {kCGImagePropertyExifISOSpeedLatitudeyyy, "ISO Speed Latitude yyy"},
    {kCGImagePropertyExifISOSpeedLatitudezzz, "ISO Speed Latitude zzz"},
    {kCGImagePropertyExifVersion, "EXIF Version"},
    {kCGImagePropertyExifDateTimeOriginal, "Date Time Original"},
    {kCGImagePropertyExifDateTimeDigitized, "Date Time Digitized"},
    {kCGImagePropertyExifComponentsConfiguration, "Components Configuration"},
    {kCGImagePropertyExifCompressedBitsPerPixel, "Compressed Bits Per Pixel"},
    {kCGImagePropertyExifShutterSpeedValue, "Shutter Speed Value"},
    {kCGImagePropertyExifApertureValue, "Aperture Value"},
    {kCGImagePropertyExifBrightnessValue, "Brightness Value"},
    {kCGImagePropertyExifExposureBiasValue, "Exposure Bias Value"},
    {kCGImagePropertyExifMaxApertureValue, "Max Aperture Value"},
    {kCGImagePropertyExifSubjectDistance, "Subject Distance"},
    {kCGImagePropertyExifMeteringMode, "Metering Mode"},
    {kCGImagePropertyExifLightSource, "Light Source"},
    {kCGImagePropertyExifFlash, "Flash"},
    {kCGImagePropertyExifFocalLength, "Focal Length"},
    {kCGImagePropertyExifSubjectArea, "Subject Area"},
    {kCGImagePropertyExifMakerNote, "Maker Note"},
    {kCGImagePropertyExifUserComment, "User Comment"},
    {kCGImagePropertyExifSubsecTime, "Subsec Time"},
    {kCGImagePropertyExifSubsecTimeOrginal, "Subsec Time Orginal"},
    {kCGImagePropertyExifSubsecTimeDigitized, "Subsec Time Digitized"},
    {kCGImagePropertyExifFlashPixVersion, "Flash Pix Version"},
    {kCGImagePropertyExifColorSpace, "Color Space"},
    {kCGImagePropertyExifPixelXDimension, "Pixel X Dimension"},
    {kCGImagePropertyExifPixelYDimension, "Pixel Y Dimension"},
    {kCGImagePropertyExifRelatedSoundFile, "Related Sound File"},
    {kCGImagePropertyExifFlashEnergy, "Flash Energy"},
    {kCGImagePropertyExifSpatialFrequencyResponse, "Frequency Response"},
    {kCGImagePropertyExifFocalPlaneXResolution, "Focal Plane X Resolution"},
    {kCGImagePropertyExifFocalPlaneYResolution, "Focal Plane Y Resolution"},
    {kCGImagePropertyExifFocalPlaneResolutionUnit, "Focal Plane Resolution Unit"},
    {kCGImagePropertyExifSubjectLocation, "Subject Location"},
    {kCGImagePropertyExifExposureIndex, "Exposure Index"},
    {kCGImagePropertyExifSensingMethod, "Sensing Method"},
    {kCGImagePropertyExifFileSource, "File Source"},
    {kCGImagePropertyExifSceneType, "Scene Type"},
    {kCGImagePropertyExifCFAPattern, "CFA Pattern"},
    {kCGImagePropertyExifCustomRendered, "Custom Rendered"},
    {kCGImagePropertyExifExposureMode, "Exposure Mode"},
    {kCGImagePropertyExifWhiteBalance, "White Balance"},
    {kCGImagePropertyExifDigitalZoomRatio, "Digital Zoom Ratio"},
    {kCGImagePropertyExifFocalLenIn35mmFilm, "Focal Len In 35mm Film"},
    {kCGImagePropertyExifSceneCaptureType, "Scene Capture Type"},
    {kCGImagePropertyExifGainControl, "Gain Control"},
    {kCGImagePropertyExifContrast, "Contrast"},
    {kCGImagePropertyExifSaturation, "Saturation"},
    {kCGImagePropertyExifSharpness, "Sharpness"},
    {kCGImagePropertyExifDeviceSettingDescription, "Device Setting Description"},
    {kCGImagePropertyExifSubjectDistRange, "Subject Dist Range"},
    {kCGImagePropertyExifImageUniqueID, "Image Unique ID"},
    {kCGImagePropertyExifCameraOwnerName, "Camera Owner Name"},
    {kCGImagePropertyExifBodySerialNumber, "Body Serial Number"},
    {kCGImagePropertyExifLensSpecification, "Lens Specification"},
    {kCGImagePropertyExifLensMake, "Lens Make"},
    {kCGImagePropertyExifLensModel, "Lens Model"},
    {kCGImagePropertyExifLensSerialNumber, "Lens Serial Number"},
    {kCGImagePropertyExifGamma, "Gamma"},
    {nullptr, nullptr},
};
// Kept apart from the EXIF table because it is a group of its own. HumanizeTagStr applies the EXIF
// rules for the EXIF dictionary's key alone, so values of this group keep their text, even where a
// label such as Lens Model is the same in both tables.
const KwTagDef knownExifAuxTagDefs[] = {
    {kCGImagePropertyExifAuxLensInfo, "Lens Info"},
    {kCGImagePropertyExifAuxLensModel, "Lens Model"},
    {kCGImagePropertyExifAuxSerialNumber, "Serial Number"},
    {kCGImagePropertyExifAuxLensID, "Lens ID"},
    {kCGImagePropertyExifAuxLensSerialNumber, "Lens Serial Number"},
    {kCGImagePropertyExifAuxImageNumber, "Image Number"},
    {kCGImagePropertyExifAuxFlashCompensation, "Flash Compensation"},
    {kCGImagePropertyExifAuxOwnerName, "OwnerName"},
    {kCGImagePropertyExifAuxFirmware, "Firmware"},
    {nullptr, nullptr},
};
// Three of these tags have words for their values in kTiffRules: Photometric Interpretation,
// Orientation and Resolution Unit. The others, Compression among them, leave HumanizeTagStr with
// the text they came with.
const KwTagDef knownTIFFTagDefs[] = {
    {kCGImagePropertyTIFFCompression, "Compression"},
    {kCGImagePropertyTIFFPhotometricInterpretation, "Photometric Interpretation"},
    {kCGImagePropertyTIFFDocumentName, "Document Name"},
    {kCGImagePropertyTIFFImageDescription, "Image Description"},
    {kCGImagePropertyTIFFMake, "Make"},
    {kCGImagePropertyTIFFModel, "Model"},
    {kCGImagePropertyTIFFOrientation, "Orientation"},
    {kCGImagePropertyTIFFXResolution, "X Resolution"},
    {kCGImagePropertyTIFFYResolution, "Y Resolution"},
    {kCGImagePropertyTIFFResolutionUnit, "Resolution Unit"},
    {kCGImagePropertyTIFFSoftware, "Software"},
    {kCGImagePropertyTIFFTransferFunction, "Transfer Function"},
    {kCGImagePropertyTIFFDateTime, "Date Time"},
    {kCGImagePropertyTIFFArtist, "Artist"},
    {kCGImagePropertyTIFFHostComputer, "Host Computer"},
    {kCGImagePropertyTIFFCopyright, "Copyright"},
    {kCGImagePropertyTIFFWhitePoint, "White Point"},
    {kCGImagePropertyTIFFPrimaryChromaticities, "Primary Chromaticities"},
    {nullptr, nullptr},
};
// HumanizeTagStr has no rules for this group and returns its text unchanged. A tag that holds a
// list gets its final form in TagValueToStr already: the four keywords a, b, c and d become "a, b,
// c, d." there.
const KwTagDef knownIPTCTagDefs[] = {
    {kCGImagePropertyIPTCObjectTypeReference, "Type Reference"},
    {kCGImagePropertyIPTCObjectAttributeReference, "Attribute Reference"},
    {kCGImagePropertyIPTCObjectName, "Object Name"},
    {kCGImagePropertyIPTCEditStatus, "Edit Status"},
    {kCGImagePropertyIPTCEditorialUpdate, "Editorial Update"},
    {kCGImagePropertyIPTCUrgency, "Urgency"},
    {kCGImagePropertyIPTCSubjectReference, "Subject Reference"},
    {kCGImagePropertyIPTCCategory, "Category"},
    {kCGImagePropertyIPTCSupplementalCategory, "Supplemental Category"},
    {kCGImagePropertyIPTCFixtureIdentifier, "Fixture Identifier"},
    {kCGImagePropertyIPTCKeywords, "Keywords"},
    {kCGImagePropertyIPTCContentLocationCode, "Content Location Code"},
    {kCGImagePropertyIPTCContentLocationName, "Content Location Name"},
    {kCGImagePropertyIPTCReleaseDate, "Release Date"},
    {kCGImagePropertyIPTCReleaseTime, "Release Time"},
    {kCGImagePropertyIPTCExpirationDate, "Expiration Date"},
    {kCGImagePropertyIPTCSpecialInstructions, "Special Instructions"},
    {kCGImagePropertyIPTCActionAdvised, "Action Advised"},
    {kCGImagePropertyIPTCReferenceService, "Reference Service"},
    {kCGImagePropertyIPTCReferenceDate, "Reference Date"},
    {kCGImagePropertyIPTCReferenceNumber, "Reference Number"},
    {kCGImagePropertyIPTCDateCreated, "Date Created"},
    {kCGImagePropertyIPTCTimeCreated, "Time Created"},
    {kCGImagePropertyIPTCDigitalCreationDate, "Digital Creation Date"},
    {kCGImagePropertyIPTCDigitalCreationTime, "Digital Creation Time"},
    {kCGImagePropertyIPTCOriginatingProgram, "Originating Program"},
    {kCGImagePropertyIPTCProgramVersion, "Program Version"},
    {kCGImagePropertyIPTCObjectCycle, "Object Cycle"},
    {kCGImagePropertyIPTCByline, "Byline"},
    {kCGImagePropertyIPTCBylineTitle, "Byline Title"},
    {kCGImagePropertyIPTCCity, "City"},
    {kCGImagePropertyIPTCSubLocation, "Sub Location"},
    {kCGImagePropertyIPTCProvinceState, "Province State"},
    {kCGImagePropertyIPTCCountryPrimaryLocationCode, "Country Primary Loc. Code"},
    {kCGImagePropertyIPTCCountryPrimaryLocationName, "Country Primary Loc. Name"},
    {kCGImagePropertyIPTCOriginalTransmissionReference, "Original Transmission Ref."},
    {kCGImagePropertyIPTCHeadline, "Headline"},
    {kCGImagePropertyIPTCCredit, "Credit"},
    {kCGImagePropertyIPTCSource, "Source"},
    {kCGImagePropertyIPTCCopyrightNotice, "Copyright Notice"},
    {kCGImagePropertyIPTCContact, "Contact"},
    {kCGImagePropertyIPTCCaptionAbstract, "Caption Abstract"},
    {kCGImagePropertyIPTCWriterEditor, "Writer Editor"},
    {kCGImagePropertyIPTCImageType, "Image Type"},
    {kCGImagePropertyIPTCImageOrientation, "Image Orientation"},
    {kCGImagePropertyIPTCLanguageIdentifier, "Language Identifier"},
    {kCGImagePropertyIPTCStarRating, "Star Rating"},
    {kCGImagePropertyIPTCCreatorContactInfo, "Creator Contact Info"},
    {kCGImagePropertyIPTCRightsUsageTerms, "Rights Usage Terms"},
    {kCGImagePropertyIPTCScene, "Scene"},
    {nullptr, nullptr},
};
// EXIF keeps a GPS coordinate without a sign and its hemisphere in the matching Ref tag, so a
// Latitude row can only be read together with its Latitude Ref row. Nothing in HumanizeTagStr
// combines the two; each is shown as its own text.
const KwTagDef knownGPSTagDefs[] = {
    {kCGImagePropertyGPSVersion, "GPS Version"},
    {kCGImagePropertyGPSLatitudeRef, "Latitude Ref"},
    {kCGImagePropertyGPSLatitude, "Latitude"},
    {kCGImagePropertyGPSLongitudeRef, "Longitude Ref"},
    {kCGImagePropertyGPSLongitude, "Longitude"},
    {kCGImagePropertyGPSAltitudeRef, "Altitude Ref"},
    {kCGImagePropertyGPSAltitude, "Altitude"},
    {kCGImagePropertyGPSTimeStamp, "Time Stamp"},
    {kCGImagePropertyGPSSatellites, "Satellites"},
    {kCGImagePropertyGPSStatus, "Status"},
    {kCGImagePropertyGPSMeasureMode, "Measure Mode"},
    {kCGImagePropertyGPSDOP, "DOP"},
    {kCGImagePropertyGPSSpeedRef, "Speed Ref"},
    {kCGImagePropertyGPSSpeed, "Speed"},
    {kCGImagePropertyGPSTrackRef, "Track Ref"},
    {kCGImagePropertyGPSTrack, "Track"},
    {kCGImagePropertyGPSImgDirectionRef, "Img Direction Ref"},
    {kCGImagePropertyGPSImgDirection, "Img Direction"},
    {kCGImagePropertyGPSDestLatitudeRef, "Dest Latitude Ref"},
    {kCGImagePropertyGPSDestLatitude, "Dest Latitude"},
    {kCGImagePropertyGPSDestLongitudeRef, "Dest Longitude Ref"},
    {kCGImagePropertyGPSDestLongitude, "Dest Longitude"},
    {kCGImagePropertyGPSDestBearingRef, "Bearing Ref"},
    {kCGImagePropertyGPSDestBearing, "Bearing"},
    {kCGImagePropertyGPSDestDistanceRef, "Dest Distance Ref"},
    {kCGImagePropertyGPSDestDistance, "Dest Distance"},
    {kCGImagePropertyGPSProcessingMethod, "Processing Method"},
    {kCGImagePropertyGPSAreaInformation, "Area Information"},
    {kCGImagePropertyGPSDateStamp, "Date Stamp"},
    {kCGImagePropertyGPSDifferental, "Differental"},
    {nullptr, nullptr},
};
const KwTagDef knownPNGTagDefs[] = {
    {kCGImagePropertyPNGGamma, "Gamma"},
    {kCGImagePropertyPNGInterlaceType, "Interlace Type"},
    {kCGImagePropertyPNGXPixelsPerMeter, "X Pixels per Meter"},
    {kCGImagePropertyPNGYPixelsPerMeter, "Y Pixels per Meter"},
    {kCGImagePropertyPNGsRGBIntent, "RGB Intent"},
    {kCGImagePropertyPNGChromaticities, "Chromaticities"},
    {kCGImagePropertyPNGAuthor, "Author"},
    {kCGImagePropertyPNGCopyright, "Copyright"},
    {kCGImagePropertyPNGCreationTime, "Creation Time"},
    {kCGImagePropertyPNGDescription, "Description"},
    {kCGImagePropertyPNGModificationTime, "Modification Time"},
    {kCGImagePropertyPNGSoftware, "Software"},
    {kCGImagePropertyPNGTitle, "Title"},
    {nullptr, nullptr},
};
// Metering Mode and Lens Model share their labels with the EXIF table, but they belong to another
// group. The EXIF metering mode gets words from kMeteringMode, while the one here keeps its text.
const KwTagDef knownCIFFTagDefs[] = {
    {kCGImagePropertyCIFFDescription, "Description"},
    {kCGImagePropertyCIFFFirmware, "Firmware"},
    {kCGImagePropertyCIFFOwnerName, "Owner Name"},
    {kCGImagePropertyCIFFImageName, "Image Name"},
    {kCGImagePropertyCIFFImageFileName, "Image File Name"},
    {kCGImagePropertyCIFFReleaseMethod, "Release Method"},
    {kCGImagePropertyCIFFReleaseTiming, "Release Timing"},
    {kCGImagePropertyCIFFRecordID, "Record ID"},
    {kCGImagePropertyCIFFSelfTimingTime, "Self Timing Time"},
    {kCGImagePropertyCIFFCameraSerialNumber, "Camera Serial Number"},
    {kCGImagePropertyCIFFImageSerialNumber, "Image Serial Number"},
    {kCGImagePropertyCIFFContinuousDrive, "Continuous Drive"},
    {kCGImagePropertyCIFFFocusMode, "Focus Mode"},
    {kCGImagePropertyCIFFMeteringMode, "Metering Mode"},
    {kCGImagePropertyCIFFShootingMode, "Shooting Mode"},
    {kCGImagePropertyCIFFLensModel, "Lens Model"},
    {kCGImagePropertyCIFFLensMaxMM, "Lens Max MM"},
    {kCGImagePropertyCIFFLensMinMM, "Lens Min MM"},
    {kCGImagePropertyCIFFWhiteBalanceIndex, "White Balance Index"},
    {kCGImagePropertyCIFFFlashExposureComp, "Flash Exposure Comp"},
    {kCGImagePropertyCIFFMeasuredEV, "Measured EV"},
    {nullptr, nullptr},
};
// A version given as a list of the four numbers 1, 4, 0 and 0 is shown as "1, 4, 0, 0." because
// TagValueToStr joins lists of four or more items with commas.
const KwTagDef knownDNGTagDefs[] = {
    {kCGImagePropertyDNGVersion, "DNG Version"},
    {kCGImagePropertyDNGBackwardVersion, "Backward Version"},
    {kCGImagePropertyDNGUniqueCameraModel, "Unique Camera Model"},
    {kCGImagePropertyDNGLocalizedCameraModel, "Localized Camera Model"},
    {kCGImagePropertyDNGCameraSerialNumber, "Camera Serial Number"},
    {kCGImagePropertyDNGLensInfo, "Lens Info"},
    {nullptr, nullptr},
};
// A maker's own tags form a group like any other: the dictionary's key stands in knownSubDictDefs
// and this table at the same position in knownDictTagDefs.
const KwTagDef knownCanonTagDefs[] = {
    {kCGImagePropertyMakerCanonOwnerName, "Owner Name"},
    {kCGImagePropertyMakerCanonCameraSerialNumber, "Camera Serial Number"},
    {kCGImagePropertyMakerCanonImageSerialNumber, "Image Serial Number"},
    {kCGImagePropertyMakerCanonFlashExposureComp, "Flash Exposure Comp"},
    {kCGImagePropertyMakerCanonContinuousDrive, "Continuous Drive"},
    {kCGImagePropertyMakerCanonLensModel, "Lens Model"},
    {kCGImagePropertyMakerCanonFirmware, "Firmware"},
    {kCGImagePropertyMakerCanonAspectRatioInfo, "Aspect Ratio Info"},
    {nullptr, nullptr},
};
// The last group of knownDictTagDefs, just before its null end. Modes and settings in this table
// have no word lists, so their values are shown as TagValueToStr wrote them.
const KwTagDef knownNikonTagDefs[] = {
    {kCGImagePropertyMakerNikonISOSetting, "ISO Setting"},
    {kCGImagePropertyMakerNikonColorMode, "Color Mode"},
    {kCGImagePropertyMakerNikonQuality, "Quality"},
    {kCGImagePropertyMakerNikonWhiteBalanceMode, "White Balance Mode"},
    {kCGImagePropertyMakerNikonSharpenMode, "Sharpen Mode"},
    {kCGImagePropertyMakerNikonFocusMode, "Focus Mode"},
    {kCGImagePropertyMakerNikonFlashSetting, "Flash Setting"},
    {kCGImagePropertyMakerNikonISOSelection, "ISO Selection"},
    {kCGImagePropertyMakerNikonFlashExposureComp, "Flash Exposure Comp"},
    {kCGImagePropertyMakerNikonImageAdjustment, "Image Adjustment"},
    {kCGImagePropertyMakerNikonLensAdapter, "Lens Adapter"},
    {kCGImagePropertyMakerNikonLensType, "Lens Type"},
    {kCGImagePropertyMakerNikonLensInfo, "Lens Info"},
    {kCGImagePropertyMakerNikonFocusDistance, "Focus Distance"},
    {kCGImagePropertyMakerNikonDigitalZoom, "Digital Zoom"},
    {kCGImagePropertyMakerNikonShootingMode, "Shooting Mode"},
    {kCGImagePropertyMakerNikonCameraSerialNumber, "Camera Serial Number"},
    {kCGImagePropertyMakerNikonShutterCount, "Shutter Count"},
    {nullptr, nullptr},
};
// The first of three tables for audio and video metadata. Their keys belong to key spaces
// (knownGroupDefs) and not to image dictionaries, so they are indexed by knownGroupTagDefs instead
// of knownDictTagDefs.
const KwTagDef knownCommonTagsDefs[] = {
    {AVMetadataCommonKeyTitle, "Title"},
    {AVMetadataCommonKeyCreator, "Creator"},
    {AVMetadataCommonKeySubject, "Subject"},
    {AVMetadataCommonKeyDescription, "Description"},
    {AVMetadataCommonKeyPublisher, "Publisher"},
    {AVMetadataCommonKeyContributor, "Contributor"},
    {AVMetadataCommonKeyCreationDate, "Creation Date"},
    {AVMetadataCommonKeyLastModifiedDate, "Last Modified Date"},
    {AVMetadataCommonKeyType, "Type"},
    {AVMetadataCommonKeyFormat, "Format"},
    {AVMetadataCommonKeyIdentifier, "Identifier"},
    {AVMetadataCommonKeySource, "Source"},
    {AVMetadataCommonKeyLanguage, "Language"},
    {AVMetadataCommonKeyRelation, "Relation"},
    {AVMetadataCommonKeyLocation, "Location"},
    {AVMetadataCommonKeyCopyrights, "Copyrights"},
    {AVMetadataCommonKeyAlbumName, "Album Name"},
    {AVMetadataCommonKeyAuthor, "Author"},
    {AVMetadataCommonKeyArtist, "Artist"},
    {AVMetadataCommonKeyArtwork, "Artwork"},
    {AVMetadataCommonKeyMake, "Make"},
    {AVMetadataCommonKeyModel, "Model"},
    {AVMetadataCommonKeySoftware, "Software"},
    {nullptr, nullptr},
};
// This table holds every label of knownQTMetaTagDefs and 13 more, such as Chapter, Track and
// Writer. The keys of the two tables are separate constants, so a tag added to one is not found
// through the other.
const KwTagDef knownQTUserTagDefs[] = {
    {AVMetadataQuickTimeUserDataKeyAlbum, "Album"},
    {AVMetadataQuickTimeUserDataKeyArranger, "Arranger"},
    {AVMetadataQuickTimeUserDataKeyArtist, "Artist"},
    {AVMetadataQuickTimeUserDataKeyAuthor, "Author"},
    {AVMetadataQuickTimeUserDataKeyChapter, "Chapter"},
    {AVMetadataQuickTimeUserDataKeyComment, "Comment"},
    {AVMetadataQuickTimeUserDataKeyComposer, "Composer"},
    {AVMetadataQuickTimeUserDataKeyCopyright, "Copyright"},
    {AVMetadataQuickTimeUserDataKeyCreationDate, "Creation Date"},
    {AVMetadataQuickTimeUserDataKeyDescription, "Description"},
    {AVMetadataQuickTimeUserDataKeyDirector, "Director"},
    {AVMetadataQuickTimeUserDataKeyDisclaimer, "Disclaimer"},
    {AVMetadataQuickTimeUserDataKeyEncodedBy, "Encoded By"},
    {AVMetadataQuickTimeUserDataKeyFullName, "Full Name"},
    {AVMetadataQuickTimeUserDataKeyGenre, "Genre"},
    {AVMetadataQuickTimeUserDataKeyHostComputer, "Host Computer"},
    {AVMetadataQuickTimeUserDataKeyInformation, "Information"},
    {AVMetadataQuickTimeUserDataKeyKeywords, "Keywords"},
    {AVMetadataQuickTimeUserDataKeyMake, "Make"},
    {AVMetadataQuickTimeUserDataKeyModel, "Model"},
    {AVMetadataQuickTimeUserDataKeyPerformers, "Performers"},
    {AVMetadataQuickTimeUserDataKeyProducer, "Producer"},
    {AVMetadataQuickTimeUserDataKeyPublisher, "Publisher"},
    {AVMetadataQuickTimeUserDataKeyProduct, "Product"},
    {AVMetadataQuickTimeUserDataKeySoftware, "Software"},
    {AVMetadataQuickTimeUserDataKeySpecialPlaybackRequirements, "Special Playback Requirements"},
    {AVMetadataQuickTimeUserDataKeyTrack, "Track"},
    {AVMetadataQuickTimeUserDataKeyWarning, "Warning"},
    {AVMetadataQuickTimeUserDataKeyWriter, "Writer"},
    {AVMetadataQuickTimeUserDataKeyURLLink, "URL Link"},
    {AVMetadataQuickTimeUserDataKeyLocationISO6709, "Location"},
    {AVMetadataQuickTimeUserDataKeyTrackName, "Track Name"},
    {AVMetadataQuickTimeUserDataKeyCredits, "Credits"},
    {AVMetadataQuickTimeUserDataKeyPhonogramRights, "Phonogram Rights"},
    {AVMetadataQuickTimeUserDataKeyTaggedCharacteristic, "Tagged Characteristic"},
    {nullptr, nullptr},
};
// The same label in this table and in knownQTUserTagDefs stands for two different keys, so a file
// that carries both key spaces can show, for example, an Album in each group.
const KwTagDef knownQTMetaTagDefs[] = {
    {AVMetadataQuickTimeMetadataKeyAlbum, "Album"},
    {AVMetadataQuickTimeMetadataKeyArranger, "Arranger"},
    {AVMetadataQuickTimeMetadataKeyArtist, "Artist"},
    {AVMetadataQuickTimeMetadataKeyAuthor, "Author"},
    {AVMetadataQuickTimeMetadataKeyComment, "Comment"},
    {AVMetadataQuickTimeMetadataKeyComposer, "Composer"},
    {AVMetadataQuickTimeMetadataKeyCopyright, "Copyright"},
    {AVMetadataQuickTimeMetadataKeyCreationDate, "Creation Date"},
    {AVMetadataQuickTimeMetadataKeyDescription, "Description"},
    {AVMetadataQuickTimeMetadataKeyDirector, "Director"},
    {AVMetadataQuickTimeMetadataKeyEncodedBy, "Encoded By"},
    {AVMetadataQuickTimeMetadataKeyGenre, "Genre"},
    {AVMetadataQuickTimeMetadataKeyInformation, "Information"},
    {AVMetadataQuickTimeMetadataKeyKeywords, "Keywords"},
    {AVMetadataQuickTimeMetadataKeyMake, "Make"},
    {AVMetadataQuickTimeMetadataKeyModel, "Model"},
    {AVMetadataQuickTimeMetadataKeyProducer, "Producer"},
    {AVMetadataQuickTimeMetadataKeyPublisher, "Publisher"},
    {AVMetadataQuickTimeMetadataKeySoftware, "Software"},
    {AVMetadataQuickTimeMetadataKeyLocationISO6709, "Location"},
    {AVMetadataQuickTimeMetadataKeyCredits, "Credits"},
    {AVMetadataQuickTimeMetadataKeyPhonogramRights, "Phonogram Rights"},
    {nullptr, nullptr},
};
// Names the image groups, in the order that knownDictTagDefs follows. The keys are also what
// HumanizeTagStr expects as its group; of the ten, it treats the EXIF and TIFF keys specially.
const KwTagDef knownSubDictDefs[] = {
    {kCGImagePropertyExifDictionary, "EXIF"},
    {kCGImagePropertyExifAuxDictionary, "EXIF Aux"},
    {kCGImagePropertyTIFFDictionary, "TIFF"},
    {kCGImagePropertyIPTCDictionary, "IPTC"},
    {kCGImagePropertyGPSDictionary, "GPS"},
    {kCGImagePropertyPNGDictionary, "PNG"},
    {kCGImagePropertyCIFFDictionary, "CIFF"},
    {kCGImagePropertyDNGDictionary, "DNG"},
    {kCGImagePropertyMakerCanonDictionary, "Canon"},
    {kCGImagePropertyMakerNikonDictionary, "Nikon"},
    {nullptr, nullptr},
};

// Entry i holds the tags of the group in row i of knownSubDictDefs: index 2 is TIFF in both, index
// 4 is GPS in both. Nothing checks this, so a group has to be inserted, moved or removed in both
// tables together, or tags end up under the wrong heading. The null pointer stands where the other
// table has its null row.
const KwTagDef* const knownDictTagDefs[] = {
    knownExifTagDefs,  knownExifAuxTagDefs, knownTIFFTagDefs, knownIPTCTagDefs,
    knownGPSTagDefs,   knownPNGTagDefs,     knownCIFFTagDefs, knownDNGTagDefs,
    knownCanonTagDefs, knownNikonTagDefs,   nullptr,
};

// Names the key spaces of audio and video metadata, in the order that knownGroupTagDefs follows.
const KwTagDef knownGroupDefs[] = {
    {AVMetadataKeySpaceCommon, "Common"},
    {AVMetadataKeySpaceQuickTimeUserData, "QuickTime User Data"},
    {AVMetadataKeySpaceQuickTimeMetadata, "QuickTime Metadata"},
    {nullptr, nullptr},
};

// Parallel to knownGroupDefs by position: index 0 is Common, 1 the QuickTime user data, 2 the
// QuickTime metadata. Both tables must change together.
const KwTagDef* const knownGroupTagDefs[] = {knownCommonTagsDefs, knownQTUserTagDefs, knownQTMetaTagDefs,
                                             nullptr};

namespace {

// One enumerated value and its words; a list ends with a null text.
struct TagValueText
{
    // FindValueText compares this as a float. A float holds whole numbers up to 16777216 exactly,
    // so even the largest code here, 65535, matches without rounding.
    int value;
    // Since the null text and not the value marks the end, 0 can be a real code, as it is for
    // "Auto" in kExposureMode.
    const char* text;
};

// Ties a tag to the list of words for its values. Several tags may share one list, and a rule
// table ends with a null key.
struct ValueRule
{
    // Compared as a pointer in ApplyRules, so it has to be the same constant that the caller
    // passes.
    const char* key;
    // Must end with a null text, since FindValueText has no other limit. Not owned; the lists are
    // constants that live as long as the program.
    const TagValueText* texts;
};

// The codes need not be dense or sorted, because the list is searched from the front. A code in
// the gap, such as 3, finds no words and keeps its number.
const TagValueText kColorSpace[] = {
    {1, "sRGB"}, {2, "Adobe RGB"}, {65533, "Wide Gamut RGB"}, {65534, "ICC Profile"}, {65535, "Uncalibrated"},
    {0, nullptr}};
// Code 0 has words of its own here, so a stored 0 is shown as "Normal" and not as a number.
const TagValueText kCustomRendered[] = {{0, "Normal"}, {1, "Custom"}, {0, nullptr}};
// For exposure mode "2" the search passes 0 and 1 and gives "Auto Bracket"; "3" reaches the null
// text and stays "3".
const TagValueText kExposureMode[] = {{0, "Auto"}, {1, "Manual"}, {2, "Auto Bracket"}, {0, nullptr}};
// The same words as the start of kExposureMode, but a separate list, so that a code added to one
// tag does not appear for the other.
const TagValueText kWhiteBalance[] = {{0, "Auto"}, {1, "Manual"}, {0, nullptr}};
// The directions are part of the code: 1 and 2 raise the gain, 3 and 4 lower it.
const TagValueText kGainControl[] = {{0, "None"},          {1, "Low gain up"},    {2, "High gain up"},
                                     {3, "Low gain down"}, {4, "High gain down"}, {0, nullptr}};
// Used by both Contrast and Saturation in kExifRules, so a changed word shows up in both tags.
const TagValueText kNormalLowHigh[] = {{0, "Normal"}, {1, "Low"}, {2, "High"}, {0, nullptr}};
// Here 0 means that the range is not known, and it gets a word like the other codes.
const TagValueText kSubjectDistRange[] = {
    {0, "Unknown"}, {1, "Macro"}, {2, "Close"}, {3, "Distant"}, {0, nullptr}};
// "3" becomes "Night"; a code from 4 up keeps its number.
const TagValueText kSceneCaptureType[] = {
    {0, "Standard"}, {1, "Landscape"}, {2, "Portrait"}, {3, "Night"}, {0, nullptr}};
// Has no entry for 0, so unlike in most lists here a 0 keeps its number.
const TagValueText kSceneType[] = {{1, "A directly photographed image"}, {0, nullptr}};
// Codes start at 1; a 0 finds no words and stays as it is.
const TagValueText kFileSource[] = {
    {1, "Film scanner"}, {2, "Reflection print scanner"}, {3, "Digital camera"}, {0, nullptr}};
// Code 6 has no entry and keeps its number. The gap must stay: moving 7 and 8 down would name
// those sensors wrongly.
const TagValueText kSensingMethod[] = {{1, "Not defined"},
                                       {2, "One-chip color area"},
                                       {3, "Two-chip color area"},
                                       {4, "Three-chip color area"},
                                       {5, "Color sequential area"},
                                       {7, "Trilinear"},
                                       {8, "Color sequential linear"},
                                       {0, nullptr}};
// Codes without an entry, such as 3 or 255, are shown as their number.
const TagValueText kMeteringMode[] = {{0, "Unknown"},    {1, "Average"},       {2, "Center-weighted average"},
                                      {4, "Multi-spot"}, {5, "Multi-segment"}, {6, "Partial"},
                                      {0, nullptr}};
// A single code has words; the other exposure programs are shown as their number.
const TagValueText kExposureProgram[] = {{2, "Normal"}, {0, nullptr}};
// Used for the focal plane's resolution unit in the EXIF group. It goes up to 5, while the TIFF
// group has the shorter kTiffResolutionUnit.
const TagValueText kResolutionUnit[] = {{1, "None"},        {2, "Inches"},      {3, "Centimetres"},
                                        {4, "Millimetres"}, {5, "Micrometres"}, {0, nullptr}};
// The EXIF flash value is a set of bits, but it is looked up here as a whole, one row for each
// combination. For example 89 is 64 + 16 + 8 + 1: red-eye reduction, automatic mode (16 + 8) and
// fired, which gives "Auto, Fired, Red-eye reduction". A combination without a row, such as 3, is
// shown as its number, so a new one needs a row of its own.
const TagValueText kFlash[] = {{0, "No Flash"},
                               {1, "Auto, Did fire"},
                               {5, "Fired, Return not detected"},
                               {7, "Fired, Return detected"},
                               {8, "On, Did not fire"},
                               {9, "On, Fired"},
                               {13, "On, Return not detected"},
                               {15, "On, Return detected"},
                               {16, "Off, Did not fire"},
                               {20, "Off, Did not fire, Return not detected"},
                               {24, "Auto, Did not fire"},
                               {25, "Auto, Fired"},
                               {29, "Auto, Fired, Return not detected"},
                               {31, "Auto, Fired, Return detected"},
                               {32, "No flash function"},
                               {48, "Off, No flash function"},
                               {65, "Fired, Red-eye reduction"},
                               {69, "Fired, Red-eye reduction, Return not detected"},
                               {71, "Fired, Red-eye reduction, Return detected"},
                               {73, "On, Red-eye reduction"},
                               {77, "On, Red-eye reduction, Return not detected"},
                               {79, "On, Red-eye reduction, Return detected"},
                               {80, "Off, Red-eye reduction"},
                               {88, "Auto, Did not fire, Red-eye reduction"},
                               {89, "Auto, Fired, Red-eye reduction"},
                               {93, "Auto, Fired, Red-eye reduction, Return not detected"},
                               {95, "Auto, Fired, Red-eye reduction, Return detected"},
                               {0, nullptr}};

// Covers the four orientations that are pure rotations. The mirrored ones (2, 4, 5 and 7) have no
// entry and are shown as their number.
const TagValueText kTiffOrientation[] = {{1, "Normal"},
                                         {3, "Rotated 180 degrees"},
                                         {6, "Rotated 90 degrees clockwise"},
                                         {8, "Rotated 270 degrees clockwise"},
                                         {0, nullptr}};
// Ends at 3, so a 4 or 5 keeps its number here although kResolutionUnit has words for it.
const TagValueText kTiffResolutionUnit[] = {{1, "None"}, {2, "Inches"}, {3, "Centimetres"}, {0, nullptr}};
// The codes jump from 10 to 32803 and above, which is why these lists are searched and not indexed
// by value. HumanizeTagStr cuts off a fraction before it looks in this list.
const TagValueText kPhotometric[] = {{0, "White is zero"},
                                     {1, "Black is zero"},
                                     {2, "RGB"},
                                     {3, "RGB palette"},
                                     {4, "Transparency mask"},
                                     {5, "CMYK"},
                                     {6, "YCbCr"},
                                     {8, "CIELab"},
                                     {9, "ICCLab"},
                                     {10, "ITULab"},
                                     {32803, "Color filter array"},
                                     {32844, "Pixar LogL"},
                                     {32845, "Pixar LogLuv"},
                                     {34892, "Linear Ra"},
                                     {0, nullptr}};

// The order does not matter for the result as long as each key occurs once, because ApplyRules
// stops at the first row with the key. Exposure Time is not listed: HumanizeTagStr handles it
// before it comes to these rules. A tag without a row, such as Sharpness, keeps its text.
const ValueRule kExifRules[] = {
    {kCGImagePropertyExifColorSpace, kColorSpace},
    {kCGImagePropertyExifCustomRendered, kCustomRendered},
    {kCGImagePropertyExifExposureMode, kExposureMode},
    {kCGImagePropertyExifWhiteBalance, kWhiteBalance},
    {kCGImagePropertyExifGainControl, kGainControl},
    {kCGImagePropertyExifContrast, kNormalLowHigh},
    {kCGImagePropertyExifSaturation, kNormalLowHigh},
    {kCGImagePropertyExifSubjectDistRange, kSubjectDistRange},
    {kCGImagePropertyExifSceneCaptureType, kSceneCaptureType},
    {kCGImagePropertyExifSceneType, kSceneType},
    {kCGImagePropertyExifFileSource, kFileSource},
    {kCGImagePropertyExifSensingMethod, kSensingMethod},
    {kCGImagePropertyExifMeteringMode, kMeteringMode},
    {kCGImagePropertyExifExposureProgram, kExposureProgram},
    {kCGImagePropertyExifFocalPlaneResolutionUnit, kResolutionUnit},
    {kCGImagePropertyExifFlash, kFlash},
    {nullptr, nullptr},
};

// Used for the TIFF group alone. An Orientation of "6" gives "Rotated 90 degrees clockwise", while
// "2" has no words and stays "2".
const ValueRule kTiffRules[] = {
    {kCGImagePropertyTIFFOrientation, kTiffOrientation},
    {kCGImagePropertyTIFFResolutionUnit, kTiffResolutionUnit},
    {kCGImagePropertyTIFFPhotometricInterpretation, kPhotometric},
    {nullptr, nullptr},
};

// The words of an exactly equal value; null when the list has none.
const char* FindValueText(const TagValueText* texts, float value)
{
    // The end is found by the null text, so the closing row's value of 0 is never compared and
    // cannot match a value of 0.
    for (; texts->text; ++texts) {
        // Exact equality keeps a value between two codes from being rounded to one of them: 2.3
        // matches neither 2 nor 3.
        if (static_cast<float>(texts->value) == value) return texts->text;
    }
    // Null lets ApplyRules tell "no words" from words and fall back to the text.
    return nullptr;
}

// The text's words by the rule for the key (matched by address); the text itself when none applies.
QString ApplyRules(const ValueRule* rules, const char* key, float value, const QString& text)
{
    // A linear search is enough for tables this short, and the null key ends it.
    for (; rules->key; ++rules) {
        // Compares the pointers, not the characters: a copy of the key's string would not be
        // found.
        if (rules->key != key) continue;
        const char* words = FindValueText(rules->texts, value);
        // The first rule for the key decides, even when its list has no words for the value. The
        // literals are UTF-8 and become a new QString, so the result does not depend on the
        // tables.
        return words ? QString::fromUtf8(words) : text;
    }
    // No rule for the key, as for Focal Length: the text goes back as it came.
    return text;
}

// The number at the start of the text, 0 when there is none.
float LeadingNumber(const QString& text)
{
    // An empty text counts as 0, the same as the text "0"; callers cannot tell the two apart from
    // the result.
    if (text.isEmpty()) return 0;
    // Held in a variable because constData points into it and must stay valid during the
    // conversion.
    const QByteArray utf8 = text.toUtf8();
    // What follows the number is of no interest, so no end pointer is asked for. The result is
    // narrowed to float, the type FindValueText compares in.
    return static_cast<float>(KwCStrToDouble(utf8.constData(), nullptr));
}

// Looks at the type stored in the variant and not at what it could be converted to. A QString that
// holds digits can be converted to a number as well, but it must keep its own spelling.
bool IsNumber(const QVariant& value)
{
    switch (value.typeId()) {
    // A bool counts as a number, so true is shown as "1" and false as "0".
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Float:
    case QMetaType::Double: return true;
    // Lists, maps, byte arrays, dates and invalid variants come here. TagValueToStr handles the
    // lists itself and gives a null string for the other valid types.
    default: return false;
    }
}

} // namespace

// Tells two kinds of nothing apart: an empty string that is not null for a value without text, and
// a null string for a type that cannot be shown. The list branch relies on this, as it calls this
// method for each item and drops the null results alone.
QString KwImageMetadata::TagValueToStr(const QVariant& value) const
{
    // QString("") is empty but not null, whereas QString() is null; the two must not be exchanged
    // here.
    if (!value.isValid()) return QString("");
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        // A variant can hold a null string; it is made empty so that it is not taken for a type
        // without a text.
        return text.isNull() ? QString("") : text;
    }
    if (IsNumber(value)) {
        // Every numeric type goes through float, so an int 4 and a double 4.0 give the same text.
        const float v = value.toFloat();
        // The order of the tests guards the cast below: infinities and NaN fall out first, and the
        // limit of 2 to the power of 31 keeps the number within int, since casting a larger float
        // would be undefined.
        if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 2147483648.0f) {
            // Whole numbers lose their decimals: 200.0 becomes "200". This also gives
            // HumanizeTagStr codes in a form that it can match exactly.
            return QString::asprintf("%d", static_cast<int>(v));
        }
        // Fractions get three decimals, so 2.8 becomes "2.800" and an exposure of 1/30 second
        // becomes "0.033". Whole numbers too large for an int also end here.
        return QString::asprintf("%.3f", static_cast<double>(v));
    }
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        // toList turns a QStringList into a list of QString variants, so one loop serves both
        // types.
        const QVariantList items = value.toList();
        // Short lists are joined like a version number: 2, 3 and 1 become "2.3.1". From four items
        // on they are written as an enumeration: 24, 70, 2.8 and 2.8 become "24, 70, 2.800,
        // 2.800.". The count is taken before items are dropped, so four items of which one cannot
        // be shown still use commas.
        const bool longList = items.size() >= 4;
        // Starts empty but not null, so that an empty list gives an empty text and is not dropped
        // when it lies inside another list.
        QString joined("");
        // A flag is needed because joined can still be empty after the first item: an empty string
        // followed by "a" must give ".a", with its separator.
        bool first = true;
        for (const QVariant& item : items) {
            // Calls itself for the item, so a list within a list is joined by its own length and
            // then added as one text.
            const QString text = TagValueToStr(item);
            // Skips items of a type without a text, together with their separator. Empty items are
            // not skipped: 1, an empty string and 2 give "1..2".
            if (text.isNull()) continue;
            if (!first) joined += longList ? QStringLiteral(", ") : QStringLiteral(".");
            joined += text;
            first = false;
        }
        // The closing dot belongs to the long form alone; in a short list it would look like one
        // more empty part.
        if (longList) joined += QLatin1Char('.');
        return joined;
    }
    // Null and not empty: it marks a type that has no text here, such as a map or a byte array.
    return QString();
}

// The group selects the rules: null stands for the picture's top-level properties, and otherwise
// it is a dictionary's key as in knownSubDictDefs. Text that no rule covers is returned unchanged,
// so the method can be called for any tag.
QString KwImageMetadata::HumanizeTagStr(const char* group, const char* key, const QString& text) const
{
    // Read once for all branches below. The text is still kept, because it is the result whenever
    // no rule matches.
    const float v = LeadingNumber(text);
    if (!group) {
        // Sizes are the only top-level tags whose number is formatted anew.
        if (key == kCGImagePropertyPixelWidth || key == kCGImagePropertyPixelHeight) {
            const KwStr number = KwStrFormatNumber(v);
            // An empty number is returned as an empty string that is not null, in line with
            // TagValueToStr.
            return number.IsEmpty() ? QString("") : number.GetQString();
        }
        // A profile without a name of its own is the default colour space.
        if (key == kCGImagePropertyProfileName && text.isEmpty()) return QStringLiteral("sRGB IEC61966-2.1");
        // Other top-level tags, and a profile that has a name, keep their text.
        return text;
    }
    if (group == kCGImagePropertyExifDictionary) {
        if (key == kCGImagePropertyExifExposureTime) {
            // Tries the fractions from 1/1 down to 1/63 and stops at the first that fits, so the
            // smallest fitting n wins. 1/63 is about 0.0159, so shorter times such as "0.008"
            // match nothing and keep their decimals.
            for (int n = 1; n <= 63; ++n) {
                const float fraction = static_cast<float>(1.0 / n);
                // The tolerance absorbs the rounding to three decimals. For "0.033", 1/29 (0.0345)
                // is 0.0015 away and fails, while 1/30 (0.0333) is 0.0003 away and gives "1/30".
                if (std::fabs(static_cast<double>(fraction) - static_cast<double>(v)) < 0.001) {
                    return QString::asprintf("1/%d", n);
                }
            }
            // Times that are no such fraction stay as they are, for example "2" or "0.700".
            return text;
        }
        // For example a White Balance of "1" becomes "Manual", and an unlisted code comes back as
        // its number.
        return ApplyRules(kExifRules, key, v, text);
    }
    if (group == kCGImagePropertyTIFFDictionary) {
        // Photometric codes lose any fraction first, so that "2.5" is looked up as 2 and gives
        // "RGB". The other TIFF tags are compared as read and keep a text like "2.5".
        const float value = key == kCGImagePropertyTIFFPhotometricInterpretation ? std::trunc(v) : v;
        return ApplyRules(kTiffRules, key, value, text);
    }
    // All remaining groups, GPS and IPTC among them, have no rules.
    return text;
}
