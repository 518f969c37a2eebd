#pragma once
// The window a modal dialog or message box opened by a command, a document
// or a start-up step belongs to: the innermost modal dialog that is running,
// else the application's main window, else none (a window of its own).
//
// Never the active window as such: that may be a passing window (the
// splash, which closes itself on a timer and deletes its children) that
// would take a dialog running on the stack with it.
class QWidget;

namespace keq::ui {

QWidget* DialogParent();

// The main window registers itself (the record lets go of it when it is
// destroyed).
void SetMainDialogParent(QWidget* window);

} // namespace keq::ui
