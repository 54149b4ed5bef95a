/*
 * Draws styled text as vector shapes: the rich text becomes glyph outlines, these are moved so
 * that their ink starts at the margins, and sublayers built from the moved path give the edge,
 * relief and backlight looks. Most setters store a value and queue a layout for the next
 * event-loop turn; that call passes a time gate shared by all these layers and then runs Update,
 * which rebuilds path, bounds and sublayers. Text without an outline, and layers told to use it,
 * go to one ORU sublayer instead. A live BatchScope holds layouts made on worker threads, which
 * Update and GetPreferredFrameSize look up before doing the work themselves.
 */
#include "FXTextLayer.h"

#include "ORUTextLayer.h"

#include "appkit/KwAppLayers.h"
#include "core/KwAppColor.h"
#include "core/KwClock.h"
#include "core/KwMainThread.h"
#include "imaging/KwBezierPath.h"
#include "platform/KwGradientLayer.h"

#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace {

// A path box larger than this is not moved to the origin.
constexpr qreal kMaxPlacedBox = 128000;
// The least time between two layout-driven updates, across all effects text layers.
constexpr std::chrono::milliseconds kLayoutInterval(30);
// In milliseconds. Half of the smallest value lies far enough back for the first pass to go
// through, while now - last still cannot overflow, as it would with the smallest value itself.
std::atomic<int64_t> gLastLayoutUpdate{std::numeric_limits<int64_t>::min() / 2};

// The names under which later updates find these sublayers again, to reuse or remove them.
const QString kORUName = QStringLiteral("ORU");
const QString kBacklightName = QStringLiteral("BACKLIGHT");

// Only alpha is clamped; the level must already lie in 0 to 1.
QColor Grey(float level, float alpha)
{
    return QColor::fromRgbF(level, level, level, std::clamp(alpha, 0.0f, 1.0f));
}

QColor FxRgba(float red, float green, float blue, float alpha)
{
    return QColor::fromRgbF(red, green, blue, std::clamp(alpha, 0.0f, 1.0f));
}

// The ascent of the font a text's first line is laid out in, in layout points.
qreal FirstLineAscent(const KwRichStr& text)
{
    // Text without a font attribute is measured in the default font. The metrics use the text
    // layout device, so the ascent is in layout units and not in those of a screen.
    const QVariant font = text.GetAttribute(QString::fromLatin1(KW_FONT_ATTRIBUTE));
    return QFontMetricsF(font.canConvert<QFont>() ? font.value<QFont>() : KwAttributedString::DefaultFont(),
                         KwTextLayoutDevice())
        .ascent();
}

// Where a text's outline is placed in its layer: the box of the characters drawn as text (in the
// outline's space) and how far they are moved down, then the move that puts the ink box at the margins.
struct Placement
{
    // Already includes extraShiftY, so it can be united with the outline's box as it is.
    QRectF extraBox;
    qreal extraShiftY = 0;
};

// Characters without outline are placed on the first line's baseline: the outline's first baseline lies at
// the sum of its box's top and bottom (the outline is turned upright about its box's centre). The layer's
// box holds them as well as the glyphs.
Placement PlaceExtras(const QPainterPath& outline, const std::vector<KwBezierPath::ExtraText>& extras,
                      const KwRichStr& text)
{
    Placement placement;
    const QRectF outlineBox = outline.boundingRect();
    // For an outline box from -2 to 18 the baseline is at 16; with an ascent of 12 the shift is 4,
    // so an extra at y 0 starts at 4, one ascent above the baseline.
    placement.extraShiftY =
        outlineBox.isEmpty() ? 0 : outlineBox.top() + outlineBox.bottom() - FirstLineAscent(text);
    // The box starts as a null rectangle, and uniting that with another yields the other, so the
    // origin is not drawn into the result.
    for (const KwBezierPath::ExtraText& extra : extras)
        if (!extra.text.IsEmpty())
            placement.extraBox |= QRectF(extra.x, extra.y + placement.extraShiftY, extra.width, extra.height);
    return placement;
}

// The box of the glyph outlines and of the characters drawn as text, in the path's space.
QRectF InkBoxOf(const QPainterPath& path, const QRectF& extraBox)
{
    // A box without area is kept out of the union, where its position alone could stretch the
    // result.
    const QRectF box = path.boundingRect();
    if (extraBox.isEmpty()) return box;
    return box.isEmpty() ? extraBox : box | extraBox;
}

