#pragma once
// Random trades from summary statistics (percent winners, average and
// largest win and loss), drawn with a 15-bit generator exactly as the C
// runtime's rand() would give them, so a seed fixes the trades.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace keq {
class MarketSystem;
struct TextFileFmt;
} // namespace keq

namespace keq::tools {

// Integers 0..32767.
class Random15 {
public:
    virtual ~Random15() = default;
    virtual int Next() = 0;
};

// The C runtime's generator: state = state x 214013 + 2531011,
// value = (state >> 16) & 0x7FFF. One instance per thread.
class CrtLcg15 final : public Random15 {
public:
    explicit CrtLcg15(uint32_t seed) : state_(seed) { }
    int Next() override;

private:
    uint32_t state_;
};

struct TradeStatistics {
    int count = 0;
    double percentWinners = 0.0;
    double averageWin = 0.0;
    double largestWin = 0.0;
    double averageLoss = 0.0;
    double largestLoss = 0.0;
};

// The band values are drawn from: d = largest - average; when d > average
// the band is cut at zero (low 0), else low = average - d; it starts at
// min(low, largest) and is |largest - low| wide.
struct DrawBand {
    double start = 0.0;
    double width = 0.0;
    bool cut = false;
};
DrawBand MakeDrawBand(double average, double largest);

// At most this many value draws for one trade.
constexpr int kMaxDrawsPerTrade = 32768;

// One value per trade, in trade order (wins positive, losses negative). The
// amounts of `stats` become their absolute values. Per trade: draw r; a win
// when percent / 100 x 32768 > r; then draw u, v = width x u / 32767 + start,
// drawing again while the band is cut, the running mean of accepted values
// of that side is above its average and v is above it (at most
// kMaxDrawsPerTrade draws). `progress(done)` is called every 1024 trades;
// a cancel flag set meanwhile stops the run and returns false (out then
// holds the trades generated so far).
bool GenerateTradeResults(TradeStatistics& stats, Random15& rng, std::vector<double>& out,
                          const std::atomic<int>* cancel = nullptr,
                          const std::function<void(int)>& progress = {});

// Counts above this generate on a worker with progress and Cancel.
constexpr int kGenerateOnWorkerAbove = 20000;

// The command's steps after the dialog: the list replaced by (append 0) or
// extended with (append 1) one Regular trade per value, P/L given, no risk,
// size `size`, long, undated; not chronological; layout codes 6 and 8 added
// where missing; trades unsaved and every stored result invalid. Returns
// true when the system had neither trades nor risk entries before (the
// equity table is then opened).
bool ApplyGeneratedTrades(MarketSystem& system, const std::vector<double>& values, int size,
                          int append);

// Appends `code` to the layout when it does not hold it yet. A layout
// already at its column limit takes no more: the user is told that the
// column's values will not reach the trades file, and false is returned.
bool AppendColumnCode(TextFileFmt& layout, int32_t code);

} // namespace keq::tools
