#pragma once

#include "ORUShadowLayer.h"

#include "core/KwRichStr.h"
#include "platform/KwTextLayer.h"

// A text layer with the shadow effect. Besides the plain text of a text layer it shows a rich text
// (fonts, colours and paragraphs of its own), laid out in the bounds with the layer's alignment mode;
// without a rich text it draws its plain text.
class ORUTextLayer : public ORUShadowLayer<KwTextLayer>
{
public:
    const KwRichStr& GetRichText() const { return richText_; }
    void SetRichText(const KwRichStr& text);
    // A paragraph alignment (KwTextAlignment): natural leaves each paragraph's own alignment, any other
    // value aligns every paragraph so.
    int GetAlignmentMode() const { return alignmentMode_; }
    void SetAlignmentMode(int alignment);

    // The size the text needs laid out on unlimited width, in points; 0 by 0 without text.
    QSizeF GetPreferredSize() const;

protected:
    void DrawPlain(QPainter& painter) const override;

private:
    void Arrange();

    KwRichStr richText_;
    KwRichStr arranged_; // the rich text with the alignment mode applied
    int alignmentMode_ = KW_ALIGN_NATURAL;
};
