#pragma once
// "Dependency Rules" ("Portfolio Dependency Rules" for a portfolio's
// combined system): the basic, win and loss dependency rules and the
// periodic profit/loss rules of one analysis. Every Apply writes every
// rule and recalculates; Cancel after an Apply restores the analysis.
#include "dialogs/core/depend_rule_codec.h"
#include "dialogs/recalculating_sheet.h"
#include "engine/analysis.h"
#include "platform/locale_info.h"

namespace keq::ui {

class AnalysisDocument;
class MarketSystemDocument;
class PortfolioDocument;

class DependSheet : public RecalculatingSheet {
    Q_OBJECT
public:
    // `analysis` belongs to the document; `pageIndex` is the document's
    // remembered page of this sheet.
    DependSheet(AnalysisDocument& doc, Analysis& analysis, Lcid accountLcid, bool portfolio,
                QWidget* parent = nullptr);
    ~DependSheet() override;

    const dlg::DependOptions& options() const { return options_; }

protected:
    void writeValues() override;
    void restoreValues() override;

private:
    Analysis& analysis_;
    Analysis backup_;
    dlg::DependOptions options_;
    DependRules fields_;
    ProfitLossRules periodic_;
};

// Command 174: the market system's own rules.
void RunDependencyRulesSheet(MarketSystemDocument& doc, QWidget* parent);
// Command 32874: the rules of the portfolio's combined system.
void RunPortfolioDependencyRulesSheet(PortfolioDocument& doc, QWidget* parent);

} // namespace keq::ui
