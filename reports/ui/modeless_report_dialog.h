#pragma once
// The modeless report windows' dialog behaviour: Enter is OK and Esc is
// Cancel, as in any dialog, but neither they nor the close box close the
// window by themselves; each sends closeRequested (1 for OK, 2 for
// Cancel) and the owner destroys the window.
#include <QDialog>

namespace keq::ui {

class ModelessReportDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

signals:
    void closeRequested(int code);

public slots:
    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace keq::ui