// The move that puts the glyphs at the margins of the layer.
QPointF InkShift(const QRectF& box, KwGSize margins)
{
    // A 40 x 12 box at (-3, 5) with margins of 4 gives (3, -5) + (4, 4) = (7, -1), which puts its
    // corner at (4, 4). An empty or oversized box is moved by the margins only.
    QPointF shift(0, 0);
    if (box.width() > 0 && box.height() > 0 && box.width() <= kMaxPlacedBox && box.height() <= kMaxPlacedBox)
        shift = -box.topLeft();
    return shift + QPointF(margins.w, margins.h);
}

// The margin around the glyphs of a text of the font size (GetPreferredFrameSize).
float TextMargin(float fontSize)
{
    // Font size 20 gives 4. The batch workers and GetPreferredFrameSize must share this formula: a
    // different margin means a different shift, and the path placed ahead would go unused.
    return fontSize > 0 ? 0.2f * fontSize : 1.6f;
}

// Compares exactly, unlike QPointF's own ==, which tolerates small differences; a path placed
// ahead is taken only for the identical move.
bool SameShift(QPointF a, QPointF b)
{
    return a.x() == b.x() && a.y() == b.y();
}

} // namespace

namespace {

// The innermost live scope, or null. It has no lock, so it belongs to the main thread.
FXTextLayer::BatchScope* gBatch = nullptr;

} // namespace

// The results are sized before any thread starts and do not grow afterwards, so each worker writes
// to its own element without a lock. The makers run concurrently and in no fixed order, so they
// must not share mutable state.
FXTextLayer::BatchScope::BatchScope(const std::vector<std::function<KwRichStr()>>& makers)
    : laidOut_(makers.size()), outer_(gBatch)
{
    KW_ASSERT_MAIN_THREAD();
    std::atomic<size_t> next{0};
    const auto work = [&] {
        // The atomic increment hands out each index once, so a slow text holds up one thread while
        // the others carry on with the rest.
        for (size_t i = next++; i < makers.size(); i = next++) {
            LaidOut& entry = laidOut_[i];
            entry.text = makers[i]();
            if (entry.text.IsEmpty()) continue;
            entry.measured = entry.text.Measure(-1);
            entry.outline = KwBezierPath::CreateFromText(entry.text, &entry.extras);
            // The outline as the layer will hold it, moved to its margins: the copy the move makes is
            // the costliest step left of a layout on the main thread.
            if (entry.outline) {
                // The same steps as in Update, on the unmoved outline. They must stay in step with
                // it for the shifts to match.
                const Placement placement = PlaceExtras(*entry.outline, entry.extras, entry.text);
                const float margin = TextMargin(entry.text.GetFontSize());
                entry.shift = InkShift(InkBoxOf(*entry.outline, placement.extraBox), KwGSize{margin, margin});
                entry.placed = entry.outline->translated(entry.shift);
            }
        }
    };
    // One thread per 16 texts, rounded up, within the core count and eight: 40 texts give (40 +
    // 15) / 16 = 3. An unknown core count is reported as 0 and counts as 1.
    const size_t threads =
        std::min<size_t>({8, std::max(1u, std::thread::hardware_concurrency()), (makers.size() + 15) / 16});
    std::vector<std::thread> helpers;
    // Starts at 1 because the calling thread takes a share of the work itself.
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    // The workers use this frame's locals by reference and fill laidOut_, so they must all have
    // ended before the results are read or the constructor returns.
    for (std::thread& helper : helpers) helper.join();
    // Texts with the same characters but different attributes share a key, hence a list of indices
    // for each.
    for (size_t i = 0; i < laidOut_.size(); ++i)
        if (!laidOut_[i].text.IsEmpty()) byPlainText_[laidOut_[i].text.GetNSString()].push_back(i);
    // Published last, so that Find sees only a finished table.
    gBatch = this;
}

FXTextLayer::BatchScope::~BatchScope()
{
    // Puts back the scope that was current at construction, so nested scopes must end in reverse
    // order.
    gBatch = outer_;
}

