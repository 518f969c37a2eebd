#pragma once
// "Position Sizing" of a market system: the method with its parameter
// source and parameters, and the equity-curve crossover rules. Every Apply
// writes everything and recalculates; Cancel after an Apply restores the
// analysis and the chart settings as they were when the sheet opened.
#include "dialogs/core/ps_values.h"
#include "dialogs/ps_sheet_parts.h"
#include "dialogs/recalculating_sheet.h"
#include "engine/analysis.h"

namespace keq::ui {

class MarketSystemDocument;
class PSMethodPage;

class PosSizeSheet : public RecalculatingSheet {
    Q_OBJECT
public:
    PosSizeSheet(MarketSystemDocument& doc, QWidget* parent = nullptr);
    ~PosSizeSheet() override;

protected:
    void writeValues() override;
    void restoreValues() override;

private:
    MarketSystemDocument& doc_;
    Analysis backup_;
    dlg::PSMethodValues method_;
    dlg::CrossoverValues crossover_;
    PSMethodPage* methodPage_ = nullptr;
    ChartLook opening_;
};

// Command 170.
void RunPositionSizingSheet(MarketSystemDocument& doc, QWidget* parent);

} // namespace keq::ui
