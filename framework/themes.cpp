#include "framework/themes.h"

#include "framework/theme_style.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace keq::ui {

namespace {

constexpr Theme kThemes[] = {
    {106, 19, "Office 2013 White Theme"},
    {107, 21, "Office 2013 Light Gray Theme"},
    {108, 17, "Visual Studio 2012 Black Theme"},
    {109, 13, "Office 2010 Blue Theme"},
    {110, 15, "Office 2010 Silver Theme"},
    {111, 14, "Office 2010 Dark Gray Theme"},
    {112, 11, "Visual Studio 2010 (Dark Blue) Theme"},
    {113, 9, "Gray/Blue (Carbon) Theme"},
    {114, 6, "Office 2007 Gray Theme"},
    {115, 27, "Office 2016 White Theme"},
    {116, 25, "Office 2016 Colorful Theme"},
    {117, 26, "Office 2016 Dark Gray Theme"},
    {118, 28, "Office 2016 Black Theme"},
};

// The colours of a theme. Each text colour is the one drawn on the
// background beside it; every pair reads at 4.5:1 at least, and the window
// and button colours lie on the same side of mid grey, because the window
// text also stands on tab pages and tabs, which take the button colour.
// A push button's face is drawn lighter than its colour, most under the
// pointer: a dark button is dark enough for its light label to read on that.
struct PaletteSpec {
    int command;
    QRgb window, windowText;
    QRgb base, text;
    QRgb button, buttonText;
    QRgb highlight, highlightedText;
    QRgb chartBack, chartFrame;
    bool dark;
};

constexpr PaletteSpec kPalettes[] = {
    {106, 0xFFFFFF, 0x262626, 0xFFFFFF, 0x262626, 0xF3F3F3, 0x262626, 0x2B579A, 0xFFFFFF, 0xFFFFFF,
     0x8A8A8A, false},
    {107, 0xF3F3F3, 0x262626, 0xFAFAFA, 0x262626, 0xE6E6E6, 0x262626, 0x2B579A, 0xFFFFFF, 0xFAFAFA,
     0x858585, false},
    {108, 0x2D2D30, 0xF1F1F1, 0x252526, 0xF1F1F1, 0x3F3F46, 0xF1F1F1, 0x0069B4, 0xFFFFFF, 0x1E1E1E,
     0x707070, true},
    {109, 0xCFDDEE, 0x1E395B, 0xF5F8FC, 0x1E395B, 0xDCE7F5, 0x1E395B, 0x3D6DB5, 0xFFFFFF, 0xF5F8FC,
     0x6585B8, false},
    {110, 0xE9EDF1, 0x3B3B3B, 0xF8F9FA, 0x3B3B3B, 0xDDE2E8, 0x3B3B3B, 0x4E6F96, 0xFFFFFF, 0xF8F9FA,
     0x7E8692, false},
    {111, 0x878787, 0x101010, 0xD4D4D4, 0x101010, 0xA5A5A5, 0x101010, 0x3F5F8F, 0xFFFFFF, 0xD4D4D4,
     0x5A5A5A, false},
    // The dark blue frame keeps light text; fields and lists stay white.
    {112, 0x293955, 0xF0F0F0, 0xFFFFFF, 0x1B1B1B, 0x324466, 0xF0F0F0, 0x1E6FC8, 0xFFFFFF, 0xFFFFFF,
     0x6F7E9F, false},
    {113, 0x3C4149, 0xE4E7EB, 0x2E3238, 0xE4E7EB, 0x41464D, 0xE4E7EB, 0x3A6EA5, 0xFFFFFF, 0x2A2E33,
     0x7A8290, true},
    {114, 0xDCDCDC, 0x202020, 0xF7F7F7, 0x202020, 0xE8E8E8, 0x202020, 0x4A6A96, 0xFFFFFF, 0xF7F7F7,
     0x858585, false},
    {115, 0xFFFFFF, 0x262626, 0xFFFFFF, 0x262626, 0xF0F0F0, 0x262626, 0x2B579A, 0xFFFFFF, 0xFFFFFF,
     0x8A8A8A, false},
    {116, 0xE6E6E6, 0x262626, 0xFFFFFF, 0x262626, 0xF0F0F0, 0x262626, 0x2B579A, 0xFFFFFF, 0xFFFFFF,
     0x858585, false},
    {117, 0x7F7F7F, 0x000000, 0xB2B2B2, 0x0A0A0A, 0x9A9A9A, 0x000000, 0x2B579A, 0xFFFFFF, 0xC8C8C8,
     0x444444, false},
    {118, 0x262626, 0xE6E6E6, 0x1F1F1F, 0xE6E6E6, 0x3A3A3A, 0xE6E6E6, 0x3F6BB8, 0xFFFFFF, 0x1F1F1F,
     0x7A7A7A, true},
};

const PaletteSpec& SpecOf(int command)
{
    for (const PaletteSpec& s : kPalettes) {
        if (s.command == command)
            return s;
    }
    return kPalettes[std::size(kPalettes) - 1];
}

int& CurrentCommand()
{
    static int command = kDefaultThemeCommand;
    return command;
}

ThemeColors& CurrentColors()
{
    static ThemeColors colors = ThemeColorsOf(kDefaultThemeCommand);
    return colors;
}

} // namespace