// Looks up by the plain characters first, then compares the whole attributed string, so a
// different font or colour is no match. Outer scopes are not searched. The result points into the
// scope and is valid only while it lives.
const FXTextLayer::BatchScope::LaidOut* FXTextLayer::BatchScope::Find(const KwRichStr& text)
{
    if (!gBatch) return nullptr;
    const auto found = gBatch->byPlainText_.constFind(text.GetNSString());
    if (found == gBatch->byPlainText_.constEnd()) return nullptr;
    for (const size_t i : *found)
        if (gBatch->laidOut_[i].text.GetNSRichString() == text.GetNSRichString()) return &gBatch->laidOut_[i];
    return nullptr;
}

FXTextLayer::FXTextLayer() = default;
FXTextLayer::~FXTextLayer() = default;

QColor FXTextLayer::GetTextColor() const
{
    const QVariant color = richStr_.GetAttribute(QString::fromLatin1(KW_FOREGROUND_COLOR_ATTRIBUTE));
    if (color.canConvert<QColor>() && color.value<QColor>().isValid()) return color.value<QColor>();
    return QColor(0, 0, 0);
}

// Null stands for the empty text. The comparison includes the attributes, so a change of colour
// alone also counts as a new text.
void FXTextLayer::SetText(const KwRichStr* text)
{
    static const KwRichStr empty;
    const KwRichStr& next = text ? *text : empty;
    if (richStr_.GetNSRichString() == next.GetNSRichString()) return;
    richStr_ = next;
    useTextPath_ = true;
    SetNeedsLayout();
}

void FXTextLayer::SetFont(const QFont& font)
{
    const QString name = QString::fromLatin1(KW_FONT_ATTRIBUTE);
    const QVariant current = richStr_.GetAttribute(name);
    const bool changed = !current.canConvert<QFont>() || current.value<QFont>() != font;
    richStr_.SetAttributes({{name, QVariant::fromValue(font)}});
    if (changed) SetNeedsLayout();
}

void FXTextLayer::SetAlignment(int alignment)
{
    richStr_.SetAlignment(alignment);
    SetNeedsLayout();
}

void FXTextLayer::SetFXType(int32_t type)
{
    if (fxType_ == type) return;
    fxType_ = type;
    SetNeedsLayout();
}

void FXTextLayer::SetFXHollow(bool hollow)
{
    if (fxHollow_ == hollow) return;
    fxHollow_ = hollow;
    SetNeedsLayout();
}

void FXTextLayer::SetUseORULayer(bool use)
{
    if (useORULayer_ == use) return;
    useORULayer_ = use;
    SetNeedsLayout();
}

void FXTextLayer::SetBacklightColor(const QColor& color)
{
    // An invalid colour is the single mark for no backlight; Update tests only isValid().
    backlightColor_ = color.isValid() && color.alpha() > 0 ? color : QColor();
    SetNeedsLayout();
}

void FXTextLayer::SetFillPath(const QPainterPath& path)
{
    SetPath(path);
    // This box belonged to the former text's characters and would otherwise widen the ink box of
    // the new path.
    extraBox_ = QRectF();
    hasPath_ = true;
    useTextPath_ = false;
    SetNeedsLayout();
}

void FXTextLayer::Invalidate()
{
    SetNeedsLayout();
}

// Several setters in one event-loop turn lead to a single queued call.
void FXTextLayer::SetNeedsLayout()
{
    if (layoutQueued_) return;
    layoutQueued_ = true;
    // A layer destroyed meanwhile takes its queued call with it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the layout runs, so that a setter called during it can queue another
            // one.
            layoutQueued_ = false;
            LayoutSublayers();
        },
        Qt::QueuedConnection);
}

// After a pass at 1000 ms, one at 1020 returns and one at 1030 runs. A caller that needs the
// result at once calls Update, which is not held back.
void FXTextLayer::LayoutSublayers()
{
    const int64_t now = std::llround(KwClock_Seconds() * 1000);
    int64_t last = gLastLayoutUpdate.load();
    if (now - last < kLayoutInterval.count()) return;
    // The exchange fails when another layer took this time slot after the load above; that layer
    // then has the turn.
    if (!gLastLayoutUpdate.compare_exchange_strong(last, now)) return;
    Update();
}

void FXTextLayer::Free()
{
    richStr_ = KwRichStr();
    KwApp_DeleteSubCALayers(this);
}

