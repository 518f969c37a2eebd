/*
 * Reads whether the X server's Caps, Num and Scroll Lock indicators are lit through XKB. It caches
 * the indicator name atoms per display connection and reports -1 for any indicator it cannot read.
 */
#include "framework/lock_keys_x11.h"

#if defined(KEQ_HAVE_XKB)
#include <X11/XKBlib.h>
#endif

namespace keq::ui {

std::array<int, 3> ReadX11LockIndicators(void* display)
{
    std::array<int, 3> states{-1, -1, -1};
#if defined(KEQ_HAVE_XKB)
    auto* dpy = static_cast<Display*>(display);
    if (!dpy)
        return states;
    // The atoms are asked for once per connection: each is a round trip.
    static Display* atomsOf = nullptr;
    static Atom atoms[3] = {};
    // The cache holds one display, so a different Display pointer fetches all three atoms again.
    if (atomsOf != dpy) {
        static const char* const kNames[3] = {"Caps Lock", "Num Lock", "Scroll Lock"};
        for (int i = 0; i < 3; ++i)
            atoms[i] = XInternAtom(dpy, kNames[i], False);
        atomsOf = dpy;
    }
    for (int i = 0; i < 3; ++i) {
        int index = 0;
        Bool on = False;
        // A zero atom or a failed XkbGetNamedIndicator call leaves that entry at -1.
        if (atoms[i] != 0 && XkbGetNamedIndicator(dpy, atoms[i], &index, &on, nullptr, nullptr))
            states[static_cast<size_t>(i)] = on ? 1 : 0;
    }
#else
    (void)display;
#endif
    return states;
}

} // namespace keq::ui
