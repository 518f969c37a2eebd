#pragma once
// Where a window of the program's own opens: wholly inside the available
// area of a screen (panels aside), whatever the size and place of the
// window it belongs to. A window centred over a main window low on the
// screen would otherwise hang below it.
class QWidget;

namespace keq::ui {

enum class Placement {
    OverOwner,          // centred over `owner` every time
    OverOwnerFirstTime, // centred the first time, then where it was left
};

// Moves (and if need be shrinks) the top-level `window` before it shows.
// Without an owner it goes to the middle of the primary screen.
void PlaceInsideScreen(QWidget* window, const QWidget* owner, Placement placement);

} // namespace keq::ui
