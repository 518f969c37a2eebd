/*
 * Checks the conversion from dialog units to pixels, that base units grow with the font size, and
 * that a control's id becomes its object name.
 */
#include "framework/dialog_units.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace keq::ui {
namespace {

TEST(DialogUnits, ConvertsWithTheFontsBaseUnits)
{
    const DialogBaseUnits base{7, 16};
    // Horizontal: units x 7 / 4 rounded; vertical: units x 16 / 8.
    EXPECT_EQ(DluToPixelsX(4, base), 7);
    EXPECT_EQ(DluToPixelsX(331, base), 579);
    EXPECT_EQ(DluToPixelsY(196, base), 392);
    // x is 2×7/4 = 3.5, which rounds to 4, and width is 10×7/4 = 17.5, which rounds to 18, so
    // halves round up; y and height double.
    EXPECT_EQ(DluRectToPixels(2, 3, 10, 8, base), QRect(4, 6, 18, 16));
}

TEST(DialogUnits, BaseUnitsGrowWithTheFont)
{
    const DialogBaseUnits small = BaseUnitsOf(DialogFont("DejaVu Sans", 8));
    const DialogBaseUnits large = BaseUnitsOf(DialogFont("DejaVu Sans", 16));
    EXPECT_GT(large.x, small.x);
    EXPECT_GT(large.y, small.y);
}

TEST(DialogUnits, ControlNamesAreIds)
{
    QLabel label;
    SetControlId(&label, 1342);
    EXPECT_EQ(label.objectName(), "ctl1342");
}

} // namespace
} // namespace keq::ui
