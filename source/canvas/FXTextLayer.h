#pragma once

#include "core/KwGeometry.h"
#include "core/KwRichStr.h"
#include "platform/KwShapeLayer.h"

#include <QtCore/QHash>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include "imaging/KwBezierPath.h"

#include <functional>
#include <optional>
#include <vector>

class ORUTextLayer;

// The layer of a text watermark: the glyph outlines of its rich text as a filled shape, with an edge
// effect (dark and light glows against each other, types 1 and 2), a relief (stacked shaded copies of
// the outline, types 3 and 4), hollow glyphs and a backlight gradient from the text colour. Characters
// without an outline (emoji, inline icons) are shown as text sublayers in their places. Text that cannot
// be outlined is shown by a shadow text layer ("ORU") with inner and outer shadows.
//
// Sizes are in the layer's units (points on screen, pixels of the photo in an export): the font size of
// the text sets every effect's size. The caller asks for the preferred size, sets the layer's bounds and
// position and calls Update; the setters also ask for an update on the next event-loop turn.
// One thread (the tree's).
class FXTextLayer : public KwShapeLayer
{
    Q_OBJECT

public:
    FXTextLayer();
    ~FXTextLayer() override;

    // The effect types.
    enum : int32_t
    {
        kFxNone = 0,
        kFxEdgeRaised = 1,
        kFxEdgeSunken = 2,
        kFxEngrave = 3,
        kFxEmboss = 4,
    };

    const KwRichStr& GetText() const { return richStr_; }
    // A text that differs from the current one (no text counts as empty) is copied and outlined on the
    // next update.
    void SetText(const KwRichStr* text);
    // The font over the whole text.
    void SetFont(const QFont& font);
    // The paragraph alignment (KwTextAlignment) of the whole text.
    void SetAlignment(int alignment);
    int32_t GetFXType() const { return fxType_; }
    void SetFXType(int32_t type);
    bool GetFXHollow() const { return fxHollow_; }
    void SetFXHollow(bool hollow);
    bool GetUseORULayer() const { return useORULayer_; }
    void SetUseORULayer(bool use);
    QColor GetBacklightColor() const { return backlightColor_; }
    // A colour whose alpha is 0 counts as none.
    void SetBacklightColor(const QColor& color);
    // Sets the shape's path directly (the text is no longer outlined).
    void SetFillPath(const QPainterPath& path);
    bool GetUseTextPath() const { return useTextPath_; }

    // The margin around the glyphs, set by GetPreferredFrameSize.
    KwGSize GetTextMargins() const { return textMargins_; }

    // Asks for an update on the next event-loop turn.
    void Invalidate();
    // Releases the text and removes all sublayers.
    void Free();
    // Rebuilds the path, the bounds and the effect sublayers from the settings.
    void Update();
    // The size the layer needs: the glyphs (or the shadow text) with a margin of 0.2 x the font size on
    // each side (1.6 without a font size).
    KwGSize GetPreferredFrameSize();

    // The update that a layout pass runs: at most once per 0.03 s of the clock (core/KwClock.h) across all
    // effects text layers.
    void LayoutSublayers();

    // The font size of the text (0 without one) and its colour (black without one).
    float GetFontSize() const { return richStr_.GetFontSize(); }
    QColor GetTextColor() const;

    // One effect sublayer: "FX-" and the name (an empty name: "DARK" for a dark colour, else "LITE"):
    // the path filled with the colour, masked to the strip where the path and the path moved by the
    // offset do not overlap, glowing by the blur.
    std::shared_ptr<KwShapeLayer> CreateFxOutlineLayer(const QString& name, const QPainterPath& path,
                                                       const QColor& color, QPointF offset, qreal blur);
    // One relief sublayer: "FX2-" and the name: the path moved by the offset, filled with the colour (or
    // stroked, with a stroke width above 0), casting a shadow of the shadow colour (none: no shadow).
    std::shared_ptr<KwShapeLayer> CreateReliefLayer(const QString& name, const QPainterPath& path,
                                                    const QColor& color, QPointF offset, qreal blur,
                                                    const QColor& shadowColor, QPointF shadowOffset,
                                                    qreal strokeWidth);
    // Sets up the shadow text layer from the text and the effect.
    void UpdateORULayer(ORUTextLayer& layer);

    // Texts laid out ahead for the text layers a batch is about to make (a reset of thousands of
    // records): while the scope lives, a layer whose text equals one of them takes its measurement and
    // its outline from here instead of making them again on the main thread. The scope makes each text
    // (the makers are called on worker threads, so each makes its own fonts) and lays it out, on up to
    // eight threads, before its constructor returns. Main thread; scopes nest.
    class BatchScope
    {
    public:
        explicit BatchScope(const std::vector<std::function<KwRichStr()>>& makers);
        ~BatchScope();
        BatchScope(const BatchScope&) = delete;
        BatchScope& operator=(const BatchScope&) = delete;

        struct LaidOut
        {
            KwRichStr text;
            KwGSize measured{0, 0};              // KwRichStr::Measure(-1)
            std::optional<QPainterPath> outline; // KwBezierPath::CreateFromText
            std::vector<KwBezierPath::ExtraText> extras;
            // The outline moved by the shift that puts its ink box at the text's margins, as the layer
            // holds it (none without outline).
            QPointF shift{0, 0};
            std::optional<QPainterPath> placed;
        };
        // The text laid out ahead in the innermost scope, or null.
        static const LaidOut* Find(const KwRichStr& text);

    private:
        std::vector<LaidOut> laidOut_;
        QHash<QString, std::vector<size_t>> byPlainText_;
        BatchScope* outer_ = nullptr;
    };

private:
    void SetNeedsLayout();
    // Removes all sublayers unless this update already did.
    void ResetSubLayers(bool* done);
    void BuildEdgeEffect();
    void BuildReliefEffect();
    void BuildBacklight();
    void ShowFallback();
    // The box of the glyph outlines and of the characters drawn as text, in the path's space.
    QRectF InkBox() const;

    KwRichStr richStr_;
    KwGSize textMargins_{0, 0};
    bool useORULayer_ = false;
    bool useTextPath_ = false;
    bool fxHollow_ = false;
    int32_t fxType_ = kFxNone;
    QColor backlightColor_;
    bool hasPath_ = false; // the path was set (by the text's outline or SetFillPath)
    QRectF extraBox_;      // the characters without outline, in the path's space
    bool layoutQueued_ = false;
};
