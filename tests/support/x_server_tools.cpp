/*
 * Gives the GUI tests direct access to the X server they run on: locking Caps, Num or Scroll Lock
 * on the server, reading a window's transient-for owner, its screen position and the window
 * manager's stacking list, clicking through XTest, and starting openbox when no window manager
 * manages the screen. Each X query opens its own short-lived connection and closes it on return,
 * so the calls share no state. Without the Xlib headers, every function reports failure or an
 * empty result, and the window manager reports "no Xlib".
 */
#include "support/x_server_tools.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>
#include <string>

// Xlib last: its macros (None, Bool, KeyPress, ...) clash with Qt's names.
#if __has_include(<X11/XKBlib.h>)
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#define KEQ_TEST_HAS_XLIB 1
#if defined(KEQ_TEST_HAVE_XTEST)
#include <X11/extensions/XTest.h>
#endif
#endif

namespace keq::test::x11 {

#if defined(KEQ_TEST_HAS_XLIB)

namespace {

// A connection of the test's own, beside the program's.
class Connection {
public:
    // XOpenDisplay(nullptr) connects to the display named by DISPLAY; display_ stays null when no
    // server can be reached, and every user checks get() before using it.
    Connection() : display_(XOpenDisplay(nullptr)) { }
    ~Connection()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* get() const { return display_; }

private:
    Display* display_;
};

// The 32-bit items of the root window's property `name` (window ids).
std::vector<unsigned long> RootWindows(Display* display, const char* name)
{
    std::vector<unsigned long> out;
    const Atom property = XInternAtom(display, name, False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads up to 4096 items from offset 0 as XA_WINDOW; a failed read, no data, or a format other
    // than 32 leaves the result empty. Xlib returns format-32 items as one unsigned long each,
    // hence the cast.
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 4096, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        out.assign(items, items + count);
    }
    // The buffer is freed even when its format was not used.
    if (data)
        XFree(data);
    return out;
}

bool WindowManagerManages(Display* display)
{
    // An EWMH window manager sets _NET_SUPPORTING_WM_CHECK on the root window, so any item there
    // counts as a managed screen.
    return !RootWindows(display, "_NET_SUPPORTING_WM_CHECK").empty();
}

} // namespace

bool SetServerLock(int key, bool on)
{
    Connection c;
    Display* display = c.get();
    if (!display)
        return false;
    bool done = false;
    // Key 0 locks LockMask (Caps Lock), key 1 the modifier bound to Num Lock, and any other value
    // sets the Scroll Lock indicator.
    if (key == 0) {
        done = XkbLockModifiers(display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    } else if (key == 1) {
        // The Num Lock modifier depends on the keyboard map; a mask of 0 means none is bound, and
        // the call reports false without locking anything.
        const unsigned mask = XkbKeysymToModifiers(display, XK_Num_Lock);
        done = mask != 0 && XkbLockModifiers(display, XkbUseCoreKbd, mask, on ? mask : 0);
    } else {
        // Scroll Lock locks no modifier; its indicator is set by name.
        const Atom name = XInternAtom(display, "Scroll Lock", False);
        done = XkbSetNamedIndicator(display, name, True, on ? True : False, False, nullptr);
    }
    // Waits until the server has handled the request, so the lock is in place before the
    // connection closes and the caller checks it.
    XSync(display, False);
    return done;
}

std::optional<unsigned long> TransientFor(unsigned long window)
{
    Connection c;
    if (!c.get())
        return std::nullopt;
    Window owner = 0;
    if (!XGetTransientForHint(c.get(), window, &owner))
        return std::nullopt;
    return owner;
}

std::vector<unsigned long> StackingOrder()
{
    Connection c;
    if (!c.get())
        return {};
    return RootWindows(c.get(), "_NET_CLIENT_LIST_STACKING");
}

bool ClickAt(const QPoint& global)
{
#if defined(KEQ_TEST_HAVE_XTEST)
    Connection c;
    Display* display = c.get();
    if (!display)
        return false;
    // Pointer moves on screen -1 (the current one), then button 1 is pressed and released; the &&
    // skips later steps once one fails.
    bool done = XTestFakeMotionEvent(display, -1, global.x(), global.y(), CurrentTime);
    done = done && XTestFakeButtonEvent(display, 1, True, CurrentTime);
    done = done && XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    return done;
#else
    (void)global;
    return false;
#endif
}

std::optional<QPoint> ScreenPosition(unsigned long window)
{
    Connection c;
    if (!c.get())
        return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    // Maps the window's origin (0, 0) to root coordinates, which gives its top-left corner on the
    // screen.
    if (!XTranslateCoordinates(c.get(), window, DefaultRootWindow(c.get()), 0, 0, &x, &y, &child))
        return std::nullopt;
    return QPoint(x, y);
}

// An empty string means a window manager can be run here.
std::string WhyNoWindowManager()
{
#if !defined(KEQ_TEST_HAVE_XTEST)
    return "no XTest to click with: install libxtst-dev and build again";
#else
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        return "no window manager to run: install openbox";
    return {};
#endif
}

WindowManager::WindowManager()
{
    Connection c;
    if (!c.get()) {
        whyNot_ = "no X server";
        return;
    }
    // A window manager that is already running is used as it is; process_ stays empty, so the
    // destructor leaves it alone.
    if (WindowManagerManages(c.get())) {
        running_ = true;
        return;
    }
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) {
        whyNot_ = "no window manager to run: install openbox";
        return;
    }
    process_ = std::make_unique<QProcess>();
    // Nothing it writes may fill a pipe nobody reads and stop it.
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setStandardErrorFile(QProcess::nullDevice());
    process_->start(openbox, {QStringLiteral("--sm-disable")});
    if (!process_->waitForStarted()) {
        whyNot_ = "openbox did not start";
        return;
    }
    // Polls every 20 ms, for up to 10 s, until openbox sets the check property on the root window.
    QDeadlineTimer deadline(10000);
    while (!WindowManagerManages(c.get()) && !deadline.hasExpired())
        QThread::msleep(20);
    running_ = WindowManagerManages(c.get());
    if (!running_)
        whyNot_ = "openbox did not take the screen";
}

WindowManager::~WindowManager()
{
    // Only an openbox started here is stopped: it is terminated first, then killed if it is still
    // running after 5 s.
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(5000))
            process_->kill();
        process_->waitForFinished();
    }
}

#else

bool SetServerLock(int, bool)
{
    return false;
}
std::optional<unsigned long> TransientFor(unsigned long)
{
    return std::nullopt;
}
std::vector<unsigned long> StackingOrder()
{
    return {};
}
bool ClickAt(const QPoint&)
{
    return false;
}
std::optional<QPoint> ScreenPosition(unsigned long)
{
    return std::nullopt;
}
std::string WhyNoWindowManager()
{
    return "no Xlib";
}
WindowManager::WindowManager() : whyNot_("no Xlib")
{
}
WindowManager::~WindowManager() = default;

#endif

} // namespace keq::test::x11
