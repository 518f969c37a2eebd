#pragma once
// Keys that work in every window of the program, dialogs included, when no
// shortcut of the window takes them first: F1 opens the help topic of the
// window with the focus, Shift+F1 the mode in which a click opens the topic
// of the window clicked, and Shift+F10 the context menu of the focused
// window, as the Menu key does.
#include <QObject>

namespace keq::ui {

class WindowKeys : public QObject {
    Q_OBJECT
public:
    // Watches the keys of the whole application while it lives.
    explicit WindowKeys(QObject* parent = nullptr);
    ~WindowKeys() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace keq::ui
