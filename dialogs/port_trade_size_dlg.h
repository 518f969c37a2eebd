#pragma once
// "Trade Size" of a portfolio: the next trade of every member sized at
// once, the members stepped through one at a time for their inputs, the
// results in a read-only grid with totals.
#include <QDialog>

#include "dialogs/tools/core/port_trade_size_model.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;

namespace keq::ui {

class PortfolioDocument;

class PortTradeSizeDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        kEquityLabel = 1541,
        kEquity = 1537,
        kEnterTitle = 1672,
        kMemberTitle = 1308,
        kPrevious = 1328,
        kNext = 1538,
        kExclude = 1543,
        kOpenTrade = 1349,
        kOpenSize = 1364,
        kRiskValueRadio = 1004,
        kRiskLabel = 1540,
        kRiskValue = 1615,
        kStopRadio = 1542,
        kStopPrice = 1618,
        kEntryLabel = 1024,
        kEntry = 1359,
        kAtrLabel = 1025,
        kAtr = 1370,
        kGrid = 1322,
        kCalculate = 1539,
        kClose = 1580,
    };
    static constexpr int kWidthDlu = 617;
    static constexpr int kHeightDlu = 287;

    explicit PortTradeSizeDlg(Portfolio& portfolio, QWidget* parent = nullptr);

    tools::PortTradeSizeModel& model() { return model_; }
    int currentMember() const { return current_; }
    QTableWidget* grid() const { return grid_; }

    void calculate();
    void step(int delta);
    void selectMember(int member);
    void copyGrid(bool html);
    void accept() override; // Enter calculates

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool store();
    void load();
    void updateLabels();
    void fillGrid();

    tools::PortTradeSizeModel model_;
    int current_ = 0;
    QLineEdit* equity_ = nullptr;
    QLabel* memberTitle_ = nullptr;
    QCheckBox* exclude_ = nullptr;
    QCheckBox* openTrade_ = nullptr;
    QLineEdit* openSize_ = nullptr;
    QRadioButton* riskRadio_ = nullptr;
    QRadioButton* stopRadio_ = nullptr;
    QLabel* riskLabel_ = nullptr;
    QLineEdit* riskValue_ = nullptr;
    QLineEdit* stopPrice_ = nullptr;
    QLabel* entryLabel_ = nullptr;
    QLineEdit* entry_ = nullptr;
    QLabel* atrLabel_ = nullptr;
    QLineEdit* atr_ = nullptr;
    QTableWidget* grid_ = nullptr;
};

// Command "Trade Size..." of a portfolio: the modal calculator when the
// portfolio has members.
void RunPortfolioTradeSize(PortfolioDocument& doc, QWidget* parent);

} // namespace keq::ui
