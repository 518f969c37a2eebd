#pragma once
// "Replace, Append, Ignore?": whether trades read from a file replace the
// document's trades, are appended to them, or are ignored.
#include <QDialog>

namespace keq::app {

class ReplaceDialog : public QDialog {
    Q_OBJECT
public:
    enum Result : int { kReplace = 0, kAppend = 1, kIgnore = 2 };
    static constexpr int kWidthDlu = 359;
    static constexpr int kHeightDlu = 58;

    explicit ReplaceDialog(QWidget* parent = nullptr);
    // Runs the dialog; Esc and the close box give kIgnore.
    static int Ask(QWidget* parent);

    // Esc and the close box: Ignore.
    void reject() override { done(kIgnore); }
};

} // namespace keq::app
