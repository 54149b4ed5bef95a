#pragma once

#include <QtCore/QRectF>

#include <cstdint>
#include <optional>

// The decisions of the page skinning pass, free of widgets: which font role a label inside a table cell
// takes, and where a small view goes when it is centred vertically in its cell. The pass (MainPanel's
// OnSkinPage) measures the widgets and applies the answers.
namespace PageSkinRules {

// The font and colour role of a label in a cell.
enum class LabelRole
{
    Primary,   // "#UI-PRIMARY-FONT", "#UI-TEXT-COLOR"
    Secondary, // "#UI-SECONDARY-FONT", "#UI-SUB-TEXT-COLOR"
    FinePrint, // "#UI-FINEPRINT-FONT", "#UI-HINT-TEXT-COLOR"
    Button,    // "#UI-BUTTON-FONT", "#UI-TINT"
};

// What the role decision reads of a label: its frame in the cell's width, its alignment, font and tag.
// Tags: 1 fine print; 2 minor; 3 button-like; 4 secondary unless large; 5 primary.
struct LabelFacts
{
    double cellWidth = 0;
    QRectF frame;
    bool centred = false;
    bool italic = false;
    double fontSize = 0;
    int32_t tag = 0;
};

LabelRole ChooseLabelRole(const LabelFacts& label);
// The skin font and colour names of a role.
const char* RoleFontName(LabelRole role);
const char* RoleColorName(LabelRole role);

// Cells taller than this keep their layout (text views are still centred).
inline constexpr double kTallCellHeight = 50;

// Whether another label pairs with the label as the second line of one entry: left edges less than 20
// apart, widths differing by less than 40 and heights by less than 25.
bool IsPartnerFrame(const QRectF& view, const QRectF& other);

// What the centring of a view in its cell decides.
struct CentringFacts
{
    double cellHeight = 0;
    QRectF frame;                  // in its superview
    bool textView = false;         // a multi-line text entry
    bool fixedLineLabel = false;   // a label with a fixed number of lines
    bool insideControl = false;    // the view lies inside a control
    std::optional<QRectF> partner; // the first partner label found beside it, when any
};
struct Centring
{
    bool positioned = false;
    std::optional<double> y;        // the view's new y
    std::optional<double> partnerY; // the partner's new y
};
// The decision for a view that lies in a cell.
Centring CentreInCell(const CentringFacts& facts);

} // namespace PageSkinRules
