/*
 * Keeps a text together with runs of attributes over it, and measures and paints it through a
 * QTextDocument. The runs are sorted, adjoin each other and cover the whole text; an edit splits
 * them at the edges of its range, changes those inside and merges equal neighbours again.
 * BoundingSize and Draw each build a temporary LaidOutText, which turns paragraphs into blocks,
 * runs into character formats and attached images into inline objects that AttachmentHandler sizes
 * and paints. Since both lay the text out in the same way, the line breaks agree when the widths
 * do.
 */
#include "KwAttributedString.h"

#include <QtCore/QObject>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextObjectInterface>

#include <algorithm>
#include <cmath>
#include <utility>

Qt::Alignment KwTextAlignmentToQt(int alignment)
{
    switch (alignment) {
    // Qt mirrors plain left and right alignment in right-to-left paragraphs; AlignAbsolute keeps
    // them on the named side.
    case KW_ALIGN_LEFT: return Qt::AlignLeft | Qt::AlignAbsolute;
    case KW_ALIGN_RIGHT: return Qt::AlignRight | Qt::AlignAbsolute;
    case KW_ALIGN_CENTER: return Qt::AlignHCenter;
    case KW_ALIGN_JUSTIFIED: return Qt::AlignJustify;
    // Without AlignAbsolute this follows the paragraph's direction: left for left-to-right text,
    // right for right-to-left.
    default: return Qt::AlignLeading;
    }
}

QPaintDevice* KwTextLayoutDevice()
{
    // At 72 dots per inch one point is one pixel, so font sizes in points and layout widths share
    // a unit, whatever the screen's resolution.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 2835 dots per metre read back as 72 dots per inch.
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

QSizeF KwTextAttachment::Size() const
{
    // Given bounds win over the image's own size, even when there is no image. Otherwise the pixel
    // ratio counts: 200 by 100 pixels at a ratio of 2 give 100 by 50.
    if (hasBounds) return bounds.size();
    return image.isNull() ? QSizeF() : image.deviceIndependentSize();
}

namespace {

// The object type ties the formats made in InsertRange to the registered handler, and the property
// carries the attachment to it.
constexpr int kAttachmentObjectType = QTextFormat::UserObject + 1;
constexpr int kAttachmentProperty = QTextFormat::UserProperty + 1;

// Lays out and draws the inline images of a document.
class AttachmentHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    // The layout gives an inline object an ascent of its height and no descent, so the object's height
    // is the part of the image above the baseline.
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override
    {
        const auto attachment = format.property(kAttachmentProperty).value<KwTextAttachment>();
        const QSizeF size = attachment.Size();
        const qreal x = attachment.hasBounds ? attachment.bounds.x() : 0;
        const qreal y = attachment.hasBounds ? attachment.bounds.y() : 0;
        // A height of 20 with a y of -5 reserves 15 above the baseline, and the other 5 hang below
        // it. An image wholly below the baseline reserves 0, not a negative height.
        return QSizeF(std::max<qreal>(0, size.width() + x), std::max<qreal>(0, size.height() + y));
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                    const QTextFormat& format) override
    {
        const auto attachment = format.property(kAttachmentProperty).value<KwTextAttachment>();
        // An attachment without an image paints nothing, though its bounds still take up room in
        // the line.
        if (attachment.image.isNull()) return;
        const QSizeF size = attachment.Size();
        const qreal x = attachment.hasBounds ? attachment.bounds.x() : 0;
        const qreal y = attachment.hasBounds ? attachment.bounds.y() : 0;
        // The bottom of the rectangle is the baseline and y counts upwards from it: with the
        // bottom at 100, y at -5 and a height of 20, the image covers 85 to 105.
        const QRectF target(rect.left() + x, rect.bottom() - y - size.height(), size.width(), size.height());
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, attachment.image);
        painter->restore();
    }
};

