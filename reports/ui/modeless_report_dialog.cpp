#include "reports/ui/modeless_report_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace keq::ui {

void ModelessReportDialog::accept()
{
    emit closeRequested(1);
}

void ModelessReportDialog::reject()
{
    emit closeRequested(2);
}

void ModelessReportDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter of the keypad too: the two are one key to the user.
    const Qt::KeyboardModifiers others = event->modifiers() & ~Qt::KeypadModifier;
    if (others == Qt::NoModifier &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ModelessReportDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
    emit closeRequested(2);
}

} // namespace keq::ui
