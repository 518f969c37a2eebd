#pragma once
// The X server a test runs on (DISPLAY, a virtual one: see
// x_server_child.h), reached as a window manager and a user reach it: the
// lock keys, window properties, the stacking order, real pointer clicks,
// and a window manager of its own. Everything fails soft (false, empty)
// where there is no X server, no Xlib or no window manager to run.
//
// The Xlib calls live in the source: its macros (None, Bool, KeyPress)
// clash with Qt's names.
#include <QPoint>
#include <QProcess>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace keq::test::x11 {

// Locks or unlocks Caps (0), Num (1) or Scroll (2).
bool SetServerLock(int key, bool on);

// The WM_TRANSIENT_FOR of `window`: the window that owns it, as the window
// manager reads it.
std::optional<unsigned long> TransientFor(unsigned long window);

// The client windows from bottom to top, as the window manager says it
// stacks them (_NET_CLIENT_LIST_STACKING); empty without a window manager.
std::vector<unsigned long> StackingOrder();

// A left click at the screen position `global`, through the server as the
// mouse makes it (XTest), so that the window manager sees it too.
bool ClickAt(const QPoint& global);

// Where the server has `window` now, in screen coordinates (a move asked
// of the window manager is made in its own time).
std::optional<QPoint> ScreenPosition(unsigned long window);

// Why the tests that need a window manager and real clicks cannot run
// here; empty when they can.
std::string WhyNoWindowManager();

// A window manager on the server for as long as the object lives
// (openbox, where installed).
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Running and managing the screen; else why not.
    bool running() const { return running_; }
    const std::string& whyNot() const { return whyNot_; }

private:
    std::unique_ptr<QProcess> process_;
    bool running_ = false;
    std::string whyNot_;
};

} // namespace keq::test::x11
