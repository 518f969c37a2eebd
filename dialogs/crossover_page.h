#pragma once
// "Equity Curve Crossovers": the page of both Position Sizing sheets
// (templates 196 and 264; the portfolio's words two texts differently and
// adds the switch for the members' own rules).
#include "dialogs/core/crossover_toggles.h"
#include "dialogs/core/ps_values.h"
#include "dialogs/settings_sheet.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace keq::ui {

class CrossoverPage : public SheetPage {
    Q_OBJECT
public:
    CrossoverPage(dlg::CrossoverValues& values, bool portfolio, QWidget* parent = nullptr);
    bool save(FieldExchange& fx) override;

protected:
    void initialise() override;

private:
    dlg::CrossoverBoxes boxes() const;
    void showBoxes(const dlg::CrossoverBoxes& b);
    void optionChanged();

    dlg::CrossoverValues& v_;
    bool portfolio_;
    QCheckBox *stop_, *increase_, *decrease_, *show_, *deactivate_ = nullptr;
    QButtonGroup *stopSide_, *increaseSide_, *decreaseSide_;
    QLineEdit *increasePct_, *decreasePct_, *length_;
    QComboBox* type_;
};

} // namespace keq::ui
