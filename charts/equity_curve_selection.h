#pragma once
// "Equity Curve Selection": which members' curves and whether the
// portfolio's own curve the portfolio chart draws. Apply and OK take
// effect at once; Cancel after a change puts the start back.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QPushButton;
class QTableWidget;

namespace keq {
class EquityChart;
}

namespace keq::ui {
class PortfolioDocument;
}

namespace keq::charts {

struct EquityCurveSelectionHooks {
    // The member file's own chart title when it is not automatic.
    std::function<std::string(const std::string& path)> readDescription;
    // The view's chart (its zoom and display fields) and its repaint.
    EquityChart* chart = nullptr;
    std::function<void()> zoomOut;
    std::function<void()> repaint;
};

class EquityCurveSelectionDlg : public QDialog {
    Q_OBJECT
public:
    EquityCurveSelectionDlg(ui::PortfolioDocument& doc, EquityCurveSelectionHooks hooks,
                            QWidget* parent = nullptr);

    void applySelection();
    void selectAll(bool on);
    void done(int result) override;

    bool changed() const { return changed_; }
    QTableWidget* grid() const { return grid_; }

private:
    int countChecked() const;
    void setRowFlag(int row, int flag);

    ui::PortfolioDocument& doc_;
    EquityCurveSelectionHooks hooks_;
    std::vector<int> flags_;
    std::vector<int> startSelected_;
    int startDisplayMode_ = 1;
    int startEquityType_ = 0, startLogScale_ = 0, startPlotType_ = 0;
    bool changed_ = false;
    bool filling_ = false;
    QCheckBox* plotPortfolio_;
    QTableWidget* grid_;
    QPushButton* apply_;
};

} // namespace keq::charts
