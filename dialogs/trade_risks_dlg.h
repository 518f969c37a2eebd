#pragma once
// "Trade Risks": a risk per unit from the historical losses, or typed, for
// every trade or for the trades without one.
#include <QDialog>

#include "dialogs/tools/core/trade_risks.h"
#include "platform/locale_info.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace keq {
class MarketSystem;
}

namespace keq::ui {

class MarketSystemDocument;

class TradeRisksDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        kSelectTitle = 1677,
        kLargestRadio = 1010,
        kLargestText = 1014,
        kAverageRadio = 1012,
        kAverageText = 1009,
        kStdDevRadio = 1013,
        kAverageLabel = 1024,
        kAverageText2 = 1016,
        kStdDevLabel = 1025,
        kStdDevText = 1017,
        kCountLabel = 1026,
        kCount = 1018,
        kCalculate = 1028,
        kRiskLabel = 1027,
        kRiskText = 1020,
        kTypedRadio = 1011,
        kTypedValue = 1021,
        kApplyTitle = 1678,
        kApplyMode = 1022,
    };
    static constexpr int kWidthDlu = 203;
    static constexpr int kHeightDlu = 199;

    // The statistics are computed by the caller before the dialog opens.
    TradeRisksDlg(const tools::LossStatistics& stats, Lcid lcid, QWidget* parent = nullptr);

    int choice() const { return choice_; }
    int applyMode() const { return mode_; }
    double computedRisk() const { return computed_; }
    double typedValue() const { return typed_; }
    double riskPerUnit() const;

    void calculate();
    void accept() override;

private:
    bool exchange();
    void selectChoice(int choice);

    tools::LossStatistics stats_;
    Lcid lcid_;
    double computed_ = 0.0;
    double n_ = 0.0;
    double typed_ = 0.0;
    int choice_ = 0;
    int mode_ = 0;
    QButtonGroup* group_ = nullptr;
    QLineEdit* count_ = nullptr;
    QLineEdit* risk_ = nullptr;
    QLineEdit* typedEdit_ = nullptr;
    QComboBox* modeBox_ = nullptr;
};

// Command "Specify Trade Risks...": statistics, dialog, and after OK the
// risks applied and the document updated.
void RunTradeRisksDialog(MarketSystemDocument& doc, QWidget* parent);

} // namespace keq::ui
