/*
 * Reads the tags, tracks and size of a video file through FFmpeg into one object, lets callers
 * query and change the tags, and hands them back to an FFmpeg muxer. Loading clears the object,
 * turns the known container tags into items by way of one mapping table, then reads the streams
 * while the file is still open. Dates and locations are brought to a single text form under the
 * common key space, and lookups there also search the other key spaces. On output the same table
 * turns items back into tags. The place name of a location is fetched by request, and its callback
 * slot is shared by all objects.
 */
#include "KwAVMetadata.h"

#include "core/KwAsyncQueue.h"
#include "core/KwCNumber.h"
#include "core/KwFile.h"
#include "core/KwFileAttr.h"
#include "core/KwPrint.h"
#include "core/KwStatus.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {

// The seconds a read of a video's metadata may take.
constexpr int kReadLimitSeconds = 10;

// The accepted key spaces, in order.
const char* const kAcceptedKeySpaces[] = {
    AVMetadataKeySpaceCommon,        AVMetadataKeySpaceQuickTimeUserData, AVMetadataKeySpaceQuickTimeMetadata,
    KwAVMetadataKeySpaceISOUserData, KwAVMetadataKeySpaceiTunes,          KwAVMetadataKeySpaceID3,
    KwAVMetadataKeySpaceIcy,
};

// One row of the mapping between the key spaces and keys of the items and the tags of the media
// library: the tag under which the item is read and written, and the common key of what it holds
// (null when it has none). A file's tags that have a row are read as that row's item; an item with a
// common key is also found through the common key space.
struct TagMapping
{
    const char* keySpace;
    const char* key;
    const char* tag;
    const char* commonKey;
};

// Reading takes the first row of a tag; writing the row of the item's key space and key. The user-data
// atoms reach the media library under plain names, the QuickTime metadata keys under their own text.
const TagMapping kTagMappings[] = {
    // QuickTime user data ("@" stands for the copyright sign of the atom names).
    {AVMetadataKeySpaceQuickTimeUserData, "@nam", "title", AVMetadataCommonKeyTitle},
    {AVMetadataKeySpaceQuickTimeUserData, "@ART", "artist", AVMetadataCommonKeyArtist},
    {AVMetadataKeySpaceQuickTimeUserData, "@aut", "author", AVMetadataCommonKeyAuthor},
    {AVMetadataKeySpaceQuickTimeUserData, "@alb", "album", AVMetadataCommonKeyAlbumName},
    {AVMetadataKeySpaceQuickTimeUserData, "@day", "date", AVMetadataCommonKeyCreationDate},
    {AVMetadataKeySpaceQuickTimeUserData, "@swr", "encoder", AVMetadataCommonKeySoftware},
    {AVMetadataKeySpaceQuickTimeUserData, "@cmt", "comment", nullptr},
    {AVMetadataKeySpaceQuickTimeUserData, "@cpy", "copyright", AVMetadataCommonKeyCopyrights},
    {AVMetadataKeySpaceQuickTimeUserData, "@des", "description", AVMetadataCommonKeyDescription},
    {AVMetadataKeySpaceQuickTimeUserData, "@mak", "make", AVMetadataCommonKeyMake},
    {AVMetadataKeySpaceQuickTimeUserData, "@mod", "model", AVMetadataCommonKeyModel},
    {AVMetadataKeySpaceQuickTimeUserData, "@xyz", "location", AVMetadataCommonKeyLocation},
    {AVMetadataKeySpaceQuickTimeUserData, "@key", "keywords", nullptr},
    {AVMetadataKeySpaceQuickTimeUserData, "@pub", "publisher", AVMetadataCommonKeyPublisher},
    // QuickTime metadata.
    {AVMetadataKeySpaceQuickTimeMetadata, "com.apple.quicktime.title", "com.apple.quicktime.title",
     AVMetadataCommonKeyTitle},
    {AVMetadataKeySpaceQuickTimeMetadata, "com.apple.quicktime.artist", "com.apple.quicktime.artist",
     AVMetadataCommonKeyArtist},
    {AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyAuthor,
     AVMetadataQuickTimeMetadataKeyAuthor, AVMetadataCommonKeyAuthor},
    {AVMetadataKeySpaceQuickTimeMetadata, "com.apple.quicktime.album", "com.apple.quicktime.album",
     AVMetadataCommonKeyAlbumName},
    {AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyCreationDate,
     AVMetadataQuickTimeMetadataKeyCreationDate, AVMetadataCommonKeyCreationDate},
    {AVMetadataKeySpaceQuickTimeMetadata, "com.apple.quicktime.lastmodifieddate",
     "com.apple.quicktime.lastmodifieddate", AVMetadataCommonKeyLastModifiedDate},
    {AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeySoftware,
     AVMetadataQuickTimeMetadataKeySoftware, AVMetadataCommonKeySoftware},
    {AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyCopyright,
     AVMetadataQuickTimeMetadataKeyCopyright, AVMetadataCommonKeyCopyrights},
    {AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyDescription,
     AVMetadataQuickTimeMetadataKeyDescription, AVMetadataCommonKeyDescription},
    {AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyMake,
     AVMetadataQuickTimeMetadataKeyMake, AVMetadataCommonKeyMake},
    {AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyModel,
     AVMetadataQuickTimeMetadataKeyModel, AVMetadataCommonKeyModel},
    {AVMetadataKeySpaceQuickTimeMetadata, KwAVMetadataQuickTimeMetadataKeyLocationISO6709,
     KwAVMetadataQuickTimeMetadataKeyLocationISO6709, AVMetadataCommonKeyLocation},
    {AVMetadataKeySpaceQuickTimeMetadata, "com.apple.quicktime.publisher", "com.apple.quicktime.publisher",
     AVMetadataCommonKeyPublisher},
    {AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyComment,
     AVMetadataQuickTimeMetadataKeyComment, nullptr},
    {AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyKeywords,
     AVMetadataQuickTimeMetadataKeyKeywords, nullptr},
    // The common key space is written as QuickTime metadata.
    {AVMetadataKeySpaceCommon, AVMetadataCommonKeyTitle, "com.apple.quicktime.title", nullptr},
    {AVMetadataKeySpaceCommon, AVMetadataCommonKeyArtist, "com.apple.quicktime.artist", nullptr},
    {AVMetadataKeySpaceCommon, AVMetadataCommonKeyAuthor, AVMetadataQuickTimeMetadataKeyAuthor, nullptr},
    {AVMetadataKeySpaceCommon, AVMetadataCommonKeyAlbumName, "com.apple.quicktime.album", nullptr},
    {AVMetadataKeySpaceCommon, AVMetadataCommonKeyCreationDate, AVMetadataQuickTimeMetadataKeyCreationDate,
     nullptr},
    {AVMetadataKeySpaceCommon, AVMetadataCommonKeyLastModifiedDate, "com.apple.quicktime.lastmodifieddate",
     nullptr},
    {AVMetadataKeySpaceCommon, AVMetadataCommonKeySoftware, AVMetadataQuickTimeMetadataKeySoftware, nullptr},
    {AVMetadataKeySpaceCommon, AVMetadataCommonKeyCopyrights, AVMetadataQuickTimeMetadataKeyCopyright,
     nullptr},
    {AVMetadataKeySpaceCommon, AVMetadataCommonKeyDescription, AVMetadataQuickTimeMetadataKeyDescription,
     nullptr},
    {AVMetadataKeySpaceCommon, AVMetadataCommonKeyMake, AVMetadataQuickTimeMetadataKeyMake, nullptr},
    {AVMetadataKeySpaceCommon, AVMetadataCommonKeyModel, AVMetadataQuickTimeMetadataKeyModel, nullptr},
    {AVMetadataKeySpaceCommon, AVMetadataCommonKeyLocation, KwAVMetadataQuickTimeMetadataKeyLocationISO6709,
     nullptr},
    {AVMetadataKeySpaceCommon, AVMetadataCommonKeyPublisher, "com.apple.quicktime.publisher", nullptr},
};

