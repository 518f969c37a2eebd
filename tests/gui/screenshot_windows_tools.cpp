// Windows of the trade tools for the screenshot program, built on the
// sample system the program has open: the editor holding the sample, the
// small trade dialogs, both optimisation dialogs (one in progress), the
// trade-size calculator after a Calculate and a parameter study plotted.
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "app/keq_app.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/port_doc.h"
#include "dialogs/create_trades_dlg.h"
#include "dialogs/edit_add_trades_dlg.h"
#include "dialogs/optimisation_dlg.h"
#include "dialogs/parameter_studies_dlg.h"
#include "dialogs/port_trade_size_dlg.h"
#include "dialogs/set_date_range_dlg.h"
#include "dialogs/tools/core/trade_risks.h"
#include "dialogs/trade_risks_dlg.h"
#include "dialogs/trade_size_dlg.h"
#include "engine/optimisation.h"
#include "framework/dialog_units.h"
#include "framework/doc_template.h"
#include "engine/ps_method.h"
#include "portfolio/portfolio.h"
#include "tests/gui/held_optimisation.h"

namespace {

using namespace keq;
using namespace keq::ui;

// The sample market system the screenshot program opened (other shots may
// have made another document active since).
app::KEQDoc* SampleDoc()
{
    // Returns the first market-system document that has trades, which skips the empty document the
    // program starts with; returns null when no such document exists.
    for (ui::Document* d : app::KEQApp::instance()->docs()->documents()) {
        auto* doc = qobject_cast<app::KEQDoc*>(d);
        if (doc && doc->marketSystem.sequence.tradeCount > 0)
            return doc;
    }
    return nullptr;
}

// The sample portfolio the screenshot program saved and keeps open.
app::PortDoc* SamplePortfolio()
{
    // Returns the first portfolio document in the open-document list, or null when none is open.
    for (ui::Document* d : app::KEQApp::instance()->docs()->documents())
        if (auto* p = qobject_cast<app::PortDoc*>(d))
            return p;
    return nullptr;
}

} // namespace

void AddToolsShots(std::vector<std::pair<QString, std::function<QWidget*()>>>& shots)
{
    using namespace keq;
    using namespace keq::ui;
    // Each factory runs only when main calls it, after the application shots, so it reads the
    // sample document as those shots left it.
    shots.emplace_back(QStringLiteral("edit_add_trades"), [] {
        auto* dlg = new EditAddTradesDlg(*SampleDoc());
        dlg->resize(1100, 420);
        return static_cast<QWidget*>(dlg);
    });
    shots.emplace_back(QStringLiteral("set_date_range"), [] {
        // A fixed choice and fixed dates make this picture independent of the sample's own dates.
        tools::DateRangeChoice choice{1, 1.25, 2};
        return static_cast<QWidget*>(new SetDateRangeDlg(OleDate::fromParts(2022, 3, 2),
                                                         OleDate::fromParts(2022, 4, 29), choice));
    });
    shots.emplace_back(QStringLiteral("create_trades_from_statistics"), [] {
        return static_cast<QWidget*>(new CreateTradesDlg(SampleDoc()->marketSystem));
    });
    shots.emplace_back(QStringLiteral("trade_risks"), [] {
        MarketSystem& ms = SampleDoc()->marketSystem;
        return static_cast<QWidget*>(
            new TradeRisksDlg(tools::ComputeLossStatistics(ms), ms.accountLcid));
    });
    shots.emplace_back(QStringLiteral("trade_size"), [] {
        MarketSystem& ms = SampleDoc()->marketSystem;
        // The method is written into the shared sample document, not into a copy, so every shot
        // built after this one sees the change until another factory sets the method again.
        ms.analysis.psMethod = kPSFixedRisk;
        auto* dlg = new TradeSizeDlg(ms);
        // The inputs are found by their control names and filled in, then calculate() runs, so the
        // picture shows the computed result rather than an empty form.
        dlg->findChild<QLineEdit*>(ControlName(TradeSizeDlg::kEquity))->setText("100000");
        dlg->findChild<QLineEdit*>(ControlName(TradeSizeDlg::kPrice))->setText("95.5");
        dlg->calculate();
        return static_cast<QWidget*>(dlg);
    });
    shots.emplace_back(QStringLiteral("optimize_position_sizing"), [] {
        SampleDoc()->marketSystem.analysis.psMethod = kPSFixedRisk;
        return static_cast<QWidget*>(new MarketSystemOptimisationDlg(*SampleDoc(), nullptr, {}));
    });
    shots.emplace_back(QStringLiteral("optimize_position_sizing_in_progress"), [] {
        // This shot sets a different method before its run, because the method stays on the shared
        // document between shots.
        SampleDoc()->marketSystem.analysis.psMethod = kPSFixedSize;
        auto* dlg = new testing::HeldOptimisationDlg(*SampleDoc(), nullptr, {});
        // Starts the run, then handles events in 5 ms slices until it stops or reaches 5 trials;
        // refreshProgress then draws the progress made so far into the picture.
        dlg->optimize();
        while (dlg->running() && dlg->trials < 5)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        dlg->refreshProgress();
        return static_cast<QWidget*>(dlg);
    });
    shots.emplace_back(QStringLiteral("optimize_portfolio"), []() -> QWidget* {
        app::PortDoc* doc = SamplePortfolio();
        // A null result, when no portfolio is open, makes main skip the shot.
        return doc ? new PortfolioOptimisationDlg(*doc, nullptr, {}) : nullptr;
    });
    shots.emplace_back(QStringLiteral("portfolio_trade_size"), []() -> QWidget* {
        app::PortDoc* doc = SamplePortfolio();
        if (!doc)
            return nullptr;
        auto* dlg = new PortTradeSizeDlg(*doc->portfolio);
        // Same fill-then-calculate order as the single-system trade size dialog, here with 25000
        // equity and a 95.5 entry.
        dlg->findChild<QLineEdit*>(ControlName(PortTradeSizeDlg::kEquity))->setText("25000");
        dlg->findChild<QLineEdit*>(ControlName(PortTradeSizeDlg::kEntry))->setText("95.5");
        dlg->calculate();
        return dlg;
    });
    shots.emplace_back(QStringLiteral("parameter_studies"), [] {
        auto* dlg =
            new ParameterStudiesDlg(std::make_unique<MarketSystem>(SampleDoc()->marketSystem));
        dlg->findChild<QLineEdit*>(ControlName(ParameterStudiesDlg::kMaxX))->setText("10");
        dlg->findChild<QLineEdit*>(ControlName(ParameterStudiesDlg::kPoints))->setText("11");
        QEventLoop loop;
        // The signal is connected before plot(), and the loop runs only while the study is still
        // going, so a study that ends inside plot() does not leave exec() waiting.
        QObject::connect(dlg, &ParameterStudiesDlg::studyFinished, &loop, &QEventLoop::quit);
        dlg->plot();
        if (dlg->running())
            loop.exec();
        return static_cast<QWidget*>(dlg);
    });
}
