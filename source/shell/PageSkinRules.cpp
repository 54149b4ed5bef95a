/*
 * Picks a font role for a label and a vertical place for a view from plain measurements, with no
 * widgets involved. The answers depend only on the arguments, so the same facts give the same
 * result.
 */
#include "PageSkinRules.h"

#include <algorithm>
#include <cmath>

namespace PageSkinRules {

// The first matching rule wins, so their order matters. Tags 1 and 5 settle the role outright,
// while tag 3 still yields to Primary when the label is large and not wide.
LabelRole ChooseLabelRole(const LabelFacts& label)
{
    const double width = label.cellWidth;
    const double left = std::min(label.frame.left(), label.frame.right());
    const double right = std::max(label.frame.left(), label.frame.right());
    const int32_t tag = label.tag;
    const bool tall = label.frame.height() > 18;
    // In a cell 320 wide, the label must start beyond 256 and end by 315.
    const bool rightSide = left > 0.8 * width && right <= width - 5;
    const bool minor = label.italic || rightSide || tag == 2;
    // In a cell 320 wide, an untagged centred label counts when it starts between 64 and 160 and
    // reaches at least 288.
    const bool buttonLike =
        tag == 3 || (!minor && label.centred && left > 64 && left < 0.5 * width && right >= 0.9 * width);
    const bool large = label.fontSize >= 15.5 && tall && !minor && left < 0.35 * width;
    const bool wide = label.centred && right >= 0.8 * width;

    if (tag == 1) return LabelRole::FinePrint;
    if (tag == 5) return LabelRole::Primary;
    if (large && !wide) return LabelRole::Primary;
    if (large && wide && tag == 4) return LabelRole::Secondary;
    if (!large && tag == 4) return LabelRole::Secondary;
    if (minor || buttonLike) return buttonLike ? LabelRole::Button : LabelRole::FinePrint;
    return LabelRole::Secondary;
}

const char* RoleFontName(LabelRole role)
{
    switch (role) {
    case LabelRole::Primary: return "#UI-PRIMARY-FONT";
    case LabelRole::Secondary: return "#UI-SECONDARY-FONT";
    case LabelRole::FinePrint: return "#UI-FINEPRINT-FONT";
    case LabelRole::Button: return "#UI-BUTTON-FONT";
    }
    return "#UI-SECONDARY-FONT";
}

const char* RoleColorName(LabelRole role)
{
    switch (role) {
    case LabelRole::Primary: return "#UI-TEXT-COLOR";
    case LabelRole::Secondary: return "#UI-SUB-TEXT-COLOR";
    case LabelRole::FinePrint: return "#UI-HINT-TEXT-COLOR";
    case LabelRole::Button: return "#UI-TINT";
    }
    return "#UI-SUB-TEXT-COLOR";
}

bool IsPartnerFrame(const QRectF& view, const QRectF& other)
{
    return std::abs(other.x() - view.x()) < 20 && std::abs(other.width() - view.width()) < 40 &&
           std::abs(other.height() - view.height()) < 25;
}

Centring CentreInCell(const CentringFacts& facts)
{
    Centring result;
    if (facts.cellHeight > kTallCellHeight && !facts.textView) return result;
    // A height of 0 counts as 1.
    const double height = facts.frame.height() == 0 ? 1 : facts.frame.height();
    const double cell = facts.cellHeight;
    if (facts.fixedLineLabel) {
        if (facts.insideControl) return result;
        if (facts.partner) {
            // Stays set even when no y is given, which tells the caller that the pair is settled
            // and needs no move.
            result.positioned = true;
            // A partner above the label means the pair is laid out already.
            if (facts.partner->y() >= facts.frame.y()) {
                const double partnerHeight = facts.partner->height() == 0 ? 1 : facts.partner->height();
                result.y = (cell - 2 - height) / 2;
                // The partner ends 2 above the cell's bottom: in a cell of 44, a partner 16 high
                // goes to 26.
                result.partnerY = cell - 2 - partnerHeight;
            }
            return result;
        }
    }
    result.positioned = true;
    // A view 20 high in a cell of 44 goes to 12.
    result.y = (cell - height) / 2;
    return result;
}

} // namespace PageSkinRules
