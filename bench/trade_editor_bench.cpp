// The trade editor's model on large lists: opening (copy of the list plus
// the cells of one screen of rows) and one edit followed by OK (write-back
// and the recalculation the views then run).
#include <benchmark/benchmark.h>

#include "dialogs/tools/core/trade_working_list.h"
#include "dialogs/tools/core/trade_write_back.h"
#include "engine/market_system.h"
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

void BM_EditAndOk(benchmark::State& state)
{
    MarketSystem ms;
    Fill(ms, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto list = tools::TradeWorkingList::FromSequence(ms.sequence, ms.accountLcid);
        list.ApplyEdit(5, tools::GridProfitLoss, "123.5");
        tools::WriteBackTrades(ms, list, {});
        int32_t error = 0;
        benchmark::DoNotOptimize(ms.CalcEquity(error));
    }
}
BENCHMARK(BM_EditAndOk)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
