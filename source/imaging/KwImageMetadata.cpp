/*
 * Keeps a photo's tags as nested dictionaries in one properties map and converts between that raw
 * form and the texts, numbers, dates and positions callers use. Loading decodes a file's bytes
 * into a fresh dictionary and installs it through Init. Reads go through FindValue and then the
 * text conversion, and numbers are parsed back from that text. Writes go through GetSubDict, which
 * creates a group on demand, and often store one value under several groups so that they agree.
 * The place text is a cache beside the map, filled at once or later by a callback that receives
 * the object as its context.
 */
#include "KwImageMetadata.h"
#include "KwCoreLocation.h"
#include "KwExivAdapter.h"
#include "KwImageDecoder.h"

#include "core/KwCNumber.h"
#include "core/KwFile.h"
#include "core/KwStatus.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

// Seconds between 1970-01-01 and the reference date 2001-01-01 (UTC).
constexpr double kReferenceEpoch = 978307200.0;

// ParseDateStr spells out the two halves of this layout itself, so a change here has to be made
// there too.
const char kDateFormat[] = "yyyy:MM:dd HH:mm:ss";

// The dates by kind letter, in order; a kind's first row is the one read.
struct DateRow
{
    char dateType;
    const char* dateTagGroup;
    const char* dateTag;
};

// Loops stop at the row with a null group, so it has to stay last. Reading uses a kind's first row
// only, while writing fills every row of the kind: 'M' is read from EXIF but written to both EXIF
// and TIFF.
const DateRow kDateRows[] = {
    {'C', kCGImagePropertyExifDictionary, kCGImagePropertyExifDateTimeOriginal},
    {'M', kCGImagePropertyExifDictionary, kCGImagePropertyExifDateTimeDigitized},
    {'M', kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFDateTime},
    {0, nullptr, nullptr},
};

// EXIF and TIFF orientation values by image orientation.
const int kExifOrientations[8] = {1, 3, 8, 6, 2, 4, 5, 7};

// The one callback run when a place text arrives, for the whole process.
std::mutex gLocationCallbackLock;
// Guarded by the lock above. A new request replaces the previous one's callback, whichever object
// asked.
std::function<void()> gotLocationCodeBlock;

QString Key(const char* key)
{
    return QString::fromLatin1(key);
}

} // namespace

KwImageMetadata::KwImageMetadata(KwFilePath path)
{
    (void)Load(std::move(path)); // a file that cannot be read gives empty metadata
}

KwImageMetadata::~KwImageMetadata()
{
    // Pending place requests hold this object's address, so they must be withdrawn before it goes
    // away.
    Reset();
}

// Cancels first, since a place text arriving for the old properties would otherwise be stored as
// that of the new ones. A null placeText means that no answer is held yet.
void KwImageMetadata::Reset()
{
    KwCoreLocation::CancelGetLocationString(std::nullopt, this);
    properties.clear();
    hasProperties = false;
    placeText = QString();
}

// The dictionary must not be this object's own properties, because Reset clears them before the
// copy is taken.
bool KwImageMetadata::Init(const KwPropDict* dictionary)
{
    Reset();
    if (dictionary) {
        properties = *dictionary;
        hasProperties = true;
    }
    return true;
}

bool KwImageMetadata::Clone(const KwImageMetadata* other)
{
    // An other whose properties exist but are empty counts as having none, so GetProperties of the
    // clone then gives null rather than an empty dictionary.
    if (other && other->hasProperties && !other->properties.isEmpty()) return Init(&other->properties);
    Reset();
    return true;
}

bool KwImageMetadata::Load(KwFilePath path)
{
    // Resetting before the first check means that each failure below leaves the object empty
    // instead of holding the previous file's tags.
    Reset();
    if (path.IsEmpty()) return false;
    QByteArray bytes;
    if (!KwImageDecoder::ReadFile(path.GetQString(), &bytes)) return false;
    return LoadEncoded(bytes);
}

bool KwImageMetadata::LoadEncoded(const QByteArray& bytes)
{
    Reset();
    if (bytes.isEmpty()) return false;
    // Read into a local dictionary, so that a reader failing halfway leaves nothing behind in
    // properties.
    KwPropDict read;
    if (!KwExivReadProperties(bytes, &read)) return false;
    return Init(&read);
}

