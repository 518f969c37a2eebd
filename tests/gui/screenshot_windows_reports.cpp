// The report windows for the screenshot program: the results windows and
// equity tables of the sample market system and of the sample portfolio.
// (The single-report window is pictured as Monte Carlo analysis opens it,
// with the application's shots.)
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "app/keq_app.h"
#include "app/keq_doc.h"
#include "app/port_doc.h"
#include "framework/doc_template.h"
#include "reports/ui/equity_table_windows.h"
#include "reports/ui/results_windows.h"

namespace {

using keq::app::KEQApp;
using keq::app::KEQDoc;
using keq::app::PortDoc;

// The opened sample, not the empty document the program starts with.
KEQDoc* SampleMarketSystem()
{
    KEQDoc* best = nullptr;
    for (keq::ui::Document* d : KEQApp::instance()->docs()->documents())
        if (auto* k = qobject_cast<KEQDoc*>(d))
            if (!best ||
                k->marketSystem.sequence.orderLength > best->marketSystem.sequence.orderLength)
                best = k;
    return best;
}

// The sample portfolio the program saved and keeps open.
PortDoc* SamplePortfolio()
{
    for (keq::ui::Document* d : KEQApp::instance()->docs()->documents())
        if (auto* p = qobject_cast<PortDoc*>(d))
            return p;
    return nullptr;
}

} // namespace

void AddReportWindowShots(std::vector<std::pair<QString, std::function<QWidget*()>>>& shots)
{
    using namespace keq::ui;
    for (int tab : {0, 1, 2, 3}) {
        shots.emplace_back(QStringLiteral("sim_results_tab%1").arg(tab), [tab] {
            auto* w = new SimResultsDialog;
            w->resize(900, 600);
            w->Open(SampleMarketSystem());
            w->selectTab(tab);
            return static_cast<QWidget*>(w);
        });
    }
    for (int tab : {1, 3, 6}) {
        shots.emplace_back(QStringLiteral("port_results_tab%1").arg(tab), [tab] {
            auto* w = new PortResultsDialog;
            w->resize(900, 600);
            w->Open(SamplePortfolio());
            w->selectTab(tab);
            return static_cast<QWidget*>(w);
        });
    }
    shots.emplace_back(QStringLiteral("equity_table"), [] {
        auto* w = new TradeViewDialog;
        w->BuildTable(SampleMarketSystem());
        return static_cast<QWidget*>(w);
    });
    shots.emplace_back(QStringLiteral("port_equity_table"), [] {
        auto* w = new PortTradeViewDlg;
        w->BuildTable(SamplePortfolio());
        return static_cast<QWidget*>(w);
    });
}
