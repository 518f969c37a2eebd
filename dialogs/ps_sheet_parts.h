#pragma once
// What the market-system and portfolio Position Sizing sheets share: the
// texts a method shows, the three parameter rows of the method page and
// the member dialogs, and the chart settings an Apply and a Cancel after
// it put back.
#include <QString>
#include <array>
#include <cstdint>
#include <string>

#include "dialogs/core/ps_values.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace keq {
class Analysis;
class KEQ2ChartFormat;
} // namespace keq

namespace keq::ui {

class FieldExchange;

// A method's name, its parameters' captions and units, its notes and which
// parameters it shows, by its position in the method list.
struct MethodTexts {
    int32_t method = 16;
    std::string name, caption[3], unit[3], notes;
    int32_t show[3] = {0, 0, 0};
};
MethodTexts DescribePSMethod(const Analysis& a, int position, int portfolio);

// The rows "caption [field] unit" of the three parameters, created in the
// templates' order; `placeholder` is each label's text until a method
// fills it.
struct PSParamControls {
    PSParamControls() = default;
    PSParamControls(QWidget* parent, const QString& placeholder);
    QGridLayout* grid() const;
    // Row k shows the method's caption and unit; its field only when the
    // method shows that parameter.
    void showTexts(const MethodTexts& t) const;
    // The fields still shown into `params`; false at the first bad one,
    // and then `params` stays as it was.
    bool save(FieldExchange& fx, dlg::PSParams& params) const;

    std::array<QLabel*, 3> labels{};
    std::array<QLineEdit*, 3> edits{};
    std::array<QLabel*, 3> units{};
};

// The chart settings when the sheet opened. Apply shows the moving average
// as the crossover page has it and puts the grid, markers, ideal curve and
// area back as they were; Cancel after an Apply restores them all.
struct ChartLook {
    explicit ChartLook(const KEQ2ChartFormat& chart);
    void keepOnApply(KEQ2ChartFormat& chart, int32_t showMovingAverage) const;
    void restore(KEQ2ChartFormat& chart) const;

    int32_t showMovingAverage, showGrid, showMarkers, showIdeal, fillArea, logScale, plotType;
};

} // namespace keq::ui
