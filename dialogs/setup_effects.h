#pragma once
// What the market-system and portfolio setup sheets ask of their document
// after an Apply or a Cancel: the reload and recalculation flags, and on
// Cancel the chart's scale as it was and the views updated.
#include <cstdint>

#include "dialogs/core/setup_values.h"

namespace keq {
class KEQ2ChartFormat;
}

namespace keq::ui {

class AnalysisDocument;

// The chart's log scale and plot type when the sheet opened.
struct ChartScale {
    explicit ChartScale(const KEQ2ChartFormat& chart);
    int32_t logScale, plotType;
};

void RaiseSetupFlags(AnalysisDocument& doc, bool restartReloadTimer, bool recalculationNeeded);

// Cancel's effects: the chart's scale as at opening, the flags, and the
// views updated when an Apply changed what they show.
void FinishSetupCancel(AnalysisDocument& doc, KEQ2ChartFormat& chart, const ChartScale& opening,
                       const dlg::SetupCancelEffects& fx);

} // namespace keq::ui
