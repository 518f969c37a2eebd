#pragma once
// How well one colour reads against another, as the usual readability rules
// measure it: the relative luminance of an sRGB colour
//   L = 0.2126 R + 0.7152 G + 0.0722 B, each channel c/255 linearised as
//   c / 12.92 when c <= 0.03928, else ((c + 0.055) / 1.055)^2.4,
// and the contrast ratio of two colours (L1 + 0.05) / (L2 + 0.05) with L1
// the lighter, from 1 (the same) to 21 (black on white). Text wants 4.5,
// the outline of a control or a mark 3.
//
// No Qt here: the chart core chooses its legend box with it too.
#include <algorithm>
#include <cmath>

namespace keq::ui {

inline double RelativeLuminance(int red, int green, int blue)
{
    auto linear = [](int channel) {
        const double c = std::clamp(channel, 0, 255) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

inline double ContrastRatio(double luminanceA, double luminanceB)
{
    const double lighter = std::max(luminanceA, luminanceB);
    const double darker = std::min(luminanceA, luminanceB);
    return (lighter + 0.05) / (darker + 0.05);
}

inline constexpr double kTextContrast = 4.5;
inline constexpr double kMarkContrast = 3.0;

} // namespace keq::ui