// The flag lets Update clear the sublayers at whichever step comes first and keep what was added
// since. Without a flag they are removed on every call.
void FXTextLayer::ResetSubLayers(bool* done)
{
    if (done && *done) return;
    KwApp_DeleteSubCALayers(this);
    if (done) *done = true;
}

void FXTextLayer::Update()
{
    if (useORULayer_) {
        ShowFallback();
        return;
    }
    // Must go before the size is asked for below: GetPreferredFrameSize would otherwise take its
    // size from this sublayer.
    KwApp_DeleteTaggedCALayer(this, kORUName, false);

    std::vector<KwBezierPath::ExtraText> extras;
    qreal extraShiftY = 0;
    const BatchScope::LaidOut* ahead = nullptr;
    if (useTextPath_) {
        std::optional<QPainterPath> outline;
        if ((ahead = richStr_.IsEmpty() ? nullptr : BatchScope::Find(richStr_)) != nullptr) {
            outline = ahead->outline;
            extras = ahead->extras;
        } else if (!richStr_.IsEmpty()) {
            outline = KwBezierPath::CreateFromText(richStr_, &extras);
        }
        extraBox_ = QRectF();
        // Empty text leaves the layer blank, while text that yields no outline moves to the
        // fallback. The old sublayers go first in both cases.
        if (richStr_.IsEmpty() || !outline) {
            KwApp_DeleteSubCALayers(this);
            SetPath(QPainterPath());
            hasPath_ = false;
            if (!richStr_.IsEmpty()) ShowFallback();
            return;
        }
        // Needs the outline before it is moved, since the baseline is derived from the position of
        // its box.
        const Placement placement = PlaceExtras(*outline, extras, richStr_);
        extraShiftY = placement.extraShiftY;
        extraBox_ = placement.extraBox;
        SetPath(*outline);
        hasPath_ = true;
    }
    // Neither a text nor a path has been given yet, so the layer stays as it is.
    if (!hasPath_) return;

    // The glyphs start at the margins; the layer is the glyphs' box with the margins around it.
    const KwGSize size = GetPreferredFrameSize();
    // Must follow GetPreferredFrameSize, which sets textMargins_.
    const QPointF shift = InkShift(InkBox(), textMargins_);
    // The outline laid out ahead was moved there already when the move is the same.
    if (ahead && ahead->placed && SameShift(ahead->shift, shift)) {
        SetPath(*ahead->placed);
    } else {
        // A path kept from an earlier update does not drift: with its box already at margins of
        // (4, 4), the shift is -4 + 4 = 0.
        QPainterPath path = GetPath();
        path.translate(shift);
        SetPath(path);
    }
    // Follows the path, so that later calls of InkBox unite two boxes in the same space.
    extraBox_.translate(shift);
    // Glows and shadows reach past the bounds and would be cut off.
    SetMasksToBounds(false);
    SetStrokeColor(QColor());
    // Set before the effects are built, because their sublayers take these bounds as their frame.
    SetBounds(QRectF(0, 0, size.w, size.h));

    bool reset = false;
    if (!extras.empty()) {
        ResetSubLayers(&reset);
        for (const KwBezierPath::ExtraText& extra : extras) {
            if (extra.text.IsEmpty()) continue;
            auto layer = KwLayer::Make<ORUTextLayer>();
            layer->SetRichText(extra.text);
            // Two moves: extraShiftY to the outline's baseline, then the shift the whole path
            // received.
            layer->SetFrame(
                QRectF(extra.x + shift.x(), extra.y + extraShiftY + shift.y(), extra.width, extra.height));
            layer->SetContentsScale(GetContentsScale());
            AddSublayer(layer);
        }
    }

    // Does nothing when the loop above already cleared the sublayers; a second removal would
    // delete the characters just added.
    ResetSubLayers(&reset);
    switch (fxType_) {
    case kFxNone: SetFillColor(GetTextColor()); break;
    case kFxEngrave:
    case kFxEmboss: BuildReliefEffect(); break;
    // An unlisted type also lands here. Its offsets stay zero, so the edge strips are empty and
    // only the plain fill shows.
    default: BuildEdgeEffect(); break;
    }
    // Comes last because it copies the fill chosen above into its mask and then clears it.
    if (backlightColor_.isValid()) BuildBacklight();
}

