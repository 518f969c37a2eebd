#include "framework/themes.h"

#include <QApplication>
#include <QStyleFactory>
#include <algorithm>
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

// Window, base (dialog and report background), text, button, highlight,
// chart background, chart frame.
struct PaletteSpec {
    int command;
    QRgb window, base, text, button, highlight, chartBack, chartFrame;
    bool dark;
};

constexpr PaletteSpec kPalettes[] = {
    {106, 0xFFFFFF, 0xFFFFFF, 0x262626, 0xF3F3F3, 0x2B579A, 0xFFFFFF, 0xABABAB, false},
    {107, 0xF3F3F3, 0xFAFAFA, 0x262626, 0xE6E6E6, 0x2B579A, 0xFAFAFA, 0x9A9A9A, false},
    {108, 0x2D2D30, 0x252526, 0xF1F1F1, 0x3F3F46, 0x007ACC, 0x1E1E1E, 0x686868, true},
    {109, 0xCFDDEE, 0xF5F8FC, 0x1E395B, 0xDCE7F5, 0x3D6DB5, 0xF5F8FC, 0x8DB2E3, false},
    {110, 0xE9EDF1, 0xF8F9FA, 0x3B3B3B, 0xDDE2E8, 0x5C7EA6, 0xF8F9FA, 0xA5ACB5, false},
    {111, 0x878787, 0xD4D4D4, 0x101010, 0xA5A5A5, 0x3F5F8F, 0xD4D4D4, 0x5A5A5A, false},
    {112, 0x293955, 0xFFFFFF, 0x1B1B1B, 0xBCC7D8, 0x3399FF, 0xFFFFFF, 0x8E9BBC, false},
    {113, 0x3C4149, 0x2E3238, 0xE4E7EB, 0x50565F, 0x4E89C4, 0x2A2E33, 0x737A85, true},
    {114, 0xDCDCDC, 0xF7F7F7, 0x202020, 0xE8E8E8, 0x6F91BE, 0xF7F7F7, 0x9D9D9D, false},
    {115, 0xFFFFFF, 0xFFFFFF, 0x262626, 0xF0F0F0, 0x2B579A, 0xFFFFFF, 0xC6C6C6, false},
    {116, 0xE6E6E6, 0xFFFFFF, 0x262626, 0xF0F0F0, 0x2B579A, 0xFFFFFF, 0xA0A0A0, false},
    {117, 0x6A6A6A, 0xB2B2B2, 0x0A0A0A, 0x8A8A8A, 0x2B579A, 0xC8C8C8, 0x444444, false},
    {118, 0x262626, 0x1F1F1F, 0xE6E6E6, 0x3A3A3A, 0x6A8FD0, 0x1F1F1F, 0x7A7A7A, true},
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
    const QColor window(s.window), base(s.base), text(s.text), button(s.button);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, s.dark ? base.lighter(115) : base.darker(104));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, s.dark ? text.darker(160) : text.lighter(220));
    p.setColor(QPalette::Highlight, QColor(s.highlight));
    p.setColor(QPalette::HighlightedText, QColor(Qt::white));
    p.setColor(QPalette::BrightText, QColor(Qt::red));
    p.setColor(QPalette::Link, QColor(s.highlight).lighter(s.dark ? 140 : 100));
    p.setColor(QPalette::Light, s.dark ? button.lighter(150) : QColor(Qt::white));
    p.setColor(QPalette::Midlight, button.lighter(120));
    p.setColor(QPalette::Mid, button.darker(130));
    p.setColor(QPalette::Dark, button.darker(170));
    p.setColor(QPalette::Shadow, QColor(Qt::black));
    const QColor disabled = s.dark ? text.darker(190) : text.lighter(300);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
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
    // text colour of bars and buttons.
    const Theme* t = FindTheme(s.command);
    const bool darkKit = t && (t->kitNumber == 9 || t->kitNumber == 17 || t->kitNumber == 28);
    c.chartText = darkKit ? c.reportText : ThemePalette(s.command).color(QPalette::ButtonText);
    return c;
}

void ApplyTheme(int command)
{
    if (!FindTheme(command))
        command = kDefaultThemeCommand;
    CurrentCommand() = command;
    CurrentColors() = ThemeColorsOf(command);
    if (qApp) {
        if (auto* style = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(style);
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
