// Rules that change or suppress the size of a trade at its entry:
// equity-crossover rules, dependency rules (runs of wins and losses) and the
// periodic profit/loss rules, with the calendar counter they share with the
// statistics pass.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "engine/market_system.h"
#include "engine/series_stats.h"

namespace keq {

namespace {

// Units a rule adds are lots when trading in units.
double UnitScale(const AnalysisSettings& s)
{
    return s.roundLots != 0 ? static_cast<double>(s.lotSize) : 1.0;
}

// Change by percent of the base size x: an increase may not take more than
// the whole size away, a decrease never removes more than all of it.
double PercentChange(double percent, int32_t decrease, double x)
{
    return decrease != 0 ? -std::min(percent, 100.0) * x / 100.0
                         : std::max(percent, -100.0) * x / 100.0;
}

double UnitsChange(int32_t units, int32_t decrease, double unitScale)
{
    const double change = static_cast<double>(units) * unitScale;
    return decrease != 0 ? -change : change;
}

// Floor division, for week numbers of dates before a year's first Sunday
// and for the day count of years far from the present.
int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

bool IsLeap(int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Weekday of 1 January of year y, Sunday 1 .. Saturday 7, on the proleptic
// Gregorian calendar for any y (the period state starts from year 0).
int32_t NewYearWeekday(int64_t y)
{
    // Days from 1 January of year 1 (a Monday) to 1 January of y.
    const int64_t p = y - 1;
    const int64_t days = 365 * p + FloorDiv(p, 4) - FloorDiv(p, 100) + FloorDiv(p, 400);
    const int64_t mondayBased = days - 7 * FloorDiv(days, 7); // 0 = Monday
    return static_cast<int32_t>((mondayBased + 1) % 7) + 1;   // Sunday = 1
}

// Week number with weeks starting on Sunday and week 1 holding 1 January:
//   W = 1 + floor((doy + J - 2) / 7),  J = weekday of 1 January
int32_t WeekNumber(int32_t dayOfYear, int32_t janFirstWeekday)
{
    return 1 +
        static_cast<int32_t>(FloorDiv(static_cast<int64_t>(dayOfYear) + janFirstWeekday - 2, 7));
}

// Week number of 31 December of y.
int32_t LastWeekOfYear(int32_t y)
{
    return WeekNumber(IsLeap(y) ? 366 : 365, NewYearWeekday(y));
}

int32_t PeriodChange(const PeriodState& s, int32_t period)
{
    switch (period) {
        case kRulePeriodDay:
            return s.newDay;
        case kRulePeriodWeek:
            return s.weeks;
        case kRulePeriodMonth:
            return s.months;
        case kRulePeriodQuarter:
            return s.quarters;
        case kRulePeriodYear:
            return s.years;
        default:
            return 0;
    }
}

// The fields of one periodic rule, so profit and loss share one evaluation.
struct PeriodicRule {
    bool isLossRule;
    int32_t period;
    int32_t decrease;
    int32_t changeIsPercent;
    int32_t changeUnits;
    double changePercent;
    int32_t thresholdIsPercent;
    double thresholdAmount;
    double thresholdPercent;
};

bool Fires(const PeriodicRule& r, double diff, double base)
{
    if (r.isLossRule) {
        // A loss rule answers losses only, whichever way its threshold is set.
        if (!(diff < 0.0))
            return false;
        if (r.thresholdIsPercent == 0)
            return std::fabs(diff) > std::fabs(r.thresholdAmount);
        return base > 0.0 && std::fabs(diff / base) > std::fabs(r.thresholdPercent) / 100.0;
    }
    if (r.thresholdIsPercent == 0)
        return diff > r.thresholdAmount;
    return base > 0.0 && diff / base > r.thresholdPercent / 100.0;
}

// The calendar position of a date as the period counter compares it:
// year, month, quarter, day of the year, weekday of 1 January and week
// number; all -1 (week from -1, -1) when the date is not valid.
struct CalendarDay {
    int32_t year = -1;
    int32_t month = -1;
    int32_t quarter = -1;
    int32_t dayOfYear = -1;
    int32_t janFirstWeekday = -1;
    int32_t week = 0;
};

CalendarDay CalendarDayOf(const OleDate& date)
{
    CalendarDay c;
    DateParts parts;
    if (date.parts(parts)) {
        c.year = parts.year;
        c.month = parts.month;
        c.quarter = 1 + (c.month - 1) / 3;
        c.dayOfYear = parts.dayOfYear;
        // 1 January lies dayOfYear - 1 days before the date (the same
        // calendar NewYearWeekday counts, from the weekday at hand).
        c.janFirstWeekday = ((parts.dayOfWeek - parts.dayOfYear) % 7 + 7) % 7 + 1;
    }
    c.week = WeekNumber(c.dayOfYear, c.janFirstWeekday);
    return c;
}

// CountPeriodChanges for a date already placed in the calendar.
void CountChanges(const CalendarDay& c, PeriodState& state)
{
    state.newDay = 0;
    state.weeks = 0;
    state.months = 0;
    state.quarters = 0;
    state.years = 0;

    const int32_t y = c.year, m = c.month, q = c.quarter, doy = c.dayOfYear, j = c.janFirstWeekday;
    const int32_t w = c.week;
    const int32_t lastY = state.lastYear;
    const int32_t lastW = state.lastWeek;

    state.newDay = (doy != state.lastDayOfYear || y != lastY) ? 1 : 0;

    // When the new year does not begin on a Sunday, the last week of
    // December and the first week of January are one calendar week.
    const int32_t sharedWeek = j >= 2 ? 1 : 0;
    if (w == lastW && y == lastY) {
        state.weeks = 0;
    } else if (w == 1 && y == lastY + 1 && lastW == LastWeekOfYear(lastY) && sharedWeek != 0) {
        state.weeks = 0;
    } else if (w < lastW) {
        const int32_t fullYears = y - lastY < 2 ? 0 : (y - lastY - 1) * 52;
        state.weeks = fullYears + LastWeekOfYear(lastY) - lastW + w - sharedWeek;
    } else {
        state.weeks = (y - lastY) * 52 + w - lastW;
    }

    if (m != state.lastMonth || y != lastY)
        state.months = (y - lastY) * 12 + m - state.lastMonth;
    if (q != state.lastQuarter || y != lastY)
        state.quarters = (y - lastY) * 4 + q - state.lastQuarter;
    if (y != lastY)
        state.years = y - lastY;

    state.lastYear = y;
    state.lastMonth = m;
    state.lastQuarter = q;
    state.lastDayOfYear = doy;
    state.lastWeek = w;
}

} // namespace

void MarketSystem::CheckCrossoverRule(int32_t lastExit, double baseSize, double& adjustment,
                                      int32_t& skip)
{
    if (skip != 0)
        return;
    const AnalysisSettings& s = analysis;
    // Before the first exit lastExit is 0, so the first trades are compared
    // at first-pass point 1: the result of position 0 itself.
    const int32_t a = std::min(lastExit, sequence.GetOrderLength() - 1);
    const std::span<const double> curve(firstPassEquity);
    double ma = 0.0;
    if (crossoverAverage.Value(s.maType, curve, a, s.maLength, ma) == 0)
        return;
    const double c = curve[static_cast<std::size_t>(a) + 1];
    // A running window sum may differ from the direct one in its last bits;
    // when the equity lies that close to its average the side it is on is
    // decided on the direct value, so the rules fire exactly as they would
    // with a fresh average at every entry.
    const double bound = crossoverAverage.ErrorBound();
    if (bound > 0.0 && !(std::fabs(c - ma) > bound))
        MovingAverage(s.maType, curve, a, s.maLength, ma);

    if (s.stopRuleOn != 0) {
        // Trading resumes by itself once the equity is back on (or at) the
        // other side of its average.
        const bool stop = s.stopBelow != 0 ? c < ma : c > ma;
        if (stop) {
            crossoverStop = 1;
            skip = 1;
        }
        return;
    }
    if (s.increaseRuleOn != 0 && (s.increaseBelow != 0 ? c < ma : c > ma))
        adjustment = baseSize * s.increasePercent / 100.0;
    if (s.decreaseRuleOn != 0 && (s.decreaseAbove != 0 ? c > ma : c < ma))
        adjustment = -baseSize * s.decreasePercent / 100.0;
}

void MarketSystem::CheckDependencyRule(double equity, int32_t lastExit, double baseSize,
                                       double& adjustment, int32_t& skip)
{
    if (skip != 0)
        return;
    const DependRules& d = analysis.dependRules;
    const double u = UnitScale(analysis);
    const int32_t b = lastExit;
    const int32_t n = sequence.GetOrderLength();

    if (b >= 0 && b < n && static_cast<std::size_t>(b) < streakCounts.size()) {
        const auto streak = [this](int32_t j) { return streakCounts[static_cast<std::size_t>(j)]; };
        // True when any of the last m counts (not before position 0) meets `hit`.
        // Counts come from the document unchecked, so the window arithmetic
        // is done in 64 bits.
        const auto anyOfLast = [&](int32_t m, auto hit) {
            for (int64_t j = b; j > int64_t{b} - m && j >= 0; --j)
                if (hit(streak(j)))
                    return true;
            return false;
        };
        const int32_t sb = streak(b);
        bool skipTrade = false;

        // Applies one rule type. The paired loss rule runs second, so an
        // adjustment it sets replaces the first rule's (rule 9 always sets one).
        const auto apply = [&](int32_t type) {
            switch (type) {
                case kDependPositive:
                    if (sb < 0)
                        skipTrade = true;
                    break;
                case kDependNegative:
                    if (sb >= 1)
                        skipTrade = true;
                    break;
                case kDependSkipAfterWins: {
                    const int32_t need = d.skipWinCount;
                    if (anyOfLast(d.skipWinTrades, [need](int32_t k) { return k >= need; }))
                        skipTrade = true;
                    break;
                }
                case kDependSkipAfterLosses: {
                    const int64_t need = d.skipLossCount;
                    if (anyOfLast(d.skipLossTrades, [need](int32_t k) { return k <= -need; }))
                        skipTrade = true;
                    break;
                }
                case kDependUnitsAfterWins:
                    if (sb >= d.unitsWinCount)
                        adjustment = UnitsChange(d.unitsWinChange, d.unitsWinDecrease, u);
                    break;
                case kDependPercentAfterWins:
                    if (sb >= d.pctWinCount)
                        adjustment = PercentChange(d.pctWinChange, d.pctWinDecrease, baseSize);
                    break;
                case kDependUnitsAfterLosses:
                    if (sb <= -int64_t{d.unitsLossCount})
                        adjustment = UnitsChange(d.unitsLossChange, d.unitsLossDecrease, u);
                    break;
                case kDependPercentAfterLosses:
                    if (sb <= -int64_t{d.pctLossCount})
                        adjustment = PercentChange(d.pctLossChange, d.pctLossDecrease, baseSize);
                    break;
                case kDependAddUnitsAfterLoss: {
                    int64_t added = addedUnits;
                    if (sb <= -int64_t{d.addLossCount})
                        added += d.addLossUnits;
                    else if (sb > 0)
                        added -= d.addLossUnits;
                    addedUnits = static_cast<int32_t>(
                        std::clamp<int64_t>(added, 0, std::numeric_limits<int32_t>::max()));
                    adjustment = static_cast<double>(addedUnits) * u;
                    break;
                }
                default:
                    break;
            }
        };

        apply(d.type);
        switch (d.lossType) {
            case kDependSkipAfterLosses:
            case kDependUnitsAfterLosses:
            case kDependPercentAfterLosses:
            case kDependAddUnitsAfterLoss:
                apply(d.lossType);
                break;
            default:
                break;
        }
        if (skipTrade) {
            dependencySkip = 1;
            skip = 1;
        }
    }

    double periodic = 0.0;
    ApplyProfitLossRules(equity, baseSize, periodic, skip);
    adjustment += periodic;
}

void MarketSystem::InitProfitLossRules(const OleDate& firstDate, double equity)
{
    // Every pass starts here after its first pass has rewritten the curve
    // the crossover average follows.
    crossoverAverage.Reset();

    const ProfitLossRules& r = analysis.profitLossRules;
    if ((r.profitOn == 0 && r.lossOn == 0) || sequence.IsChronological() == 0)
        return;
    currentDate = firstDate;
    profitRuleBaseEquity = equity;
    lossRuleBaseEquity = equity;
    profitRuleState = PeriodState{};
    lossRuleState = PeriodState{};
    profitRuleActive = 0;
    lossRuleActive = 0;
    // Prime both states so the first trade of the first period is not a
    // period change.
    CountPeriodChanges(firstDate, profitRuleState);
    CountPeriodChanges(firstDate, lossRuleState);
}

void MarketSystem::ApplyProfitLossRules(double equity, double baseSize, double& adjustment,
                                        int32_t skip)
{
    adjustment = 0.0;
    const ProfitLossRules& r = analysis.profitLossRules;
    if ((r.profitOn == 0 && r.lossOn == 0) || sequence.IsChronological() == 0 || skip != 0)
        return;
    const double u = UnitScale(analysis);

    // Once fired, a rule keeps acting until its period changes; the first
    // trade of a period only resets the base equity. Both rules look at the
    // same date, so it is placed in the calendar once.
    const CalendarDay day = CalendarDayOf(currentDate);
    const auto evaluate = [&](const PeriodicRule& rule, PeriodState& state, double& base,
                              int32_t& active) -> double {
        CountChanges(day, state);
        if (PeriodChange(state, rule.period) != 0) {
            base = equity;
            active = 0;
            return 0.0;
        }
        if (active == 0) {
            if (!Fires(rule, equity - base, base))
                return 0.0;
            active = 1;
        }
        return rule.changeIsPercent != 0
            ? PercentChange(rule.changePercent, rule.decrease, baseSize)
            : UnitsChange(rule.changeUnits, rule.decrease, u);
    };

    double profit = 0.0;
    double loss = 0.0;
    if (r.profitOn != 0) {
        const PeriodicRule rule{false,
                                r.profitPeriod,
                                r.profitDecrease,
                                r.profitChangeIsPercent,
                                r.profitChangeUnits,
                                r.profitChangePercent,
                                r.profitThresholdIsPercent,
                                r.profitThresholdAmount,
                                r.profitThresholdPercent};
        profit = evaluate(rule, profitRuleState, profitRuleBaseEquity, profitRuleActive);
    }
    if (r.lossOn != 0) {
        const PeriodicRule rule{true,
                                r.lossPeriod,
                                r.lossDecrease,
                                r.lossChangeIsPercent,
                                r.lossChangeUnits,
                                r.lossChangePercent,
                                r.lossThresholdIsPercent,
                                r.lossThresholdAmount,
                                r.lossThresholdPercent};
        loss = evaluate(rule, lossRuleState, lossRuleBaseEquity, lossRuleActive);
    }
    adjustment = profit + loss;
}

void MarketSystem::CountPeriodChanges(const OleDate& date, PeriodState& state) const
{
    if (sequence.IsChronological() == 0)
        return;
    CountChanges(CalendarDayOf(date), state);
}

} // namespace keq
