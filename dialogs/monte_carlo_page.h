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
class QLabel;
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
    // "Calculate probability that [metric] will be at least / less than
    // [value]": choosing a metric or typing a value checks the box.
    struct Probability {
        QCheckBox* on = nullptr;
        QComboBox* metric = nullptr;
        QLabel* label = nullptr;
        QLineEdit* value = nullptr;
    };
    Probability makeProbability(int onId, int metricId, const QString& text, int valueId);
    void loadProbability(const Probability& p, int32_t on, int32_t metric, double value);
    static bool saveProbability(FieldExchange& fx, const Probability& p, int32_t& on,
                                int32_t& metric, double& value);
    void changed();

    dlg::MonteCarloValues& v_;
    bool gate_;
    QLineEdit* samples_;
    QComboBox* confidence_;
    QButtonGroup* selection_;
    QLineEdit* lastN_;
    Probability atLeast_, lessThan_;
};

} // namespace keq::ui
