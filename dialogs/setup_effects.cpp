/*
 * Carries out a setup sheet's outcome on its document. RaiseSetupFlags sets the reload and
 * pane-refresh flags to 1 only when asked and never clears them. FinishSetupCancel first puts back
 * the chart's opening log scale and plot type, then raises the flags and updates the views as the
 * Cancel effects require.
 */
#include "dialogs/setup_effects.h"

#include "charts/core/chart_format.h"
#include "framework/document_interfaces.h"

namespace keq::ui {

ChartScale::ChartScale(const KEQ2ChartFormat& chart)
    : logScale(chart.logScale), plotType(chart.plotType)
{
}

void RaiseSetupFlags(AnalysisDocument& doc, bool restartReloadTimer, bool recalculationNeeded)
{
    if (restartReloadTimer)
        doc.reloadChangedFlag() = 1;
    if (recalculationNeeded)
        doc.refreshPanesFlag() = 1;
}

void FinishSetupCancel(AnalysisDocument& doc, KEQ2ChartFormat& chart, const ChartScale& opening,
                       const dlg::SetupCancelEffects& fx)
{
    if (fx.restoreChartSettings) {
        chart.logScale = opening.logScale;
        chart.plotType = opening.plotType;
    }
    RaiseSetupFlags(doc, fx.restartReloadTimer, fx.recalculationNeeded);
    if (fx.updateViews)
        doc.updateViews();
}

} // namespace keq::ui