// The media library's tag of the movie's own creation time.
constexpr char kCreationTimeTag[] = "creation_time";

// Display names of common formats; others use the codec's long name.
struct FormatName
{
    AVCodecID codec;
    const char* name;
};
// Each codec id has one row, so the order of rows does not matter. The two linear PCM ids differ
// in byte order and share one name.
const FormatName kFormatNames[] = {
    {AV_CODEC_ID_H264, "H.264"},
    {AV_CODEC_ID_HEVC, "HEVC"},
    {AV_CODEC_ID_MPEG4, "MPEG-4 Video"},
    {AV_CODEC_ID_MJPEG, "Photo - JPEG"},
    {AV_CODEC_ID_PRORES, "Apple ProRes"},
    {AV_CODEC_ID_AAC, "AAC"},
    {AV_CODEC_ID_MP3, "MPEG Layer 3"},
    {AV_CODEC_ID_ALAC, "Apple Lossless"},
    {AV_CODEC_ID_AC3, "AC-3"},
    {AV_CODEC_ID_EAC3, "Enhanced AC-3"},
    {AV_CODEC_ID_PCM_S16LE, "Linear PCM"},
    {AV_CODEC_ID_PCM_S16BE, "Linear PCM"},
};

// Gives the short name from the table, then FFmpeg's long name, then its plain name. A codec
// without a descriptor gives an empty string, which ReadTracks takes as a reason to skip the
// track.
KwStr FormatNameOf(AVCodecID codec)
{
    for (const FormatName& entry : kFormatNames)
        if (entry.codec == codec) return entry.name;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
    if (!descriptor) return {};
    return descriptor->long_name && *descriptor->long_name ? descriptor->long_name : descriptor->name;
}

// The row of an item's key space and key; null when it has none.
const TagMapping* MappingOf(const KwAVMetadataItem& item)
{
    // Both parts must match exactly, since the same kind of value has rows in several key spaces.
    // The result points into the static table, so it stays valid and is not to be freed.
    for (const TagMapping& row : kTagMappings)
        if (item.keySpace == row.keySpace && item.key == row.key) return &row;
    return nullptr;
}