// The pointer leads into properties itself, so an insert through it changes the stored group
// directly. Use it at once: adding or removing a top-level entry, which another call may do, can
// invalidate it.
KwPropDict* KwImageMetadata::GetSubDict(const char* group)
{
    // Even a call that only looks at a group makes GetProperties non-null from here on.
    hasProperties = true;
    if (!group) return &properties;
    // operator[] adds an invalid entry for a missing group, and the type test below then turns it
    // into an empty dictionary. An entry of another type is overwritten, and its value is lost.
    QVariant& entry = properties[Key(group)];
    if (entry.typeId() != QMetaType::QVariantMap) entry = KwPropDict();
    return static_cast<KwPropDict*>(entry.data());
}

// The lookup behind all readers; unlike GetSubDict it never creates a group. A group that is not a
// dictionary and an entry holding an invalid value both count as missing. The pointer is good only
// until properties change.
const QVariant* KwImageMetadata::FindValue(const char* group, const char* key) const
{
    if (!hasProperties || !key) return nullptr;
    const KwPropDict* dict = &properties;
    if (group) {
        const auto groupIt = properties.constFind(Key(group));
        if (groupIt == properties.cend() || groupIt->typeId() != QMetaType::QVariantMap) return nullptr;
        dict = static_cast<const KwPropDict*>(groupIt->constData());
    }
    const auto it = dict->constFind(QString::fromUtf8(key));
    return it == dict->cend() || !it->isValid() ? nullptr : &*it;
}

QVariant KwImageMetadata::GetTagValue(const char* group, const char* key) const
{
    const QVariant* value = FindValue(group, key);
    return value ? *value : QVariant();
}

QString KwImageMetadata::GetStrTag(const char* group, const char* key) const
{
    const QVariant* value = FindValue(group, key);
    if (!value) return QString();
    const QString text = TagValueToStr(*value);
    if (text.isNull()) return QString();
    return HumanizeTagStr(group, key, text);
}

// Parses the plain text of the value, not the humanized one, so an enumerated tag still yields its
// number instead of the words shown for it.
float KwImageMetadata::GetNumTag(const char* group, const char* key) const
{
    const QVariant* value = FindValue(group, key);
    if (!value) return 0;
    const QString text = TagValueToStr(*value);
    if (text.isEmpty()) return 0;
    return static_cast<float>(KwCStrToDouble(text.toUtf8().constData(), nullptr));
}

QString
KwImageMetadata::GetMultiTagStr(std::initializer_list<std::pair<const char*, const char*>> pairs) const
{
    if (!hasProperties) return QString();
    for (const auto& [group, key] : pairs) {
        // A null group ends the search, so top-level keys cannot be looked up through this list.
        if (!group) break;
        if (!FindValue(group, key)) continue;
        const QString text = GetStrTag(group, key);
        // A value without a text form moves on to the next pair, but an empty text that is not
        // null is accepted and ends the search.
        if (!text.isNull()) return text;
    }
    return QString();
}

KwGSize KwImageMetadata::GetDimensions() const
{
    return {GetNumTag(nullptr, kCGImagePropertyPixelWidth), GetNumTag(nullptr, kCGImagePropertyPixelHeight)};
}

// The width is kept at the top level and in EXIF, and both are written so that they cannot
// disagree; GetDimensions reads the top level only.
void KwImageMetadata::SetWidth(float width)
{
    GetSubDict(nullptr)->insert(Key(kCGImagePropertyPixelWidth), width);
    GetSubDict(kCGImagePropertyExifDictionary)->insert(Key(kCGImagePropertyExifPixelXDimension), width);
}

void KwImageMetadata::SetHeight(float height)
{
    GetSubDict(nullptr)->insert(Key(kCGImagePropertyPixelHeight), height);
    GetSubDict(kCGImagePropertyExifDictionary)->insert(Key(kCGImagePropertyExifPixelYDimension), height);
}

