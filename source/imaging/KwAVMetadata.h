#pragma once

#include "KwCoreLocation.h"
#include "KwLocation.h"
#include "KwMetadataKeys.h"

#include "core/KwFilePath.h"
#include "core/KwStr.h"

#include <QtCore/QDateTime>

#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

struct AVDictionary;
struct AVFormatContext;

// Key spaces and keys of video metadata items: the common ones are in KwMetadataKeys.h
// (AVMetadataKeySpace..., AVMetadataCommonKey..., AVMetadataQuickTimeMetadataKey...); the further key
// spaces, by the four-letter codes that media files and other programs use, follow.
inline constexpr char KwAVMetadataKeySpaceISOUserData[] = "uiso";
inline constexpr char KwAVMetadataKeySpaceiTunes[] = "itsk";
inline constexpr char KwAVMetadataKeySpaceID3[] = "org.id3";
inline constexpr char KwAVMetadataKeySpaceIcy[] = "icy";

// Keys of the QuickTime metadata key space.
inline constexpr char KwAVMetadataQuickTimeMetadataKeyLocationISO6709[] =
    "com.apple.quicktime.location.ISO6709";

// The identifier of last-modified items (as ValidateTagName gives it for the common key).
inline constexpr char KwAVMetadataCommonIdentifierLastModifiedDate[] = "common/lastModifiedDate";

// One metadata item: key space and key, the identifier made of them, and the value as text.
struct KwAVMetadataItem
{
    KwStr keySpace;
    KwStr key;
    KwStr identifier;
    KwStr value;
};

// What the system knows of one video file: the metadata items that its watermarked copy will carry
// (dates, ISO 6709 location, author, copyright, comments, software, camera and any tag by key space and
// key) and the facts of its tracks (display size, orientation, frame rate, duration, data size and a
// one-line description of its video and audio formats).
//
// Texts are KwStr (empty means none); dates are QDateTime (invalid means none). Objects report no
// status: readers give empty texts, invalid dates or 0, and Load answers a boolean. An object is used
// by one thread at a time; the date texts and the place-text callback slot are shared by all threads.
class KwAVMetadata
{
public:
    KwAVMetadata();
    explicit KwAVMetadata(KwFilePath path);
    ~KwAVMetadata();
    KwAVMetadata(const KwAVMetadata&) = delete;
    KwAVMetadata& operator=(const KwAVMetadata&) = delete;

    // Cancels this object's pending place-text requests and empties it.
    void Destroy();
    // Empties the object and reads the video at the path. False only when nothing exists at the path
    // or the file cannot be opened as a media file; a file without readable tracks loads (true) with
    // its facts left at 0.
    [[nodiscard]] bool Load(KwFilePath path);
    // True when there is no item.
    bool IsEmpty() const;

    // The identifier of a key in one of the accepted key spaces ("<space>/<key>", "common/<key>" for the
    // common space); empty when the key space is not accepted or the key is empty.
    static KwStr ValidateTagName(const KwStr& keySpace, const KwStr& key);
    // Replaces the items of that identifier by one item with the value (empty values included); does
    // nothing for a name that ValidateTagName refuses.
    void SetTag(const KwStr& keySpace, const KwStr& key, const KwStr& value);
    // The value of the first item of that identifier; empty when there is none. A common key also finds
    // the first item of another key space that holds it (a file's user-data copyright is its common
    // copyright).
    KwStr GetTag(const KwStr& keySpace, const KwStr& key) const;

    QDateTime GetCreatedDate() const;
    QDateTime GetModifiedDate() const;
    void SetCreatedDate(const QDateTime& date);
    // Appends a last-modified item; earlier ones stay (GetModifiedDate reads the first).
    void SetModifiedDate(const QDateTime& date);
    // Seconds since 1 January 2001 UTC; 0 when there is no date.
    double GetCreatedTime() const;
    double GetModifiedTime() const;

    // The shared date texts: "yyyy-MM-ddTHH:mm:ss" in the current time zone followed by its offset
    // ("+0100"). Parsing also takes "Z" and "+01:00" offsets; anything else gives an invalid date.
    static KwStr ConvertDateStr(const QDateTime& date);
    static QDateTime ConvertDateStr(const KwStr& text);

    // An ISO 6709 text ("+48.8584+002.2945+035.000/", signs required, 2 to 16 digits and full stops per
    // number) as a location; null for any other shape.
    static KwOptLocation ParseLocationStr(const KwStr& text);
    bool HasLocation() const;
    // Writes the location (null: the current location, when there is one) as the common location item,
    // with fixed-width degrees: "+48.8584+002.2945+035.000/".
    void SetLocation(const KwOptLocation& location);
    void RemoveLocation();
    // The place text of the location item: at once when known or cached, else the raw coordinate text
    // while the place is resolved; the callback (the one of the last request of the process wins)
    // runs on the main queue once the place text has arrived. Empty when there is no location.
    KwStr GetLocationStr(std::function<void()> callback);
    // Receives a place text for the object given as context.
    static void GotLocationStrCallback(const KwLocation& location, void* context, const KwStr& text);

    // "make model" of the camera, either alone, or empty.
    KwStr GetCameraInfo() const;

    void SetApplication(const KwStr& text);
    void SetAuthor(const KwStr& text);
    void SetCopyright(const KwStr& text);
    void SetComments(const KwStr& text);

    // Facts of the loaded file.
    const QString& GetPath() const { return path; }
    long long GetDataSize() const { return dataSize; }
    float GetWidth() const { return width; }
    float GetHeight() const { return height; }
    double GetDuration() const { return duration; }
    // -1 before Load; then 0 up, 1 down (turned 180 degrees), 2 left, 3 right.
    long long GetOrientation() const { return orientation; }
    const KwStr& GetDescription() const { return description; }
    float GetFrameRate() const { return frameRate; }
    // The name of the video track's format ("H.264" ...); empty without a video track.
    const KwStr& GetCodecName() const { return codecName; }
    KwStr GetPlaceText() const;

    // The items in list order; null before the first item was taken or written.
    const std::vector<KwAVMetadataItem>* GetItems() const { return items ? &*items : nullptr; }

    // The items as tags of the mov/mp4 muxer, in list order (a later item of the same tag wins): keys of
    // the QuickTime metadata key space as they are, the other key spaces through the mapping table. The
    // creation date also sets the movie's creation time and the location the user-data location.
    std::vector<std::pair<KwStr, KwStr>> GetMuxerTags() const;
    // Puts GetMuxerTags into the output's metadata (replacing what it held) and asks the muxer, through
    // its options, to write them as QuickTime metadata keys. Call before avformat_write_header.
    void ApplyToMuxer(AVFormatContext* output, AVDictionary** options) const;

private:
    void Reset();
    void DropPlaceText();
    KwOptLocation GetItemLocation() const;
    void ReadTracks(AVFormatContext* format);

    QString path;
    std::optional<std::vector<KwAVMetadataItem>> items;
    long long dataSize = 0;
    float width = 0;
    float height = 0;
    double duration = 0;
    long long orientation = -1;
    KwStr description;
    float frameRate = 0;
    KwStr codecName;
    KwStr placeText;
    mutable std::mutex placeTextLock; // the place text also arrives on the main queue
};
