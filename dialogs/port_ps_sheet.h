#pragma once
// "Position Sizing" of a portfolio: each member's method, parameter source
// and parameters (edited one member at a time or all at once), and the
// crossover rules on the portfolio's own equity curve. Every Apply and OK
// writes everything and recalculates; Cancel after an Apply restores the
// portfolio and the chart settings.
#include <QDialog>
#include <memory>
#include <vector>

#include "dialogs/core/port_ps_model.h"
#include "dialogs/core/ps_values.h"
#include "dialogs/ps_sheet_parts.h"
#include "dialogs/recalculating_sheet.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QCheckBox;

namespace keq {
class Analysis;
class Portfolio;
} // namespace keq

namespace keq::ui {

class PortfolioDocument;
class PortPSMethodsPage;

// "Position Sizing Method" for one member (template 262).
class PortPSMethDlg : public QDialog {
    Q_OBJECT
public:
    PortPSMethDlg(Portfolio& pf, int member, const dlg::PortPSMember& values,
                  QWidget* parent = nullptr);
    // The choice after OK.
    const dlg::PortPSMember& result() const { return v_; }
    void pressOk();

private:
    void methodChosen();

    Portfolio& pf_;
    int member_;
    dlg::PortPSMember v_;
    double stored_[3][17] = {};
    QListWidget* list_;
    QLabel *name_, *notes_;
    QComboBox* source_;
    PSParamControls params_;
};

// "Set All Position Sizing" (template 266).
class PSSetAllDialog : public QDialog {
    Q_OBJECT
public:
    PSSetAllDialog(const Analysis& combined, const dlg::SetAllChoice& prefill,
                   QWidget* parent = nullptr);
    const dlg::SetAllChoice& result() const { return c_; }
    void pressOk();

private:
    void updateMethodControls();

    const Analysis& a_;
    dlg::SetAllChoice c_;
    QCheckBox *setMethod_, *setSource_;
    QComboBox *method_, *source_;
    PSParamControls params_;
};

class PortPSSheet : public RecalculatingSheet {
    Q_OBJECT
public:
    PortPSSheet(PortfolioDocument& doc, QWidget* parent = nullptr);
    ~PortPSSheet() override;

    std::vector<dlg::PortPSMember>& members() { return members_; }

protected:
    void writeValues() override;
    void restoreValues() override;

private:
    PortfolioDocument& doc_;
    std::unique_ptr<Portfolio> backup_;
    std::vector<dlg::PortPSMember> members_;
    dlg::CrossoverValues crossover_;
    PortPSMethodsPage* methodsPage_ = nullptr;
    ChartLook opening_;
};

// Command 32873.
void RunPortfolioPositionSizingSheet(PortfolioDocument& doc, QWidget* parent);

} // namespace keq::ui