void FXTextLayer::BuildEdgeEffect()
{
    SetFillColor(fxHollow_ ? QColor() : GetTextColor());
    // Font size 100 gives 1.1; sizes below about 45 stay at 0.5, so small text keeps a visible
    // edge.
    const qreal t = std::max(0.5, GetFontSize() * 0.011);
    const QColor dark = Grey(0, 0.9f);
    const QColor light = Grey(1, 0.9f);
    QPointF darkOffset(0, 0), lightOffset(0, 0);
    if (fxType_ == kFxEdgeRaised) {
        darkOffset = QPointF(t, t);
        lightOffset = QPointF(-t, -t);
    } else if (fxType_ == kFxEdgeSunken) {
        darkOffset = QPointF(-t, -t);
        lightOffset = QPointF(t, t);
    }
    const QPainterPath& path = GetPath();
    CreateFxOutlineLayer(QStringLiteral("DARK"), path, dark, darkOffset, 2 * t);
    CreateFxOutlineLayer(QStringLiteral("LITE"), path, light, lightOffset, 2 * t);
}

// The layer's own fill is cleared because the FACE copy shows the glyphs. The text's alpha scales
// the shades and shadows, so translucent text gets an equally faint relief. The hollow setting has
// no effect here.
void FXTextLayer::BuildReliefEffect()
{
    SetFillColor(QColor());
    // Font size 100 gives 4; sizes below 15 stay at 0.6.
    const qreal k = std::max(0.6, GetFontSize() * 0.04);
    float r = 0, g = 0, b = 0, a = 1;
    KwApp_GetColorRGB(GetTextColor(), &r, &g, &b, &a);
    const QPainterPath& path = GetPath();
    // The factor applies to both axes, so the distance is 1.414 times as long: 0.35355339 with k =
    // 4 moves by 1.414 each way, 2 along the diagonal.
    const auto diagonal = [k](qreal factor) { return QPointF(factor * k, factor * k); };
    const QPointF none(0, 0);
    if (fxType_ == kFxEmboss) {
        // Emboss puts the dark copy on the negative side and the light one on the positive side;
        // engrave below does the reverse, which turns the apparent depth around.
        CreateReliefLayer(QStringLiteral("AMBIENT"), path, Grey(0.06f, 0.45f * a), none, 1.25 * k,
                          Grey(0, 0.6f * a), diagonal(0.35355339), 0);
        CreateReliefLayer(QStringLiteral("CUT"), path, FxRgba(0.04f, 0.04f, 0.05f, 0.85f * a),
                          diagonal(-0.424264068), 0.5 * k, Grey(0.02f, 0.9f * a),
                          diagonal(-0.5656854240000001), 0);
        CreateReliefLayer(QStringLiteral("RIM"), path, Grey(1, 0.72f * a), diagonal(0.5656854240000001),
                          0.8 * k, FxRgba(1, 1, 0.96f, 0.4f * a), diagonal(0.5656854240000001), 0);
        // The face is 12 percent darker than the text colour, which leaves the light rim brighter
        // than it.
        CreateReliefLayer(QStringLiteral("FACE"), path, FxRgba(0.88f * r, 0.88f * g, 0.88f * b, a), none, 0,
                          QColor(), none, 0);
    } else {
        CreateReliefLayer(QStringLiteral("CAST"), path, Grey(0, 0.9f * a), diagonal(0.848528136), 2 * k,
                          Grey(0, 0.95f * a), diagonal(0.989949492), 0);
        CreateReliefLayer(QStringLiteral("HIGHLIGHT"), path, Grey(1, 0.78f * a),
                          diagonal(-0.63639610200000007), 0.6 * k, Grey(1, 0.6f * a), diagonal(-0.494974746),
                          0);
        // The one copy that is stroked and not filled. With k = 4 the line is 1.4 wide, and it
        // never gets thinner than 1.
        CreateReliefLayer(QStringLiteral("CHAMFER"), path, Grey(1, 0.68f * a), diagonal(-0.28284271200000005),
                          0, QColor(), none, std::max(1.0, 0.35 * k));
        CreateReliefLayer(QStringLiteral("FACE"), path, GetTextColor(), none, 0, QColor(), none, 0);
    }
}

