#pragma once
// The Position Sizing sheet's values without a window: the parameter
// source and its flags, the parameters a method shows for a source, the
// crossover rules, and the apply into an analysis.
#include <array>
#include <cstdint>

namespace keq {
class Analysis;
class Sequence;
} // namespace keq

namespace keq::dlg {

// Parameter sources of the method page's list.
enum PSSource : int {
    kSourceUser = 0,            // "User Entries (below)"
    kSourceAllTrades = 1,       // "Optimization, All Trades"
    kSourceSlidingInSample = 2, // "Sliding Window Opt, In-Sample"
    kSourceSlidingOutSample = 3 // "Sliding Window Opt, Out-of-Sample"
};

// The all-trades flag gives 1; else the sliding-window flag gives 2 with
// the in-sample flag and 3 without; else 0.
int PSSourceFromFlags(const Analysis& a);
// The inverse; the in-sample flag is left alone for sources 0 and 1.
void SetPSSourceFlags(Analysis& a, int source);

using PSParams = std::array<double, 3>;

// The three parameters the method page shows for method m from `source`:
//   user entries, and always for Kelly (6) and optimal f (7): the record's
//     own parameters of m;
//   all trades: the optimum of m's all-trades record when it holds a
//     result, else zeros;
//   sliding window: the per-trade value of the side's array for the last
//     trade of the current order (trade 0 for an empty order) with the
//     record's second and third optima, when m's walk-forward record holds
//     a result with that array and the trade lies inside it; else zeros.
PSParams PSParamsForSource(const Analysis& a, const Sequence& trades, int method, int source);

// The crossover page, shared by the market-system and portfolio sheets.
struct CrossoverValues {
    int32_t stopOn = 0;
    int stopSide = 0; // 0 above, 1 below
    int32_t increaseOn = 0;
    double increasePercent = 0.0;
    int increaseSide = 0; // 0 above, 1 below
    int32_t decreaseOn = 0;
    double decreasePercent = 0.0;
    int decreaseSide = 0; // 0 below, 1 above
    int32_t maLength = 0;
    int32_t showMovingAverage = 0;
    int32_t deactivateMemberRules = 0; // portfolio page only
    int maType = 0;
};
CrossoverValues LoadCrossoverValues(const Analysis& a, int32_t showMovingAverage);
void StoreCrossoverValues(const CrossoverValues& v, Analysis& a);

// The method page as the apply sees it.
struct PSMethodValues {
    bool initialised = false; // the page's window was created
    int32_t method = 16;
    int source = kSourceUser;
    PSParams params{};
};

// Writes the crossover rules, and when the method page was shown its
// source flags, method and (for user entries) the parameters through the
// record's own clamps; then clears the Monte Carlo, significance-test and
// runs-test results flags.
void ApplyPositionSizing(const PSMethodValues& method, const CrossoverValues& crossover,
                         Analysis& a);

} // namespace keq::dlg
