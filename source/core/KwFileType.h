#pragma once

#include "KwFilePath.h"
#include "KwService.h"
#include "KwStr.h"

#include <QtGui/QImage>

#include <span>

class KwStatus;

// File types are named by type identifiers ("public.jpeg"), the naming that the stored files, the
// import and the export of the system use. Linux has no registry of them: the system keeps its own
// table (KwFileTypeTable), one row per type with the types it conforms to, its filename extensions,
// its MIME type and its English description. A type conforms to itself and, through its parents, to
// every type above it; identifiers compare without regard to case.

inline constexpr char kUTTypeItem[] = "public.item";
inline constexpr char kUTTypeData[] = "public.data";
inline constexpr char kUTTypeFolder[] = "public.folder";
inline constexpr char kUTTypePlainText[] = "public.plain-text";
inline constexpr char kUTTypeImage[] = "public.image";
inline constexpr char kUTTypeJPEG[] = "public.jpeg";
inline constexpr char kUTTypePNG[] = "public.png";
inline constexpr char kUTTypeGIF[] = "com.compuserve.gif";
inline constexpr char kUTTypeTIFF[] = "public.tiff";
inline constexpr char kUTTypeBMP[] = "com.microsoft.bmp";
inline constexpr char kUTTypeWebP[] = "public.webp";
inline constexpr char kUTTypeHEIF[] = "public.heif";
inline constexpr char AVFileTypeHEIC[] = "public.heic";
inline constexpr char kUTTypePhotoshop[] = "com.adobe.photoshop-image";
inline constexpr char kUTTypePDF[] = "com.adobe.pdf";
inline constexpr char kUTTypeMovie[] = "public.movie";
inline constexpr char kUTTypeMPEG4[] = "public.mpeg-4";
inline constexpr char kUTTypeQuickTimeMovie[] = "com.apple.quicktime-movie";
inline constexpr char kUTTypeAVIF[] = "public.avif";
inline constexpr char kUTTypeJPEGXL[] = "public.jpeg-xl";
inline constexpr char kUTTypeScalableVectorGraphics[] = "public.svg-image";
inline constexpr char kUTTypeRawImage[] = "public.camera-raw-image";
inline constexpr char AVFileTypeDNG[] = "com.adobe.raw-image";
inline constexpr char AVFileTypeAppleM4V[] = "com.apple.m4v-video";
inline constexpr char AVFileType3GPP[] = "public.3gpp";
inline constexpr char kUTTypeAVIMovie[] = "public.avi";
inline constexpr char kUTTypeMatroska[] = "org.matroska.mkv";
inline constexpr char kUTTypeWebM[] = "org.webmproject.webm";
inline constexpr char kUTTypeAudio[] = "public.audio";
inline constexpr char kUTTypeCommaSeparatedText[] = "public.comma-separated-values-text";
inline constexpr char kUTTypeWatermarkPackage[] = "TessaroPlus.WatermarkPackageFile";
// The type of a file about which nothing is known.
inline constexpr char kUTTypeUnknown[] = "public.unknown";

// One row of the type table. The lists are blank-separated; the first extension is the preferred one.
struct KwFileTypeInfo
{
    const char* identifier;
    const char* parents;        // the types it conforms to directly
    const char* extensions;     // filename extensions without dot, lower case
    const char* mimeType;       // "" for abstract types
    const char* description;    // English
    const char* decoderFormats; // names of the image reader's formats that are this type
    const char* iconFile;       // the icon the type declares (KwApp_GetStaticIcon), or null
};

// Every type the system knows.
std::span<const KwFileTypeInfo> KwFileTypeTable();
// The row of an identifier (any case); null when the table has none.
const KwFileTypeInfo* KwFileTypeFind(const KwStr& identifier);
// The preferred type of a filename extension (without dot, any case); empty when none has it.
KwStr KwFileTypeOfExt(const KwStr& ext);
// The type of a MIME type ("image/jpeg"); aliases and subtypes known to shared-mime-info give the
// table's type of the nearest ancestor, else the generic image, movie or audio type; empty when none.
KwStr KwFileTypeOfMIMEType(const KwStr& mimeType);
// The MIME type of a type; empty for abstract and unknown types.
KwStr KwFileTypeGetMIMEType(const KwStr& type);

// The type of the file at the path. An existing file is typed by its content first: the image
// reader's format (Qt's image reader, libheif for HEIF files), then the signature of its first bytes
// (at most 31 bytes), then its extension, then what shared-mime-info makes of it, else
// "public.unknown". Content read as a container type (TIFF, MPEG-4, Matroska) is taken as the more
// precise type that a signature or the extension names (a raw photo, an M4V video, a WebM video).
// An extension the table lacks is looked up in shared-mime-info. A folder (an existing one, or a path
// ending in "/") is "public.folder". A bare name (no folder part) is never read: the type of its
// extension, "public.unknown" without extension, and the empty text with code -1 for an extension
// that no type has. An empty path gives the empty text and code -1. *description, when given, receives
// the type's description (emptied first). The unit of work is "Guess file format".
KwStr KwFileGetType(const KwFilePath& path, KwStr* description = nullptr, KwStatus* status = nullptr);

// The type that an image library recognises in the first bytes of a file (HEIF by its brands); empty when
// it recognises none. KwFileGetType asks it before Qt's image reader. The default recognises nothing; the
// imaging library installs libheif's check (KwImaging_Install).
using KwFileTypeHeadReader = KwStr (*)(const unsigned char* head, int length);
extern KwService<KwFileTypeHeadReader> gFileTypeHeadReader;
// Index -1 or the unset value: the type's preferred extension; another index: the index-th of its
// extensions. The empty text when there is none.
KwStr KwFileTypeGetExt(const KwStr& type, int index = -1);
// The type's description and first two extensions (JPEG gives "jpg" as first), and its declared icon
// (the icon is left as it was when the type declares none). False, with nothing set, for an empty
// identifier, one longer than 63 characters, or one beginning with a double quote.
bool KwFileTypeGetDesc(const KwStr& type, KwStr* description, KwStr* ext1 = nullptr, KwStr* ext2 = nullptr,
                       QImage* icon = nullptr);
// By the letter (any case; -1 and the unset value mean 'C'): 'E' a and b are the same type; 'F' the
// extension of the path a is one of the extensions of type b; 'C' and any other letter a conforms to
// b. An empty text never matches.
bool KwFileTypeMatch(const KwStr& a, const KwStr& b, int letter = 'C');
// True when a equals or conforms to b.
bool KwFileMatchMIMEType(const KwStr& a, const KwStr& b);
// True when the detected type of the file equals or conforms to the type; false when detection fails.
bool KwFileMatchMIMEType(const KwFilePath& path, const KwStr& type, KwStatus* status);
// True when the detected type of the file conforms to the type of its own extension (a file whose
// extension has no type does not match; one whose type cannot be detected does).
bool KwFileMatchMIMETypeExt(const KwFilePath& path);
