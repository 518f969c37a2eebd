// Reading a 100,000-trade list in the two-line TradeStation layout of
// locale 1033, from memory and from a file. Items are trades.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/save_file.h"
#include "trades/sequence.h"
#include "trades/text_file_fmt.h"
#include "trades/trade_list_target.h"
#include "trades/trade_text_reader.h"

namespace {

using namespace keq;

// Each trade is written as an entry line and an exit line, and both readers check that exactly
// this many trades come back.
constexpr int kTrades = 100'000;

// A minimal target for the reader: it holds the sequence read into and reports English (US) as the
// file's locale, matching the money and date forms written below.
class BenchTarget : public TradeListTarget {
public:
    // One target serves every iteration, so each read starts from whatever resetForRead leaves in
    // it.
    Sequence seq;
    Sequence& tradeList() override { return seq; }
    void resetForRead(int32_t size, int32_t keepTrades) override
    {
        seq.Resize(keepTrades, keepTrades, size);
    }
    Lcid fileLcid() const override { return kLcidEnglishUS; }
};

// -1234.5 gives whole 1234 and cents (0.5 × 100 + 0.5) → 50, and 1234 ≥ 1000 prints "($1,234.50)"
// with its quotes. Only one thousands separator is ever written.
void AppendMoney(std::string& out, double v)
{
    char buf[64];
    const double a = v < 0 ? -v : v;
    const long long whole = static_cast<long long>(a);
    const int cents = static_cast<int>((a - static_cast<double>(whole)) * 100.0 + 0.5) % 100;
    if (whole >= 1000)
        std::snprintf(buf, sizeof buf, "\"%s$%lld,%03lld.%02d%s\"", v < 0 ? "(" : "", whole / 1000,
                      whole % 1000, cents, v < 0 ? ")" : "");
    else
        std::snprintf(buf, sizeof buf, "\"%s$%lld.%02d%s\"", v < 0 ? "(" : "", whole, cents,
                      v < 0 ? ")" : "");
    out += buf;
}

// Day 3 is January 4 counted from zero. The loop removes whole months, with February lengthened in
// Gregorian leap years, until the day fits. Minute 0 gives "1/4/2021 12:00 AM"; minute 40320 (28
// days) gives day 31, which becomes "2/1/2021 12:00 AM".
void AppendDate(std::string& out, long minuteOfRun)
{
    // Minutes from 4 January 2021, 0:00.
    static const int kDaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    long day = 3 + minuteOfRun / 1440;
    int year = 2021, month = 0;
    for (;;) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const int len = kDaysIn[month] + (month == 1 && leap ? 1 : 0);
        if (day < len)
            break;
        day -= len;
        if (++month == 12) {
            month = 0;
            ++year;
        }
    }
    const int minuteOfDay = static_cast<int>(minuteOfRun % 1440);
    const int h = minuteOfDay / 60, m = minuteOfDay % 60;
    char buf[80];
    std::snprintf(buf, sizeof buf, "%d/%ld/%d %d:%02d %s", month + 1, day + 1, year,
                  h % 12 == 0 ? 12 : h % 12, m, h < 12 ? "AM" : "PM");
    out += buf;
}

