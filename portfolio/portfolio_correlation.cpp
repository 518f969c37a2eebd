// Runs test of the portfolio's closed trades and the correlation tables
// between its members.
//
// Period-return correlations: member returns per calendar day, month and
// year, with e_{-1} = S the portfolio's starting equity,
//     R_k = (endEquity_k - addWith_k - e_{k-1}) / e_{k-1} x 100   (0 when e_{k-1} = 0)
// matched by period key between two members, then Correlation of the pairs.
// Detrended correlation: both equity curves sampled by linear interpolation
// on m equally spaced dates over the common period (m = the larger point
// count), each series detrended (log10 for compounding methods), then
// Correlation.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "engine/significance_tests.h"
#include "portfolio/portfolio.h"
#include "trades/shared_functions.h"
#include "trades/trade.h"

namespace keq {

namespace {

// A deviation this small next to the magnitude of the value it comes from
// is rounding noise: an equity curve that is a straight line in time,
// sampled and detrended, leaves residuals of about 1e-14 of the equity,
// and a correlation of that noise would be a random number.
constexpr double kRoundingTolerance = 1e-9;

// ---- runs test -----------------------------------------------------------------------

// Type of the trade closed at closing number J: the member's trade the last
// simulation booked there, so the test and the portfolio's streak counts
// read the same trade; without trade maps, the combined trade at that
// order position (Regular beyond the order).
int32_t ClosedTradeType(const Portfolio& pf, int32_t J)
{
    const auto j = static_cast<std::size_t>(J);
    if (j < pf.memberOfTrade.size() && j < pf.positionInMember.size()) {
        const int32_t m = pf.memberOfTrade[j];
        if (m >= 0 && static_cast<std::size_t>(m) < pf.members.size())
            return pf.members[static_cast<std::size_t>(m)].sequence.GetTradeTypeAt(
                pf.positionInMember[j]);
    }
    return pf.combined.sequence.GetTradeTypeAt(J);
}

// ---- period returns --------------------------------------------------------------------

enum class PeriodKind { Daily, Monthly, Annual };

int32_t PeriodKey(const OleDate& date, PeriodKind kind)
{
    switch (kind) {
        case PeriodKind::Daily:
            return DateToYmd(date);
        case PeriodKind::Monthly:
            return DateToYm(date);
        case PeriodKind::Annual:
            break;
    }
    return date.year(); // -1 for a date that is not valid
}

const std::vector<PeriodRes>& PeriodRows(const MarketSystem& ms, PeriodKind kind)
{
    switch (kind) {
        case PeriodKind::Daily:
            return ms.analysis.statsAll.daily;
        case PeriodKind::Monthly:
            return ms.analysis.statsAll.monthly;
        case PeriodKind::Annual:
            break;
    }
    return ms.analysis.statsAll.annual;
}

struct PeriodReturns {
    std::vector<double> returns;
    std::vector<int32_t> keys;
};

void BuildReturns(const MarketSystem& ms, PeriodKind kind, double startingEquity,
                  PeriodReturns& out)
{
    const std::vector<PeriodRes>& rows = PeriodRows(ms, kind);
    out.returns.clear();
    out.keys.clear();
    double previous = startingEquity;
    for (const PeriodRes& row : rows) {
        const double r =
            previous != 0.0 ? (row.endEquity - row.addWith - previous) / previous * 100.0 : 0.0;
        out.returns.push_back(r);
        out.keys.push_back(PeriodKey(row.periodEnd, kind));
        previous = row.endEquity;
    }
}

// Pairs the rows of member a with those of member b that have the same key.
// For each row of a, the search in b starts after b's last matched row and
// moves on while b's key is smaller, stopping at b's last row; an unmatched
// row leaves the start where it was. When a's keys do not decrease, the
// rows a search passed are passed by the next one as well, so it resumes
// where the previous one stopped: linear in the rows, same pairs.
void MatchPeriods(const PeriodReturns& a, const PeriodReturns& b, std::vector<double>& x,
                  std::vector<double>& y)
{
    x.clear();
    y.clear();
    const std::size_t nb = b.keys.size();
    std::size_t start = 0;  // after b's last matched row
    std::size_t resume = 0; // where the last search stopped (>= start)
    bool havePrevious = false;
    int32_t previousKey = 0;
    for (std::size_t r = 0; r < a.keys.size(); ++r) {
        const int32_t key = a.keys[r];
        std::size_t q = havePrevious && key >= previousKey ? resume : start;
        havePrevious = true;
        previousKey = key;
        if (q >= nb) {
            resume = q;
            continue;
        }
        while (q + 1 < nb && b.keys[q] < key)
            ++q;
        resume = q;
        if (b.keys[q] == key) {
            x.push_back(a.returns[r]);
            y.push_back(b.returns[q]);
            start = resume = q + 1;
        }
    }
}

// ---- equity curves --------------------------------------------------------------------

// The dated equity curve of a member, as the detrended correlation samples it.
struct Curve {
    std::vector<double> dates; // linear date values of the points
    const double* equity = nullptr;
    bool fromPointOneSorted = false;
};

void BuildCurve(const MarketSystem& ms, Curve& out)
{
    const std::size_t points = std::min({static_cast<std::size_t>(std::max(ms.pointCount, 0)),
                                         ms.equityCurve.size(), ms.pointDates.size()});
    out.dates.resize(points);
    for (std::size_t k = 0; k < points; ++k)
        out.dates[k] = ms.pointDates[k].linear();
    out.equity = ms.equityCurve.data();
    // Point 0 is the earliest entry and may lie after the first exit; the
    // exits themselves are in date order on a dated list.
    out.fromPointOneSorted = points < 2 || std::is_sorted(out.dates.begin() + 1, out.dates.end());
}

// Equity at linear date x on the curve through (d_k, e_k), k the last point
// with d_k < x (0 when none, at most the second to last), extrapolating
// beyond the ends:  e_k + (e_{k+1} - e_k) / (d_{k+1} - d_k) x (x - d_k),
// slope 0 for equal dates. This is MarketSystem::GetEquityAtDate found by
// bisection: whether point 0 qualifies or not, k is 0 unless a later point
// does, so only points 1.. need to be in order.
double EquityAt(const Curve& c, double x)
{
    const std::size_t points = c.dates.size();
    std::size_t k = 0;
    if (c.fromPointOneSorted) {
        const auto lb = static_cast<std::size_t>(
            std::lower_bound(c.dates.begin() + 1, c.dates.end(), x) - c.dates.begin());
        k = lb > 1 ? lb - 1 : 0;
    } else {
        for (std::size_t i = 0; i < points; ++i)
            if (x > c.dates[i])
                k = i;
    }
    k = std::min(k, points - 2);
    const double d0 = c.dates[k];
    const double d1 = c.dates[k + 1];
    const double e0 = c.equity[k];
    const double e1 = c.equity[k + 1];
    const double slope = std::fabs(d1 - d0) > 0.0 ? (e1 - e0) / (d1 - d0) : 0.0;
    return e0 + slope * (x - d0);
}

// Members whose size does not grow with the equity are detrended linearly.
bool DetrendsInLog(int32_t method)
{
    return method != kPSFixedSize && method != kPSNone && method != kPSConstantValue;
}

} // namespace

double Correlation(std::span<const double> x, std::span<const double> y)
{
    const std::size_t m = x.size();
    if (m == 0 || y.size() < m)
        return kNoCorrelation;
    double sumX = 0.0;
    double sumY = 0.0;
    for (std::size_t k = 0; k < m; ++k) {
        sumX += x[k];
        sumY += y[k];
    }
    const double meanX = sumX / static_cast<double>(m);
    const double meanY = sumY / static_cast<double>(m);
    double sxx = 0.0;
    double syy = 0.0;
    double sxy = 0.0;
    double largestX = 0.0;
    double largestY = 0.0;
    double spreadX = 0.0;
    double spreadY = 0.0;
    for (std::size_t k = 0; k < m; ++k) {
        const double dx = x[k] - meanX;
        const double dy = y[k] - meanY;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
        largestX = std::max(largestX, std::fabs(x[k]));
        largestY = std::max(largestY, std::fabs(y[k]));
        spreadX = std::max(spreadX, std::fabs(dx));
        spreadY = std::max(spreadY, std::fabs(dy));
    }
    // A series that only varies by the rounding of its mean is constant.
    if (!(spreadX > kRoundingTolerance * largestX) || !(spreadY > kRoundingTolerance * largestY))
        return kNoCorrelation;
    if (!(sxx > 0.0 && syy > 0.0))
        return kNoCorrelation;
    // sqrt of each sum rather than of their product, which can overflow.
    const double r = sxy / (std::sqrt(sxx) * std::sqrt(syy));
    if (!std::isfinite(r))
        return kNoCorrelation;
    return std::clamp(r, -1.0, 1.0);
}

void DetrendSeries(std::span<double> values, int32_t logarithmic)
{
    const std::size_t m = values.size();
    if (m == 0)
        return;
    if (m == 1) {
        values[0] = 0.0;
        return;
    }
    const bool useLog = logarithmic != 0 &&
        std::all_of(values.begin(), values.end(), [](double v) { return v > 0.0; });
    if (useLog)
        for (double& v : values)
            v = std::log10(v);
    const double first = values[0];
    const double rise = values[m - 1] - first;
    const double steps = static_cast<double>(m - 1);
    for (std::size_t k = 0; k < m; ++k) {
        const double line = first + static_cast<double>(k) * rise / steps;
        const double residual = values[k] - line;
        const double scale = std::max(std::fabs(values[k]), std::fabs(line));
        values[k] = std::fabs(residual) > kRoundingTolerance * scale ? residual : 0.0;
    }
    values[0] = 0.0;
    values[m - 1] = 0.0;
}

void Portfolio::RunsTest(int32_t first, int32_t count, int32_t& dependency, double& confidence,
                         int32_t& runs, int32_t& winRuns, int32_t& lossRuns, double& avgWinRun,
                         double& avgLossRun) const
{
    dependency = 0;
    confidence = 0.0;
    runs = 0;
    winRuns = 0;
    lossRuns = 0;
    avgWinRun = 0.0;
    avgLossRun = 0.0;
    if (count <= 0)
        return;

    // Closing numbers exist only for the trades of the last simulation, one
    // per order position; a window reaching past them ends at the last one.
    const int64_t closed = std::min<int64_t>(
        {combined.sequence.GetOrderLength(), static_cast<int64_t>(combined.tradeUnits.size()),
         static_cast<int64_t>(combined.tradeNetProfits.size())});
    const int64_t begin = std::max<int64_t>(first, 0);
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(first) + count, closed);

