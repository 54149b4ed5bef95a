#include "KwBezierPath.h"

#include "core/KwScopes.h"

#include <QtCore/QHash>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QFontDatabase>
#include <QtGui/QGlyphRun>
#include <QtGui/QRawFont>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

bool IsLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QFont SystemFont(float size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (size > 0) font.setPointSizeF(size);
    return font;
}

// The font a line is laid out in: its font attribute, else the system font at the fallback size. Faces
// are found by family and style through Qt's font database; the system font stands in when the face
// cannot be made.
QFont LineFont(const KwTextAttributes& attributes, float fallbackSize)
{
    const auto it = attributes.find(KW_FONT_ATTRIBUTE);
    if (it != attributes.end() && it->canConvert<QFont>()) {
        const QFont font = it->value<QFont>();
        if (QRawFont::fromFont(font).isValid()) return font;
        return SystemFont(float(font.pointSizeF()));
    }
    return SystemFont(fallbackSize);
}

bool HasRightToLeft(const QString& text)
{
    for (QChar c : text) {
        const auto direction = c.direction();
        if (direction == QChar::DirR || direction == QChar::DirAL) return true;
    }
    return false;
}

// Whether the font draws its glyphs from colour bitmaps or colour layers (colour emoji): such glyphs have
// no usable outline. Their outlines are never asked for either: asking a bitmap-only font for a glyph's
// path leaves the shared font engine at a wrong scale, after which the font measures a fraction of its
// size and draws nothing anywhere in the process. Answers are kept per face; reading the tables of a face
// once is cheap against that.
bool IsColourFont(const QRawFont& font)
{
    static std::mutex lock;
    static QHash<QString, bool> known;
    const QString key = font.familyName() + QChar(0) + font.styleName() + QChar(0) +
                        QString::number(int(font.weight())) + QChar(0) + QString::number(int(font.style()));
    std::lock_guard<std::mutex> guard(lock);
    if (const auto it = known.constFind(key); it != known.constEnd()) return *it;
    bool colour = false;
    for (const char* table : {"CBLC", "CBDT", "sbix", "COLR", "SVG "})
        if (!font.fontTable(table).isEmpty()) {
            colour = true;
            break;
        }
    known.insert(key, colour);
    return colour;
}

// The outline of a glyph of a face at its size: loading a glyph (hinted by FreeType) is the costliest step
// of outlining a text, and thousands of texts (a package of watermarks) share their glyphs. Outlines are
// kept by the face's description (family, style, weight, slant, pixel size, hinting) and the glyph, at
// most kMaxKeptGlyphs of them (the store is emptied when full); no font object is kept. Any thread.
QPainterPath GlyphPath(const QRawFont& font, const QString& face, quint32 glyph)
{
    static constexpr int kMaxKeptGlyphs = 20000;
    static std::mutex lock;
    static QHash<QPair<QString, quint32>, QPainterPath> kept;
    const QPair<QString, quint32> key(face, glyph);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (const auto it = kept.constFind(key); it != kept.constEnd()) return *it;
    }
    const QPainterPath path = font.pathForGlyph(glyph);
    std::lock_guard<std::mutex> guard(lock);
    if (kept.size() >= kMaxKeptGlyphs) kept.clear();
    kept.insert(key, path);
    return path;
}

// The measured size of a cluster of text in its attributes: a laid-out document for each, the costliest
// step of outlining a text once the glyphs are kept, and the same clusters come again in thousands of
// texts. Sizes are kept by the cluster's text and compared attributes, at most kMaxKeptSizes of them (the
// store is emptied when full). Clusters with an inline picture are measured each time. Any thread.
KwGSize ClusterSize(const QString& cluster, const KwTextAttributes& attributes)
{
    static constexpr int kMaxKeptSizes = 20000;
    static std::mutex lock;
    static QHash<QString, std::vector<std::pair<KwTextAttributes, KwGSize>>> kept;
    static int keptCount = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (const auto it = kept.constFind(cluster); it != kept.constEnd())
            for (const auto& [those, size] : *it)
                if (those == attributes) return size;
    }
    KwRichStr rich;
    rich.nsObj = std::make_unique<KwAttributedString>(cluster, attributes);
    const KwGSize size = rich.Measure(-1, false);
    std::lock_guard<std::mutex> guard(lock);
    if (keptCount >= kMaxKeptSizes) {
        kept.clear();
        keptCount = 0;
    }
    kept[cluster].emplace_back(attributes, size);
    ++keptCount;
    return size;
}