bool IsParagraphBreak(QChar c)
{
    // The Unicode line separator is not a paragraph break: it stays in the text and starts a new
    // line within the same block.
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

QTextBlockFormat BlockFormat(const KwParagraphStyle& style)
{
    QTextBlockFormat format;
    format.setAlignment(KwTextAlignmentToQt(style.alignment));
    // A block format holds one line height rule, so the first positive value wins, in the order
    // multiple, spacing, minimum. A multiple of 1.2 becomes 120 percent.
    if (style.lineHeightMultiple > 0)
        format.setLineHeight(style.lineHeightMultiple * 100, QTextBlockFormat::ProportionalHeight);
    else if (style.lineSpacing > 0)
        format.setLineHeight(style.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    else if (style.minimumLineHeight > 0)
        format.setLineHeight(style.minimumLineHeight, QTextBlockFormat::MinimumHeight);
    if (style.paragraphSpacing > 0) format.setBottomMargin(style.paragraphSpacing);
    if (style.paragraphSpacingBefore > 0) format.setTopMargin(style.paragraphSpacingBefore);
    if (style.headIndent > 0) format.setLeftMargin(style.headIndent);
    // Qt counts the first line's indent from the left margin: a head indent of 20 with a first
    // line indent of 5 gives a margin of 20 and a text indent of -15.
    if (style.firstLineHeadIndent != style.headIndent)
        format.setTextIndent(style.firstLineHeadIndent - style.headIndent);
    // A negative tail indent is a distance from the right edge, so -10 becomes a right margin of
    // 10; zero or a positive value sets no margin.
    if (style.tailIndent < 0) format.setRightMargin(-style.tailIndent);
    // Any value other than 0 and 1 leaves the direction unset, and Qt then takes it from the text.
    if (style.baseWritingDirection == 0) format.setLayoutDirection(Qt::LeftToRight);
    if (style.baseWritingDirection == 1) format.setLayoutDirection(Qt::RightToLeft);
    return format;
}

QTextCharFormat CharFormat(const KwTextAttributes& attributes)
{
    QTextCharFormat format;
    QFont font = KwAttributedString::DefaultFont();
    if (auto it = attributes.find(KW_FONT_ATTRIBUTE); it != attributes.end() && it->canConvert<QFont>())
        font = it->value<QFont>();
    if (auto it = attributes.find(KW_KERN_ATTRIBUTE); it != attributes.end()) {
        const double kern = it->toDouble();
        // Absolute spacing is in pixels, which equal points on the layout device. A kern of 0, NaN
        // or infinity leaves the font's spacing alone.
        if (std::isfinite(kern) && kern != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, kern);
    }
    format.setFont(font);
    QColor foreground(Qt::black);
    if (auto it = attributes.find(KW_FOREGROUND_COLOR_ATTRIBUTE); it != attributes.end()) {
        const QColor colour = it->value<QColor>();
        if (colour.isValid()) foreground = colour;
    }
    // Set even when the attribute is missing or invalid, so such text is black and does not depend
    // on a palette.
    format.setForeground(foreground);
    if (auto it = attributes.find(KW_BACKGROUND_COLOR_ATTRIBUTE); it != attributes.end()) {
        const QColor colour = it->value<QColor>();
        if (colour.isValid()) format.setBackground(colour);
    }
    return format;
}

// A document laid out like the attributed text: one block per paragraph (its style taken at its first
// character), no margin, inline images through the attachment handler.
class LaidOutText
{
public:
    explicit LaidOutText(const KwAttributedString& text)
    {
        document_.setUndoRedoEnabled(false);
        // A QTextDocument has a margin by default, which would add to each measured size and shift
        // the drawn text.
        document_.setDocumentMargin(0);
        document_.setDefaultFont(KwAttributedString::DefaultFont());
        // Set before the text goes in, so that fonts are measured at the layout device's
        // resolution.
        document_.documentLayout()->setPaintDevice(KwTextLayoutDevice());
        document_.documentLayout()->registerHandler(kAttachmentObjectType, &handler_);

        const QString& string = text.String();
        QTextCursor cursor(&document_);
        qsizetype start = 0;
        bool first = true;
        // Equality is allowed so that a text ending in a break gets a last, empty block: "ab" and
        // a line feed give two blocks.
        while (start <= string.size()) {
            qsizetype end = start;
            while (end < string.size() && !IsParagraphBreak(string[end])) ++end;
            // A new document already has one block, which the first paragraph uses.
            if (!first) cursor.insertBlock();
            first = false;
            // The empty paragraph after a final break has no character of its own, so the index is
            // held at the last one and it takes the style of the break.
            const KwParagraphStyle style =
                text.AttributeAt(KW_PARAGRAPH_STYLE_ATTRIBUTE, std::min(start, string.size() - 1))
                    .value<KwParagraphStyle>();
            cursor.setBlockFormat(BlockFormat(style));
            InsertRange(cursor, text, start, end);
            if (end >= string.size()) break;
            // A carriage return and line feed end one paragraph.
            start =
                end + ((string[end] == u'\r' && end + 1 < string.size() && string[end + 1] == u'\n') ? 2 : 1);
        }
    }

    QTextDocument& Document() { return document_; }

private:
    static void InsertRange(QTextCursor& cursor, const KwAttributedString& text, qsizetype start,
                            qsizetype end)
    {
        for (const auto& run : text.Runs()) {
            // A run may cross several paragraphs, so only the shared part is inserted: a run from
            // 0 to 10 gives the paragraph from 4 to 8 just the piece from 4 to 8.
            const qsizetype from = std::max(start, run.location);
            const qsizetype to = std::min(end, run.location + run.length);
            if (from >= to) continue;
            QTextCharFormat format = CharFormat(run.attributes);
            const QString piece = text.String().mid(from, to - from);
            const auto attachment = run.attributes.find(KW_ATTACHMENT_ATTRIBUTE);
            if (attachment == run.attributes.end() || !attachment->canConvert<KwTextAttachment>()) {
                cursor.insertText(piece, format);
                continue;
            }
            // Every object replacement character of the run shows the image; other characters are text.
            QTextCharFormat object = format;
            object.setObjectType(kAttachmentObjectType);
            object.setProperty(kAttachmentProperty, *attachment);
            for (QChar c : piece) {
                if (c == QChar::ObjectReplacementCharacter)
                    cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
                else
                    cursor.insertText(QString(c), format);
            }
        }
    }

    AttachmentHandler handler_; // outlives the document that calls it
    QTextDocument document_;
};

// The range [from, to) of location and length clipped to a text of the given size.
std::pair<qsizetype, qsizetype> ClipRange(qsizetype location, qsizetype length, qsizetype size)
{
    const qsizetype from = std::clamp<qsizetype>(location, 0, size);
    // The end counts from the location as given, not as clipped: location -2 with length 5 gives 0
    // to 3. A negative length gives an empty range.
    return {from, std::clamp<qsizetype>(location + std::max<qsizetype>(length, 0), from, size)};
}

} // namespace

KwAttributedString::KwAttributedString(const QString& text, const KwTextAttributes& attributes) : text_(text)
{
    // An empty text gets no run and its attributes are not kept, so no run of length 0 is stored.
    if (!text_.isEmpty()) runs_.push_back({0, text_.size(), attributes});
}

QFont KwAttributedString::DefaultFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(12);
    return font;
}

