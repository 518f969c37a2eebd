#pragma once
// "Create Trades From Statistics": random trades from the percentage of
// winners and the average and largest win and loss.
#include <QDialog>
#include <functional>
#include <vector>

#include "dialogs/tools/core/trade_generator.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace keq {
class MarketSystem;
}

namespace keq::ui {

class MarketSystemDocument;

class CreateTradesDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        kCount = 1031,
        kPercentWinners = 1030,
        kAverageWin = 1032,
        kAverageLoss = 1009,
        kLargestWin = 1033,
        kLargestLoss = 1014,
        kApplyMode = 1022,
        kSize = 1603,
        kSizeUnit = 1512,
        kIntro = 1665,
        kCreate = 1,
        kCancel = 2,
    };
    static constexpr int kWidthDlu = 252;
    static constexpr int kHeightDlu = 137;

    explicit CreateTradesDlg(const MarketSystem& system, QWidget* parent = nullptr);

    tools::TradeStatistics statistics() const { return stats_; }
    int tradeSize() const { return size_; }
    int applyMode() const { return append_; }

    // Validates in the exchange order; the dialog stays open on a bad field.
    void accept() override;

private:
    tools::TradeStatistics stats_;
    int size_ = 1;
    int append_ = 0;
    QLineEdit* count_ = nullptr;
    QLineEdit* percent_ = nullptr;
    QLineEdit* avgWin_ = nullptr;
    QLineEdit* avgLoss_ = nullptr;
    QLineEdit* bigWin_ = nullptr;
    QLineEdit* bigLoss_ = nullptr;
    QLineEdit* sizeEdit_ = nullptr;
    QComboBox* mode_ = nullptr;
    QPushButton* create_ = nullptr;
};

// Generates the values for `stats` with the runtime generator seeded by
// `seed`; counts above tools::kGenerateOnWorkerAbove run on a worker behind
// a progress window with Cancel, so the window stays responsive. Empty when
// cancelled.
std::vector<double> GenerateTradesWithProgress(tools::TradeStatistics stats, uint32_t seed,
                                               QWidget* parent);

// Command "Create Trades From Statistics...": the dialog, the generation and
// the new trades in the document. `openEquityTable` is called when the
// system had no trades before; it must only open the equity table (never
// close one already open).
void RunCreateTradesDialog(MarketSystemDocument& doc, QWidget* parent,
                           const std::function<void()>& openEquityTable);

} // namespace keq::ui