// The row a file's tag is read as: tag names are matched in any case (Matroska files keep them in
// capitals).
const TagMapping* MappingOfFileTag(const char* tag)
{
    // The common rows are passed over because their tags repeat those of the QuickTime rows. A tag
    // such as "com.apple.quicktime.title" is thus read as a QuickTime item, whose common key still
    // lets a common lookup find it.
    for (const TagMapping& row : kTagMappings)
        if (row.keySpace != AVMetadataKeySpaceCommon && strcasecmp(row.tag, tag) == 0) return &row;
    return nullptr;
}

bool IsAcceptedKeySpace(const KwStr& keySpace)
{
    // Compares the text and not the pointer, because callers pass strings of their own.
    for (const char* accepted : kAcceptedKeySpaces)
        if (std::strcmp(keySpace, accepted) == 0) return true;
    return false;
}

// Date values of files: the shared form, or ISO 8601 with a fraction of seconds, "Z" or an offset with
// or without colon, "T" or a blank between date and time; without offset the local time.
QDateTime ReadDateValue(const KwStr& text)
{
    // The form this class writes itself is tried first; the wider pattern below handles what is
    // left.
    QDateTime date = KwAVMetadata::ConvertDateStr(text);
    if (date.isValid()) return date;
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d+))?)?\\s*"
                       "(Z|[+-]\\d{2}(?::?\\d{2})?)?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text.GetQString());
    if (!match.hasMatch()) return {};
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    int msec = 0;
    // The fraction is padded and cut to three digits to give milliseconds: "5" becomes "5000",
    // then "500", and "1234567" becomes "123". Reading the digits as a plain number would turn
    // ".5" into 5 ms.
    if (match.hasCaptured(7)) msec = QString(match.captured(7) + QStringLiteral("000")).left(3).toInt();
    // Seconds are optional in the pattern; a missing group is an empty string, which toInt reads
    // as 0, so "10:15" means 10:15:00.
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), msec);
    // The pattern checks the digits and not their ranges, so month 13 or hour 25 gets this far and
    // is turned away here.
    if (!day.isValid() || !time.isValid()) return {};
    const QString zone = match.captured(8);
    if (zone.isEmpty()) return QDateTime(day, time);
    if (zone == QLatin1String("Z")) return QDateTime(day, time, QTimeZone::utc());
    // With the sign and the colon gone, "+05:30", "+0530" and "+05" become "0530", "0530" and
    // "05". The first two give 5 * 3600 + 30 * 60 = 19800 seconds and the last 18000.
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
    // The sign is applied to the sum of hours and minutes, so "-03:30" is -12600 seconds and not
    // -3 hours plus 30 minutes.
    const int offset = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    return QDateTime(day, time, QTimeZone(offset));
}

// The callback slot of place-text requests: the last request's callback wins.
std::mutex gLocationSlotLock;
// One slot serves all metadata objects, so a request by one object replaces the callback left by
// another. It is read and written under gLocationSlotLock and is not emptied after a call.
std::function<void()> gotLocationCodeBlock;

// A number of a location text: a run of 2 to 16 digits and full stops read as a decimal number.
bool ReadLocationNumber(const char*& cursor, double& value)
{
    // The cursor moves past the run even when its length is then refused. ParseLocationStr gives
    // up on such a latitude or longitude, and reads nothing more after the altitude.
    const char* start = cursor;
    while (*cursor && (unsigned char)*cursor < 128 && ((*cursor >= '0' && *cursor <= '9') || *cursor == '.'))
        cursor++;
    const long length = cursor - start;
    // The upper limit keeps the copy and its closing zero inside the 17 bytes of the buffer. The
    // lower one refuses a single digit, so "+8" fails while "+08" and "+8.5" pass.
    if (length < 2 || length > 16) return false;
    char buffer[17];
    std::memcpy(buffer, start, size_t(length));
    buffer[length] = 0;
    char* end = nullptr;
    value = KwCStrToDouble(buffer, &end);
    return end && end != buffer;
}

// Optional plus sign, then optional minus sign; answers -1 for a minus, 1 otherwise, 0 for no sign.
int ReadLocationSign(const char*& cursor)
{
    int sign = 0;
    // Both signs may stand one after the other and the minus then wins: "+-12.5" is read as -12.5.
    // The cursor ends on the first character after the signs.
    if (*cursor == '+') sign = 1, cursor++;
    if (*cursor == '-') sign = -1, cursor++;
    return sign;
}

} // namespace

KwAVMetadata::KwAVMetadata() = default;

KwAVMetadata::KwAVMetadata(KwFilePath filePath)
{
    (void)Load(std::move(filePath)); // a file that cannot be read gives empty metadata
}

KwAVMetadata::~KwAVMetadata()
{
    // Cancels the pending place-text requests, which hold this object's address as their context.
    Reset();
}

void KwAVMetadata::Destroy()
{
    // Leaves the object empty but usable, so another Load may follow.
    Reset();
}

void KwAVMetadata::Reset()
{
    // Comes first so that no answer for the old location arrives while the other fields are being
    // cleared.
    DropPlaceText();
    path.clear();
    description = KwStr();
    codecName = KwStr();
    items.reset();
    dataSize = 0;
    width = height = 0;
    duration = 0;
    frameRate = 0;
    // -1 means that no video track has been read; ReadTracks sets 0 or more once it finds one.
    orientation = -1;
}