    int32_t taken = 0;
    int32_t outcomes = 0;
    int32_t wins = 0;
    int32_t winRunCount = 0;
    int32_t lossRunCount = 0;
    bool lastWin = false;
    for (int64_t J = begin; J < end; ++J) {
        if (ClosedTradeType(*this, static_cast<int32_t>(J)) != TradeRegular)
            continue;
        const auto j = static_cast<std::size_t>(J);
        // An untaken Regular trade stays in the list as a loss.
        const bool win = combined.tradeNetProfits[j] > 0.0;
        if (combined.tradeUnits[j] != 0)
            ++taken;
        if (outcomes == 0 || win != lastWin)
            ++(win ? winRunCount : lossRunCount);
        lastWin = win;
        ++outcomes;
        wins += win ? 1 : 0;
    }
    if (taken < 2)
        return;

    const RunsTestResult r = RunsTestFromCounts(outcomes, wins, winRunCount, lossRunCount);
    dependency = r.dependency;
    confidence = r.confidence;
    runs = r.runs;
    winRuns = r.winRuns;
    lossRuns = r.lossRuns;
    avgWinRun = r.avgWinRun;
    avgLossRun = r.avgLossRun;
}

void Portfolio::RunDependencyAnalysis()
{
    Analysis& a = combined.analysis;
    const int32_t n = combined.sequence.GetOrderLength();
    const int32_t length = a.windowLength;
    const int64_t windows = a.slidingWindowsOn != 0
        ? std::min<int64_t>(n, std::max<int64_t>(1, static_cast<int64_t>(n) - length + 1))
        : 0;
    a.AllocateWindows(static_cast<int32_t>(windows));
    RunsTest(0, n, a.dependencySign, a.runsConfidence, a.runsTotal, a.runsOfWins, a.runsOfLosses,
             a.avgWinRunLength, a.avgLossRunLength);

    if (windows > 0 && length > 0) {
        // Each window's counts from running totals over the closed trades,
        // as RunsTest counts them: Regular trades, their wins, those with a
        // size, and the places where a run of wins or of losses begins
        // after an earlier Regular trade of the other kind.
        const int64_t closed =
            std::min<int64_t>({n, static_cast<int64_t>(combined.tradeUnits.size()),
                               static_cast<int64_t>(combined.tradeNetProfits.size())});
        const auto size = static_cast<std::size_t>(closed) + 1;
        std::vector<int32_t> regular(size, 0), wins(size, 0), taken(size, 0), winStarts(size, 0),
            lossStarts(size, 0);
        std::vector<int32_t> nextRegular(size, static_cast<int32_t>(closed));
        std::vector<char> isWin(size, 0);
        bool seen = false;
        bool lastWin = false;
        for (int64_t J = 0; J < closed; ++J) {
            const auto j = static_cast<std::size_t>(J);
            regular[j + 1] = regular[j];
            wins[j + 1] = wins[j];
            taken[j + 1] = taken[j];
            winStarts[j + 1] = winStarts[j];
            lossStarts[j + 1] = lossStarts[j];
            if (ClosedTradeType(*this, static_cast<int32_t>(J)) != TradeRegular)
                continue;
            const bool win = combined.tradeNetProfits[j] > 0.0;
            isWin[j] = win ? 1 : 0;
            ++regular[j + 1];
            wins[j + 1] += win ? 1 : 0;
            taken[j + 1] += combined.tradeUnits[j] != 0 ? 1 : 0;
            if (seen && win != lastWin)
                ++(win ? winStarts : lossStarts)[j + 1];
            seen = true;
            lastWin = win;
        }
        for (int64_t J = closed - 1; J >= 0; --J) {
            const auto j = static_cast<std::size_t>(J);
            nextRegular[j] =
                regular[j + 1] != regular[j] ? static_cast<int32_t>(J) : nextRegular[j + 1];
        }
        for (int64_t t = 0; t < windows; ++t) {
            const auto begin = static_cast<std::size_t>(std::min(t, closed));
            const auto end = static_cast<std::size_t>(std::min(t + length, closed));
            RunsTestResult r;
            if (end > begin && taken[end] - taken[begin] >= 2) {
                const auto f = static_cast<std::size_t>(nextRegular[begin]);
                const int32_t winRuns = (isWin[f] ? 1 : 0) + winStarts[end] - winStarts[f + 1];
                const int32_t lossRuns = (isWin[f] ? 0 : 1) + lossStarts[end] - lossStarts[f + 1];
                r = RunsTestFromCounts(regular[end] - regular[begin], wins[end] - wins[begin],
                                       winRuns, lossRuns);
            }
            a.windowSigns[static_cast<std::size_t>(t)] = r.dependency;
            a.windowConfidence[static_cast<std::size_t>(t)] = r.confidence;
        }
    }
    a.runsTestDone = 1;
}

