/*
 * Edits and measures rich text kept in one attributed string that is created on first need.
 * Resolve turns a caller's range into a non-empty stretch of characters, and attributes are then
 * written over that stretch. Lookups answer for the first character of the range, so a setter that
 * derives its value from an existing font or paragraph style spreads that first character's value
 * over the whole range. Icons become one-character attachments whose resizing and tinting go
 * through the replaceable image services.
 */
#include "KwRichStr.h"

#include "KwAppFont.h"
#include "KwDefs.h"
#include "KwScopes.h"

#include <QtGui/QFontDatabase>

#include <cmath>

namespace {

constexpr float kLayoutLimit = 128000;
// Differences below this, in points, count as no resize, so rounding in the aspect calculation
// alone does not lead to a tint.
constexpr float kSizeTolerance = 1.1920928955078125e-6f;

bool IsNil(const QVariant& value)
{
    // A QVariant that holds nullptr still reports itself valid, so its type is checked as well.
    return !value.isValid() || value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

QImage DefaultFitImage(const QImage& image, KwGSize size)
{
    // The negated comparisons also turn away a NaN size.
    if (image.isNull() || !(size.w > 0) || !(size.h > 0)) return image;
    const qreal scale = image.devicePixelRatio();
    // The size is in points and scaled() wants pixels: 10 points at a ratio of 2 become 20 pixels,
    // and the ratio set afterwards makes them measure 10 points again. At least 1 pixel is kept,
    // since a zero-sized result would be a null image.
    QImage fitted = image.scaled(std::max(1, int(std::lround(size.w * scale))),
                                 std::max(1, int(std::lround(size.h * scale))), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(scale);
    return fitted;
}

bool DefaultIsMonochrome(const QImage&)
{
    return false;
}

QImage DefaultTintImage(const QImage& image, const QColor&)
{
    return image;
}

KwParagraphStyle StyleAt(const KwRichStr& text, KwRange range)
{
    const QVariant value = text.GetAttribute(KW_PARAGRAPH_STYLE_ATTRIBUTE, range);
    return value.canConvert<KwParagraphStyle>() ? value.value<KwParagraphStyle>() : KwParagraphStyle();
}

// A new style with the values that carry over from an existing one.
KwParagraphStyle CopyStyle(const KwParagraphStyle& old)
{
    // The alignment is left at its default here. SetAlignment then sets a new one and SetVSpacing
    // copies the old one over; another caller has to deal with it too.
    KwParagraphStyle style;
    style.lineSpacing = old.lineSpacing;
    style.paragraphSpacing = old.paragraphSpacing;
    style.firstLineHeadIndent = old.firstLineHeadIndent;
    style.headIndent = old.headIndent;
    style.tailIndent = old.tailIndent;
    style.minimumLineHeight = old.minimumLineHeight;
    style.maximumLineHeight = old.maximumLineHeight;
    style.baseWritingDirection = old.baseWritingDirection;
    style.lineHeightMultiple = old.lineHeightMultiple;
    style.paragraphSpacingBefore = old.paragraphSpacingBefore;
    style.hyphenationFactor = old.hyphenationFactor;
    return style;
}

} // namespace

KwRichStrImageServices KwRichStrDefaultImageServices()
{
    return {&DefaultFitImage, &DefaultIsMonochrome, &DefaultTintImage};
}

namespace {

// Stands ahead of the service in this file so that it is initialised first; the service is given
// its address.
const KwRichStrImageServices kDefaultImageServices = KwRichStrDefaultImageServices();

} // namespace

KwService<const KwRichStrImageServices*> gRichStrImageServices("rich-text icon images", "KwImaging_Install",
                                                               &kDefaultImageServices);

KwRichStr::KwRichStr(const QString& text, const std::optional<QFont>& font, const QColor& colour)
{
    // With an empty text and a font or colour, SetAttributes still creates an attributed string
    // but finds no characters to change. Emptiness is therefore tested with IsEmpty, not by a null
    // nsObj alone.
    if (!text.isEmpty()) nsObj = std::make_unique<KwAttributedString>(text);
    if (font) SetAttributes({{KW_FONT_ATTRIBUTE, QVariant::fromValue(*font)}});
    if (colour.isValid()) SetAttributes({{KW_FOREGROUND_COLOR_ATTRIBUTE, QVariant::fromValue(colour)}});
}

KwRichStr::~KwRichStr() = default;

void KwRichStr::Set(const KwRichStr& other)
{
    if (other.IsEmpty())
        nsObj.reset();
    else
        nsObj = std::make_unique<KwAttributedString>(*other.nsObj);
}

KwRichStr& KwRichStr::operator=(const QString& text)
{
    nsObj.reset();
    if (!text.isEmpty()) nsObj = std::make_unique<KwAttributedString>(text);
    return *this;
}

const KwAttributedString& KwRichStr::GetNSRichString() const
{
    static const KwAttributedString empty;
    return nsObj ? *nsObj : empty;
}

KwAttributedString& KwRichStr::Mutable()
{
    if (!nsObj) nsObj = std::make_unique<KwAttributedString>();
    return *nsObj;
}

bool KwRichStr::Resolve(KwRange range, qsizetype& from, qsizetype& length) const
{
    const qsizetype size = GetNSRichString().Length();
    // In a text of 5 characters, {3, 10} gives from 3 and length 2, while {5, 1} fails. An empty
    // text fails for every range, so a true result also guarantees that nsObj is not null, which
    // the callers rely on when they dereference it.
    if (range.length == KW_WHOLE_LENGTH) range = {0, size};
    if (range.location < 0 || range.length <= 0 || range.location >= size) return false;
    from = range.location;
    length = std::min(range.length, size - range.location);
    return length > 0;
}

QVariant KwRichStr::GetAttribute(const QString& name, KwRange range) const
{
    qsizetype from = 0, length = 0;
    if (!Resolve(range, from, length)) return {};
    return nsObj->AttributeAt(name, from);
}

std::optional<KwTextAttributes> KwRichStr::GetAttributes(KwRange) const
{
    if (IsEmpty()) return std::nullopt;
    return nsObj->AttributesAt(0);
}

bool KwRichStr::SetAttributes(const KwRichAttributeList& attributes, KwRange range)
{
    Mutable();
    qsizetype from = 0, length = 0;
    if (!Resolve(range, from, length)) return false;
    for (const auto& [name, value] : attributes) {
        if (IsNil(value))
            nsObj->RemoveAttribute(name, from, length);
        else
            nsObj->AddAttribute(name, value, from, length);
    }
    return !attributes.empty();
}

bool KwRichStr::SetFontSize(float size, KwRange range)
{
    qsizetype from = 0, length = 0;
    if (!Resolve(range, from, length)) return false;
    const QVariant old = GetAttribute(KW_FONT_ATTRIBUTE, range);
    QFont font =
        old.canConvert<QFont>() ? old.value<QFont>() : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // QFont needs a point size above 0; this also rejects NaN and infinity before anything is
    // written.
    if (!(size > 0) || !std::isfinite(size)) return false;
    font.setPointSizeF(size);
    SetAttributes({{KW_FONT_ATTRIBUTE, QVariant::fromValue(font)}}, range);
    // Compares with the font found at the first character, the one the new font was derived from.
    // The attribute has been written over the range either way.
    return !old.canConvert<QFont>() || old.value<QFont>() != font;
}

float KwRichStr::GetFontSize(KwRange range) const
{
    const QVariant font = GetAttribute(KW_FONT_ATTRIBUTE, range);
    return font.canConvert<QFont>() ? float(font.value<QFont>().pointSizeF()) : 0;
}

void KwRichStr::SetAlignment(int alignment, KwRange range)
{
    _KwMemPool pool;
    KwParagraphStyle style = CopyStyle(StyleAt(*this, range));
    style.alignment = alignment;
    SetAttributes({{KW_PARAGRAPH_STYLE_ATTRIBUTE, QVariant::fromValue(style)}}, range);
}

int KwRichStr::GetAlignment(KwRange range) const
{
    const QVariant value = GetAttribute(KW_PARAGRAPH_STYLE_ATTRIBUTE, range);
    return value.canConvert<KwParagraphStyle>() ? value.value<KwParagraphStyle>().alignment
                                                : KW_ALIGN_NATURAL;
}

void KwRichStr::SetSpacing(float factor, KwRange range)
{
    const QVariant font = GetAttribute(KW_FONT_ATTRIBUTE, range);
    if (!font.canConvert<QFont>()) {
        SetAttributes({{KW_KERN_ATTRIBUTE, 0.0}}, range);
    } else if (factor == 0) {
        SetAttributes({{KW_KERN_ATTRIBUTE, QVariant()}}, range);
    } else if (factor == 1) {
        SetAttributes({{KW_KERN_ATTRIBUTE, 0.0}}, range);
    } else {
        // A factor of 1.5 at 12 points gives a spacing of 6 points. The result is stored as a
        // fixed amount, so a later SetFontSize does not rescale it; set the size first.
        SetAttributes({{KW_KERN_ATTRIBUTE, double(factor - 1) * font.value<QFont>().pointSizeF()}}, range);
    }
}

void KwRichStr::SetVSpacing(float multiple, KwRange range)
{
    if (IsEmpty()) return;
    // The whole-text length is exempt because Resolve ignores the location that comes with it.
    if (range.length != KW_WHOLE_LENGTH && range.location >= nsObj->Length()) return;
    KwParagraphStyle old = StyleAt(*this, range);
    KwParagraphStyle style = CopyStyle(old);
    style.alignment = old.alignment;
    style.lineHeightMultiple = multiple;
    SetAttributes({{KW_PARAGRAPH_STYLE_ATTRIBUTE, QVariant::fromValue(style)}}, range);
}

void KwRichStr::InsertIcon(const QImage& image, int index, float height, const KwGPoint* offset)
{
    _KwMemPool pool;
    const qsizetype length = GetNSRichString().Length();
    qsizetype at = (index == KW_UNSET_INT || index == -1) ? 0 : index;
    // An index beyond the end appends: 9 in a text of 5 characters becomes 5.
    at = std::clamp<qsizetype>(at, 0, length);

    // The height of the first character, laid out without limits.
    const KwAttributedString first =
        IsEmpty() ? KwAttributedString(QStringLiteral("  ")) : nsObj->Substring(0, 1);
    float charHeight = float(first.BoundingSize(kLayoutLimit).height());
    if (!(charHeight > 0)) charHeight = 8;

    const QSizeF own = image.isNull() ? QSizeF() : image.deviceIndependentSize();
    const float ownWidth = float(own.width());
    const float ownHeight = float(own.height());
    // An image of zero height, such as a null one, is divided by 1 instead of 0.
    const float aspect = ownWidth / (ownHeight == 0 ? 1 : ownHeight);

    KwGSize target{ownWidth, ownHeight};
    QImage icon = image;
    if (height != 0) {
        // The unset value becomes -1, one character height. With a character height of 20, a
        // height of -1.5 gives 30; an image of 40 x 20 then has aspect 2 and a target width of 60.
        if (height == float(KW_UNSET)) height = -1;
        target.h = height > 0 ? height : -height * charHeight;
        target.w = target.h * aspect;
        icon = gRichStrImageServices.Get()->fitImage(image, target);
    }
    // Only an icon whose target differs from its own size is considered for tinting; one kept at
    // its own size keeps its colours.
    if (std::fabs(target.w - ownWidth) >= kSizeTolerance ||
        std::fabs(target.h - ownHeight) >= kSizeTolerance) {
        const QImage argb = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The colour comes from the first character of the text, not from the insertion point. A
        // missing attribute yields an invalid colour, which skips the tint.
        const QColor colour = GetAttribute(KW_FOREGROUND_COLOR_ATTRIBUTE).value<QColor>();
        if (colour.isValid() && gRichStrImageServices.Get()->isMonochrome(argb))
            icon = gRichStrImageServices.Get()->tintImage(icon, colour);
    }

    KwTextAttachment attachment;
    attachment.image = icon;
    if (offset) {
        attachment.hasBounds = true;
        attachment.bounds = KwGRect{offset->x, offset->y, target.w, target.h};
    }
    // The icon takes up one character of the text, so positions from the insertion point on move
    // up by one. It carries the attachment as its only attribute.
    KwAttributedString iconText(QString(QChar::ObjectReplacementCharacter),
                                {{KW_ATTACHMENT_ATTRIBUTE, QVariant::fromValue(attachment)}});
    Mutable().Insert(at, iconText);
}

KwGSize KwRichStr::Measure(float width, bool inTextView) const
{
    // Beyond this check nsObj is known to be non-null.
    if (IsEmpty()) return {4, KwApp_GetFontHeight()};
    const float limit = (width == float(KW_UNSET) || width == -1) ? kLayoutLimit : width;
    const QSizeF measured = nsObj->BoundingSize(limit);
    KwGSize size{float(measured.width()), float(measured.height())};
    if (inTextView) {
        // A text view lays the text out with the same engine and fits itself to it; its size on the
        // screen's pixel grid is the answer.
        KwGRect aligned{0, 0, size.w, size.h};
        aligned.PixelAlign(0);
        size = {aligned.w, aligned.h};
    }
    return size;
}
