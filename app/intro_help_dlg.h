#pragma once
// The getting-started screen ("Welcome"): three buttons that open help
// topics, and the check box that keeps the screen from opening at start-up.
// The caller sets dontShowAtStartup, runs the dialog, and takes the value
// back only when it returns Accepted (Close); Esc leaves it as it was.
#include <QDialog>
#include <QPixmap>
#include <QString>
#include <functional>

class QCheckBox;
class QPushButton;

namespace keq::ui {

class IntroHelpDlg : public QDialog {
    Q_OBJECT
public:
    explicit IntroHelpDlg(QWidget* parent = nullptr);

    // Exchanged with check box 1347.
    int dontShowAtStartup = 0;

    // Opens a help topic by its file name; by default the help window
    // (ShowHelpTopic). Tests may put a recorder here.
    std::function<void(const QString& topic)> openHelpTopic;

    // Moves the field into the check box (false) or back (true).
    void UpdateData(bool saveAndValidate);
    // The set-up done when the window first opens: the background picture
    // and the field's value in the check box. Runs once.
    void OnInitDialog();

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnQuickStart();
    void OnDataInput();
    void OnExamples();
    void OpenTopic(const QString& topic);

    QCheckBox* startupCheck_ = nullptr;
    QPixmap background_;
    bool initialised_ = false;
};

} // namespace keq::ui
