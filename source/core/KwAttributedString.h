#pragma once

#include <QtCore/QMap>
#include <QtCore/QMetaType>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>

#include <functional>
#include <vector>

class QPainter;
class QPaintDevice;

// The device that text is laid out for: 72 dots per inch, so that one point of font size is one unit of
// layout, on every screen. Measuring and drawing of text use it (QTextLayout, QTextDocument,
// QFontMetricsF), whatever the painter draws into. Shared and read-only; any thread.
QPaintDevice* KwTextLayoutDevice();

// Attributed text: a QString with attributes over character ranges, kept as a list of runs. It is the
// platform layer under KwRichStr: runs, layout, measuring and drawing (through QTextDocument).
//
// Positions and lengths count UTF-16 units (QString units). Attributes are named values; the names below
// are the ones the layout reads, each with the type of its value. Other names may be kept and are carried
// along but not drawn.

// QFont: the font of the characters. Characters without one use KwAttributedString::DefaultFont().
inline constexpr char KW_FONT_ATTRIBUTE[] = "NSFont";
// QColor: the colour of the characters (black when none).
inline constexpr char KW_FOREGROUND_COLOR_ATTRIBUTE[] = "NSColor";
// QColor: the colour drawn behind the characters.
inline constexpr char KW_BACKGROUND_COLOR_ATTRIBUTE[] = "NSBackgroundColor";
// double: extra space after each character, in points (letter spacing).
inline constexpr char KW_KERN_ATTRIBUTE[] = "NSKern";
// KwParagraphStyle: alignment and line spacing of the paragraph.
inline constexpr char KW_PARAGRAPH_STYLE_ATTRIBUTE[] = "NSParagraphStyle";
// KwTextAttachment: an inline image drawn in place of its character (U+FFFC).
inline constexpr char KW_ATTACHMENT_ATTRIBUTE[] = "NSAttachment";

// Paragraph alignment values of this system's text layout. They are also stored in watermark records, so
// they never change: centre and right are not Qt's numbering.
enum KwTextAlignment : int
{
    KW_ALIGN_LEFT = 0,
    KW_ALIGN_RIGHT = 1,
    KW_ALIGN_CENTER = 2,
    KW_ALIGN_JUSTIFIED = 3,
    KW_ALIGN_NATURAL = 4, // leading edge of the writing direction; the default
};

// Qt's horizontal alignment flags for an alignment value; unknown values are natural.
Qt::Alignment KwTextAlignmentToQt(int alignment);

// Paragraph style. All zero but the alignment (natural) and the writing direction (natural, -1) is the
// default style.
struct KwParagraphStyle
{
    int alignment = KW_ALIGN_NATURAL;
    double lineSpacing = 0;            // points added between lines
    double paragraphSpacing = 0;       // points added after the paragraph
    double firstLineHeadIndent = 0;    // indent of the first line
    double headIndent = 0;             // indent of the other lines
    double tailIndent = 0;             // 0 or negative: distance from the trailing edge
    double minimumLineHeight = 0;      // 0: no minimum
    double maximumLineHeight = 0;      // 0: no maximum
    int baseWritingDirection = -1;     // -1 natural, 0 left to right, 1 right to left
    double lineHeightMultiple = 0;     // 0: the font's own line height
    double paragraphSpacingBefore = 0; // points added before the paragraph
    float hyphenationFactor = 0;

    bool operator==(const KwParagraphStyle&) const = default;
};
Q_DECLARE_METATYPE(KwParagraphStyle)

// An inline image. Its size in points is the image's device-independent size, unless bounds are set:
// then the image is drawn in a box of the bounds' size whose bottom-left corner lies at the bounds'
// origin measured from the pen position on the baseline, y upwards (a negative y sinks the image below
// the baseline).
struct KwTextAttachment
{
    QImage image;
    bool hasBounds = false;
    QRectF bounds;

    QSizeF Size() const;
    bool operator==(const KwTextAttachment& other) const
    {
        return image.cacheKey() == other.image.cacheKey() && hasBounds == other.hasBounds &&
               bounds == other.bounds;
    }
};
Q_DECLARE_METATYPE(KwTextAttachment)

using KwTextAttributes = QMap<QString, QVariant>;

class KwAttributedString
{
public:
    struct Run
    {
        qsizetype location = 0;
        qsizetype length = 0;
        KwTextAttributes attributes;
    };

    KwAttributedString() = default;
    explicit KwAttributedString(const QString& text, const KwTextAttributes& attributes = {});

    const QString& String() const { return text_; }
    qsizetype Length() const { return text_.size(); }
    // Runs of equal attributes in text order, covering the text without gaps (none for an empty text).
    const std::vector<Run>& Runs() const { return runs_; }

    // The attributes of the character at index (none outside the text).
    KwTextAttributes AttributesAt(qsizetype index) const;
    QVariant AttributeAt(const QString& name, qsizetype index) const;

    // Set or remove one attribute over a range. The range is clipped to the text.
    void AddAttribute(const QString& name, const QVariant& value, qsizetype location, qsizetype length);
    void RemoveAttribute(const QString& name, qsizetype location, qsizetype length);
    // Inserts another attributed text at index (clamped to the text), keeping its attributes.
    void Insert(qsizetype index, const KwAttributedString& other);
    // A copy of a range (clipped) with its attributes.
    KwAttributedString Substring(qsizetype location, qsizetype length) const;

    // The size of the text laid out with line-fragment origin and font leading, lines broken at the
    // width: the width of its widest line and the height of all lines.
    QSizeF BoundingSize(qreal width) const;
    // Draws the text laid out in the rectangle's width, its first line at the rectangle's top; each
    // paragraph aligned within the width by its style. Nothing is clipped.
    void Draw(QPainter* painter, const QRectF& rect) const;

    // The font of characters that have none: the system font at 12 points.
    static QFont DefaultFont();

    bool operator==(const KwAttributedString& other) const;

private:
    void SplitAt(qsizetype index);
    void Merge();
    // Splits runs at the range's ends (clipped to the text), edits the attributes of each run inside.
    void EditAttributes(qsizetype location, qsizetype length,
                        const std::function<void(KwTextAttributes&)>& edit);
    std::vector<Run>::iterator RunAt(qsizetype index);

    QString text_;
    std::vector<Run> runs_;
};
