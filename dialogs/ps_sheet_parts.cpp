/*
 * Provides the parts both Position Sizing sheets share. DescribePSMethod gathers a method's texts
 * into a MethodTexts. PSParamControls creates the three parameter rows, lays them out, shows a
 * method's texts in them and reads them back. ChartLook snapshots chart settings at opening, which
 * an Apply partly writes back and a Cancel fully restores.
 */
#include "dialogs/ps_sheet_parts.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "charts/core/chart_format.h"
#include "dialogs/field_exchange.h"
#include "dialogs/settings_sheet.h"
#include "engine/analysis.h"
#include "engine/ps_texts.h"

namespace keq::ui {

// GetPSMethodDescription fills the texts through its out-parameters and returns the method number;
// portfolio is passed through.
MethodTexts DescribePSMethod(const Analysis& a, int position, int portfolio)
{
    MethodTexts t;
    t.method = GetPSMethodDescription(a, position, t.name, t.caption[0], t.unit[0], t.caption[1],
                                      t.unit[1], t.caption[2], t.unit[2], t.notes, t.show[0],
                                      t.show[1], t.show[2], portfolio);
    return t;
}

PSParamControls::PSParamControls(QWidget* parent, const QString& placeholder)
{
    const int labelIds[3] = {1421, 1423, 1426};
    const int editIds[3] = {1194, 1195, 1196};
    const int unitIds[3] = {1422, 1424, 1428};
    for (int k = 0; k < 3; ++k) {
        labels[k] = MakeLabel(parent, placeholder, labelIds[k]);
        edits[k] = MakeEdit(parent, editIds[k], 100);
        units[k] = MakeLabel(parent, placeholder, unitIds[k]);
    }
}

// Builds a new layout on each call for the caller to install; the stretch on column 2 gives the
// unit labels any extra width.
QGridLayout* PSParamControls::grid() const
{
    auto* grid = new QGridLayout;
    for (int k = 0; k < 3; ++k) {
        grid->addWidget(labels[k], k, 0);
        grid->addWidget(edits[k], k, 1);
        grid->addWidget(units[k], k, 2);
    }
    grid->setColumnStretch(2, 1);
    return grid;
}

// Captions and units are always written; a field is visible only when show is exactly 1.
void PSParamControls::showTexts(const MethodTexts& t) const
{
    for (int k = 0; k < 3; ++k) {
        labels[k]->setText(QString::fromStdString(t.caption[k]));
        units[k]->setText(QString::fromStdString(t.unit[k]));
        edits[k]->setVisible(t.show[k] == 1);
    }
}

// Reads into a copy; hidden fields keep their values. With show {1, 0, 1}, fields 0 and 2 are
// read. If field 2 fails, params keeps even field 0 as it was.
bool PSParamControls::save(FieldExchange& fx, dlg::PSParams& params) const
{
    dlg::PSParams p = params;
    for (int k = 0; k < 3; ++k)
        if (!edits[k]->isHidden() && !fx.saveDouble(edits[k], p[k]))
            return false;
    params = p;
    return true;
}

ChartLook::ChartLook(const KEQ2ChartFormat& chart)
    : showMovingAverage(chart.showMovingAverage), showGrid(chart.showGrid),
      showMarkers(chart.showMarkers), showIdeal(chart.showIdeal), fillArea(chart.fillArea),
      logScale(chart.logScale), plotType(chart.plotType)
{
}

// The log scale and plot type are left as they are on Apply.
void ChartLook::keepOnApply(KEQ2ChartFormat& chart, int32_t showMovingAverage) const
{
    chart.showMovingAverage = showMovingAverage;
    chart.showGrid = showGrid;
    chart.showMarkers = showMarkers;
    chart.showIdeal = showIdeal;
    chart.fillArea = fillArea;
}

void ChartLook::restore(KEQ2ChartFormat& chart) const
{
    // The moving average is put back from the opening value, not from the crossover page.
    keepOnApply(chart, showMovingAverage);
    chart.logScale = logScale;
    chart.plotType = plotType;
}

} // namespace keq::ui
