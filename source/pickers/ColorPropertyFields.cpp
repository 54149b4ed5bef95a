/*
 * Maps a colour property type to the record fields that hold its colour, and saves and restores
 * those fields as a group. ColorOfType turns the type into a small number and TripleOf turns that
 * into pointers, which ReadColor and WriteColor share, so both address the same fields. WriteColor
 * also changes switches and strengths next to the colour. A field it can change therefore has to
 * appear in Of and RestoreInto too, or a restore would miss it.
 */
#include "ColorPropertyFields.h"

#include "editors/ColorPropertyType.h"
#include "model/Watermark.h"

#include <algorithm>
#include <cmath>

namespace T = ColorPropertyType;

namespace {

// Which colour of the record a type selects: 1, 2, 3, or 4 for the shadow; 0 for none.
int ColorOfType(int32_t type)
{
    switch (type) {
    case T::TextColor:
    case T::ImageTint:
    case T::QRCodeFore:
    case T::BorderFill:
    case T::VectorFill:
    case T::CropColor:
    case T::FilterParamColor:
    case T::LinesColor: return 1;
    case T::QRCodeBack:
    case T::TextBackground:
    case T::BorderStroke:
    case T::VectorStroke: return 2;
    case T::TextBacklight:
    case T::ArcTextInnerCircle:
    case T::VectorBack: return 3;
    case T::ShadowColor: return 4;
    // Unknown types give 0, which the callers must reject before TripleOf.
    default: return 0;
    }
}

// Points into a record and owns nothing, so it may not outlive that record.
struct Triple
{
    float* r;
    float* g;
    float* b;
};

Triple TripleOf(Watermark& w, int which)
{
    switch (which) {
    case 1: return {&w.colorR, &w.colorG, &w.colorB};
    case 2: return {&w.colorR2, &w.colorG2, &w.colorB2};
    case 3: return {&w.colorR3, &w.colorG3, &w.colorB3};
    // Any number but 1 to 3 lands on the shadow, 0 included, which is why ReadColor and WriteColor
    // return early on 0.
    default: return {&w.shadowR, &w.shadowG, &w.shadowB};
    }
}

float UnitValue(float c)
{
    return std::isfinite(c) ? std::clamp(c, 0.f, 1.f) : 0.f;
}

} // namespace

ColorPropertyFields ColorPropertyFields::Of(const Watermark& w)
{
    ColorPropertyFields f;
    f.colorR = w.colorR, f.colorG = w.colorG, f.colorB = w.colorB;
    f.colorR2 = w.colorR2, f.colorG2 = w.colorG2, f.colorB2 = w.colorB2, f.opacity2 = w.opacity2;
    f.colorR3 = w.colorR3, f.colorG3 = w.colorG3, f.colorB3 = w.colorB3, f.opacity3 = w.opacity3;
    f.shadow = w.shadow;
    f.shadowR = w.shadowR, f.shadowG = w.shadowG, f.shadowB = w.shadowB, f.shadowK = w.shadowK;
    f.imageTinted = w.imageTinted;
    f.imageTintK = w.imageTintK;
    return f;
}

bool ColorPropertyFields::RestoreInto(Watermark& w) const
{
    // Compared before the writes below, after which the record would equal the saved fields.
    const bool changed = !(Of(w) == *this);
    w.colorR = colorR, w.colorG = colorG, w.colorB = colorB;
    w.colorR2 = colorR2, w.colorG2 = colorG2, w.colorB2 = colorB2, w.opacity2 = opacity2;
    w.colorR3 = colorR3, w.colorG3 = colorG3, w.colorB3 = colorB3, w.opacity3 = opacity3;
    w.shadow = shadow;
    w.shadowR = shadowR, w.shadowG = shadowG, w.shadowB = shadowB, w.shadowK = shadowK;
    w.imageTinted = imageTinted;
    w.imageTintK = imageTintK;
    return changed;
}

bool ColorPropertyFields::ReadColor(const Watermark& record, int32_t type, ColorMath::Rgb* rgb)
{
    const int which = ColorOfType(type);
    if (which == 0 || !rgb) return false;
    // TripleOf needs a mutable record, but the pointers are only read through here, so the const
    // record stays unchanged.
    const Triple t = TripleOf(const_cast<Watermark&>(record), which);
    *rgb = {UnitValue(*t.r), UnitValue(*t.g), UnitValue(*t.b)};
    return true;
}

bool ColorPropertyFields::WriteColor(Watermark& w, int32_t type, const ColorMath::Rgb& rgb)
{
    const int which = ColorOfType(type);
    if (which == 0) return false;
    const Triple t = TripleOf(w, which);
    *t.r = UnitValue(rgb[0]);
    *t.g = UnitValue(rgb[1]);
    *t.b = UnitValue(rgb[2]);
    switch (type) {
    case T::ImageTint:
        // A tint that is off or has strength 0 gets 0.5; one that is on with, say, 0.2 keeps its
        // strength and changes only its colour.
        if (!w.imageTinted || w.imageTintK == 0) {
            w.imageTinted = true;
            w.imageTintK = 0.5f;
        }
        break;
    case T::ShadowColor:
        // Only a shadow that was off gets strength 0.8; one already on keeps its shadowK.
        if (!w.shadow) {
            w.shadowK = 0.8f;
            w.shadow = true;
        }
        break;
    case T::TextBackground:
    case T::BorderStroke:
    case T::VectorStroke:
        // Just an exact 0 is raised, so 0.3 stays 0.3. QRCodeBack also writes the second colour
        // but is not listed here, and its opacity2 is left alone.
        if (w.opacity2 == 0) w.opacity2 = 0.5f;
        break;
    case T::TextBacklight:
    case T::ArcTextInnerCircle:
    case T::VectorBack:
        if (w.opacity3 == 0) w.opacity3 = 0.5f;
        break;
    default: break;
    }
    return true;
}

QString ColorPropertyFields::TitleKey(int32_t type)
{
    // The order is that of the type numbers starting at 1: type 1 reads entry 0 and type 16 the
    // last entry. A new type needs its key at the matching place.
    static const char* const keys[] = {
        "WATERMARK > TEXT-COLOR",           "WATERMARK > TINT-COLOR",
        "WATERMARK > SHADOW-COLOR",         "WATERMARK > QRCODE-COLOR1",
        "WATERMARK > QRCODE-COLOR2",        "WATERMARK > TEXT-BACKGROUND-COLOR",
        "WATERMARK > TEXT-BACKLIGHT-COLOR", "WATERMARK > INNER-CIRCLE-COLOR",
        "WATERMARK > BORDER-COLOR1",        "WATERMARK > BORDER-COLOR2",
        "WATERMARK > IMAGE-COLOR1",         "WATERMARK > IMAGE-COLOR2",
        "WATERMARK > IMAGE-COLOR3",         "WATERMARK > CROP-BACK-COLOR",
        "WATERMARK > PICK-FILTER-COLOR",    "WATERMARK > IMAGE-COLOR2"};
    if (type < T::First || type > T::Last) return QString();
    return QString::fromLatin1(keys[type - 1]);
}