// Searches the table backwards, from EXIF value to index: a stored 6 is found at index 3,
// ORIENT_RIGHT. A value outside 1 to 8, such as the 0 SetOrientation writes for an unknown
// orientation, gives the fallback.
int KwImageMetadata::GetOrientation(int fallback) const
{
    if (!FindValue(nullptr, kCGImagePropertyOrientation)) return fallback;
    const int value = static_cast<int>(GetNumTag(nullptr, kCGImagePropertyOrientation));
    for (int code = 0; code < 8; ++code) {
        if (kExifOrientations[code] == value) return code;
    }
    return fallback;
}

void KwImageMetadata::SetOrientation(int orientation)
{
    // An unknown orientation writes 0, which names none (the encoder leaves it out).
    const float value =
        static_cast<float>(orientation >= 0 && orientation < 8 ? kExifOrientations[orientation] : 0);
    // GetOrientation reads only this top-level entry; the TIFF copy is kept equal to it.
    GetSubDict(nullptr)->insert(Key(kCGImagePropertyOrientation), value);
    GetSubDict(kCGImagePropertyTIFFDictionary)->insert(Key(kCGImagePropertyTIFFOrientation), value);
}

// Tests only that the entry exists. GetLocation can still answer nothing when the entry is not a
// dictionary.
bool KwImageMetadata::HasLocation() const
{
    return hasProperties && properties.contains(Key(kCGImagePropertyGPSDictionary));
}

KwOptLocation KwImageMetadata::GetLocation() const
{
    if (!hasProperties) return std::nullopt;
    const auto gps = properties.constFind(Key(kCGImagePropertyGPSDictionary));
    if (gps == properties.cend() || gps->typeId() != QMetaType::QVariantMap) return std::nullopt;
    const char* group = kCGImagePropertyGPSDictionary;
    KwLocation location;
    // EXIF stores coordinates without a sign and names the hemisphere apart, so 33.5 with "S"
    // becomes -33.5. A missing coordinate reads as 0 and does not make the location null.
    location.latitude = GetNumTag(group, kCGImagePropertyGPSLatitude);
    if (GetStrTag(group, kCGImagePropertyGPSLatitudeRef) == QLatin1String("S"))
        location.latitude = -location.latitude;
    location.longitude = GetNumTag(group, kCGImagePropertyGPSLongitude);
    if (GetStrTag(group, kCGImagePropertyGPSLongitudeRef) == QLatin1String("W")) {
        location.longitude = -location.longitude;
    }
    location.altitude = GetNumTag(group, kCGImagePropertyGPSAltitude);
    location.horizontalAccuracy = 1;
    location.verticalAccuracy = -1;
    // This is the time of the call, not the GPS time stamp stored in the photo.
    location.timestamp = KwGetReferenceTime();
    return location;
}

void KwImageMetadata::SetLocation(const KwOptLocation& given)
{
    const KwOptLocation location = given ? given : KwCoreLocation::GetCurrentLocation();
    // Leaves before GetSubDict, so that without a position no empty GPS group is created, which
    // HasLocation would report as a location.
    if (!location) return;
    KwPropDict gps = *GetSubDict(kCGImagePropertyGPSDictionary);
    // Location times count from 2001, Qt's from 1970: a timestamp of 60 gives 978307260 seconds,
    // written as 2001:01:01 00:01:00.
    const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::llround((location->timestamp + kReferenceEpoch) * 1000.0)), Qt::UTC);
    gps.insert(Key(kCGImagePropertyGPSTimeStamp), FormatDateStr(stamp));
    gps.insert(Key(kCGImagePropertyGPSLatitudeRef), QString(location->latitude >= 0 ? "N" : "S"));
    gps.insert(Key(kCGImagePropertyGPSLongitudeRef), QString(location->longitude >= 0 ? "E" : "W"));
    gps.insert(Key(kCGImagePropertyGPSLatitude), static_cast<float>(std::fabs(location->latitude)));
    gps.insert(Key(kCGImagePropertyGPSLongitude), static_cast<float>(std::fabs(location->longitude)));
    gps.insert(Key(kCGImagePropertyGPSDOP), static_cast<float>(location->horizontalAccuracy));
    gps.insert(Key(kCGImagePropertyGPSAltitude), static_cast<float>(location->altitude));
    properties.insert(Key(kCGImagePropertyGPSDictionary), gps);
    // The old text names the previous position; once it is null, the next GetLocationStr asks
    // again.
    placeText = QString();
}