const std::string& TradeList()
{
    // The text is built once, on first use, and shared by both benchmarks; about 200 bytes per
    // trade are reserved.
    static const std::string text = [] {
        std::string out;
        out.reserve(kTrades * 200);
        out +=
            "\"ES Trade List\"\r\n\"Strategy: Breakout\"\r\n\"Period: 1/4/2021 - 12/31/2052\"\r\n";
        out +=
            "\"#\",\"Type\",\"Date/Time\",\"Signal\",\"Price\",\"Symbol\",\"Qty\",\"Profit/Loss\","
            "\"Cum Profit\",\"Run-up\",\"Drawdown\",\"Efficiency\",\"Total Eff.\"\r\n";
        // A fixed seed makes the same list on every run. The shift drops the low bits, whose
        // cycles are short in a linear congruential generator.
        unsigned state = 12345;
        auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
        long minute = 0;
        double price = 3712.5, cum = 0;
        char buf[64];
        for (int n = 1; n <= kTrades; ++n) {
            const bool isLong = next() % 5 < 3;
            const int qty = 1 + static_cast<int>(next() % 3);
            // The move runs from -76 to +84 quarter points, which is -19 to +21 points. At 50 per
            // point, a remainder of 80 with quantity 2 on a long trade gives +1 point and a profit
            // of 100.
            const double exitPrice = price + (static_cast<double>(next() % 161) - 76.0) * 0.25;
            const double pl = (exitPrice - price) * 50.0 * qty * (isLong ? 1 : -1);
            cum += pl;
            std::snprintf(buf, sizeof buf, "%d,%s,", n, isLong ? "Buy" : "Sell Short");
            out += buf;
            AppendDate(out, minute);
            std::snprintf(buf, sizeof buf, ",%s,%.2f,ES,%d,", isLong ? "BO LE" : "BO SE", price,
                          qty);
            out += buf;
            AppendMoney(out, pl);
            out += ',';
            AppendMoney(out, cum);
            out += ",\"$512.50\",\"($125.00)\",48.2%,37.9%\r\n,";
            // The exit line starts with an empty trade number, and only its type, signal, date and
            // price are filled.
            out += isLong ? "Sell,BO LX," : "Buy to Cover,BO SX,";
            // Time only moves forward, 30 to 229 minutes within a trade and 10 to 69 between
            // trades, so the list is chronological, as ReadFromMemory checks.
            minute += 30 + static_cast<long>(next() % 200);
            AppendDate(out, minute);
            std::snprintf(buf, sizeof buf, ",,%.2f,,,,,,,\r\n", exitPrice);
            out += buf;
            minute += 10 + static_cast<long>(next() % 60);
            price = exitPrice;
        }
        return out;
    }();
    return text;
}

TextFileFmt Layout()
{
    TextFileFmt f;
    f.SetTradeStationPreset();
    return f;
}

void ReadFromMemory(benchmark::State& state)
{
    const std::string& text = TradeList();
    const TextFileFmt layout = Layout();
    BenchTarget target;
    for (auto _ : state) {
        // A read counts only if it returns 1, yields every trade and finds them in order.
        // Otherwise the counts go to stderr and the run stops.
        if (ReadTradesText(target, text, layout, 1, 1) != 1 || target.seq.tradeCount != kTrades ||
            !target.seq.chronological) {
            std::fprintf(stderr, "read %d trades, chronological %d, date status %d\n",
                         target.seq.tradeCount, target.seq.chronological, target.seq.dateStatus);
            state.SkipWithError("the list did not read");
            break;
        }
        benchmark::DoNotOptimize(target.seq.trades.data());
    }
    state.SetItemsProcessed(state.iterations() * kTrades);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(ReadFromMemory)->Unit(benchmark::kMillisecond);

void ReadFromDisk(benchmark::State& state)
{
    // The process id in the name keeps runs going at the same time from sharing a file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("keq_bench_trades_" + std::to_string(::getpid()) + ".csv"))
                                 .string();
    if (!SaveFileAtomically(path, TradeList(), nullptr)) {
        state.SkipWithError("could not write the temporary trade file");
        return;
    }
    const TextFileFmt layout = Layout();
    BenchTarget target;
    for (auto _ : state) {
        if (ReadTradesFile(target, path, layout, 1, 1) != 1 || target.seq.tradeCount != kTrades) {
            state.SkipWithError("the file did not read");
            break;
        }
        benchmark::DoNotOptimize(target.seq.trades.data());
    }
    state.SetItemsProcessed(state.iterations() * kTrades);
    std::error_code ec;
    // This form of remove reports failure through ec instead of throwing; it also runs after a
    // failed read, since the loop only breaks.
    std::filesystem::remove(path, ec);
}
BENCHMARK(ReadFromDisk)->Unit(benchmark::kMillisecond);

} // namespace
