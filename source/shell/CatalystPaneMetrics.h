#pragma once

#include "ShellSettingsTable.h"

#include <QtCore/QRectF>

#include <cmath>

// The numbers of the window's three panes and the bottom row, as pure functions of the sizes they depend
// on (the widgets apply them; the tests check them without widgets).
namespace CatalystPaneMetrics {

// Height left under the side panes for the photo tray (the bottom row sits just above it).
inline constexpr double kBottomReserve = 176;
// The width of a divider between two panes.
inline constexpr double kDividerWidth = 11;
// The room the inspector leaves for the canvas beside it and the sidebar.
inline constexpr double kCanvasRoom = 200;

// The widths and the settings that keep them are declared in ShellSettingsTable.
inline constexpr double kSidebarDefaultWidth = ShellSettingsTable::kSidebarWidth.defaultValue;
inline constexpr double kSidebarMinWidth = ShellSettingsTable::kSidebarWidth.minimum;
inline constexpr double kSidebarMaxWidth = ShellSettingsTable::kSidebarWidth.maximum;
inline constexpr double kInspectorDefaultWidth = ShellSettingsTable::kInspectorWidth.defaultValue;
inline constexpr double kInspectorMinWidth = ShellSettingsTable::kInspectorWidth.minimum;
inline constexpr double kInspectorMaxWidth = ShellSettingsTable::kInspectorWidth.maximum;

// The bottom row's height and its buttons' symbol size for the icon-size setting (0 small, 2 large,
// anything else medium).
double BottomBarHeight(int iconSize);
double BottomBarSymbolSize(int iconSize);

// A sidebar width kept within 220..560 (a value that is not a number gives the default).
double ClampSidebarWidth(double width);

// The inspector width read from the defaults: stored is false when the key holds nothing. A stored value
// of 650 or more, below 280, not a number or within 0.5 of 360 is rejected (rewrite is set: the default
// goes back into the key); what remains is kept within 280..600.
double InspectorWidthFromStored(bool stored, double value, bool* rewrite);
// The inspector's laid-out width in a window W wide, with the sidebar taking side (0 when hidden):
// the wanted width, narrowed so that 200 stay for the canvas, but never below 280.
double InspectorLaidOutWidth(double wanted, double windowWidth, double side);
// The inspector width while its divider is dragged dx to the right of where it began (dragging to the
// left widens it).
double InspectorDragWidth(double startWidth, double dx, double windowWidth, double side);

// The bottom row: the bar between the panes at the bottom of the canvas column, and the footer at the
// window's right edge (under the inspector when that is at least 210 wide, else just wide enough for
// Settings and Help over the row's right end).
struct BottomChrome
{
    QRectF row;           // in the page
    QRectF footer;        // in the page
    QRectF stack;         // the buttons, in the row
    double leftInset = 0; // room for the version label at the row's left (0: the label is hidden)
    bool narrowFooter = false;
    QRectF settings, help; // the footer's two buttons, in the footer
};
// The room of Settings and Help side by side with their gaps, for a bar of this height.
double FooterButtonsWidth(double barHeight);
// The narrowest a bar button gets: its symbol and 6 on each side.
double BarButtonMinWidth(double symbolSize);
// The narrowest the canvas column gets so that the eight bar buttons keep their size, with the footer
// over the row's right end when the inspector is not beside it.
double CanvasColumnMinWidth(double barHeight, double symbolSize, bool footerInRow);
// rowBottom is where the row ends (the top of the photo tray); sidebar and inspector are the panes'
// widths, 0 when hidden.
BottomChrome LayOutBottomChrome(double pageWidth, double rowBottom, double barHeight, double sidebar,
                                double sidebarDivider, double inspector, double inspectorDivider);

// The version label's frame in the row for its fitted size, or an empty rectangle when it is hidden.
QRectF VersionLabelFrame(double leftInset, double barHeight, double labelWidth, double labelHeight);

} // namespace CatalystPaneMetrics
