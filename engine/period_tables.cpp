#include "engine/period_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/metric_id.h"
#include "engine/numeric.h"
#include "engine/series_stats.h"
#include "trades/shared_functions.h"

namespace keq {

namespace {

constexpr double kDaysPerYear = 365.25;

constexpr double kLastSecondOfDay = 86399.0 / 86400.0;

// The calendar day of `date` at 23:59:59.
OleDate EndOfDay(const OleDate& date)
{
    return date.datePart() + OleDateSpan(kLastSecondOfDay);
}

// exit.datePart().value() for a valid date, with the common case (a day
// from 0 on whose time of day does not round up to the next day) inline.
inline double MidnightOf(const OleDate& date)
{
    constexpr double kLastDayValue = 2958465.0; // 31 December 9999
    const double v = date.value();
    if (v >= 0.0 && v < kLastDayValue) {
        const double whole = std::trunc(v);
        if ((v - whole) * 86400.0 < 86399.5)
            return whole + 0.0; // day 0 as +0.0, as datePart gives it for -0.0
    }
    return date.datePart().value();
}

// The Sunday that starts the week of `date`, at the same time of day.
OleDate SundayOf(const OleDate& date)
{
    const int dow = date.dayOfWeek();
    return dow > 0 ? date - OleDateSpan(static_cast<double>(dow - 1)) : date;
}

// The last day of the week that starts on `sunday`: its Saturday, or the
// last day of the Sunday's year when the week runs into the next one.
OleDate WeekEnd(const OleDate& sunday)
{
    const int year = sunday.year();
    OleDate end = sunday + OleDateSpan(static_cast<double>(7 - sunday.dayOfWeek()));
    for (int k = 0; k < 7 && end.year() != year; ++k)
        end = end - OleDateSpan(1.0);
    return end;
}

// Sharpe-style ratio: (mean - rf) / sd, or the sign of the mean as +-100
// when the deviation is 0.
double SharpeOf(double mean, double deviation, double riskFreeRate)
{
    if (deviation > 0.0)
        return (mean - riskFreeRate) / deviation;
    if (mean > 0.0)
        return 100.0;
    if (mean < 0.0)
        return -100.0;
    return 0.0;
}

// The drawdown part of PeriodAccumulator::Add, after the additions and
// withdrawals are booked: a new peak, or a drawdown measured past the
// additions since the peak.
[[gnu::always_inline]] inline void TrackDrawdown(PeriodAccumulator& acc, double q)
{
    if (acc.peak <= q - acc.addWithSincePeak) {
        acc.peak = q;
        acc.addWithSincePeak = 0.0;
    } else {
        const double dd = acc.peak + acc.addWithSincePeak - q;
        const double ddPct = acc.peak == 0.0 ? 0.0 : dd * 100.0 / acc.peak;
        acc.maxDD = std::max(acc.maxDD, dd);
        acc.maxDDPct = std::max(acc.maxDDPct, ddPct);
    }
}

// PeriodAccumulator::Add on several accumulators that book the same
// position: the tests on the position are made once. `settled` is what
// joins the additions since the peak with this position: the additions and
// withdrawals of its moment, once q holds them.
template <typename... Accumulators>
[[gnu::always_inline]] inline void Accumulate(double a, bool taken, bool isAddWith, double settled,
                                              double q, Accumulators&... accs)
{
    if (isAddWith)
        ((accs.addWith += a), ...);
    if (settled != 0.0)
        ((accs.addWithSincePeak += settled), ...);
    if (taken)
        ((accs.trades += 1.0), ...);
    // Wins and losses alternate at random, so both are booked without a
    // branch: KeepIf adds +0.0 to the other side's sums, which leaves them
    // as they are (sums that start at +0.0 are never -0.0).
    const bool win = a > 0.0;
    const double profit = KeepIf(win & !isAddWith, a);
    const double loss = KeepIf((a <= 0.0) & !isAddWith, a);
    const double won = KeepIf(win & taken, 1.0);
    ((accs.grossProfit += profit), ...);
    ((accs.grossLoss += loss), ...);
    ((accs.wins += won), ...);
    (TrackDrawdown(accs, q), ...);
}

} // namespace

// ---- PeriodAccumulator ------------------------------------------------------

void PeriodAccumulator::Clear(double peakEquity)
{
    *this = PeriodAccumulator();
    peak = peakEquity;
}

void PeriodAccumulator::Add(double a, bool taken, bool isAddWith, double q)
{
    Accumulate(a, taken, isAddWith, isAddWith ? a : 0.0, q, *this);
}

void PeriodAccumulator::CloseRow(PeriodRes& row, double endEquity) const
{
    row.endEquity = endEquity;
    row.trades = trades;
    row.maxDD = maxDD;
    row.maxDDPct = maxDDPct;
    row.addWith = addWith;
    if (grossProfit > 0.0)
        row.profitFactor = grossLoss != 0.0 ? grossProfit / std::fabs(grossLoss) : 100.0;
    else
        row.profitFactor = 0.0;
    row.winPct = trades >= 1.0 ? wins * 100.0 / trades : 0.0;
}

// ---- PeriodTables -------------------------------------------------------------

PeriodTables::PeriodTables(const MarketSystem& system, PerfStats& all, PerfStats& longStats,
                           PerfStats& shortStats, bool withSides)
    : system_(system),
      all_(all), sides_{withSides ? &longStats : nullptr, withSides ? &shortStats : nullptr},
      sideRecords_{&longStats, &shortStats}
{
}

PeriodTables::TradingPeriod PeriodTables::TradingPeriodOf(const OleDate& first, const OleDate& last)
{
    TradingPeriod p;
    p.total = last.linear() - first.linear();
    const double rounded = p.total + (p.total < 0.0 ? -OleDate::kHalfSecond : OleDate::kHalfSecond);
    p.days = std::trunc(rounded * 24.0) / 24.0;
    p.years = p.days / kDaysPerYear;
    p.months = p.days / kDaysPerYear * 12.0;
    p.weeks = p.days / 7.0 + 1.0;
    return p;
}

void PeriodTables::Begin()
{
    const Sequence& seq = system_.sequence;
    startEquity_ = system_.GetEquityAt(0);
    riskFreeRate_ = system_.analysis.riskFreeRate;
    first_ = system_.pointDates.empty() ? OleDate() : system_.pointDates[0];
    active_ = first_.isValid();
    EmptyTables();
    if (!active_)
        return;

    // Lengths of the trading period. The day count keeps whole hours, after
    // half a second of rounding away from zero.
    const TradingPeriod period = TradingPeriodOf(first_, seq.GetExitDate(seq.lastIndex));
    all_.values[kTotalTradingPeriod] = period.total;
    for (PerfStats* s : {&all_, sideRecords_[0], sideRecords_[1]}) {
        s->values[kDaysInPeriod] = period.days;
        s->values[kYearsInPeriod] = period.years;
        s->values[kMonthsInPeriod] = period.months;
        s->values[kWeeksInPeriod] = period.weeks;
    }

    firstYear_ = first_.year();
    firstMonth_ = first_.month();
    counter_ = PeriodState();
    system_.CountPeriodChanges(first_, counter_);
    lastDay_ = first_.datePart().value();
    nextBoundary_ = NextBoundary(lastDay_);
    dayRow_ = weekRow_ = monthRow_ = yearRow_ = 0;
    day_.Clear(startEquity_);
    week_.Clear(startEquity_);
    month_.Clear(startEquity_);
    year_.Clear(startEquity_);
    sideAddWith_[0] = sideAddWith_[1] = 0.0;
    dayReference_ = first_.datePart();
    weekStart_ = SundayOf(first_);
    monthStartEquity_ = startEquity_;
    monthSlots_.fill(0.0);
    addWithPending_ = 0.0;
    anyBooked_ = false;
}

PeriodRes& PeriodTables::DayRow()
{
    if (all_.daily.size() <= static_cast<std::size_t>(dayRow_))
        all_.daily.resize(static_cast<std::size_t>(dayRow_) + 1);
    return all_.daily[static_cast<std::size_t>(dayRow_)];
}

PeriodRes& PeriodTables::WeekRow()
{
    if (all_.weekly.size() <= static_cast<std::size_t>(weekRow_))
        all_.weekly.resize(static_cast<std::size_t>(weekRow_) + 1);
    return all_.weekly[static_cast<std::size_t>(weekRow_)];
}

// Row `index` of a monthly table, the rows up to it added first. Month k
// counts from the month of F; the all-trades rows end on the last day of
// their month at 23:59:59, the side rows keep a null end.
PeriodRes& PeriodTables::MonthRow(PerfStats& stats, int64_t index)
{
    std::vector<PeriodRes>& table = stats.monthly;
    while (table.size() <= static_cast<std::size_t>(index)) {
        PeriodRes row;
        if (&stats == &all_) {
            const int64_t m0 = firstMonth_ - 1 + static_cast<int64_t>(table.size());
            const int year = firstYear_ + static_cast<int>(m0 / 12);
            const int month = static_cast<int>(m0 % 12) + 1;
            const int lastDay = DaysInMonth(OleDate::fromParts(year, month, 1));
            row.periodEnd = lastDay > 0 ? OleDate::fromParts(year, month, lastDay, 23, 59, 59)
                                        : OleDate::invalid();
        }
        table.push_back(row);
    }
    return table[static_cast<std::size_t>(index)];
}

// Row `index` of the annual table: 31 December of the year of F + index.
PeriodRes& PeriodTables::YearRow(int64_t index)
{
    std::vector<PeriodRes>& table = all_.annual;
    while (table.size() <= static_cast<std::size_t>(index)) {
        PeriodRes row;
        row.periodEnd =
            OleDate::fromParts(firstYear_ + static_cast<int>(table.size()), 12, 31, 23, 59, 59);
        table.push_back(row);
    }
    return table[static_cast<std::size_t>(index)];
}

void PeriodTables::AddPosition(const OleDate& exit, double a, double h, double q, bool taken,
                               bool isAddWith, bool settles, double longEquity, double shortEquity)
{
    if (!active_ || !exit.isValid())
        return;
    anyBooked_ = true;
    lastBookedExit_ = exit;
    if (isAddWith)
        addWithPending_ += a;
    double settled = 0.0;
    if (settles) {
        settled = addWithPending_;
        addWithPending_ = 0.0;
    }

    // The counter can report nothing but a new day for a later date before
    // the next Sunday and the next first of a month, and nothing at all for
    // the same day; such dates leave its state as it is.
    const double day = MidnightOf(exit);
    int32_t newDay = 0, weeks = 0, months = 0, years = 0;
    if (day == lastDay_) {
        // same calendar day
    } else if (day > lastDay_ && day < nextBoundary_) {
        newDay = 1;
    } else {
        system_.CountPeriodChanges(exit, counter_);
        newDay = counter_.newDay;
        weeks = counter_.weeks;
        months = counter_.months;
        years = counter_.years;
        nextBoundary_ = NextBoundary(day);
    }
    lastDay_ = day;

    // Each close reads only its own table's running figures (and the year
    // the month slots the month close leaves), so the position is booked
    // into all four after the closes.
    if (monthlyOnly_) {
        if (months > 0)
            CloseMonth(months, h, longEquity, shortEquity);
        Accumulate(a, taken, isAddWith, settled, q, month_);
        return;
    }
    if (newDay) {
        CloseDay(dayReference_ + OleDateSpan(kLastSecondOfDay), h);
        dayReference_ = OleDate(day);
    }
    if (weeks != 0) {
        CloseWeek(EndOfDay(WeekEnd(weekStart_)), h);
        weekStart_ = SundayOf(exit);
    }
    // A date before the last one (a list out of date order) moves no
    // period back.
    if (months > 0)
        CloseMonth(months, h, longEquity, shortEquity);
    if (years > 0)
        CloseYear(years, h);
    Accumulate(a, taken, isAddWith, settled, q, day_, week_, month_, year_);
}

void PeriodTables::MomentSettled(const OleDate& exit, double q)
{
    if (!active_ || !exit.isValid())
        return;
    // The moment's own rows: every position booked in it is in them, and a
    // moment nothing booked in leaves the equity where the rows last saw it,
    // so measuring it again changes nothing. (Monthly-only runs read only
    // the month's.)
    for (PeriodAccumulator* acc : {&day_, &week_, &month_, &year_}) {
        acc->addWithSincePeak += addWithPending_;
        TrackDrawdown(*acc, q);
    }
    addWithPending_ = 0.0;
}

// The first day after `day` (a midnight value) on which the counter can see
// more than a new day: the next Sunday or the first of the next month of
// the last date it was fed, whichever comes first.
double PeriodTables::NextBoundary(double day) const
{
    const int64_t d = static_cast<int64_t>(day);
    const int dow = static_cast<int>(((d + 6) % 7 + 7) % 7) + 1; // day 0 was a Saturday
    const double nextSunday = day + (8 - dow);
    const int32_t y = counter_.lastYear;
    const int32_t m = counter_.lastMonth;
    const OleDate nextMonth = OleDate::fromParts(m >= 12 ? y + 1 : y, m >= 12 ? 1 : m + 1, 1);
    return nextMonth.isValid() ? std::min(nextSunday, nextMonth.value()) : nextSunday;
}

void PeriodTables::AddSideAddWith(int side, double amount)
{
    if (side == 0 || side == 1)
        sideAddWith_[side] += amount;
}

void PeriodTables::CloseDay(const OleDate& periodEnd, double endEquity)
{
    PeriodRes& row = DayRow();
    day_.CloseRow(row, endEquity);
    row.periodEnd = periodEnd;
    day_.Clear(endEquity);
    ++dayRow_;
}

void PeriodTables::CloseWeek(const OleDate& periodEnd, double endEquity)
{
    PeriodRes& row = WeekRow();
    week_.CloseRow(row, endEquity);
    row.periodEnd = periodEnd;
    week_.Clear(endEquity);
    ++weekRow_;
}

void PeriodTables::CloseMonth(int32_t monthsPassed, double endEquity, double longEquity,
                              double shortEquity)
{
    const double sideEquity[2] = {longEquity, shortEquity};
    month_.CloseRow(MonthRow(all_, monthRow_), endEquity);
    for (int s = 0; s < 2; ++s) {
        if (sides_[s] == nullptr)
            continue;
        PeriodRes& row = MonthRow(*sides_[s], monthRow_);
        row.endEquity = sideEquity[s];
        // The side equity holds no other side's entries, so its return
        // takes out only what was booked into it.
        row.addWith = sideAddWith_[s];
        sideAddWith_[s] = 0.0;
    }
    // Months without trades carry the equity forward.
    for (int32_t j = 1; j < monthsPassed; ++j) {
        MonthRow(all_, monthRow_ + j).endEquity = endEquity;
        for (int s = 0; s < 2; ++s)
            if (sides_[s] != nullptr)
                MonthRow(*sides_[s], monthRow_ + j).endEquity = sideEquity[s];
    }
    if (monthStartEquity_ > 0.0) {
        const int slot = static_cast<int>((firstMonth_ - 1 + monthRow_) % 12);
        monthSlots_[slot] =
            (endEquity - month_.addWith - monthStartEquity_) * 100.0 / monthStartEquity_;
    }
    month_.Clear(endEquity);
    monthRow_ += monthsPassed;
    monthStartEquity_ = endEquity;
}

void PeriodTables::CloseYear(int32_t yearsPassed, double endEquity)
{
    PeriodRes& row = YearRow(yearRow_);
    year_.CloseRow(row, endEquity);
    row.sharpe = YearSharpe(monthSlots_, riskFreeRate_);
    for (int32_t j = 1; j < yearsPassed; ++j)
        YearRow(yearRow_ + j).endEquity = endEquity;
    year_.Clear(endEquity);
    yearRow_ += yearsPassed;
    monthSlots_.fill(0.0);
}

void PeriodTables::EmptyTables()
{
    all_.annual.clear();
    all_.monthly.clear();
    all_.weekly.clear();
    all_.daily.clear();
    for (PerfStats* s : sides_)
        if (s != nullptr)
            s->monthly.clear();
}

void PeriodTables::Finish(double finalEquity, double longEquity, double shortEquity,
                          std::vector<double>& scratch, std::size_t offset)
{
    if (!active_ || !anyBooked_) {
        // Nothing was booked: no period holds a trade. The side tables stay
        // empty too, or a row of zeros would read as a month of -100 %.
        EmptyTables();
    } else {
        if (!monthlyOnly_) {
            // The last rows end at the exit of the last position they hold:
            // a trade after it that was not taken would date them on a day
            // they hold nothing of.
            CloseDay(lastBookedExit_, finalEquity);
            CloseWeek(lastBookedExit_, finalEquity);
        }

        const double sideEquity[2] = {longEquity, shortEquity};
        month_.CloseRow(MonthRow(all_, monthRow_), finalEquity);
        for (int s = 0; s < 2; ++s) {
            if (sides_[s] == nullptr)
                continue;
            PeriodRes& row = MonthRow(*sides_[s], monthRow_);
            row.endEquity = sideEquity[s];
            row.addWith = sideAddWith_[s];
        }
        const int slot = counter_.lastMonth - 1;
        if (monthStartEquity_ > 0.0 && slot >= 0 && slot < 12)
            monthSlots_[slot] =
                (finalEquity - month_.addWith - monthStartEquity_) * 100.0 / monthStartEquity_;

        if (!monthlyOnly_) {
            PeriodRes& year = YearRow(yearRow_);
            year_.CloseRow(year, finalEquity);
            year.sharpe = YearSharpe(monthSlots_, riskFreeRate_);
        }
    }

    if (scratch.size() < offset + all_.monthly.size())
        scratch.resize(offset + all_.monthly.size());
    double sharpe = 0.0;
    double sortino = 0.0;
    MonthlyRatios(all_.monthly, startEquity_, riskFreeRate_, scratch.data() + offset, sharpe,
                  sortino);
    all_.values[kSharpeRatio] = sharpe;
    all_.values[kSortinoRatio] = sortino;
}

void PeriodTables::FinishSides(bool longHasTrades, bool shortHasTrades,
                               std::vector<double>& scratch, std::size_t offset)
{
    const bool hasTrades[2] = {longHasTrades, shortHasTrades};
    for (int s = 0; s < 2; ++s) {
        PerfStats* side = sides_[s];
        if (side == nullptr)
            continue;
        // A side without trades has no returns of its own: its ratios stay 0.
        if (active_ && hasTrades[s]) {
            if (scratch.size() < offset + side->monthly.size())
                scratch.resize(offset + side->monthly.size());
            double sharpe = 0.0;
            double sortino = 0.0;
            MonthlyRatios(side->monthly, startEquity_, riskFreeRate_, scratch.data() + offset,
                          sharpe, sortino);
            side->values[kSharpeRatio] = sharpe;
            side->values[kSortinoRatio] = sortino;
        }
        side->monthly.clear();
    }
}

void PeriodTables::MonthlyRatios(const std::vector<PeriodRes>& rows, double startEquity,
                                 double riskFreeRate, double* returns, double& sharpe,
                                 double& sortino)
{
    const int32_t count = static_cast<int32_t>(rows.size());
    double previous = startEquity;
    double downside = 0.0;
    for (int32_t k = 0; k < count; ++k) {
        const PeriodRes& row = rows[static_cast<std::size_t>(k)];
        double r = 0.0;
        if (previous > 0.0)
            r = (row.endEquity - row.addWith - previous) * 100.0 / previous;
        returns[k] = r;
        previous = row.endEquity;
        const double below = std::min(0.0, r / 100.0);
        downside += below * below;
    }
    const double mean = SeriesMean(returns, count);
    const double deviation = SampleStdDev(returns, count);
    sharpe = SharpeOf(mean, deviation, riskFreeRate);
    const double dd = count > 0 ? std::sqrt(downside / count) : 0.0;
    if (dd > 0.0)
        sortino = mean * 0.01 / dd;
    else
        sortino = mean > 0.0 ? 100.0 : 0.0;
}

double PeriodTables::YearSharpe(const std::array<double, 12>& slots, double riskFreeRate)
{
    const int32_t count = static_cast<int32_t>(slots.size());
    return SharpeOf(SeriesMean(slots.data(), count), SampleStdDev(slots.data(), count),
                    riskFreeRate);
}

} // namespace keq
