#pragma once
// "File Creation Options": asked when several trade files are opened at
// once, whether each becomes its own market-system document or all go into
// one, and whether a portfolio of the created documents follows.
#include <QDialog>

class QCheckBox;
class QRadioButton;

namespace keq::ui {

class OpenTextFilesDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int { kSeparate = 1592, kCombine = 1011, kPortfolio = 1593 };
    enum Choice : int { kSeparateDocuments = 0, kCombineDocuments = 1 };
    static constexpr int kWidthDlu = 294;
    static constexpr int kHeightDlu = 117;

    explicit OpenTextFilesDlg(QWidget* parent = nullptr);

    // The answer: after OK what the controls show; closed any other way,
    // separate documents and no portfolio.
    int choice() const;
    bool createPortfolio() const;

private:
    QRadioButton* separate_ = nullptr;
    QRadioButton* combine_ = nullptr;
    QCheckBox* portfolio_ = nullptr;
};

} // namespace keq::ui
