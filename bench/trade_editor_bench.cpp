// The trade editor on large lists (offscreen platform):
//   build/bench/bench/trade_editor_bench
// BM_OpenEditor: its model opening (copy of the list plus the cells of one
// screen of rows). BM_EditAndOk: one cell edited in the dialog, then OK,
// until the document's view has recalculated the system (the write-back,
// the recalculation the view posts for the next turn of the event loop,
// and the refresh that follows it); the dialog is opened and closed outside
// the timing.
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>
#include <memory>

#include "app/document_views.h"
#include "bench/gui_bench_main.h"
#include "app/keq_app.h"
#include "app/keq_doc.h"
#include "dialogs/edit_add_trades_dlg.h"
#include "dialogs/tools/core/trade_working_list.h"
#include "engine/market_system.h"
#include "framework/doc_template.h"
#include "framework/settings.h"
#include "platform/message_box_recorder.h"
#include "support/market_system_fixtures.h"

namespace {

using namespace keq;

void Fill(MarketSystem& ms, int n)
{
    std::vector<Trade> trades;
    trades.reserve(n);
    const OleDate start = OleDate::fromParts(2000, 1, 3, 9, 30, 0);
    for (int i = 0; i < n; ++i) {
        const OleDate in = OleDate(start.value() + i * 0.25);
        const OleDate out = OleDate(start.value() + i * 0.25 + 0.2);
        trades.push_back(test::T().pl((i % 7) * 50.0 - 140.0).size(1).dir(1).dates(in, out));
    }
    test::LoadFreshTrades(ms, trades, 1);
    ms.accountLcid = kLcidEnglishUS;
}

void BM_OpenEditor(benchmark::State& state)
{
    MarketSystem ms;
    Fill(ms, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto list = tools::TradeWorkingList::FromSequence(ms.sequence, ms.accountLcid);
        // One screen of rows is all a view formats.
        for (int r = 0; r < 40; ++r)
            for (int c = 0; c < tools::kEditorColumnCount; ++c)
                benchmark::DoNotOptimize(list.CellText(r, c));
    }
}
BENCHMARK(BM_OpenEditor)->Arg(100000)->Unit(benchmark::kMillisecond);

// Runs the event loop until the view has recalculated the document once
// more than `before` and nothing it posted is left.
void WaitForRecalculation(app::KEQDoc& doc, int before)
{
    while (app::ViewRecalculationCount() == before || doc.marketSystem.busy.load() != 0)
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

void BM_EditAndOk(benchmark::State& state)
{
    auto boxes = std::make_shared<MessageBoxRecorder>();
    ScopedMessageBoxService quiet(boxes);
    ui::OpenSettings()->clear();
    app::KEQApp app;
    app.initInstance({}, false);
    app.onFileNewMarketSystem();
    app::KEQDoc* doc = nullptr;
    for (ui::Document* d : app.docs()->documents())
        if (auto* k = qobject_cast<app::KEQDoc*>(d))
            doc = k;
    if (!doc) {
        state.SkipWithError("no market-system document");
        return;
    }
    Fill(doc->marketSystem, static_cast<int>(state.range(0)));
    int before = app::ViewRecalculationCount();
    doc->updateViews();
    WaitForRecalculation(*doc, before);

    int64_t recalculations = 0;
    int edit = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dlg = std::make_unique<ui::EditAddTradesDlg>(*doc);
        QAbstractItemModel* model = dlg->grid()->model();
        const QModelIndex cell = model->index(5, tools::GridProfitLoss);
        before = app::ViewRecalculationCount();
        state.ResumeTiming();

        // A different value every time, so every OK changes the system.
        model->setData(cell, QString::number(100 + (++edit % 50)), Qt::EditRole);
        dlg->accept();
        WaitForRecalculation(*doc, before);

        state.PauseTiming();
        recalculations += app::ViewRecalculationCount() - before;
        dlg.reset();
        state.ResumeTiming();
    }
    state.counters["recalculations/OK"] =
        benchmark::Counter(static_cast<double>(recalculations) / state.iterations());
    for (ui::Document* d : app.docs()->documents())
        d->setModified(false);
}
BENCHMARK(BM_EditAndOk)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunGuiBenchmarks(argc, argv);
}
