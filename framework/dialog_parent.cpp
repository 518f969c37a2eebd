/*
 * Keeps the registered main window in a function-local QPointer, which clears itself when the
 * window is destroyed, and picks a dialog's parent from it.
 */
#include "framework/dialog_parent.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace keq::ui {

namespace {

QPointer<QWidget>& MainWindow()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

QWidget* DialogParent()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return MainWindow().data();
}

void SetMainDialogParent(QWidget* window)
{
    MainWindow() = window;
}

} // namespace keq::ui