bool KwAVMetadata::IsEmpty() const
{
    // Looks at the tags alone: a file with tracks and a duration but no known tags still counts as
    // empty.
    return !items || items->empty();
}

KwStr KwAVMetadata::ValidateTagName(const KwStr& keySpace, const KwStr& key)
{
    // An empty result marks a pair that cannot be used. SetTag then does nothing and GetTag
    // answers with empty text, so a key space outside the accepted list is ignored without an
    // error.
    if (keySpace.IsEmpty() || key.IsEmpty() || !IsAcceptedKeySpace(keySpace)) return {};
    if (std::strcmp(keySpace, AVMetadataKeySpaceCommon) == 0) return KwStr("common/%@", key);
    return KwStr("%@/%@", keySpace, key);
}

// Replaces the item with the same identifier or adds a new one, so the identifier stays unique
// among items stored this way. The new item goes to the end of the list, and GetMuxerTags relies
// on that: where two items share a tag, the one set last wins.
void KwAVMetadata::SetTag(const KwStr& keySpace, const KwStr& key, const KwStr& value)
{
    const KwStr identifier = ValidateTagName(keySpace, key);
    if (identifier.IsEmpty()) return;
    if (items) {
        std::erase_if(*items, [&](const KwAVMetadataItem& item) { return item.identifier == identifier; });
    } else {
        items.emplace();
        items->reserve(24);
    }
    items->push_back({keySpace, key, identifier, value});
    // The place text belongs to the old location, so it and any request for it must go once the
    // location changes.
    if (keySpace == AVMetadataKeySpaceCommon && key == AVMetadataCommonKeyLocation) DropPlaceText();
}

// Looks for the exact identifier first and, for the common key space, then for items of other key
// spaces that hold the same kind of value.
KwStr KwAVMetadata::GetTag(const KwStr& keySpace, const KwStr& key) const
{
    const KwStr identifier = ValidateTagName(keySpace, key);
    if (identifier.IsEmpty() || !items) return {};
    // An exact match ends the search even when its value is empty, so an empty common item hides a
    // filled QuickTime item of the same kind.
    for (const KwAVMetadataItem& item : *items)
        if (item.identifier == identifier) return item.value;
    // The common key space also holds every item of another key space that has that common key.
    if (std::strcmp(keySpace, AVMetadataKeySpaceCommon) != 0) return {};
    // Takes the first filled item in list order. An artist stored as "@ART" in the user data is
    // found here when the common artist is asked for, because its row names that common key.
    for (const KwAVMetadataItem& item : *items) {
        const TagMapping* mapping = MappingOf(item);
        if (mapping && mapping->commonKey && std::strcmp(mapping->commonKey, key) == 0 &&
            !item.value.IsEmpty())
            return item.value;
    }
    return {};
}

// Writes the shared date form: local time to the second, followed by the offset without a colon.
// An invalid date gives empty text, and milliseconds are dropped.
KwStr KwAVMetadata::ConvertDateStr(const QDateTime& date)
{
    if (!date.isValid()) return {};
    const QDateTime local = date.toLocalTime();
    const int offset = local.offsetFromUtc();
    // The offset is split as a positive number of minutes and gets its sign separately. For -12600
    // seconds this is 210 minutes, so 3 and 30, written "-0330"; dividing the negative value would
    // put a minus into both fields.
    const int magnitude = std::abs(offset) / 60;
    const QString text =
        QLocale::c().toString(local, QStringLiteral("yyyy'-'MM'-'dd'T'HH':'mm':'ss")) +
        QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return KwStr(text);
}

// Reads the form written above, and also accepts "Z" or a colon in the offset. It is strict about
// the rest: seconds and a zone must be present and no blanks may surround the text. Text that does
// not fit gives an invalid date, which callers test with isValid.
QDateTime KwAVMetadata::ConvertDateStr(const KwStr& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(Z|([+-])(\\d{2}):?(\\d{2}))$"));
    const QRegularExpressionMatch match = pattern.match(text.GetQString());
    if (!match.hasMatch()) return {};
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!day.isValid() || !time.isValid()) return {};
    int offset = 0;
    if (match.captured(7) != QLatin1String("Z")) {
        offset = match.captured(9).toInt() * 3600 + match.captured(10).toInt() * 60;
        // Only the sign group tells the direction, as the hour and minute groups hold bare digits:
        // "-0330" gives 12600 first and -12600 here.
        if (match.captured(8) == QLatin1String("-")) offset = -offset;
    }
    return QDateTime(day, time, QTimeZone(offset));
}

QDateTime KwAVMetadata::GetCreatedDate() const
{
    // Understands only the shared form. Load therefore rewrites the dates of files before storing
    // them, and text set directly through SetTag must already have that form.
    return ConvertDateStr(GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyCreationDate));
}

QDateTime KwAVMetadata::GetModifiedDate() const
{
    KwStr text = GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyLastModifiedDate);
    // SetModifiedDate stores its item under an identifier constant of its own and not through
    // ValidateTagName, so the list is also searched for that constant.
    if (text.IsEmpty() && items) {
        for (const KwAVMetadataItem& item : *items) {
            if (item.identifier == KwAVMetadataCommonIdentifierLastModifiedDate) {
                text = item.value;
                break;
            }
        }
    }
    return ConvertDateStr(text);
}

