#pragma once
// The rules of the "Chart Format" sheet that need no window: the line-width
// list and its mapping to chart units, and the colour schemes.
#include <array>
#include <string>

#include "charts/core/chart_format.h"

namespace keq {

// The width list: "1" .. "10", "12", "14", "16", "18", "20".
inline constexpr int kWidthEntryCount = 15;
std::string WidthEntryText(int index);

// The entry of a stored width (chart units) at `widthScale` units per
// pixel: w = trunc(width / scale) pixels; 0 below 1 pixel, w - 1 up to 10,
// trunc((w - 10) x 0.5 + 9) up to 20. A width beyond the list selects no
// entry (-1) rather than an index past it.
int WidthEntryIndex(int width, double widthScale);
// The width in chart units of entry `index`: (i + 1) x scale for 0..9,
// (2i - 8) x scale for 10..14, 1 x scale otherwise; truncated.
int WidthFromEntry(int index, double widthScale);

struct ColorScheme {
    const char* name;
    ColorRef equity, size, movingAverage, ideal, newHighs;
};
inline constexpr int kColorSchemeCount = 6;
const std::array<ColorScheme, kColorSchemeCount>& ColorSchemes();
// The first scheme whose five colours are these; kColorSchemeCount ("NA")
// when none is.
int MatchingScheme(ColorRef equity, ColorRef size, ColorRef movingAverage, ColorRef ideal,
                   ColorRef newHighs);

} // namespace keq