std::vector<KwAttributedString::Run>::iterator KwAttributedString::RunAt(qsizetype index)
{
    // The runs are sorted and adjoin each other, so the first one ending after the index contains
    // it. An index equal to the text's size gives the end iterator.
    return std::find_if(runs_.begin(), runs_.end(),
                        [index](const Run& run) { return index < run.location + run.length; });
}

KwTextAttributes KwAttributedString::AttributesAt(qsizetype index) const
{
    if (index < 0 || index >= text_.size()) return {};
    for (const auto& run : runs_)
        if (index < run.location + run.length) return run.attributes;
    return {};
}

QVariant KwAttributedString::AttributeAt(const QString& name, qsizetype index) const
{
    if (index < 0 || index >= text_.size()) return {};
    for (const auto& run : runs_)
        if (index < run.location + run.length) return run.attributes.value(name);
    return {};
}

void KwAttributedString::SplitAt(qsizetype index)
{
    auto it = RunAt(index);
    // Nothing to split at the end of the text or where a run already starts. Otherwise a run from
    // 0 to 10 split at 4 becomes 0 to 4 and 4 to 10.
    if (it == runs_.end() || it->location == index) return;
    // Built before the run is shortened, because it needs the old length.
    Run tail{index, it->location + it->length - index, it->attributes};
    it->length = index - it->location;
    runs_.insert(it + 1, std::move(tail));
}