void FXTextLayer::BuildBacklight()
{
    KwApp_DeleteTaggedCALayer(this, kBacklightName, false);
    const QRectF bounds = GetBounds();
    auto mask = KwLayer::Make<KwShapeLayer>();
    mask->SetPath(GetPath());
    mask->SetFrame(bounds);
    // Must be read before the layer's own fill is cleared at the end.
    mask->SetFillColor(GetFillColor());
    auto gradient = KwLayer::Make<KwGradientLayer>();
    gradient->SetName(kBacklightName);
    gradient->SetColors({GetTextColor(), backlightColor_});
    gradient->SetContentsScale(GetContentsScale());
    gradient->SetMask(mask);
    gradient->SetFrame(bounds);
    AddSublayer(gradient);
    // The gradient now shows the glyphs; the plain fill would draw them a second time.
    SetFillColor(QColor());
}

std::shared_ptr<KwShapeLayer> FXTextLayer::CreateFxOutlineLayer(const QString& name, const QPainterPath& path,
                                                                const QColor& color, QPointF offset,
                                                                qreal blur)
{
    const QString tag =
        name.isEmpty() ? (KwApp_IsColorDark(color, true) ? QStringLiteral("DARK") : QStringLiteral("LITE"))
                       : name;
    auto layer = KwApp_NewTaggedCALayer<KwShapeLayer>(this, QStringLiteral("FX-") + tag);
    layer->SetFrame(GetBounds());

    // The strip of the outline that the moved outline leaves uncovered.
    auto mask = std::dynamic_pointer_cast<KwShapeLayer>(layer->GetMask());
    if (!mask) mask = KwLayer::Make<KwShapeLayer>();
    mask->SetName(QStringLiteral("MASK"));
    // With the odd-even rule, an area covered by both copies counts twice and drops out, while one
    // covered by a single copy stays. A zero offset therefore leaves nothing.
    QPainterPath strip = path;
    strip.addPath(path.translated(offset));
    strip.setFillRule(Qt::OddEvenFill);
    mask->SetPath(strip);
    mask->SetFillRule(Qt::OddEvenFill);
    mask->SetFillColor(QColor(0, 0, 0));
    mask->SetStrokeColor(QColor());
    mask->SetFrame(layer->GetBounds());
    layer->SetMask(mask);

    layer->SetContentsScale(GetContentsScale());
    layer->SetPath(path);
    layer->SetFillColor(color);
    layer->SetStrokeColor(QColor());
    if (blur > 0) {
        layer->SetShadowColor(color);
        layer->SetShadowRadius(blur);
        // Without an offset the shadow spreads evenly to all sides and reads as a glow.
        layer->SetShadowOffset(QSizeF(0, 0));
        layer->SetShadowOpacity(1);
    } else {
        layer->SetShadowOpacity(0);
    }
    return layer;
}

std::shared_ptr<KwShapeLayer> FXTextLayer::CreateReliefLayer(const QString& name, const QPainterPath& path,
                                                             const QColor& color, QPointF offset, qreal blur,
                                                             const QColor& shadowColor, QPointF shadowOffset,
                                                             qreal strokeWidth)
{
    auto layer = KwApp_NewTaggedCALayer<KwShapeLayer>(this, QStringLiteral("FX2-") + name);
    layer->SetFrame(GetBounds());
    layer->SetPath(path.translated(offset));
    layer->SetContentsScale(GetContentsScale());
    if (strokeWidth > 0) {
        layer->SetStrokeColor(color);
        layer->SetLineWidth(strokeWidth);
        layer->SetFillColor(QColor());
    } else {
        layer->SetFillColor(color);
        layer->SetStrokeColor(QColor());
    }
    // Without a shadow colour black is only a placeholder, since the opacity below is then 0.
    layer->SetShadowColor(shadowColor.isValid() ? shadowColor : QColor(0, 0, 0));
    layer->SetShadowRadius(blur);
    layer->SetShadowOffset(QSizeF(shadowOffset.x(), shadowOffset.y()));
    layer->SetShadowOpacity(shadowColor.isValid() ? 1 : 0);
    return layer;
}

// Keeps an existing ORU sublayer across updates. A sublayer that has the name but another type is
// removed, so that the name stays unique.
void FXTextLayer::ShowFallback()
{
    std::shared_ptr<ORUTextLayer> layer;
    if (KwLayer* found = KwApp_GetTaggedCALayer(this, kORUName, false))
        layer = std::dynamic_pointer_cast<ORUTextLayer>(found->shared_from_this());
    if (!layer) {
        KwApp_DeleteTaggedCALayer(this, kORUName, false);
        layer = KwLayer::Make<ORUTextLayer>();
        layer->SetName(kORUName);
        layer->SetContentsGravity(KwContentsGravity::Resize);
        AddSublayer(layer);
    }
    UpdateORULayer(*layer);
}

