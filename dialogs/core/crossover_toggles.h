#pragma once
// The three check boxes of the equity-curve crossover rules: stopping
// trading excludes both size rules, while the increase and decrease rules
// may be on together. The page's handlers change only these boxes; the
// members follow at the next exchange.
namespace keq::dlg {

struct CrossoverBoxes {
    bool stop = false;
    bool increase = false;
    bool decrease = false;
    bool operator==(const CrossoverBoxes&) const = default;
};

// A click on "Stop trading when equity crosses" (box already toggled);
// when it is now checked both size rules are unchecked. A click on a stop
// side radio checks the stop box first and then acts as this.
void ClickStop(CrossoverBoxes& b);
void ClickStopSide(CrossoverBoxes& b);
// A click on a size rule's box (already toggled): when it is now checked,
// stop is unchecked.
void ClickIncrease(CrossoverBoxes& b);
void ClickDecrease(CrossoverBoxes& b);
// Typing into a size rule's percent or clicking one of its side radios:
// its box is checked and stop unchecked.
void TouchIncrease(CrossoverBoxes& b);
void TouchDecrease(CrossoverBoxes& b);
// The boxes a page opens with for stored flags: stop first, then increase
// and decrease, each acting as above, so a stored stop with a size rule
// opens with the size rule only.
CrossoverBoxes InitialCrossoverBoxes(bool stopOn, bool increaseOn, bool decreaseOn);

} // namespace keq::dlg
