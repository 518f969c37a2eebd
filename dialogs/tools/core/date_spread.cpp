/*
 * Gives trades evenly spread exit times across a date range, and entry times a fixed offset before
 * each exit. EntryOffsetDays yields that offset in days: either a chosen length or the range
 * divided into n−1 steps. SpreadDates places exits from 9:30 on the first day to 16:00 on the
 * last. DefaultDateRange and AnyTradeDated supply a starting range and tell whether trades already
 * carry dates.
 */
#include "dialogs/tools/core/date_spread.h"

#include <cmath>

namespace keq::tools {

double EntryOffsetDays(const DateRangeChoice& choice, const OleDate& start, const OleDate& end,
                       int n)
{
    // Unit 0 reads the length as minutes, 1 as hours and 2 as days. Each is split into whole days,
    // hours, minutes and seconds, dropping fractions of a second; any other unit gives 0. Example:
    // unit 1, length 1.5 gives H=1, m=30, so 1/24 + 30/1440 = 0.0625 days.
    if (choice.specifyLength) {
        const double len = choice.length;
        double d = 0, H = 0, m = 0, s = 0;
        switch (choice.unit) {
            case 0: {
                m = std::trunc(len);
                s = std::trunc((len - m) * 60.0);
                break;
            }
            case 1: {
                H = std::trunc(len);
                const double fm = (len - H) * 60.0;
                m = std::trunc(fm);
                s = std::trunc((fm - m) * 60.0);
                break;
            }
            case 2: {
                d = std::trunc(len);
                const double fh = (len - d) * 24.0;
                H = std::trunc(fh);
                const double fm = (fh - H) * 60.0;
                m = std::trunc(fm);
                s = std::trunc((fm - m) * 60.0);
                break;
            }
            default:
                break;
        }
        return H / 24.0 + d + m / 1440.0 + s / 86400.0;
    }
    if (n < 2 || !start.isValid() || !end.isValid())
        return 0.0;
    // The absolute difference allows a reversed range. Example: 10 days across n=5 trades gives
    // 2.5 days.
    return std::fabs(end.linear() - start.linear()) / (n - 1);
}

void SpreadDates(std::vector<Trade>& trades, const OleDate& start, const OleDate& end,
                 const DateRangeChoice& choice)
{
    const int n = static_cast<int>(trades.size());
    // No trades or an invalid end leaves every trade unchanged.
    if (n == 0 || !end.isValid())
        return;
    const double h = EntryOffsetDays(choice, start, end, n);
    // The first day is the earlier of start and end; an invalid start collapses the range onto the
    // end day.
    OleDate firstDay = start.isValid() ? start : end;
    if (start.isValid() && start > end)
        firstDay = end;
    // Example: a single day with n=3 gives exits at 9:30, 12:45 and 16:00, since 6.5 hours split
    // into two steps is 3.25 hours each.
    const double x0 = firstDay.datePart().linear() + (9.0 * 60 + 30) / 1440.0;
    const double x1 = end.datePart().linear() + 16.0 / 24.0;
    for (int i = 0; i < n; ++i) {
        // A single trade exits at x0, avoiding the division by n−1 = 0.
        const double exit = n == 1 ? x0 : x0 + (x1 - x0) / (n - 1) * i;
        trades[i].exitDate = OleDate(OleDate::fromLinear(exit));
        trades[i].entryDate = OleDate(OleDate::fromLinear(exit - h));
    }
}

std::pair<OleDate, OleDate> DefaultDateRange(const std::vector<Trade>& trades, const OleDate& now)
{
    // `now` stands in for either end when there are no trades or that trade's exit date is
    // invalid.
    OleDate s = now, e = now;
    if (!trades.empty()) {
        if (trades.front().exitDate.isValid())
            s = trades.front().exitDate;
        if (trades.back().exitDate.isValid())
            e = trades.back().exitDate;
    }
    return {s, e};
}

bool AnyTradeDated(const std::vector<Trade>& trades)
{
    for (const Trade& t : trades)
        if (t.entryDate.isValid() || t.exitDate.isValid())
            return true;
    return false;
}

} // namespace keq::tools
