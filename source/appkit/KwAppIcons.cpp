/*
 * Makes icon images from names, and tinted or text images on request. KwApp_FrameworkIcon chooses
 * the route by the character after "#": a theme symbol, a glyph found through the alias table and
 * drawn as text, or else a bundled picture. A theme symbol that cannot be had falls back to the
 * bundled pictures. The pictures found end in ToQImage, which marks the pixels with their scale,
 * and a null image stands for no icon on all routes.
 */
#include "KwAppIcons.h"

#include "core/KwDefs.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwTextImage.h"

#include <QtGui/QIcon>
#include <QtGui/QPainter>

namespace {

// Names are compared as Latin-1 and values are read as UTF-8, so a name has to stay plain ASCII
// while a value may hold any character.
struct IconAlias
{
    const char* name;
    const char* value; // null: no icon; "#...": another row further down; else the glyph
};

// Names of icons drawn as glyphs.
constexpr IconAlias kIconAliases[] = {
    {"#NONE", nullptr},
    {"#OFF", nullptr},
    {"#ERROR", "#NO-WAY-SIGN"},
    {"#WARNING", "#WARNING-SIGN"},
    {"#REPORT", "#INFO-MARK"},
    {"#DONE", "#CHECK-MARK"},
    {"#INFO", "#INFO-MARK"},
    {"#IDEA", "#LIGHTBULB"},
    {"#INFO-MARK", "\u2139\uFE0F"},
    {"#CHECK-MARK", "\u2705"},
    {"#WARNING-SIGN", "\u26A0\uFE0F"},
    {"#STOP-SIGN", "\U0001F6D1"},
    {"#NO-WAY-SIGN", "\u26D4\uFE0F"},
    {"#PROHIBIT-SIGN", "\U0001F6AB"},
    {"#TALK-BUBBLE", "\U0001F4AC"},
    {"#!!", "\u203C\uFE0F"},
    {"#!?", "\u2049\uFE0F"},
    {"#LIGHTBULB", "\U0001F4A1"},
    {"#EYE", "\U0001F441"},
    {"#SHAMED-FACE", "\U0001F648"},
    {"#BOMB", "\U0001F4A3"},
    {"#SCULL&BONES", "\u2620\uFE0F"},
    {"#RADIATION", "\u2622\uFE0F"},
    {"#AMAZED-FACE", "\U0001F62E"},
    {"#HAPPY-FACE", "\U0001F642"},
    {"#CONFUSED-FACE", "\U0001F616"},
    {"#PUKING-FACE", "\U0001F922"},
    {"#THUMB-UP", "\U0001F44D\U0001F3FB"},
    {"#OK-FINGERS", "\U0001F44C\U0001F3FC"},
    {"#NOTE-UP-FINGER", "\u261D\uFE0F"},
    {"#LOCK", "\U0001F512"},
    {"#KEY", "\U0001F511"},
    {"#WATCH", "\u231A\uFE0F"},
    {"#HOUR-GLASS", "\u23F3"},
    {"#MAGNIFYING-GLASS", "\U0001F50E"},
    {"#CLIPBOARD", "\U0001F4CB"},
    {"#SPIRAL", "\U0001F300"},
    {"#RECYCLE", "\u267B\uFE0F"},
    {"#CHERRY", "\U0001F352"},
    {"#HAPPY-GHOST", "\U0001F47B"},
    {"#DICE", "\U0001F3B2"},
    {"#HEART", "\u2764\uFE0F"},
    {"#STAR", "\u2B50\uFE0F"},
    {"#VIDEO_CAMERA", "\U0001F3A5"},
    {"#PAUSE", "\u23F8"},
    {"#TRASH", "\U0001F5D1"},
    {"#WARNING-MONO", "\u26A0\uFE0E"},
    {"#INFO-MONO", "\u2139\uFE0E"},
    {"#SPIRAL-MONO", "\uAA5C"},
    {"#CROSS-MONO", "\u2573"},
    {"#CHECKMARK-MONO", "\u2714\uFE0F"},
    {"#HAPPY-FACE-MONO", "\u263A\uFE0E"},
    {"#STAR-MONO", "\u2B50\uFE0E"},
    {"#RECYCLE-MONO", "\u267C"},
    {"#VICTORY-MONO", "\u270C\uFE0E"},
    {"#USSR-MONO", "\u262D"},
    {"#COMMAND-MONO", "\u2318"},
    {"#LEFT-ARROW", "<"},
    {"#RIGHT-ARROW", ">"},
};

// Zero passes, so callers that need a real size test for more than 0 as well. Negative lengths,
// the unset value and NaN fail, the last because no comparison with it is true.
bool IsUsableLength(float value)
{
    return value >= 0 && value <= 128000 && value != float(KW_UNSET);
}

// The device pixel ratio keeps the size in points apart from the pixel count: 48 pixels at scale 2
// are drawn 24 points wide. A scale of 0 or less counts as 1.
QImage ToQImage(const KwImage& image)
{
    if (image.IsNull()) return QImage();
    QImage pixels = image.GetUprightQImage();
    pixels.setDevicePixelRatio(image.GetScale() > 0 ? image.GetScale() : 1);
    return pixels;
}

// Falls back to 1 as long as no positive screen scale is set, so that sizes computed from it do
// not become 0.
float ScreenScale()
{
    return gScreenScale > 0 ? float(gScreenScale) : 1.0f;
}

// Both sides must be above 0 to count as a size. 20 by 0 is passed on as -1 by -1, just like 0 by
// 0.
QImage GlyphIcon(const QString& glyph, KwGSize size)
{
    const bool given =
        IsUsableLength(size.width) && IsUsableLength(size.height) && size.width > 0 && size.height > 0;
    const KwGSize box = given ? size : KwGSize{-1, -1};
    return ToQImage(KwTextImage::NewTextImage(KwRichStr(glyph), box, -1, KwGSize{0, 0}));
}

// The picture keeps its own size unless both sides are above 0. A name without a bundled picture
// gives a null image.
QImage BundleIcon(const KwStr& name, KwGSize size, uint32_t flags)
{
    KwImage image = KwBitmap::LoadBundledImage(name);
    if (image.IsNull()) return QImage();
    if (IsUsableLength(size.width) && IsUsableLength(size.height) && size.width > 0 && size.height > 0)
        image = KwBitmap::NewFitImage(image, size, flags);
    return ToQImage(image);
}

// Strips the style suffixes, asks the icon theme for the rest and renders it at the screen scale.
// Both fallbacks to the bundled pictures use the stripped name and return before a disc is drawn.
QImage SymbolIcon(const QString& fullName, KwGSize size, uint32_t flags)
{
    QString name = fullName.mid(1);
    bool disc = false;
    // Suffixes may be stacked in any order, so the search starts over after each one removed.
    // "#star.bold.fill-background" first loses ".fill-background", which asks for the disc, then
    // ".bold", and "star" is left.
    for (bool removed = true; removed;) {
        removed = false;
        for (const char* suffix : {".fill-background", ".thin", ".bold"}) {
            if (!name.endsWith(QLatin1String(suffix))) continue;
            name.chop(qsizetype(strlen(suffix)));
            // Only ".fill-background" has an "f" after its dot. A new suffix that starts with "f"
            // would switch the disc on too.
            if (suffix[1] == 'f') disc = true;
            removed = true;
            break;
        }
    }
    const QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull()) return BundleIcon(KwStr(name), size, flags);

