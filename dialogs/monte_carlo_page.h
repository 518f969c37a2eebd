#pragma once
// "Monte Carlo Settings": the page both setup sheets share (templates 359
// and 362 hold the same controls). Changes mark the page modified only
// while the document's chart shows the Monte Carlo curves; Apply and OK
// write the values either way.
#include "dialogs/core/setup_values.h"
#include "dialogs/settings_sheet.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace keq::ui {

class MonteCarloPage : public SheetPage {
    Q_OBJECT
public:
    MonteCarloPage(dlg::MonteCarloValues& values, bool chartShowsMonteCarlo,
                   QWidget* parent = nullptr);
    bool save(FieldExchange& fx) override;

protected:
    void initialise() override;

private:
    void changed();

    dlg::MonteCarloValues& v_;
    bool gate_;
    QLineEdit* samples_;
    QComboBox* confidence_;
    QButtonGroup* selection_;
    QLineEdit* lastN_;
    QCheckBox* atLeastOn_;
    QComboBox* atLeastMetric_;
    QLineEdit* atLeastValue_;
    QCheckBox* lessThanOn_;
    QComboBox* lessThanMetric_;
    QLineEdit* lessThanValue_;
};

} // namespace keq::ui
