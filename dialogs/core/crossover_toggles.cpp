/*
 * Applies the crossover page's check-box rules to a CrossoverBoxes value: a checked stop clears
 * both size rules, and a checked or touched size rule clears stop. InitialCrossoverBoxes replays
 * the stored flags through the same handlers in a fixed order.
 */
#include "dialogs/core/crossover_toggles.h"

namespace keq::dlg {

void ClickStop(CrossoverBoxes& b)
{
    if (b.stop) {
        b.increase = false;
        b.decrease = false;
    }
}

void ClickStopSide(CrossoverBoxes& b)
{
    b.stop = true;
    ClickStop(b);
}

void ClickIncrease(CrossoverBoxes& b)
{
    if (b.increase)
        b.stop = false;
}

void ClickDecrease(CrossoverBoxes& b)
{
    if (b.decrease)
        b.stop = false;
}

void TouchIncrease(CrossoverBoxes& b)
{
    b.increase = true;
    b.stop = false;
}

void TouchDecrease(CrossoverBoxes& b)
{
    b.decrease = true;
    b.stop = false;
}

CrossoverBoxes InitialCrossoverBoxes(bool stopOn, bool increaseOn, bool decreaseOn)
{
    // Worked case: stop and increase stored gives {false, true, false}; ClickStopSide sets stop
    // and clears increase, then TouchIncrease sets increase again and clears stop.
    CrossoverBoxes b{false, increaseOn, decreaseOn};
    if (stopOn)
        ClickStopSide(b);
    if (increaseOn)
        TouchIncrease(b);
    if (decreaseOn)
        TouchDecrease(b);
    return b;
}

} // namespace keq::dlg
