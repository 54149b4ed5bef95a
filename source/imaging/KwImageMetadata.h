#pragma once

#include "KwLocation.h"
#include "KwMetadataKeys.h"
#include "KwPropDict.h"

#include "core/KwFilePath.h"
#include "core/KwGeometry.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <functional>
#include <initializer_list>
#include <utility>

// The metadata of one photo: an owned copy of the property dictionary of the file's first image (the
// groups "{Exif}", "{TIFF}", "{IPTC}", "{GPS}" ... and the top-level entries such as the pixel size and
// the orientation), with typed readers, a few writers, and the place text of its GPS position once
// reverse geocoding has found it. The export clones a photo's metadata, edits the clone and hands its
// properties to the image encoder (KwBitmap::SaveImage).
//
// Keys are the constants of KwMetadataKeys.h; a null group means the top level. Texts are QString, a
// null QString meaning "none". No operation reports a status or throws: readers answer null, 0 or the
// caller's fallback, loaders a boolean. An object is used by one thread at a time.
class KwImageMetadata
{
public:
    // Image orientations (the platform's numbering).
    enum Orientation
    {
        ORIENT_UP = 0,
        ORIENT_DOWN = 1,
        ORIENT_LEFT = 2,
        ORIENT_RIGHT = 3,
        ORIENT_UP_MIRRORED = 4,
        ORIENT_DOWN_MIRRORED = 5,
        ORIENT_LEFT_MIRRORED = 6,
        ORIENT_RIGHT_MIRRORED = 7,
    };

    KwImageMetadata() = default;
    explicit KwImageMetadata(KwFilePath path);
    ~KwImageMetadata();
    KwImageMetadata(const KwImageMetadata&) = delete;
    KwImageMetadata& operator=(const KwImageMetadata&) = delete;

    // Resets, then takes a copy of the dictionary (none: stays empty). Always true.
    [[nodiscard]] bool Init(const KwPropDict* properties);
    // The other's properties when it has any; otherwise reset. The place text is not copied.
    [[nodiscard]] bool Clone(const KwImageMetadata* other);
    // Resets, then reads the metadata of the file's first image. False (and empty) when the path is
    // empty, the file cannot be read or is not an image.
    [[nodiscard]] bool Load(KwFilePath path);
    // The same from the bytes of an image file that the caller has read (and may decode too).
    [[nodiscard]] bool LoadEncoded(const QByteArray& bytes);

    // The properties; null before Init, Load or a writer made them.
    const KwPropDict* GetProperties() const { return hasProperties ? &properties : nullptr; }
    // The group's dictionary (null group: the properties), created empty when missing or not a
    // dictionary. Never null; valid until the properties change otherwise.
    KwPropDict* GetSubDict(const char* group);

    QVariant GetTagValue(const char* group, const char* key) const;
    // HumanizeTagStr of TagValueToStr of the value; null when there is no value.
    QString GetStrTag(const char* group, const char* key) const;
    // The number at the start of the value's text (three decimals at most); 0 without a value.
    float GetNumTag(const char* group, const char* key) const;
    // The text of the first (group, key) pair that has a value with a text; null when none has.
    QString GetMultiTagStr(std::initializer_list<std::pair<const char*, const char*>> pairs) const;

    KwGSize GetDimensions() const;
    void SetWidth(float width);
    void SetHeight(float height);
    // The orientation (Orientation) of the top-level EXIF value 1..8; the fallback without one.
    int GetOrientation(int fallback) const;
    // Writes the EXIF value of the orientation (0 for an unknown one) to the top level and to the TIFF
    // group.
    void SetOrientation(int orientation);

    bool HasLocation() const;
    KwOptLocation GetLocation() const;
    // Writes the location (null: the current location of the location service; none known: nothing
    // happens) into the GPS group and forgets the place text.
    void SetLocation(const KwOptLocation& location);
    void RemoveLocation();
    // The place text of the GPS position: known, or the location service's immediate answer, which
    // may queue a request; callback runs whenever a place text arrives (one for the process, the
    // last request's). Null without a position.
    QString GetLocationStr(std::function<void()> callback);
    static void GotLocationStrCallback(const KwLocation& location, void* context, const KwStr& text);

    QString GetCameraInfo() const;
    QString GetCameraInfoTIFF() const;
    QString GetCameraInfoEXIF() const;
    QString GetColorModel() const;
    QString GetColorProfile() const;
    QString GetKeywords() const;

    // Writers: a null text writes nothing.
    // The author goes to the author tags (TIFF Artist, IPTC By-line); the encoder adds XMP dc:creator.
    // A PNG source's own text of the same meaning ("Author", "Description", "Copyright", "Title",
    // "Software"), when it has one, takes the new text too.
    void SetAuthor(const QString& text);
    void SetComments(const QString& text);
    void SetCopyright(const QString& text);
    void SetTitle(const QString& text);
    void SetApplication(const QString& text);
    // One keyword per line.
    void SetKeywords(const QString& text);

    // Dates by kind letter: 'C' created (EXIF DateTimeOriginal), 'M' modified (EXIF DateTimeDigitized,
    // and TIFF DateTime when written). Seconds since 2001-01-01 UTC; 0 when missing or unreadable. A
    // time of 0 or not a number writes the current time.
    double GetDateOf(char kind) const;
    void SetDateOf(char kind, double time);
    // "yyyy:MM:dd HH:mm:ss" in UTC; null for an invalid date or text.
    static QString FormatDateStr(const QDateTime& date);
    static QDateTime ParseDateStr(const QString& text);

    // The display text of a stored value: a text as it is; a number as "%d" when integral, else with
    // three decimals; a list as its items' texts joined by "." (fewer than 4 items) or ", " with a
    // final "." (4 or more); the empty text for no value. Null for a group, a date or raw data.
    QString TagValueToStr(const QVariant& value) const;
    // The words for an enumerated EXIF or TIFF value, a pixel size or an exposure time; the text
    // unchanged when no rule covers the group, the key and the value. Group (null for a top-level
    // key) and key must be the very key constants for a rule to apply.
    QString HumanizeTagStr(const char* group, const char* key, const QString& text) const;

private:
    void Reset();
    const QVariant* FindValue(const char* group, const char* key) const;
    void StoreText(const char* group, const char* key, const QString& text);
    void ReplacePngText(const char* key, const QString& text);

    KwPropDict properties;
    bool hasProperties = false;
    QString placeText;
};
