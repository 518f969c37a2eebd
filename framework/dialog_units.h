#pragma once
// Dialog layouts are given in dialog units: a quarter of the dialog font's
// average character width horizontally and an eighth of its height
// vertically. These helpers turn them into pixels for a font, so a dialog
// keeps its proportions whatever font and screen it meets.
#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

namespace keq::ui {

// Base units of a font: the average width of the 52 Latin letters (rounded
// up) and the line height.
struct DialogBaseUnits {
    int x = 6;
    int y = 13;
};

DialogBaseUnits BaseUnitsOf(const QFont& font);

// pixels = round(units x base / 4) horizontally and round(units x base / 8)
// vertically, as MulDiv rounds.
int DluToPixelsX(int dlu, const DialogBaseUnits& base);
int DluToPixelsY(int dlu, const DialogBaseUnits& base);
QSize DluToPixels(int width, int height, const DialogBaseUnits& base);
QRect DluRectToPixels(int x, int y, int width, int height, const DialogBaseUnits& base);

// The font a dialog template names, at a pixel height (the templates give
// faces that may be missing here; Qt falls back to a sans-serif family).
QFont DialogFont(const QString& face, int pointSize);

// A control's object name is its id, "ctl" followed by the number, so that
// tests and the screenshot program find every control by its id.
void SetControlId(QWidget* control, int id);
QString ControlName(int id);

} // namespace keq::ui
