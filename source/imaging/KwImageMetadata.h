#pragma once

#include "KwMetadataKeys.h"
#include "KwPropDict.h"

#include <QtCore/QString>

// The metadata of one photo.
class KwImageMetadata
{
public:
    // The display text of a stored value: a text as it is; a number as "%d" when integral, else with
    // three decimals; a list as its items' texts joined by "." (fewer than 4 items) or ", " with a
    // final "." (4 or more); the empty text for no value. Null for a group, a date or raw data.
    QString TagValueToStr(const QVariant& value) const;
    // The words for an enumerated EXIF or TIFF value, a pixel size or an exposure time; the text
    // unchanged when no rule covers the group, the key and the value. Group (null for a top-level
    // key) and key must be the very key constants for a rule to apply.
    QString HumanizeTagStr(const char* group, const char* key, const QString& text) const;
};
