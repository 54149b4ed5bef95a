#pragma once

#include "KwAttributedString.h"
#include "KwGeometry.h"
#include "KwService.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A range of characters in UTF-16 units. A length of KW_WHOLE_LENGTH means the whole text, whatever the
// location; every other range is clipped to the text.
struct KwRange
{
    qsizetype location = 0;
    qsizetype length = 0;
};
inline constexpr qsizetype KW_WHOLE_LENGTH = 0x7FFFFFFF;
inline constexpr KwRange KW_WHOLE_RANGE{0, KW_WHOLE_LENGTH};

// Named attribute values for SetAttributes; an invalid QVariant (or one holding nullptr) removes the
// attribute.
using KwRichAttributeList = std::vector<std::pair<QString, QVariant>>;

// Rich text: a text with fonts, colours, paragraph styles, letter spacing and inline icons over ranges of
// characters, held in one owned attributed string (nsObj; null for the empty rich text). Copies are deep.
// Nothing here fails loudly: an empty text, an empty clipped range or a missing attribute answer an
// invalid value, 0, false or the named defaults.
class KwRichStr
{
public:
    std::unique_ptr<KwAttributedString> nsObj;

    KwRichStr() = default;
    // An empty text gives the empty rich text; a font and a colour, when given, are set over the text.
    explicit KwRichStr(const QString& text, const std::optional<QFont>& font = std::nullopt,
                       const QColor& colour = QColor());
    KwRichStr(const KwRichStr& other) { Set(other); }
    KwRichStr(KwRichStr&& other) noexcept = default;
    KwRichStr& operator=(const KwRichStr& other)
    {
        if (this != &other) Set(other);
        return *this;
    }
    KwRichStr& operator=(KwRichStr&& other) noexcept = default;
    ~KwRichStr();

    // Replaces the contents by a copy of the other's; an empty source gives the empty rich text.
    void Set(const KwRichStr& other);
    // Replaces the contents by the text without attributes.
    KwRichStr& operator=(const QString& text);

    bool IsEmpty() const { return !nsObj || nsObj->Length() == 0; }
    // The attributed string, or one shared empty attributed string.
    const KwAttributedString& GetNSRichString() const;
    // The plain text, or one shared empty string.
    const QString& GetNSString() const { return GetNSRichString().String(); }

    // The value of the attribute at the first character of the range; invalid when there is none.
    QVariant GetAttribute(const QString& name, KwRange range = KW_WHOLE_RANGE) const;
    // All attributes at the first character of the text (the range does not change the answer); none for
    // an empty text.
    std::optional<KwTextAttributes> GetAttributes(KwRange range = KW_WHOLE_RANGE) const;
    // Sets or removes each attribute over the range; true when the list held at least one name and the
    // clipped range is not empty.
    bool SetAttributes(const KwRichAttributeList& attributes, KwRange range = KW_WHOLE_RANGE);

    // The font at the range resized (the system font of that size when there is none), set over the
    // range; true when the font differs from the one that was there.
    bool SetFontSize(float size, KwRange range = KW_WHOLE_RANGE);
    // The point size of the font at the first character of the range; 0 without text or font.
    float GetFontSize(KwRange range = KW_WHOLE_RANGE) const;

    // Sets the alignment (KwTextAlignment values) in a paragraph style copied from the one at the range.
    void SetAlignment(int alignment, KwRange range = KW_WHOLE_RANGE);
    // The alignment at the range; KW_ALIGN_NATURAL when no paragraph style is set.
    int GetAlignment(KwRange range = KW_WHOLE_RANGE) const;

    // Letter spacing as a factor of the font size: 0 removes the spacing, 1 sets it to 0, any other factor
    // sets (factor - 1) x the point size; without a font the spacing is 0.
    void SetSpacing(float factor, KwRange range = KW_WHOLE_RANGE);
    // The line height multiple of the paragraph style over the range.
    void SetVSpacing(float multiple, KwRange range = KW_WHOLE_RANGE);

    // Inserts an image as an inline icon at index (-1 and the unset value: 0; clamped to the text).
    // height: 0 keeps the image's own size; a positive height is the icon's height in points; a negative
    // one is a multiple of the first character's height (the unset value counts as -1). The width follows
    // the image's aspect ratio. A resized single-colour icon takes the text's colour. With an offset, the
    // icon's box has that origin relative to the baseline (y upwards).
    void InsertIcon(const QImage& image, int index, float height, const KwGPoint* offset = nullptr);

    // The size of the text laid out at the width (-1 or the unset value: 128,000 points). An empty text
    // measures 4 points wide and one body-text line high. inTextView also lays the text out as a text
    // view does and aligns the size to the screen's pixel grid.
    KwGSize Measure(float width, bool inTextView = false) const;

private:
    KwAttributedString& Mutable();
    // The range clipped to the text; false when it is empty.
    bool Resolve(KwRange range, qsizetype& from, qsizetype& length) const;
};

// Image services of inline icons. The core library resizes with Qt and leaves icons untinted; the imaging
// library installs its pixel-buffer fitting, single-colour test and tint (KwBitmap).
struct KwRichStrImageServices
{
    // The image fitted to a size in points, at the image's own scale.
    QImage (*fitImage)(const QImage& image, KwGSize size);
    // Whether the image shows a single colour (transparent pixels aside).
    bool (*isMonochrome)(const QImage& image);
    // The image tinted with the colour at the default strength.
    QImage (*tintImage)(const QImage& image, const QColor& colour);
};
extern KwService<const KwRichStrImageServices*> gRichStrImageServices;
// The core library's own services: plain smooth scaling, never single-coloured, no tint.
KwRichStrImageServices KwRichStrDefaultImageServices();