void FXTextLayer::UpdateORULayer(ORUTextLayer& layer)
{
    layer.SetRichText(richStr_);
    // Any other alignment, such as justified, is shown as natural.
    const int alignment = richStr_.GetAlignment();
    layer.SetAlignmentMode(alignment == KW_ALIGN_LEFT || alignment == KW_ALIGN_RIGHT ||
                                   alignment == KW_ALIGN_CENTER
                               ? alignment
                               : int(KW_ALIGN_NATURAL));
    const QSizeF size = layer.GetPreferredSize();
    // Rounded up to whole units, so 40.3 becomes 41 and the last column of the text is not lost.
    layer.SetFrame(QRectF(0, 0, std::ceil(size.width()), std::ceil(size.height())));
    layer.SetContentsScale(GetContentsScale());

    const float fontSize = GetFontSize() < 1 ? 12 : GetFontSize();
    // The same unit as in BuildEdgeEffect, so the shadows scale with the text: at font size 100
    // the raised inner blur is 3.4 x 1.1 = 3.74.
    const qreal t = std::max(0.5, fontSize * 0.011);
    if (fxType_ == kFxEdgeRaised) {
        layer.SetInsideShadowColor(Grey(0, 0.9f));
        layer.SetInsideShadowSize(QSizeF(0.2 * t, 1.2 * t), 3.4 * t);
        layer.SetOutsideShadowColor(Grey(1, 0.3f));
        layer.SetOutsideShadowSize(QSizeF(0.2 * t, t), 0.5 * t);
        layer.SetClipForAnyAlpha(false);
    } else if (fxType_ == kFxEdgeSunken) {
        layer.SetInsideShadowColor(Grey(1, 0.6f));
        layer.SetInsideShadowSize(QSizeF(0.6 * t, 1.1 * t), 2.2 * t);
        layer.SetOutsideShadowColor(Grey(0, 0.4f));
        layer.SetOutsideShadowSize(QSizeF(0.6 * t, 1.5 * t), 0.6 * t);
        layer.SetClipForAnyAlpha(true);
    }
    // The relief types have no counterpart here and show plain text; hollow counts only together
    // with an edge type.
    const bool effect = fxType_ == kFxEdgeRaised || fxType_ == kFxEdgeSunken;
    layer.SetApplyFx(effect);
    if (effect) layer.SetDrawOriginalImage(!fxHollow_);

    // The sublayer now shows the text, so a path left here would draw the glyphs twice.
    SetPath(QPainterPath());
    extraBox_ = QRectF();
    hasPath_ = false;
    SetBounds(QRectF(QPointF(0, 0), size));
}

QRectF FXTextLayer::InkBox() const
{
    return InkBoxOf(GetPath(), extraBox_);
}

// Tries the ORU sublayer, then the ink box of the current path, then the measured text, and takes
// the first that is not zero. It also stores the margins that Update places the glyphs by. A 100 x
// 20 text at font size 20 needs 108 x 28.
KwGSize FXTextLayer::GetPreferredFrameSize()
{
    const float fontSize = GetFontSize();
    const float margin = TextMargin(fontSize);
    textMargins_ = KwGSize{margin, margin};

    KwGSize base{0, 0};
    if (KwLayer* found = KwApp_GetTaggedCALayer(this, kORUName, false)) {
        if (auto* oru = dynamic_cast<ORUTextLayer*>(found)) {
            const QSizeF size = oru->GetPreferredSize();
            if (!size.isNull()) base = KwGSize::FromQt(size);
        }
    }
    if (base.w == 0 && base.h == 0 && hasPath_) base = KwGSize::FromQt(InkBox().size());
    // Reached before the first update, when there is no path yet. The measured layout size can
    // differ from the ink box used afterwards.
    if (base.w == 0 && base.h == 0) {
        const BatchScope::LaidOut* ahead = richStr_.IsEmpty() ? nullptr : BatchScope::Find(richStr_);
        base = ahead ? ahead->measured : richStr_.Measure(-1);
    }
    return KwGSize{base.w + 2 * margin, base.h + 2 * margin};
}
