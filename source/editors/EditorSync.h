#pragma once

#include <QtCore/QString>

#include <optional>

// The arithmetic of the editors' controls, apart from any widget: snap tables, the factor between a
// record's value and what a text box shows, number texts and the reading of typed numbers.
namespace EditorSync {

// Snap tables are arrays of floats ended by this marker (not a value).
inline constexpr float kSnapEnd = 65535.0f;
// The angle's and the opacity's tables.
extern const float kAngleSnaps[];
extern const float kOpacitySnaps[];

// Slider tags: whole numbers only; a text box that shows the value scaled by 100 / maximum.
inline constexpr int kWholeNumberTag = 555;
inline constexpr int kPercentOfMaximumTag = 888;

// The factor from a record's value to the number a text box shows for a slider of that range and tag:
// 100 for a fraction shown as percent, degrees per radian for a slider of -pi..pi, 100 / maximum for a
// slider tagged 888, else 1.
float DisplayFactor(float minimum, float maximum, int tag);

// The distance within which a slider's value takes a snap value: (maximum - minimum) x 6 / width.
float SnapThreshold(float minimum, float maximum, float width);
// The first snap value in table order within the threshold of the value (and, with inRange, within
// minimum..maximum); else the value.
float Snap(float value, const float* snaps, float threshold, bool inRange = false, float minimum = 0,
           float maximum = 0);
// The first and last entries of a table; false for a null or empty table.
bool SnapBounds(const float* snaps, float* first, float* last);

// A value truncated to hundredths (toward zero).
float TruncateToHundredths(float value);
// A fraction raised to the next multiple of 0.01.
float CeilToHundredths(float value);

// The text of a shown number: "%0.1f", or "%d" of its integer part when that text ends in "0"; no text
// (nullopt) at 99999 or more, which leaves a box's text as it is.
std::optional<QString> FormatNumber(float shown);
// The text of a number set into a box by the plain setter: "%d" within 0.01 of an integer, else "%0.1f".
QString FormatPlainNumber(float value);

// A typed number: the whole text read in the C locale, blanks around it allowed; a comma counts as a
// point. Nothing for a text that is not a finite number (empty, "-", "abc", "nan", "1e400").
[[nodiscard]] std::optional<double> ParseNumber(const QString& text, bool allowNegative = true);

} // namespace EditorSync