double Luminance(const QColor& c)
{
    return RelativeLuminance(c.red(), c.green(), c.blue());
}

double Contrast(const QColor& a, const QColor& b)
{
    return ContrastRatio(Luminance(a), Luminance(b));
}

QColor Mix(const QColor& a, const QColor& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    auto channel = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                  channel(a.blue(), b.blue()));
}

QColor Reaching(const QColor& from, const QColor& to, std::initializer_list<QColor> backgrounds,
                double ratio)
{
    auto stands = [&](const QColor& c) {
        for (const QColor& b : backgrounds) {
            if (Contrast(c, b) < ratio)
                return false;
        }
        return true;
    };
    for (int step = 0; step <= 40; ++step) {
        const QColor c = Mix(from, to, step / 40.0);
        if (stands(c))
            return c;
    }
    return to;
}

const Theme* FindTheme(int command)
{
    const auto it = std::find_if(std::begin(kThemes), std::end(kThemes),
                                 [command](const Theme& t) { return t.command == command; });
    return it == std::end(kThemes) ? nullptr : &*it;
}

const Theme* FindThemeByNumber(int kitNumber)
{
    const auto it = std::find_if(std::begin(kThemes), std::end(kThemes),
                                 [kitNumber](const Theme& t) { return t.kitNumber == kitNumber; });
    return it == std::end(kThemes) ? nullptr : &*it;
}

QPalette ThemePalette(int command)
{
    const PaletteSpec& s = SpecOf(command);
    const QColor window(s.window), windowText(s.windowText), base(s.base), text(s.text),
        button(s.button), buttonText(s.buttonText);
    const bool darkButton = Luminance(button) < 0.18;
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, windowText);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, s.dark ? base.lighter(115) : base.darker(104));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, buttonText);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, Mix(text, base, 0.4));
    p.setColor(QPalette::Highlight, QColor(s.highlight));
    p.setColor(QPalette::HighlightedText, QColor(s.highlightedText));
    p.setColor(QPalette::BrightText, QColor(Qt::red));
    p.setColor(QPalette::Link, QColor(s.highlight).lighter(s.dark ? 160 : 100));
    p.setColor(QPalette::Light, darkButton ? button.lighter(150) : QColor(Qt::white));
    p.setColor(QPalette::Midlight, button.lighter(120));
    p.setColor(QPalette::Mid, button.darker(130));
    p.setColor(QPalette::Dark, button.darker(170));
    p.setColor(QPalette::Shadow, QColor(Qt::black));
    // Greyed text goes more than half way to its background: plainly not
    // the enabled colour, in the light and the dark themes alike.
    p.setColor(QPalette::Disabled, QPalette::WindowText, Mix(windowText, window, kDisabledFade));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, Mix(buttonText, button, kDisabledFade));
    p.setColor(QPalette::Disabled, QPalette::Text, Mix(text, base, kDisabledFade));
    return p;
}

ThemeColors ThemeColorsOf(int command)
{
    const PaletteSpec& s = SpecOf(command);
    ThemeColors c;
    c.chartBack = QColor(s.chartBack);
    c.chartFrame = QColor(s.chartFrame);
    c.reportText = QColor(s.text);
    c.reportBack = QColor(s.base);
    // The dark themes chart in the dialog text colour; the others in the
    // text colour of bars and buttons, unless their bars are dark and the
    // chart light (Visual Studio 2010), where that would not read.
    const Theme* t = FindTheme(s.command);
    const bool darkKit = t && (t->kitNumber == 9 || t->kitNumber == 17 || t->kitNumber == 28);
    const QColor barText(s.buttonText);
    c.chartText =
        darkKit || Contrast(barText, c.chartBack) < kTextContrast ? c.reportText : barText;
    return c;
}

ThemeColors PaperThemeColors()
{
    ThemeColors c = ThemeColorsOf(kPaperThemeCommand);
    c.reportText = QColor(Qt::black);
    c.reportBack = QColor(Qt::white);
    return c;
}

void ApplyTheme(int command)
{
    if (!FindTheme(command))
        command = kDefaultThemeCommand;
    CurrentCommand() = command;
    CurrentColors() = ThemeColorsOf(command);
    if (qApp) {
        if (!qobject_cast<ThemeStyle*>(QApplication::style()))
            QApplication::setStyle(new ThemeStyle);
        QApplication::setPalette(ThemePalette(command));
    }
}

int CurrentThemeCommand()
{
    return CurrentCommand();
}

const ThemeColors& CurrentThemeColors()
{
    return CurrentColors();
}

} // namespace keq::ui