// The description a glyph's outline is kept by.
QString FaceKey(const QRawFont& font)
{
    return font.familyName() + QChar(0) + font.styleName() + QChar(0) + QString::number(int(font.weight())) +
           QChar(0) + QString::number(int(font.style())) + QChar(0) +
           QString::number(font.pixelSize(), 'g', 17) + QChar(0) +
           QString::number(int(font.hintingPreference()));
}

struct Line
{
    QPainterPath path;
    float height = 0; // h: the largest line height met on the line
    size_t firstExtra = 0;
};

} // namespace

std::optional<QPainterPath> KwBezierPath::CreateFromText(const KwRichStr& text,
                                                         std::vector<ExtraText>* extraTexts)
{
    QPainterPath result;
    if (text.IsEmpty()) return result;
    _KwMemPool pool;

    const KwAttributedString& rich = text.GetNSRichString();
    const QString& plain = rich.String();
    const int alignment = text.GetAlignment();
    const float fallbackSize = text.GetFontSize();

    // Lines: a carriage return followed by a line feed is one break, as in the drawn text.
    std::vector<std::pair<qsizetype, qsizetype>> lineRanges;
    for (qsizetype start = 0;;) {
        qsizetype end = start;
        while (end < plain.size() && !IsLineBreak(plain[end])) ++end;
        lineRanges.emplace_back(start, end - start);
        if (end >= plain.size()) break;
        start = end + ((plain[end] == u'\r' && end + 1 < plain.size() && plain[end + 1] == u'\n') ? 2 : 1);
    }

    std::vector<Line> lines;
    std::vector<ExtraText> extras;
    for (size_t index = 0; index < lineRanges.size(); ++index) {
        const auto [start, length] = lineRanges[index];
        Line line;
        line.firstExtra = extras.size();
        const QString lineText = plain.mid(start, length);
        if (lineText.isEmpty()) {
            lines.push_back(std::move(line));
            continue;
        }
        const KwTextAttributes attributes = rich.AttributesAt(start);
        QFont font = LineFont(attributes, fallbackSize);
        if (const double kern = attributes.value(KW_KERN_ATTRIBUTE).toDouble();
            std::isfinite(kern) && kern != 0)
            font.setLetterSpacing(QFont::AbsoluteSpacing, kern);

        QTextLayout layout(lineText, font, KwTextLayoutDevice());
        layout.beginLayout();
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid()) {
            layout.endLayout();
            return std::nullopt;
        }
        textLine.setLineWidth(1e9);
        layout.endLayout();
        const qreal baseline = textLine.ascent();
        const bool visualOrder = HasRightToLeft(lineText);

        float x = 0;
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, lineText);
        qsizetype from = 0;
        while (from < lineText.size()) {
            qsizetype to = clusters.toNextBoundary();
            if (to <= from) to = lineText.size();
            const QString clusterText = lineText.mid(from, to - from);

            // The cluster's glyphs, placed relative to the first of them.
            QPainterPath outline;
            bool first = true;
            qreal originX = 0;
            float fontHeight = 0;
            bool colourCluster = false;
            for (const QGlyphRun& run : layout.glyphRuns(int(from), int(to - from))) {
                const QRawFont rawFont = run.rawFont().isValid() ? run.rawFont() : QRawFont::fromFont(font);
                fontHeight =
                    std::max(fontHeight, float(rawFont.ascent() + rawFont.descent() + rawFont.leading()));
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                const bool colour = IsColourFont(rawFont);
                const QString face = FaceKey(rawFont);
                for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
                    if (first) originX = positions[g].x();
                    first = false;
                    // A colour glyph makes the whole cluster text drawn as it stands.
                    colourCluster = colourCluster || colour;
                    if (colourCluster) continue;
                    const QPainterPath glyph = GlyphPath(rawFont, face, glyphs[g]);
                    if (glyph.isEmpty()) continue;
                    // Glyph outlines come y down from the baseline; the lines are built y up.
                    QTransform place;
                    place.translate(positions[g].x() - originX, -(positions[g].y() - baseline));
                    place.scale(1, -1);
                    outline.addPath(place.map(glyph));
                }
            }
            line.height = std::max(line.height, fontHeight);
            if (colourCluster) outline.clear();

            // An inline icon has no outline: it is handed back as text, with its own attributes so that
            // the caller can draw the icon.
            KwTextAttributes clusterAttributes = attributes;
            if (clusterText == QString(QChar::ObjectReplacementCharacter)) {
                outline.clear();
                const KwTextAttributes own = rich.AttributesAt(start + from);
                if (own.contains(KW_ATTACHMENT_ATTRIBUTE)) clusterAttributes = own;
            }
            KwRichStr clusterRich;
            clusterRich.nsObj = std::make_unique<KwAttributedString>(clusterText, clusterAttributes);
            const KwGSize size = clusterAttributes.contains(KW_ATTACHMENT_ATTRIBUTE)
                                     ? clusterRich.Measure(-1, false)
                                     : ClusterSize(clusterText, clusterAttributes);
            line.height = std::max(line.height, size.h);
            // Right-to-left text is placed where the layout puts it; other text advances by the measured
            // widths.
            const float at = visualOrder && !first ? float(originX) : x;
            if (!outline.isEmpty()) {
                outline.translate(at, 0);
                line.path.addPath(outline);
            } else if (clusterText != QStringLiteral(" ")) {
                ExtraText extra;
                extra.text = std::move(clusterRich);
                extra.x = at;
                extra.y = line.height * float(index);
                extra.width = size.w;
                extra.height = size.h;
                extra.line = int32_t(index);
                extras.push_back(std::move(extra));
            }
            x += size.w;
            from = to;
        }
        lines.push_back(std::move(line));
    }

    // One pitch for all lines: the tallest line's height.
    float pitch = 0;
    float widest = 0;
    for (const Line& line : lines) {
        pitch = std::max(pitch, line.height);
        if (!line.path.isEmpty()) widest = std::max(widest, float(line.path.boundingRect().width()));
    }
    for (size_t index = 0; index < lines.size(); ++index) {
        Line& line = lines[index];
        const float width = line.path.isEmpty() ? 0 : float(line.path.boundingRect().width());
        float dx = 0;
        if (alignment == KW_ALIGN_RIGHT) dx = widest - width;
        if (alignment == KW_ALIGN_CENTER) dx = (widest - width) / 2;
        line.path.translate(dx, -float(index) * pitch);
        result.addPath(line.path);
        const size_t lastExtra = index + 1 < lines.size() ? lines[index + 1].firstExtra : extras.size();
        for (size_t e = line.firstExtra; e < lastExtra; ++e) extras[e].x += dx;
    }

    if (extraTexts) *extraTexts = std::move(extras);
    TransformFromCenter(result, QTransform::fromScale(1, -1));
    return result;
}

void KwBezierPath::TransformFromCenter(QPainterPath& path, const QTransform& transform)
{
    if (path.elementCount() == 0) return;
    const QRectF box = path.boundingRect();
    const KwGRect rect = KwGRect::FromQt(box);
    if (!std::isfinite(box.x()) || !std::isfinite(box.y()) || !std::isfinite(box.width()) ||
        !std::isfinite(box.height()) || !rect.IsValid())
        return;
    const QPointF centre = box.center();
    const QTransform about = QTransform::fromTranslate(-centre.x(), -centre.y()) * transform *
                             QTransform::fromTranslate(centre.x(), centre.y());
    path = about.map(path);
}

void KwBezierPath::OffsetBy(QPainterPath& path, float dx, float dy)
{
    TransformFromCenter(path, QTransform::fromTranslate(dx, dy));
}

QPainterPath KwBezierPath::CreatePolyline(std::initializer_list<QPointF> points, bool closed)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        first ? path.moveTo(point) : path.lineTo(point);
        first = false;
    }
    if (closed) path.closeSubpath();
    return path;
}