void Portfolio::CalcCorrelations()
{
    dailyCorrelations.clear();
    monthlyCorrelations.clear();
    annualCorrelations.clear();
    detrendedCorrelations.clear();

    const auto n = static_cast<int32_t>(
        std::min<std::size_t>({static_cast<std::size_t>(std::max(count, 0)), members.size(),
                               static_cast<std::size_t>(settings.IncludedCount())}));
    if (n < 2)
        return;
    const auto memberCount = static_cast<std::size_t>(n);
    const std::size_t pairs = memberCount * (memberCount - 1) / 2;
    const double startingEquity = combined.analysis.startingEquity;

    std::vector<bool> dated(memberCount);
    for (std::size_t i = 0; i < memberCount; ++i)
        dated[i] = members[i].sequence.IsChronological() != 0;

    std::vector<PeriodReturns> returns(memberCount);
    std::vector<double> x;
    std::vector<double> y;

    const struct {
        PeriodKind kind;
        std::vector<ccData>* table;
    } periodTables[] = {
        {PeriodKind::Daily, &dailyCorrelations},
        {PeriodKind::Monthly, &monthlyCorrelations},
        {PeriodKind::Annual, &annualCorrelations},
    };
    for (const auto& t : periodTables) {
        for (std::size_t i = 0; i < memberCount; ++i)
            BuildReturns(members[i], t.kind, startingEquity, returns[i]);
        t.table->reserve(pairs);
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t j = i + 1; j < n; ++j) {
                ccData cell{kNoCorrelation, i, j};
                if (dated[static_cast<std::size_t>(i)] && dated[static_cast<std::size_t>(j)]) {
                    MatchPeriods(returns[static_cast<std::size_t>(i)],
                                 returns[static_cast<std::size_t>(j)], x, y);
                    cell.correlation = Correlation(x, y);
                }
                t.table->push_back(cell);
            }
        }
    }

    std::vector<Curve> curves(memberCount);
    std::vector<bool> inLog(memberCount);
    for (std::size_t i = 0; i < memberCount; ++i) {
        if (dated[i])
            BuildCurve(members[i], curves[i]);
        inLog[i] = DetrendsInLog(settings.GetMethod(static_cast<int32_t>(i)));
    }
    detrendedCorrelations.reserve(pairs);
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            ccData cell{kNoCorrelation, i, j};
            const Curve& a = curves[static_cast<std::size_t>(i)];
            const Curve& b = curves[static_cast<std::size_t>(j)];
            const bool usable = dated[static_cast<std::size_t>(i)] &&
                dated[static_cast<std::size_t>(j)] && a.dates.size() >= 2 && b.dates.size() >= 2;
            if (usable) {
                const double start = std::max(a.dates.front(), b.dates.front());
                const double end = std::min(a.dates.back(), b.dates.back());
                // Periods that do not overlap have no common dates; sampling
                // between them would correlate two extrapolations.
                if (end > start) {
                    const std::size_t m = std::max(a.dates.size(), b.dates.size());
                    const double step = (end - start) / static_cast<double>(m - 1);
                    x.resize(m);
                    y.resize(m);
                    for (std::size_t k = 0; k < m; ++k) {
                        const double at = start + static_cast<double>(k) * step;
                        x[k] = EquityAt(a, at);
                        y[k] = EquityAt(b, at);
                    }
                    DetrendSeries(x, inLog[static_cast<std::size_t>(i)] ? 1 : 0);
                    DetrendSeries(y, inLog[static_cast<std::size_t>(j)] ? 1 : 0);
                    cell.correlation = Correlation(x, y);
                }
            }
            detrendedCorrelations.push_back(cell);
        }
    }
}

} // namespace keq
