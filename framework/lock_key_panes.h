#pragma once
// The status bar's lock-key panes "CAP", "NUM" and "SCRL" (ids 59137,
// 59138, 59139). Under X11 they read the keyboard's indicators on a short
// timer: a pane shows its text while its lock is on and stays blank while
// it is off. Where the platform gives no lock state (Wayland, offscreen)
// the panes show their text greyed.
#include <QObject>
#include <array>

class QLabel;
class QStatusBar;
class QTimer;

namespace keq::ui {

// The state of each lock key, in the order Caps, Num, Scroll: 1 on, 0 off,
// -1 unknown.
using LockKeyStates = std::array<int, 3>;

// The lock keys' state from the platform (all -1 when it gives none).
LockKeyStates ReadLockKeys();

class LockKeyPanes : public QObject {
    Q_OBJECT
public:
    static constexpr int kIndicatorIds[3] = {59137, 59138, 59139};

    explicit LockKeyPanes(QStatusBar* bar);

    // Reads the keys now and shows their state.
    void refresh();
    void show(const LockKeyStates& states);
    QLabel* pane(int index) const { return panes_[static_cast<size_t>(index)]; }

private:
    QStatusBar* bar_;
    std::array<QLabel*, 3> panes_{};
    QTimer* timer_;
};

} // namespace keq::ui
