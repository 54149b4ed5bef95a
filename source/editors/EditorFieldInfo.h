#pragma once

#include "model/Watermark.h"
#include "model/WatermarkFields.h"

#include <QtCore/QString>

#include <variant>

// What an editor's control needs to know of the record field it shows: the range, the label's
// string-table key and the value a new record starts with. Controls are bound to a field by its stored
// key ("angle", "opacity" ...); EditorField_Info is the one place that answers for the range and label,
// so that the field table can become their source without touching the pages.
struct EditorFieldInfo
{
    bool known = false; // the editors know the field's range
    float minimum = 0, maximum = 1;
    QString labelKey;        // string-table key of the row's title
    double defaultValue = 0; // the value a record without the field reads as
};

EditorFieldInfo EditorField_Info(const char* key);

// The row of the field table for a stored key (its first place), or null.
const WatermarkField* EditorField_Find(const char* key);

// The member of Watermark stored under the key, of type T; null when there is no such field of that type.
template <class T>
T Watermark::*EditorField_Member(const char* key)
{
    const WatermarkField* field = EditorField_Find(key);
    if (!field) return nullptr;
    if (const auto* member = std::get_if<T Watermark::*>(&field->member)) return *member;
    return nullptr;
}
