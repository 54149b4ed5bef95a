/*
 * Turns pane widths, bar heights and window sizes into the widths and rectangles of the window's
 * panes and bottom row, keeping no state between calls. LayOutBottomChrome places the row, the
 * footer and the footer's two buttons, and its leftInset is the value VersionLabelFrame takes. The
 * column's minimum width and the row's layout both get the footer's room from FooterButtonsWidth,
 * so a change there reaches both.
 */
#include "CatalystPaneMetrics.h"

#include <algorithm>

namespace CatalystPaneMetrics {

double BottomBarHeight(int iconSize)
{
    return iconSize == 0 ? 26 : iconSize == 2 ? 38 : 30;
}

double BottomBarSymbolSize(int iconSize)
{
    return iconSize == 0 ? 13 : iconSize == 2 ? 18 : 15;
}

double ClampSidebarWidth(double width)
{
    if (!std::isfinite(width)) return kSidebarDefaultWidth;
    return std::clamp(width, kSidebarMinWidth, kSidebarMaxWidth);
}

double InspectorWidthFromStored(bool stored, double value, bool* rewrite)
{
    if (rewrite) *rewrite = false;
    if (!stored) return kInspectorDefaultWidth;
    // Runs before the clamp, so a value between kInspectorMaxWidth and 650 is not rejected: 620
    // comes back as the maximum, with no rewrite.
    if (!std::isfinite(value) || value >= 650 || value < kInspectorMinWidth || std::fabs(value - 360) < 0.5) {
        if (rewrite) *rewrite = true;
        return kInspectorDefaultWidth;
    }
    return std::clamp(value, kInspectorMinWidth, kInspectorMaxWidth);
}

double InspectorLaidOutWidth(double wanted, double windowWidth, double side)
{
    // The inspector's minimum wins over the canvas's room in a narrow window. In a window 1000
    // wide with 231 taken by the sidebar, 569 are left, so a wanted 600 becomes 569.
    return std::max(kInspectorMinWidth,
                    std::min(wanted, std::max(kInspectorMinWidth, windowWidth - kCanvasRoom - side)));
}

double InspectorDragWidth(double startWidth, double dx, double windowWidth, double side)
{
    const double room = std::max(windowWidth - kCanvasRoom - side, kInspectorMinWidth);
    return std::max(kInspectorMinWidth, std::min({room, kInspectorMaxWidth, startWidth - dx}));
}

namespace {

struct FooterValues
{
    double margin, gap, iconLimit, adjust, addWidth, removeWidth, step1, step2;
};
constexpr FooterValues kWideFooter{16, 8, 30, -150, 58, 92, 66, 100};
constexpr FooterValues kNarrowFooter{6, 4, 26, -94, 36, 58, 40, 62};

} // namespace

double FooterButtonsWidth(double barHeight)
{
    // A bar of 30 gives icons of 28 and a width of 80; from a bar of 32 upwards the width stays at
    // 84.
    const double s = std::min(barHeight - 2, kWideFooter.iconLimit);
    return 2 * s + 3 * kWideFooter.gap;
}

double BarButtonMinWidth(double symbolSize)
{
    return symbolSize + 12;
}

double CanvasColumnMinWidth(double barHeight, double symbolSize, bool footerInRow)
{
    return 8 * BarButtonMinWidth(symbolSize) + (footerInRow ? FooterButtonsWidth(barHeight) : 0);
}

BottomChrome LayOutBottomChrome(double pageWidth, double rowBottom, double barHeight, double sidebar,
                                double sidebarDivider, double inspector, double inspectorDivider)
{
    BottomChrome chrome;
    const double t = barHeight;
    const double left = sidebar > 0 ? sidebar + sidebarDivider : 0;
    const double right = inspector > 0 ? inspector + inspectorDivider : 0;
    const double y = rowBottom - t;
    chrome.row = QRectF(left, y, std::max(pageWidth - left - right, 1.0), t);
    const bool wideInspector = inspector >= 210;
    // The tray keeps Add, Remove All and its size control in a row of its own, so the footer holds
    // Settings and Help only: over the row's right end it takes just their room.
    const double bare = FooterButtonsWidth(t);
    const double f = wideInspector ? right : bare;
    chrome.footer = QRectF(pageWidth - f, y, f, t);
    chrome.leftInset = chrome.row.width() >= 620 ? 130 : 0;
    // A footer that lies over the row takes its width from the buttons; one under the inspector
    // takes nothing.
    const double k = wideInspector ? 0 : bare;
    chrome.stack = QRectF(chrome.leftInset, 0, std::max(chrome.row.width() - chrome.leftInset - k, 1.0), t);

    chrome.narrowFooter = f < 400;
    const FooterValues& v = chrome.narrowFooter ? kNarrowFooter : kWideFooter;
    if (!wideInspector) {
        const double s = std::min(t - 2, kWideFooter.iconLimit);
        chrome.settings = QRectF(kWideFooter.gap, (t - s) / 2, s, s);
        chrome.help = QRectF(chrome.settings.right() + kWideFooter.gap, (t - s) / 2, s, s);
        return chrome;
    }
    // Under the inspector: where they follow the tray's controls in the footer's layout.
    const double s = std::min(t - 2, v.iconLimit);
    // Worked through for a footer 351 wide and a bar of 30: the narrow values apply, s is 26, u is
    // 189, z is held to 160 and x0 is 14.5. sizeRight is then 276.5, which puts Settings at 280.5
    // and Help at 310.5, ending at 336.5.
    const double u = f - 4 * v.gap - 2 * s + v.adjust;
    const double z = std::clamp(u - 2 * v.margin, 80.0, 160.0);
    const double x0 = std::max((u - z) / 2, v.margin);
    const double sizeRight = x0 + v.step1 + v.step2 + z;
    chrome.settings = QRectF(sizeRight + v.gap, (t - s) / 2, s, s);
    chrome.help = QRectF(chrome.settings.right() + v.gap, (t - s) / 2, s, s);
    return chrome;
}

QRectF VersionLabelFrame(double leftInset, double barHeight, double labelWidth, double labelHeight)
{
    if (leftInset <= 0) return QRectF();
    return QRectF(12, (barHeight - labelHeight) / 2, std::min(leftInset - 8, labelWidth), labelHeight);
}

} // namespace CatalystPaneMetrics
