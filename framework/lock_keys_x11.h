#pragma once
// The X server's keyboard indicators through Xlib's XKB, kept apart from
// every Qt header (Xlib's macros clash with Qt's names).
#include <array>

namespace keq::ui {

// The indicators "Caps Lock", "Num Lock" and "Scroll Lock" of the core
// keyboard of `display` (an Xlib Display*): 1 on, 0 off, -1 when the
// server has no indicator of that name or XKB is not built in.
std::array<int, 3> ReadX11LockIndicators(void* display);

} // namespace keq::ui
