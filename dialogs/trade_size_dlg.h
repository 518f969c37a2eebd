#pragma once
// "Trade Size": the size of the next trade of a market system under its
// current position sizing, with its cost, commissions, risk, value,
// leverage and the equity left. Changes nothing in the system's settings.
#include <QDialog>

#include "dialogs/tools/core/trade_size_calc.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace keq {
class MarketSystem;
}

namespace keq::ui {

class MarketSystemDocument;

class TradeSizeDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        kEnterTitle = 1672,
        kEquityLabel = 1025,
        kEquity = 1468,
        kRiskLabel = 1024,
        kRisk = 1305,
        kPriceLabel = 1026,
        kPrice = 1501,
        kAtrLabel = 1284,
        kAtr = 1619,
        kSettingsTitle = 1664,
        kResultsTitle = 1679,
        kSize = 1055,
        kUnitWord = 1027,
        kCost = 1507,
        kCommissions = 1508,
        kPositionRisk = 1509,
        kPositionValue = 1510,
        kLeverage = 1379,
        kAvailable = 1528,
        kCalculate = 1472,
        kClose = 1580,
    };
    static constexpr int kLineIds[8] = {1229, 1376, 1377, 1378, 1380, 1411, 1412, 1413};
    static constexpr int kWidthDlu = 207;
    static constexpr int kHeightDlu = 343;

    explicit TradeSizeDlg(MarketSystem& system, QWidget* parent = nullptr);

    void calculate();
    // Enter calculates and never closes.
    void accept() override;

private:
    bool exchange();

    MarketSystem& system_;
    tools::TradeSizeOpening opening_;
    double equity_ = 0.0, risk_ = 0.0, price_ = 0.0, atr_ = 0.0;
    QLineEdit* equityEdit_ = nullptr;
    QLineEdit* riskEdit_ = nullptr;
    QLineEdit* priceEdit_ = nullptr;
    QLineEdit* atrEdit_ = nullptr;
    QLabel* lines_[8] = {};
    QLineEdit* results_[7] = {};
};

// Command "Trade Size...": the modal calculator on the document's system.
void RunTradeSizeDialog(MarketSystemDocument& doc, QWidget* parent);

} // namespace keq::ui