void KwAVMetadata::SetCreatedDate(const QDateTime& date)
{
    // The item is stored even for an invalid date, then with an empty value; it replaces the
    // earlier date and is not a way to remove the item.
    SetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyCreationDate, ConvertDateStr(date));
}

void KwAVMetadata::SetModifiedDate(const QDateTime& date)
{
    if (!items) {
        items.emplace();
        items->reserve(24);
    }
    items->push_back({AVMetadataKeySpaceCommon, AVMetadataCommonKeyLastModifiedDate,
                      KwAVMetadataCommonIdentifierLastModifiedDate, ConvertDateStr(date)});
}

double KwAVMetadata::GetCreatedTime() const
{
    return KwReferenceTimeOf(GetCreatedDate());
}

double KwAVMetadata::GetModifiedTime() const
{
    return KwReferenceTimeOf(GetModifiedDate());
}

// Reads signed latitude, longitude and an optional altitude standing directly behind one another.
// "+48.8584+002.2945+035.000/" gives 48.8584, 2.2945 and 35.
KwOptLocation KwAVMetadata::ParseLocationStr(const KwStr& text)
{
    if (text.IsEmpty()) return std::nullopt;
    const char* cursor = text;
    double value[3] = {0, 0, 0};
    for (int i = 0; i < 2; i++) {
        const int sign = ReadLocationSign(cursor);
        // Latitude and longitude need a sign, since the sign is what separates one number from the
        // next. Without it, or with an unreadable number, there is no location at all.
        if (sign == 0 || !ReadLocationNumber(cursor, value[i])) return std::nullopt;
        value[i] *= sign;
    }
    // A slash here ends the text, leaving the altitude at 0. An altitude that is missing or
    // unreadable also gives 0 and does not spoil the position, and whatever follows it is ignored.
    if (*cursor != '/') {
        const int sign = ReadLocationSign(cursor);
        if (ReadLocationNumber(cursor, value[2]))
            value[2] *= sign < 0 ? -1 : 1;
        else
            value[2] = 0;
    }
    KwLocation location;
    location.latitude = KwNarrowToFloat(value[0]);
    location.longitude = KwNarrowToFloat(value[1]);
    location.altitude = KwNarrowToFloat(value[2]);
    location.horizontalAccuracy = 1;
    location.verticalAccuracy = -1;
    // The text carries no time, so the location is stamped with the moment of reading and not with
    // that of the recording.
    location.timestamp = KwLocationNow();
    return location;
}

KwOptLocation KwAVMetadata::GetItemLocation() const
{
    // The text is parsed anew at each call, so the answer follows a change of the tag without a
    // cached copy to keep in step.
    return ParseLocationStr(GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyLocation));
}

bool KwAVMetadata::HasLocation() const
{
    // True only for a location that can be read; a tag with malformed text counts as none.
    return GetItemLocation().has_value();
}

// Stores the given location, or the current one when none is given. Passing an empty value
// therefore does not clear the tag; RemoveLocation does that. With neither at hand the old tag
// stays.
void KwAVMetadata::SetLocation(const KwOptLocation& given)
{
    const KwOptLocation location = given ? given : KwCoreLocation::GetCurrentLocation();
    if (!location) return;
    const float latitude = KwNarrowToFloat(location->latitude);
    const float longitude = KwNarrowToFloat(location->longitude);
    const float altitude = KwNarrowToFloat(location->altitude);
    // ISO 6709 with fixed-width degrees (2 digits of latitude, 3 of longitude), which strict readers
    // require; the altitude in metres.
    SetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyLocation,
           KwStr("%+08.4f%+09.4f%+08.3f/", double(latitude), double(longitude), double(altitude)));
}

void KwAVMetadata::RemoveLocation()
{
    // Load stores a file's location under the common key whichever tag it came from, so comparing
    // the key is enough to find it.
    if (items)
        std::erase_if(*items,
                      [](const KwAVMetadataItem& item) { return item.key == AVMetadataCommonKeyLocation; });
    DropPlaceText();
}

// Every pending request of this object is cancelled, wherever it lies: a request for an earlier
// location would otherwise deliver a stale place text, or reach the object after its end.
void KwAVMetadata::DropPlaceText()
{
    // Cancelling comes before clearing. The other way round, a pending answer could fill placeText
    // again after it was emptied.
    KwCoreLocation::CancelGetLocationString(std::nullopt, this);
    std::lock_guard guard(placeTextLock);
    placeText = KwStr();
}

KwStr KwAVMetadata::GetPlaceText() const
{
    // placeText has a lock because the answer to a request writes it from a callback. The items
    // and the other fields have none, so they need a caller that does not use the object from two
    // threads at once.
    std::lock_guard guard(placeTextLock);
    return placeText;
}

