#pragma once
// The About box ("About KEQ"): the program's picture, product name, version
// and edition in near-white on dark grey.
#include <QColor>
#include <QDialog>
#include <QString>

class QLabel;

namespace keq::ui {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // The colours of the dialog and of every control in it; the About
    // command may change them before the box opens.
    QColor backColor = QColor(63, 63, 63);
    QColor textColor = QColor(253, 253, 253);
    // Exchanged with static text 1590; set when the box opens.
    QString edition;

    // "Version: " and the program's version, 4.0.0.
    static QString VersionText();

    void UpdateData(bool saveAndValidate);
    // The set-up done when the box first opens: edition, fonts, version,
    // picture and colours. Runs once.
    void OnInitDialog();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* product_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* edition_ = nullptr;
    QLabel* helpHint_ = nullptr;
    QLabel* picture_ = nullptr;
    bool initialised_ = false;
};

} // namespace keq::ui
