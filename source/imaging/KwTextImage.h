#pragma once

#include "KwImage.h"
#include "core/KwGeometry.h"
#include "core/KwRichStr.h"

// Text drawn into an image: the text icons of the application framework (an icon drawn from a text, the
// album list's text icons, the colour swatch's label).
class KwTextImage
{
public:
    // Draws the rich text into a new image of size points at scale. Either the image takes the size of
    // the text, or the text the size of the image:
    // - a side of -1 or the unset value has no limit: the text keeps its fonts and is measured within the
    //   size, and that side becomes the measured one (at least 1 point);
    // - with both sides given, every font of the text is replaced by its first font (the skin's primary
    //   font when it has none) at the size at which one line of the system font fills the smaller of
    //   (size - margin) on either side.
    // scale: -1 or the unset value mean the screen scale; any scale is kept within 1 and the screen scale.
    // margin: a side of -1 or the unset value counts as 0; the text's box lies at half of
    // (size - margin - box) from the top-left corner, aligned to the screen's pixel grid, and the text is
    // aligned within it by its own paragraph alignment.
    // A background colour at the text's first character fills the whole image; otherwise it starts
    // transparent. The caller's text is not changed. A null image when the pixels cannot be set up.
    static KwImage NewTextImage(const KwRichStr& text, KwGSize size, float scale = -1,
                                KwGSize margin = {0, 0});
};
