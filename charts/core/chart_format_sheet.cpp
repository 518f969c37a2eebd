/*
 * Maps the sheet's 15-entry width list to and from stored chart units, and matches the five curve
 * colours against a fixed set of schemes. Entries 0 to 9 stand for 1 to 10 pixels and entries 10
 * to 14 for 12 to 20 in steps of two. Stored widths are pixels times the units-per-pixel scale, so
 * WidthFromEntry multiplies by it and WidthEntryIndex divides by it.
 */
#include "charts/core/chart_format_sheet.h"

#include <cmath>

namespace keq {

std::string WidthEntryText(int index)
{
    if (index < 0 || index >= kWidthEntryCount)
        return {};
    // Index 12 gives 2 x 12 - 8 = 16. An index outside the list gives an empty string.
    return std::to_string(index < 10 ? index + 1 : 2 * index - 8);
}

int WidthEntryIndex(int width, double widthScale)
{
    // A zero or negative scale is treated as 1, so the division below never uses it.
    const double scale = widthScale > 0.0 ? widthScale : 1.0;
    const int w = static_cast<int>(width / scale);
    if (w < 1)
        return 0;
    if (w <= 10)
        return w - 1;
    // A width of 16 pixels gives 6 x 0.5 + 9 = 12, the "16" entry. An odd width such as 15 gives
    // 11.5, truncated to 11, which selects "14", the entry just below it.
    if (w <= 20)
        return static_cast<int>((w - 10) * 0.5 + 9);
    return -1;
}

int WidthFromEntry(int index, double widthScale)
{
    double units;
    if (index >= 0 && index <= 9)
        units = (index + 1) * widthScale;
    else if (index >= 10 && index <= 14)
        units = (2 * index - 8) * widthScale;
    else
        units = widthScale;
    // At a scale of 15, index 3 gives 60 units. Any index outside 0 to 14 gives one pixel's worth.
    return static_cast<int>(units);
}

const std::array<ColorScheme, kColorSchemeCount>& ColorSchemes()
{
    // Built once on the first call and shared after that. Its order is the index that
    // MatchingScheme returns.
    static const std::array<ColorScheme, kColorSchemeCount> schemes = {{
        {"Dark Blue", 0x800000, 0x808080, 0x00FF00, 0x0000FF, 0x808080},
        {"Dark Green", 0x008000, 0x000080, 0x0000FF, 0xFF0000, 0xC0C0C0},
        {"Dark Red", 0x000080, 0x808080, 0x00FF00, 0xC0C0C0, 0xFFFF00},
        {"Cyan", 0xFFFF00, 0x008080, 0x0000FF, 0x808080, 0x800000},
        {"Green", 0x00FF00, 0x808080, 0x000080, 0x808080, 0xFF0000},
        {"Grey", 0xC0C0C0, 0x000080, 0x000080, 0x808080, 0x800000},
    }};
    return schemes;
}

int MatchingScheme(ColorRef equity, ColorRef size, ColorRef movingAverage, ColorRef ideal,
                   ColorRef newHighs)
{
    // All five colours must match exactly; a scheme that matches only some of them does not count.
    const auto& schemes = ColorSchemes();
    for (int i = 0; i < kColorSchemeCount; ++i) {
        const ColorScheme& s = schemes[i];
        if (s.equity == equity && s.size == size && s.movingAverage == movingAverage &&
            s.ideal == ideal && s.newHighs == newHighs)
            return i;
    }
    return kColorSchemeCount;
}

} // namespace keq