// Returns the known place text at once, or asks for it and returns what is there so far, possibly
// nothing. The callback tells the caller to ask again. It is neither kept nor called when the text
// is already known or when there is no readable location.
KwStr KwAVMetadata::GetLocationStr(std::function<void()> callback)
{
    {
        std::lock_guard guard(placeTextLock);
        if (!placeText.IsEmpty()) return placeText;
    }
    const KwOptLocation location = GetItemLocation();
    if (!location) return {};
    {
        // The callback must be in its slot before the request starts, because the answer may come
        // during the request itself.
        std::lock_guard guard(gLocationSlotLock);
        gotLocationCodeBlock = std::move(callback);
    }
    // No lock is held across this call: GotLocationStrCallback takes both locks and may run before
    // the call returns.
    const KwStr text =
        KwCoreLocation::GetLocationString(location, &KwAVMetadata::GotLocationStrCallback, this);
    std::lock_guard guard(placeTextLock);
    // A place text that arrived while asking (a cached answer delivered at once) is kept.
    if (placeText.IsEmpty()) placeText = text;
    return placeText;
}

// The context is the object that made the request. It must still exist here, which is why Reset
// and the destructor cancel what is pending.
void KwAVMetadata::GotLocationStrCallback(const KwLocation&, void* context, const KwStr& text)
{
    if (auto* metadata = static_cast<KwAVMetadata*>(context)) {
        std::lock_guard guard(metadata->placeTextLock);
        metadata->placeText = text;
    }
    std::function<void()> callback;
    {
        std::lock_guard guard(gLocationSlotLock);
        // The callback is copied under the lock and called after its release, so it may itself
        // call GetLocationStr, which takes the same lock.
        callback = gotLocationCodeBlock;
    }
    if (callback) callback();
}

// Joins make and model with a blank, or gives the one that is known, or empty text when both are
// missing.
KwStr KwAVMetadata::GetCameraInfo() const
{
    KwStr make = GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyMake);
    // The common lookup already reaches QuickTime items, but an empty common item ends it early;
    // asking for the QuickTime key directly still finds the value then.
    if (make.IsEmpty())
        make = GetTag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyMake);
    KwStr model = GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyModel);
    if (model.IsEmpty())
        model = GetTag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyModel);
    if (!make.IsEmpty() && !model.IsEmpty()) return KwStr("%@ %@", make, model);
    return make.IsEmpty() ? model : make;
}

// Sets both the common and the QuickTime item so that a lookup in either key space gives the new
// text. The two lead to one tag in GetMuxerTags, which is harmless because their values are equal.
void KwAVMetadata::SetApplication(const KwStr& text)
{
    SetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeySoftware, text);
    SetTag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeySoftware, text);
}

void KwAVMetadata::SetAuthor(const KwStr& text)
{
    SetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyAuthor, text);
    SetTag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyAuthor, text);
}

void KwAVMetadata::SetCopyright(const KwStr& text)
{
    SetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyCopyrights, text);
    SetTag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyCopyright, text);
}

// The text goes in as description and as comment, two separate tags in the output. The comment row
// has no common key, so it is set through the QuickTime key space alone.
void KwAVMetadata::SetComments(const KwStr& text)
{
    SetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyDescription, text);
    SetTag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyDescription, text);
    SetTag(AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyComment, text);
}

