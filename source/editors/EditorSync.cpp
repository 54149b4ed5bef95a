#include "EditorSync.h"

#include "core/KwStrValid.h"

#include <QtCore/QLocale>

#include <cmath>

namespace EditorSync {

const float kAngleSnaps[] = {-180, -135, -90, -45, 0, 45, 90, 135, 180, kSnapEnd};
const float kOpacitySnaps[] = {0.01f, 1.0f, kSnapEnd};

float DisplayFactor(float minimum, float maximum, int tag)
{
    if (tag == kPercentOfMaximumTag && maximum != 0) return 100.0f / maximum;
    constexpr float kEpsilon = 1.1920929e-06f;
    if (std::fabs(minimum + 3.1415927f) <= kEpsilon && std::fabs(maximum - 3.1415927f) <= kEpsilon)
        return 57.29578f;
    if (minimum >= -3.5f && minimum <= 0.95f && maximum >= 0.8f && maximum <= 4.55f) return 100.0f;
    return 1.0f;
}

float SnapThreshold(float minimum, float maximum, float width)
{
    return width > 0 ? std::fabs(maximum - minimum) * 6.0f / width : 0.0f;
}

float Snap(float value, const float* snaps, float threshold, bool inRange, float minimum, float maximum)
{
    if (!snaps) return value;
    for (const float* snap = snaps; *snap != kSnapEnd; ++snap) {
        if (inRange && (*snap < minimum || *snap > maximum)) continue;
        if (std::fabs(*snap - value) < threshold) return *snap;
    }
    return value;
}

bool SnapBounds(const float* snaps, float* first, float* last)
{
    if (!snaps || *snaps == kSnapEnd) return false;
    *first = snaps[0];
    const float* end = snaps;
    while (end[1] != kSnapEnd) ++end;
    *last = *end;
    return true;
}

float TruncateToHundredths(float value)
{
    return float(std::trunc(double(value) * 100.0) * 0.01);
}

float CeilToHundredths(float value)
{
    // A value a rounding step above a whole hundredth stays on it.
    return float(std::ceil(double(value) * 100.0 - 1e-4) * 0.01);
}

std::optional<QString> FormatNumber(float shown)
{
    if (!(std::fabs(shown) < 99999.0f)) return std::nullopt;
    const QString text = QString::asprintf("%0.1f", double(shown));
    // A value that rounds to a whole number (14.99998 shows "15") shows without its ".0".
    if (text.endsWith(QLatin1Char('0'))) return QString::asprintf("%ld", std::lround(shown));
    return text;
}

QString FormatPlainNumber(float value)
{
    if (std::fabs(value - std::trunc(value)) < 0.01f) return QString::asprintf("%d", int(value));
    return QString::asprintf("%0.1f", double(value));
}

std::optional<double> ParseNumber(const QString& text, bool allowNegative)
{
    QString trimmed = text.trimmed();
    trimmed.replace(QLatin1Char(','), QLatin1Char('.'));
    if (trimmed.isEmpty()) return std::nullopt;
    const QByteArray utf8 = trimmed.toUtf8();
    if (!KwStrContainsValidFloat(utf8.constData(), allowNegative)) return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    // The validity test lets "nan" through with negatives allowed, and hexadecimal forms that the C
    // locale's reader does not take: neither is a number a record can hold.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace EditorSync