void KwImageMetadata::RemoveLocation()
{
    properties.remove(Key(kCGImagePropertyGPSDictionary));
}

QString KwImageMetadata::GetLocationStr(std::function<void()> callback)
{
    if (!placeText.isNull()) return placeText;
    const KwOptLocation location = GetLocation();
    if (!location) return QString();
    {
        // The callback is in place before the request, since the answer may come during the call
        // below. The lock is released first because GotLocationStrCallback takes the same
        // non-recursive mutex.
        std::lock_guard<std::mutex> lock(gLocationCallbackLock);
        gotLocationCodeBlock = std::move(callback);
    }
    const KwStr text =
        KwCoreLocation::GetLocationString(location, &KwImageMetadata::GotLocationStrCallback, this);
    // A place text that arrived while asking (an answer delivered at once) is kept, as for videos.
    if (placeText.isEmpty()) placeText = text.IsEmpty() ? QString() : text.GetQString();
    return placeText;
}

void KwImageMetadata::GotLocationStrCallback(const KwLocation& location, void* context, const KwStr& text)
{
    if (auto* metadata = static_cast<KwImageMetadata*>(context)) {
        // An empty answer is stored as an empty but not null text, which GetLocationStr takes as
        // known and does not ask for again.
        metadata->placeText = text.IsEmpty() ? QString("") : text.GetQString();
    }
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> lock(gLocationCallbackLock);
        // Copied under the lock and run outside it, so that the callback may itself call
        // GetLocationStr, which locks too.
        callback = gotLocationCodeBlock;
    }
    if (callback) callback();
}

QString KwImageMetadata::GetCameraInfoTIFF() const
{
    const QString make = GetStrTag(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFMake);
    const QString model = GetStrTag(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFModel);
    if (!make.isEmpty()) return make + QLatin1Char(' ') + (model.isNull() ? QString("") : model);
    if (!model.isEmpty()) return model;
    return QString();
}

// Despite the name, this reads the lens make and model, not those of the camera body.
QString KwImageMetadata::GetCameraInfoEXIF() const
{
    const QString make = GetStrTag(kCGImagePropertyExifDictionary, kCGImagePropertyExifLensMake);
    const QString model = GetStrTag(kCGImagePropertyExifDictionary, kCGImagePropertyExifLensModel);
    if (!make.isEmpty()) return make + QLatin1Char(' ') + (model.isNull() ? QString("") : model);
    if (!model.isEmpty()) return model;
    return QString();
}

// The longer of the two texts wins, and TIFF wins a tie. With neither present the answer is empty
// but not null, unlike the two methods it uses.
QString KwImageMetadata::GetCameraInfo() const
{
    const QString tiff = GetCameraInfoTIFF();
    const QString exif = GetCameraInfoEXIF();
    if (tiff.isNull() && exif.isNull()) return QString("");
    if (tiff.isNull()) return exif;
    if (exif.isNull()) return tiff;
    return exif.size() > tiff.size() ? exif : tiff;
}

QString KwImageMetadata::GetColorModel() const
{
    const QVariant* value = FindValue(nullptr, kCGImagePropertyColorModel);
    if (!value) return QString();
    const QString model = HumanizeTagStr(nullptr, kCGImagePropertyColorModel, TagValueToStr(*value));
    const float depth = GetNumTag(nullptr, kCGImagePropertyDepth);
    // A model text "RGB" with a depth of 8 gives "RGB-8"; a missing depth reads as 0 and adds
    // nothing.
    if (depth != 0) return model + QString::asprintf("-%d", static_cast<int>(depth));
    return model;
}

QString KwImageMetadata::GetColorProfile() const
{
    const QVariant* value = FindValue(nullptr, kCGImagePropertyProfileName);
    if (!value) return QString();
    return HumanizeTagStr(nullptr, kCGImagePropertyProfileName, TagValueToStr(*value));
}

QString KwImageMetadata::GetKeywords() const
{
    return GetStrTag(kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCKeywords);
}

void KwImageMetadata::StoreText(const char* group, const char* key, const QString& text)
{
    GetSubDict(group)->insert(Key(key), text);
}