// Replaces the whole content with that of the file. On false the object is left empty; on true the
// tags or tracks may still be incomplete, because a file that opens but cannot be fully analysed
// is accepted.
bool KwAVMetadata::Load(KwFilePath filePath)
{
    Reset();
    filePath.EnsurePath();
    if (filePath.IsEmpty() || !KwFileExists(filePath, true)) return false;
    // Only a regular file is read: a named pipe or a device would hold the reader.
    const QByteArray native = QFile::encodeName(filePath.GetQString());
    struct stat info;
    // stat follows symbolic links, so a link to a regular file is accepted and a link to a pipe or
    // device is not.
    if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return false;

    // The file alone is read (no address that a playlist or a reference inside it names), and the read
    // is given up after kReadLimitSeconds, whatever the file makes FFmpeg do.
    AVFormatContext* format = avformat_alloc_context();
    if (!format) return false;
    // One deadline covers opening and analysing together. FFmpeg keeps a pointer to this local
    // variable, so the context must be closed before the method returns.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kReadLimitSeconds);
    format->interrupt_callback.callback = [](void* end) {
        return std::chrono::steady_clock::now() > *static_cast<std::chrono::steady_clock::time_point*>(end)
                   ? 1
                   : 0;
    };
    format->interrupt_callback.opaque = const_cast<std::chrono::steady_clock::time_point*>(&deadline);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&format, native.constData(), nullptr, &options);
    // The dictionary comes back with the options that were not used, so it is freed whether
    // opening succeeded or not.
    av_dict_free(&options);
    // avformat_open_input frees the context itself when it fails, so nothing has to be closed on
    // this path.
    if (opened < 0) {
        KwPrint("Video metadata: cannot open %@ as a media file", filePath);
        return false;
    }
    if (avformat_find_stream_info(format, nullptr) < 0)
        KwPrint("Video metadata: the tracks of %@ are not fully readable", filePath);

    // Set only after the file has opened, so a failed load leaves no path behind.
    path = QDir::cleanPath(QFileInfo(filePath.GetQString()).absoluteFilePath());
    dataSize = KwFileGetSize(KwFilePath(path), 'F');

    // The items of the known tags, in file order.
    const AVDictionaryEntry* entry = nullptr;
    // The empty key with the ignore-suffix flag matches each entry, and passing the last entry
    // back moves on to the next. These are the tags of the container; those of single streams are
    // not read.
    while ((entry = av_dict_get(format->metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        const TagMapping* mapping = MappingOfFileTag(entry->key);
        if (!mapping) continue;
        const KwStr value(entry->value);
        const char* commonKey = mapping->commonKey ? mapping->commonKey : "";
        if (std::strcmp(commonKey, AVMetadataCommonKeyCreationDate) == 0) {
            // The first readable date in file order wins. One that cannot be read stores nothing,
            // so a later date tag still gets its turn.
            if (GetCreatedDate().isValid()) continue;
            const QDateTime date = ReadDateValue(value);
            // Goes through SetCreatedDate to bring the text into the shared form:
            // "2024-05-01T12:00:00Z" is stored as "2024-05-01T14:00:00+0200" where local time is
            // two hours ahead. GetCreatedDate could not read most of the other forms.
            if (date.isValid()) SetCreatedDate(date);
        } else if (std::strcmp(commonKey, AVMetadataCommonKeyLastModifiedDate) == 0) {
            if (GetModifiedDate().isValid()) continue;
            const QDateTime date = ReadDateValue(value);
            if (date.isValid()) SetModifiedDate(date);
        } else if (std::strcmp(commonKey, AVMetadataCommonKeyLocation) == 0) {
            if (HasLocation()) continue;
            // SetLocation gets a value only when parsing succeeded; an empty one would make it
            // store the current location as that of the file.
            if (const KwOptLocation location = ParseLocationStr(value)) SetLocation(location);
        } else if (!value.IsEmpty()) {
            // Other values keep their text and their own key space. If two tags lead to the same
            // row, such as "title" and "TITLE", the later one replaces the earlier.
            SetTag(mapping->keySpace, mapping->key, value);
        }
    }
    // The movie's own creation time when no item gave a date.
    if (!GetCreatedDate().isValid()) {
        // Comes after the loop so that a date tag has priority wherever it stands in the file.
        // Without flags the name is matched in any case.
        if (const AVDictionaryEntry* created = av_dict_get(format->metadata, kCreationTimeTag, nullptr, 0)) {
            const QDateTime date = ReadDateValue(KwStr(created->value));
            if (date.isValid()) SetCreatedDate(date);
        }
    }

    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        duration = double(format->duration) / AV_TIME_BASE;
    // Must run before the file is closed, as it reads the streams of the context, and after
    // dataSize is set, as it estimates the size when none was found.
    ReadTracks(format);
    avformat_close_input(&format);
    return true;
}

// Fills the description, codec name, picture size, frame rate and orientation from the first
// usable tracks. A file with H.264 video and stereo AAC sound gives "H.264 (1920 x 1080)" and, on
// a second line, "AAC, Stereo".
void KwAVMetadata::ReadTracks(AVFormatContext* format)
{
    // Video: the first track with a named format.
    for (unsigned i = 0; i < format->nb_streams; i++) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        // Cover art is reported as a video stream too; without this test the size of the cover
        // could pass for that of the video.
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
        const KwStr name = FormatNameOf(stream->codecpar->codec_id);
        if (name.IsEmpty()) continue;
        const int w = stream->codecpar->width;
        const int h = stream->codecpar->height;
        description = KwStr("%@%@%@ %@", description, description.IsEmpty() ? "" : ", ", name,
                            KwStr("(%d x %d)", w, h));
        codecName = name;
        width = float(w);
        height = float(h);
        AVRational rate = stream->avg_frame_rate;
        // The average rate is preferred and the stream's base rate is the fallback. Both parts
        // must be above zero, which also keeps the division away from a zero denominator:
        // 30000/1001 gives about 29.97, and no usable rate gives 0.
        if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
        frameRate = rate.num > 0 && rate.den > 0 ? float(av_q2d(rate)) : 0.0f;

        // The display matrix holds the track's transform (a b u / c d v / x y w, 16.16 fixed point).
        orientation = 0;
        size_t size = 0;
        const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
        // The size is checked before nine 32-bit values are copied out, and the copy avoids
        // reading the bytes through a pointer of another type.
        if (data && size >= 9 * sizeof(int32_t)) {
            int32_t matrix[9];
            std::memcpy(matrix, data, sizeof(matrix));
            // In 16.16 fixed point 65536 is 1. Rounding lets an entry slightly off, such as 65530,
            // still count as 1 in the exact comparisons below.
            auto unit = [](int32_t value) { return int(std::lround(double(value) / 65536.0)); };
            const int a = unit(matrix[0]), b = unit(matrix[1]), c = unit(matrix[3]), d = unit(matrix[4]);
            // Only plain rotations are told apart: 1 is the half turn, 2 and 3 are the two quarter
            // turns. Any other matrix, mirrored ones included, keeps 0.
            if (a == -1 && b == 0 && c == 0 && d == -1)
                orientation = 1;
            else if (a == 0 && b == -1 && c == 1 && d == 0)
                orientation = 2;
            else if (a == 0 && b == 1 && c == -1 && d == 0)
                orientation = 3;
        }
        // A quarter turn exchanges the sides, so width and height describe the picture as shown:
        // 1920 by 1080 becomes 1080 by 1920. The description made above keeps the stored size.
        if (orientation == 2 || orientation == 3) std::swap(width, height);
        break;
    }

    // Audio: the first track with a named format, with its channel layout.
    for (unsigned i = 0; i < format->nb_streams; i++) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        const KwStr name = FormatNameOf(stream->codecpar->codec_id);
        if (name.IsEmpty()) continue;
        KwStr layout;
        const AVChannelLayout& channels = stream->codecpar->ch_layout;
        // Without a known channel order there is no layout to name, and the codec name then stands
        // alone.
        if (channels.nb_channels > 0 && channels.order != AV_CHANNEL_ORDER_UNSPEC) {
            char buffer[128] = {0};
            // The test for a first character also guards the access to text[0] below.
            if (av_channel_layout_describe(&channels, buffer, sizeof(buffer)) > 0 && buffer[0]) {
                QString text = QString::fromUtf8(buffer);
                text[0] = text[0].toUpper();
                layout = KwStr(text);
            }
        }
        const KwStr text = layout.IsEmpty() ? name : KwStr("%@, %@", name, layout);
        description = KwStr("%@%@%@", description, description.IsEmpty() ? "" : "\n", text);
        break;
    }

    // Without a file size, the tracks' data rates over their durations.
    if (dataSize <= 0) {
        dataSize = 0;
        for (unsigned i = 0; i < format->nb_streams; i++) {
            const AVStream* stream = format->streams[i];
            double seconds = 0;
            // The duration counts in the stream's own time base: 900000 units of 1/90000 second
            // are 10 seconds.
            if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
                seconds = double(stream->duration) * av_q2d(stream->time_base);
            const float bytes = float(stream->codecpar->bit_rate) * 0.125f * float(seconds);
            // The check comes before the conversion because turning an infinite or undefined float
            // into an integer has no defined result.
            if (std::isfinite(bytes) && bytes > 0) dataSize += (long long)bytes;
        }
    }
}

