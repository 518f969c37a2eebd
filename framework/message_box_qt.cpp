/*
 * Shows a message-box request as a modal QMessageBox. It turns the button-set and icon codes into
 * Qt's standard buttons and icons, and turns the pressed button back into an answer code. A
 * request made off the GUI thread, or with no application object, is logged to stderr and given
 * DefaultMessageBoxAnswer instead. ShowMessageBox converts QString texts and passes them to
 * PlatformMessageBox.
 */
#include "framework/message_box_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <cstdio>

#include "framework/dialog_parent.h"

namespace keq::ui {

int QtMessageBoxService::show(const std::string& caption, const std::string& text, int buttons,
                              int icon)
{
    // A window may only be opened by the thread that owns the application object, and with no
    // application object there is no such thread, so both cases answer without a box.
    if (!qApp || QThread::currentThread() != qApp->thread()) {
        std::fprintf(stderr, "KEQ: message from a worker thread not shown: %s\n", text.c_str());
        return DefaultMessageBoxAnswer(buttons);
    }
    // On the heap and watched: should its parent go while it runs, Qt
    // deletes the box with it and the run ends as if it were closed.
    QPointer<QMessageBox> guard = new QMessageBox(DialogParent());
    QMessageBox& box = *guard;
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    switch (icon) {
        case MbIconQuestion:
            box.setIcon(QMessageBox::Question);
            break;
        case MbIconExclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case MbIconInformation:
            box.setIcon(QMessageBox::Information);
            break;
        case MbIconProgram:
            box.setIconPixmap(QApplication::windowIcon().pixmap(48, 48));
            break;
        default:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    QMessageBox::StandardButtons set;
    // MbOk and any unknown code show Ok alone, so Escape answers Ok there.
    QMessageBox::StandardButton escape = QMessageBox::Ok;
    switch (buttons) {
        case MbOkCancel:
            set = QMessageBox::Ok | QMessageBox::Cancel;
            escape = QMessageBox::Cancel;
            break;
        case MbYesNoCancel:
            set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            escape = QMessageBox::Cancel;
            break;
        case MbYesNo:
            set = QMessageBox::Yes | QMessageBox::No;
            escape = QMessageBox::No;
            break;
        default:
            set = QMessageBox::Ok;
            break;
    }
    box.setStandardButtons(set);
    // Enter picks Yes in both yes/no sets and Ok otherwise; Cancel is never the default.
    box.setDefaultButton(buttons == MbYesNo || buttons == MbYesNoCancel ? QMessageBox::Yes
                                                                        : QMessageBox::Ok);
    box.setEscapeButton(escape);
    const int pressed = box.exec();
    delete guard.data();
    switch (pressed) {
        case QMessageBox::Cancel:
            return IdCancel;
        case QMessageBox::Yes:
            return IdYes;
        case QMessageBox::No:
            return IdNo;
        case QMessageBox::Ok:
            return IdOk;
        default:
            // Any other result, as when the box goes with its parent, answers as Escape would:
            // IdOk for MbOk, IdNo for MbYesNo, else IdCancel.
            return buttons == MbOk ? IdOk : (buttons == MbYesNo ? IdNo : IdCancel);
    }
}

std::shared_ptr<MessageBoxService> InstallQtMessageBoxService()
{
    return SetMessageBoxService(std::make_shared<QtMessageBoxService>());
}

int ShowMessageBox(const QString& caption, const QString& text, int buttons, int icon)
{
    return PlatformMessageBox(caption.toStdString(), text.toStdString(), buttons, icon);
}

} // namespace keq::ui