    const float scale = ScreenScale();
    // The symbol is rendered in pixels, not points: 24 points at scale 1.5 make 36 pixels.
    const QSize pixels(qRound(KW_SYMBOL_SIZE * scale), qRound(KW_SYMBOL_SIZE * scale));
    QImage symbol = icon.pixmap(pixels).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // An icon the theme knows can still yield an empty pixmap, so the result is tested again here.
    if (symbol.isNull()) return BundleIcon(KwStr(name), size, flags);
    // A theme may deliver another size than the one asked for. The proportions are kept, so a
    // symbol that is not square fills the box in one direction only.
    symbol = symbol.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (disc) {
        // The disc needs an image of its own because it has to lie under the symbol, so it is
        // painted first and the symbol over it.
        QImage adorned(symbol.size(), QImage::Format_ARGB32_Premultiplied);
        adorned.fill(Qt::transparent);
        QPainter painter(&adorned);
        painter.setRenderHint(QPainter::Antialiasing);
        // The margin is 1.5 points on each side: at scale 2 that is 3 pixels, which leaves a disc
        // 42 pixels across in a 48 pixel image.
        const qreal inset = 1.5 * scale;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(adorned.rect()).adjusted(inset, inset, -inset, -inset));
        painter.drawImage(0, 0, symbol);
        painter.end();
        symbol = adorned;
    }
    KwImage image(symbol, scale);
    // Sides below 5 are factors: 1.5 by 1.5 asks for 36 by 36 points. A request of 32 by 32 skips
    // this step and the symbol stays at 24 points.
    if (IsUsableLength(size.width) && IsUsableLength(size.height) && size.width > 0 && size.height > 0 &&
        size.width < 5 && size.height < 5)
        image = KwBitmap::NewFitImage(
            image, KwGSize{size.width * KW_SYMBOL_SIZE, size.height * KW_SYMBOL_SIZE}, flags);
    return ToQImage(image);
}

} // namespace