// Turns the items into pairs of tag and value in which each tag occurs once. Items are taken in
// list order and a later one overwrites the value of an earlier one with the same tag, while the
// tag keeps its first position.
std::vector<std::pair<KwStr, KwStr>> KwAVMetadata::GetMuxerTags() const
{
    std::vector<std::pair<KwStr, KwStr>> tags;
    if (!items) return tags;
    auto put = [&tags](const KwStr& tag, const KwStr& value) {
        for (auto& existing : tags) {
            if (std::strcmp(existing.first, tag) == 0) {
                existing.second = value;
                return;
            }
        }
        tags.emplace_back(tag, value);
    };
    for (const KwAVMetadataItem& item : *items) {
        // An item without a row keeps its own key as tag if it is QuickTime metadata, since those
        // keys are tags in their own right. From any other key space it has no tag to go under and
        // is left out.
        if (const TagMapping* mapping = MappingOf(item))
            put(mapping->tag, item.value);
        else if (item.keySpace == AVMetadataKeySpaceQuickTimeMetadata)
            put(item.key, item.value);
        else
            continue;
        if (item.keySpace != AVMetadataKeySpaceCommon) continue;
        // A common location is written twice, under its QuickTime key and under the plain
        // "location" tag, so that readers of either find it.
        if (item.key == AVMetadataCommonKeyLocation) {
            put("location", item.value);
        } else if (item.key == AVMetadataCommonKeyCreationDate) {
            const QDateTime date = ConvertDateStr(item.value);
            // The movie's creation time is derived from the same date, in UTC with six decimals:
            // "2024-05-01T14:00:00+0200" becomes "2024-05-01T12:00:00.000000Z". A date that cannot
            // be read leaves this tag out.
            if (date.isValid())
                put(kCreationTimeTag,
                    KwStr(date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000Z"))));
        }
    }
    return tags;
}

// Has to be called before the header is written, since that is when the muxer takes its metadata
// and options.
void KwAVMetadata::ApplyToMuxer(AVFormatContext* output, AVDictionary** options) const
{
    if (!output) return;
    // Tags already on the output are dropped, so the result holds what this object knows and
    // nothing else. av_dict_free also sets the pointer to null, which av_dict_set needs to start a
    // new dictionary.
    av_dict_free(&output->metadata);
    for (const auto& [tag, value] : GetMuxerTags()) av_dict_set(&output->metadata, tag, value, 0);
    if (options) {
        const AVDictionaryEntry* flags = av_dict_get(*options, "movflags", nullptr, 0);
        // The MOV and MP4 muxer writes arbitrary keys such as "com.apple.quicktime.make" only with
        // this flag. Appending keeps the caller's flags, so "faststart" becomes
        // "faststart+use_metadata_tags", and the test before it prevents adding the flag twice.
        if (!flags || !std::strstr(flags->value, "use_metadata_tags"))
            av_dict_set(options, "movflags", "+use_metadata_tags", AV_DICT_APPEND);
    }
}