void KwImageMetadata::ReplacePngText(const char* key, const QString& text)
{
    // Only a text the PNG file has: the other groups carry the value for every type.
    if (!FindValue(kCGImagePropertyPNGDictionary, key)) return;
    StoreText(kCGImagePropertyPNGDictionary, key, text);
}

// As in the setters below, an empty text that is not null is still stored and so blanks the tags.
void KwImageMetadata::SetAuthor(const QString& text)
{
    if (text.isNull()) return;
    StoreText(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFArtist, text);
    StoreText(kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCByline, text);
    ReplacePngText(kCGImagePropertyPNGAuthor, text);
}

void KwImageMetadata::SetComments(const QString& text)
{
    if (text.isNull()) return;
    StoreText(kCGImagePropertyExifDictionary, kCGImagePropertyExifUserComment, text);
    StoreText(kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCaptionAbstract, text);
    StoreText(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFImageDescription, text);
    ReplacePngText(kCGImagePropertyPNGDescription, text);
}

void KwImageMetadata::SetCopyright(const QString& text)
{
    if (text.isNull()) return;
    StoreText(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFCopyright, text);
    StoreText(kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCopyrightNotice, text);
    ReplacePngText(kCGImagePropertyPNGCopyright, text);
}

void KwImageMetadata::SetTitle(const QString& text)
{
    if (text.isNull()) return;
    StoreText(kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCObjectName, text);
    ReplacePngText(kCGImagePropertyPNGTitle, text);
}

void KwImageMetadata::SetApplication(const QString& text)
{
    if (text.isNull()) return;
    StoreText(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFSoftware, text);
    ReplacePngText(kCGImagePropertyPNGSoftware, text);
}

void KwImageMetadata::SetKeywords(const QString& text)
{
    if (text.isNull()) return;
    QVariantList keywords;
    // "a\nb" gives the two items "a" and "b". Empty lines are kept, so an empty text stores one
    // empty keyword. The new list replaces the old one.
    for (const QString& piece : text.split(QLatin1Char('\n'))) keywords.append(piece);
    GetSubDict(kCGImagePropertyIPTCDictionary)->insert(Key(kCGImagePropertyIPTCKeywords), keywords);
}

// The kind's first row decides alone: when it is missing or unreadable the answer is 0, without a
// look at later rows. For example, 2001:01:01 00:01:00 gives 60.
double KwImageMetadata::GetDateOf(char kind) const
{
    for (const DateRow* row = kDateRows; row->dateTagGroup; ++row) {
        if (row->dateType != kind) continue;
        const QString text = GetStrTag(row->dateTagGroup, row->dateTag);
        if (text.isEmpty()) return 0;
        const QDateTime date = ParseDateStr(text);
        if (!date.isValid()) return 0;
        return static_cast<double>(date.toSecsSinceEpoch()) - kReferenceEpoch;
    }
    return 0;
}

void KwImageMetadata::SetDateOf(char kind, double time)
{
    if (time == 0 || std::isnan(time)) time = KwGetReferenceTime();
    // Tags hold whole seconds; floor rounds towards the past on both sides of 1970, where a cast
    // would round towards zero.
    const double seconds = std::floor(time + kReferenceEpoch);
    // Must precede the cast, since converting an infinite or far too large double to an integer is
    // undefined.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 253402300799.0) return;
    const QString text = FormatDateStr(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), Qt::UTC));
    if (text.isEmpty()) return;
    for (const DateRow* row = kDateRows; row->dateTagGroup; ++row) {
        if (row->dateType == kind) StoreText(row->dateTagGroup, row->dateTag, text);
    }
}

QString KwImageMetadata::FormatDateStr(const QDateTime& date)
{
    if (!date.isValid()) return QString();
    return date.toUTC().toString(QLatin1String(kDateFormat));
}

QDateTime KwImageMetadata::ParseDateStr(const QString& text)
{
    if (text.isEmpty()) return QDateTime();
    // Date and time are read apart, so that no local time-zone rule can move or refuse the moment.
    if (text.size() != 19 || text.at(10) != QLatin1Char(' ')) return QDateTime();
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy:MM:dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    if (!day.isValid() || !time.isValid()) return QDateTime();
    return QDateTime(day, time, Qt::UTC);
}