// Follows references until a glyph, a null value or an unknown name ends the search. The glyph is
// left untouched when the result is false.
bool KwApp_ResolveIconAlias(const QString& name, QString* glyph)
{
    QString wanted = name;
    size_t from = 0;
    for (;;) {
        const IconAlias* row = nullptr;
        // The search goes on below the last row found, so a row must stand above the row it refers
        // to. A reference upwards would not be found, and the name itself would be drawn as text.
        for (size_t i = from; i < std::size(kIconAliases); ++i)
            if (wanted == QLatin1String(kIconAliases[i].name)) {
                row = &kIconAliases[i];
                from = i + 1; // references only point further down: no circles
                break;
            }
        // An unknown name is no failure: it stands for its own text, so "#A" gives "A". This is
        // also how a glyph written directly after the "#" draws itself.
        if (!row) {
            *glyph = wanted.mid(1);
            return true;
        }
        if (!row->value) return false;
        const QString value = QString::fromUtf8(row->value);
        if (!value.startsWith(QLatin1Char('#'))) {
            *glyph = value;
            return true;
        }
        wanted = value;
    }
}

QImage KwApp_FrameworkIcon(const KwStr& name, KwGSize size, uint32_t flags)
{
    const QString text = name.GetQString();
    if (text.isEmpty()) return QImage();
    // A lone "#" is too short for a prefix and is looked up as a bundled picture.
    if (text.size() >= 2 && text[0] == QLatin1Char('#')) {
        const QChar first = text[1];
        if (first.isLower()) return SymbolIcon(text, size, flags);
        // Upper-case names and glyphs ("#!!" is a row too; "#⚠︎" draws itself).
        if (first.isUpper() || !first.isLetter()) {
            QString glyph;
            return KwApp_ResolveIconAlias(text, &glyph) ? GlyphIcon(glyph, size) : QImage();
        }
    }
    return BundleIcon(name, size, flags);
}

// An invalid colour is passed on as it is and makes the source a template image instead. The
// device pixel ratio goes along as the scale, so that the copy keeps its size in points.
QImage KwApp_TintUIImage(const QImage& image, const QColor& color, float alpha)
{
    if (image.isNull()) return image;
    const float scale = float(image.devicePixelRatio());
    QColor tint = color;
    // Only -1 and the unset value keep the colour's own alpha. Other values are clamped, so -0.5
    // becomes 0 and 1.5 becomes 1.
    if (tint.isValid() && alpha != -1 && alpha != float(KW_UNSET))
        tint.setAlphaF(std::clamp(alpha, 0.0f, 1.0f));
    const KwImage tinted =
        KwBitmap::NewTintedImage(KwImage(image, scale, KwImage::Up, !color.isValid()), tint, -1);
    const QImage result = ToQImage(tinted);
    return result.isNull() ? image : result;
}

QImage KwApp_MakeTextUIIcon(const KwRichStr& text, KwGSize size, KwGSize margin)
{
    return ToQImage(KwTextImage::NewTextImage(text, size, -1, margin));
}

// The height serves for both sides, so the icon box is square, and the inset is the margin in both
// directions.
QImage KwApp_MakeTextUIIcon(const KwRichStr& text, float height, float inset)
{
    return KwApp_MakeTextUIIcon(text, KwGSize{height, height}, KwGSize{inset, inset});
}
