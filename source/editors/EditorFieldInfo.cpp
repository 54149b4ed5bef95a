/*
 * Looks up what a control needs to know of a field from two sources. The field table supplies the
 * default and, where it has them, a range and label; the short table of rows then overrides range
 * and label for its own keys. A key found in neither comes back with the struct's initial values
 * and known false.
 */
#include "EditorFieldInfo.h"

#include <cstring>

namespace {

struct Row
{
    const char* key;
    float minimum, maximum;
    const char* labelKey;
};

// Ranges and titles of the fields the base page's rows show.
const Row kRows[] = {
    {"angle", -180, 180, "EDITOR > ANGLE"},   {"opacity", 0.01f, 1, "EDITOR > OPACITY"},
    {"shadowK", 0, 1, "EDITOR > SHADOW"},     {"fx3d", 0, 4, "EDITOR > RELIEF"},
    {"hFlip", 0, 1, "EDITOR > FLIP-H"},       {"vFlip", 0, 1, "EDITOR > FLIP-V"},
    {"sizeInPixels", 0, 1, "EDITOR > UNITS"}, {"name", 0, 0, "EDITOR > NAME"},
};

} // namespace

// Placement entries are passed over, so a key stored only as a placement gives null.
const WatermarkField* EditorField_Find(const char* key)
{
    if (!key) return nullptr;
    for (const WatermarkField& field : GetWatermarkFields())
        if (field.key && std::strcmp(field.key, key) == 0 && !field.Has(WatermarkField::kPlacement))
            return &field;
    return nullptr;
}

EditorFieldInfo EditorField_Info(const char* key)
{
    EditorFieldInfo info;
    const WatermarkField* field = EditorField_Find(key);
    if (field) {
        // The field table's range and label serve every field the editors' own rows leave out.
        info.defaultValue = field->missingNumber;
        if (field->HasRange()) {
            info.known = true;
            info.minimum = float(field->minimum);
            info.maximum = float(field->maximum);
        }
        if (field->labelKey) info.labelKey = QString::fromLatin1(field->labelKey);
    }
    // The null test comes before the loop because strcmp needs a real string.
    if (!key) return info;
    for (const Row& row : kRows)
        if (std::strcmp(row.key, key) == 0) {
            // For "opacity" the range becomes 0.01 to 1 whatever the field table gave, while
            // defaultValue stays.
            info.known = true;
            info.minimum = row.minimum;
            info.maximum = row.maximum;
            info.labelKey = QString::fromLatin1(row.labelKey);
        }
    return info;
}