void KwAttributedString::Merge()
{
    // Joining equal neighbours leaves one way to store a given text and its attributes, which
    // operator== relies on when it compares run by run.
    std::vector<Run> merged;
    for (auto& run : runs_) {
        if (run.length <= 0) continue;
        if (!merged.empty() && merged.back().attributes == run.attributes)
            merged.back().length += run.length;
        else
            merged.push_back(std::move(run));
    }
    runs_ = std::move(merged);
}

void KwAttributedString::EditAttributes(qsizetype location, qsizetype length,
                                        const std::function<void(KwTextAttributes&)>& edit)
{
    const auto [from, to] = ClipRange(location, length, text_.size());
    if (from >= to) return;
    SplitAt(from);
    SplitAt(to);
    // After both splits each run lies wholly inside or outside the range, so testing its start is
    // enough.
    for (auto& run : runs_)
        if (run.location >= from && run.location < to) edit(run.attributes);
    Merge();
}

void KwAttributedString::AddAttribute(const QString& name, const QVariant& value, qsizetype location,
                                      qsizetype length)
{
    EditAttributes(location, length, [&](KwTextAttributes& attributes) { attributes.insert(name, value); });
}

void KwAttributedString::RemoveAttribute(const QString& name, qsizetype location, qsizetype length)
{
    EditAttributes(location, length, [&](KwTextAttributes& attributes) { attributes.remove(name); });
}

void KwAttributedString::Insert(qsizetype index, const KwAttributedString& other)
{
    if (other.text_.isEmpty()) return;
    index = std::clamp<qsizetype>(index, 0, text_.size());
    SplitAt(index);
    const qsizetype added = other.text_.size();
    // Looked up after SplitAt, which may move the vector's storage. It is the first run to shift,
    // or the end when the text is appended.
    auto it = RunAt(index);
    for (auto later = it; later != runs_.end(); ++later) later->location += added;
    std::vector<Run> inserted = other.runs_;
    for (auto& run : inserted) run.location += index;
    runs_.insert(it, inserted.begin(), inserted.end());
    // Three characters inserted at 4 into a single run from 0 to 10 have by now given runs at 0, 4
    // and 7, of lengths 4, 3 and 6.
    text_.insert(index, other.text_);
    Merge();
}

KwAttributedString KwAttributedString::Substring(qsizetype location, qsizetype length) const
{
    const auto [from, to] = ClipRange(location, length, text_.size());
    KwAttributedString part;
    part.text_ = text_.mid(from, to - from);
    // Locations are counted from the start of the part. No Merge is needed, since neighbouring
    // runs already differ in the source.
    for (const auto& run : runs_) {
        const qsizetype a = std::max(from, run.location);
        const qsizetype b = std::min(to, run.location + run.length);
        if (a < b) part.runs_.push_back({a - from, b - a, run.attributes});
    }
    return part;
}

bool KwAttributedString::operator==(const KwAttributedString& other) const
{
    if (text_ != other.text_ || runs_.size() != other.runs_.size()) return false;
    for (size_t i = 0; i < runs_.size(); ++i) {
        const Run& a = runs_[i];
        const Run& b = other.runs_[i];
        if (a.location != b.location || a.length != b.length || a.attributes != b.attributes) return false;
    }
    return true;
}

QSizeF KwAttributedString::BoundingSize(qreal width) const
{
    if (text_.isEmpty()) return {};
    LaidOutText laidOut(*this);
    QTextDocument& document = laidOut.Document();
    document.setTextWidth(width);
    // The ideal width is that of the text as laid out, so short text gives less than the width
    // asked for. A word too long to break could exceed it, hence the limit.
    return QSizeF(std::min(document.idealWidth(), width), document.size().height());
}

void KwAttributedString::Draw(QPainter* painter, const QRectF& rect) const
{
    if (!painter || text_.isEmpty()) return;
    LaidOutText laidOut(*this);
    QTextDocument& document = laidOut.Document();
    // Only the width shapes the layout. The rectangle's height is not used, so taller text runs on
    // below it.
    document.setTextWidth(rect.width());
    painter->save();
    // The document paints from its own origin, so the painter is moved to the rectangle's corner
    // and restored afterwards.
    painter->translate(rect.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(painter, context);
    painter->restore();
}

#include "KwAttributedString.moc"
