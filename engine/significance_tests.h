#pragma once
// Significance tests on the results of an equity run, and the distribution
// functions they use.
//
// Runs test (Wald-Wolfowitz) of the outcomes of N trades, w of them wins
// and R runs:
//     A = 2 w (N - w) / N,  expected runs = A + 1,
//     variance = A (A - 1) / (N - 1),  u = R - (A + 1),
//     z = u / sqrt(variance)   (0 when u = 0; +-100 when only the variance is 0)
//     dependency = -1 (wins and losses alternate) when z > 0, else +1
//     confidence = (NormalCdf(|z|) - 0.5) x 200, in percent, never below 0.
//
// t-test of the average trade (Analysis::TestAverageTrade), N trades with
// average a and standard deviation s, df = max(0, N - rules):
//     half-width = s t*(df, level) / sqrt(N)
//     t = sqrt(N) a / s;  with s = 0: 9999 x sign(a) (0 for a = 0)
//     probability that the average trade is above 0 = inverse lookup of t.
#include <cstdint>

namespace keq {

// Standard normal cumulative probability by the polynomial approximation
// 26.2.17 of Abramowitz and Stegun (absolute error below 7.5e-8):
//     t = 1 / (1 + 0.2316419 |x|),  phi = 0.3989423 exp(-x^2 / 2)
//     P = 1 - phi t (0.3193815 + t (-0.3565638 + t (1.781478
//                    + t (-1.821256 + t 1.330274))))
//     result P for x > 0, else 1 - P.
double NormalCdf(double x);

// Student-t table lookups, one-sided, over the rows df 1..30, 40, 60, 120
// and infinity (used from df 121 on) and the levels 50, 60, 75, 90, 95,
// 97.5, 99, 99.5 and 99.95 percent; values between rows or levels are
// interpolated linearly (first in df, then in the level or in t).
enum class StudentTDirection : int32_t {
    Forward = 0, // level in percent -> critical t
    Inverse = 1, // t -> level in percent
};

// Level of the inverse lookup for a t above the table's last column.
constexpr double kStudentTBeyondTable = -100.0;
// Level of the inverse lookup for a t below minus the last column: the
// mirror of "above 99.95", so a losing system never reads as significant.
constexpr double kStudentTBelowTable = 0.05;

double StudentTLookup(int32_t degreesOfFreedom, double value, StudentTDirection direction);

// The seven results of a runs test; all 0 when the test has no result.
struct RunsTestResult {
    int32_t dependency = 0;  // +1 positive, -1 negative dependency
    double confidence = 0.0; // percent
    int32_t runs = 0;
    int32_t winRuns = 0;
    int32_t lossRuns = 0;
    double avgWinRun = 0.0;  // wins per winning run
    double avgLossRun = 0.0; // losses per losing run
};

// The runs-test statistics of an outcome list of `outcomes` entries with
// `wins` wins, `winRuns` runs of wins and `lossRuns` runs of losses (the
// caller has already decided that the list qualifies). Also used by the
// portfolio's runs test.
RunsTestResult RunsTestFromCounts(int32_t outcomes, int32_t wins, int32_t winRuns,
                                  int32_t lossRuns);

} // namespace keq
