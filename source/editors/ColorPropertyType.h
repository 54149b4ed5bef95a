#pragma once

#include <cstdint>

// The colours of a watermark that the colour page ("PickColorPanel", registered by the pickers library)
// edits. An editor opens the page for one of them with
//     if (gMainPanel) gMainPanel->OpenWatermarkPropertyPanel(ColorPropertyType::TextBackground);
// The main page keeps the number in watermarkPropertyPageType and opens the registered page by its id; the
// page then writes every pick into the edited record, redraws the canvas and, when it closes, sends
// UpdateControls() to the editor page under it. 18 and 19 open the font and position pages instead.
namespace ColorPropertyType {

inline constexpr const char* kPageId = "PickColorPanel";

enum : int32_t
{
    TextColor = 1,          // colour 1 of a text watermark
    ImageTint = 2,          // colour 1; switches the tint on
    ShadowColor = 3,        // the shadow colour; switches the shadow on
    QRCodeFore = 4,         // colour 1; the code is drawn again
    QRCodeBack = 5,         // colour 2; the code is drawn again
    TextBackground = 6,     // colour 2; a zero opacity2 becomes 0.5
    TextBacklight = 7,      // colour 3; a zero opacity3 becomes 0.5
    ArcTextInnerCircle = 8, // colour 3; a zero opacity3 becomes 0.5
    BorderFill = 9,         // colour 1
    BorderStroke = 10,      // colour 2; a zero opacity2 becomes 0.5
    VectorFill = 11,        // colour 1
    VectorStroke = 12,      // colour 2; a zero opacity2 becomes 0.5
    VectorBack = 13,        // colour 3; a zero opacity3 becomes 0.5
    CropColor = 14,         // colour 1; the canvas draws its photo again
    FilterParamColor = 15,  // colour 1; the filter editor copies it into its parameter
    LinesColor = 16,        // colour 1
    First = TextColor,
    Last = LinesColor,
};

} // namespace ColorPropertyType
