#pragma once
// The 13 visual themes (commands 106-118): the Fusion style with a palette
// each, and the five colours that charts and reports paint with, re-read on
// every theme change.
#include <QColor>
#include <QPalette>
#include <QString>
#include <initializer_list>

#include "framework/colour_contrast.h"

class QApplication;

namespace keq::ui {

struct ThemeColors {
    QColor chartText;  // axis labels, titles
    QColor chartBack;  // chart background
    QColor chartFrame; // plot frame, zoom and crosshair lines
    QColor reportText; // reports on screen, chart-format font samples
    QColor reportBack; // report background
};

struct Theme {
    int command;      // 106..118
    int kitNumber;    // the number stored for the theme (19, 21, 17, ...)
    const char* name; // its prompt, e.g. "Office 2016 Black Theme"
};

inline constexpr int kDefaultThemeCommand = 118; // Office 2016 Black

const Theme* FindTheme(int command);
// The theme of a stored number (kit number), or nullptr.
const Theme* FindThemeByNumber(int kitNumber);

QPalette ThemePalette(int command);
ThemeColors ThemeColorsOf(int command);

// Colour arithmetic of the themes and their style.
double Luminance(const QColor& c);
double Contrast(const QColor& a, const QColor& b);
// `a` moved the fraction t (0..1) of the way to `b`.
QColor Mix(const QColor& a, const QColor& b, double t);
// The colour on the way from `from` to `to` nearest to `from` that stands
// at least `ratio` from each of `backgrounds`; `to` when none does.
QColor Reaching(const QColor& from, const QColor& to, std::initializer_list<QColor> backgrounds,
                double ratio);
// How far greyed text goes towards its background.
inline constexpr double kDisabledFade = 0.55;

// The colours of paper, for printing and print preview whatever the theme:
// reports black on white, charts in the colours of the light theme below.
inline constexpr int kPaperThemeCommand = 115; // Office 2016 White
ThemeColors PaperThemeColors();

// Applies the theme to the application (style and palette) and makes its
// colours current. Unknown commands apply the default theme.
void ApplyTheme(int command);
int CurrentThemeCommand();
const ThemeColors& CurrentThemeColors();

} // namespace keq::ui
