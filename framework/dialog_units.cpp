/*
 * Measures a font's dialog base units and scales dialog-unit coordinates to pixels with them;
 * control ids become object names.
 */
#include "framework/dialog_units.h"

#include <QFontMetrics>
#include <QWidget>
#include <cmath>

namespace keq::ui {

DialogBaseUnits BaseUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    DialogBaseUnits base;
    const int width = metrics.horizontalAdvance(letters);
    // This is the average letter width rounded half up: a 52-letter width of 312 gives 312/26 =
    // 12, then (12+1)/2 = 6. It is never below 1.
    base.x = std::max(1, (width / 26 + 1) / 2);
    base.y = std::max(1, metrics.height());
    return base;
}

namespace {
int MulDiv(int a, int b, int c)
{
    // Computed in double and rounded half away from zero, e.g. 3 units at base 6: 18/4 = 4.5,
    // which rounds to 5.
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}
} // namespace

int DluToPixelsX(int dlu, const DialogBaseUnits& base)
{
    return MulDiv(dlu, base.x, 4);
}

int DluToPixelsY(int dlu, const DialogBaseUnits& base)
{
    return MulDiv(dlu, base.y, 8);
}

QSize DluToPixels(int width, int height, const DialogBaseUnits& base)
{
    return {DluToPixelsX(width, base), DluToPixelsY(height, base)};
}

QRect DluRectToPixels(int x, int y, int width, int height, const DialogBaseUnits& base)
{
    return {DluToPixelsX(x, base), DluToPixelsY(y, base), DluToPixelsX(width, base),
            DluToPixelsY(height, base)};
}

QFont DialogFont(const QString& face, int pointSize)
{
    QFont font(face);
    // A size of zero or less falls back to 9 points.
    font.setPointSize(pointSize > 0 ? pointSize : 9);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QString ControlName(int id)
{
    return QStringLiteral("ctl%1").arg(id);
}

void SetControlId(QWidget* control, int id)
{
    control->setObjectName(ControlName(id));
}

} // namespace keq::ui
