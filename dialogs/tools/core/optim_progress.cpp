/*
 * Turns a copy of the engine's progress block into the texts the two optimisation dialogs show,
 * and clamps the values typed into their settings. Both progress formatters use FormatRunTime for
 * the elapsed and remaining times, and use Fixed with a precision chosen by the sizing method or
 * the objective. The remaining text is filled only while a run is busy, so it stays empty
 * otherwise.
 */
#include "dialogs/tools/core/optim_progress.h"

#include <algorithm>
#include <cmath>

#include "engine/market_system.h"
#include "platform/c_format.h"
#include "portfolio/portfolio.h"

namespace keq::tools {

namespace {

std::string Fixed(double v, int decimals)
{
    // The precision is passed as an argument to "%.*f", so Fixed(1.23456, 3) gives "1.235".
    return CFormat("%.*f", decimals, v);
}

} // namespace

std::string FormatRunTime(const OleDateSpan& span)
{
    // Whole seconds in 64 bits: hours of a long run do not fit 32.
    const double total = std::fabs(span.totalSeconds());
    // The cap keeps llround within long long. Example: 90061 s gives 1 day, 25 % 24 = 1 h, 1501 %
    // 60 = 1 min and 1 s, so the text is "1 day 01 hr 01 min 01 sec".
    const long long secs = std::llround(std::min(total, 9.0e15));
    const long long days = secs / 86400;
    const int h = static_cast<int>(secs / 3600 % 24);
    const int m = static_cast<int>(secs / 60 % 60);
    const int s = static_cast<int>(secs % 60);
    const std::string clock = CFormat("%02d hr %02d min %02d sec", h, m, s);
    if (days == 0)
        return clock;
    return std::to_string(days) + (days == 1 ? " day " : " days ") + clock;
}

MarketOptimTexts FormatMarketOptimProgress(const OptimProgress& p, int method, int objective,
                                           bool busy)
{
    MarketOptimTexts t;
    t.iteration = std::to_string(p.iteration);
    t.window = std::to_string(p.window);
    // Method 0 shows whole numbers; every other method gets three decimals.
    const int pd = method == 0 ? 0 : 3;
    t.parameterCurrent = Fixed(p.currentParameter, pd);
    t.parameterBest = Fixed(p.bestParameter, pd);
    const int od = objective == 0 || objective == 2 ? 2 : 3;
    t.objectiveCurrent = Fixed(p.currentValue, od);
    t.objectiveBest = Fixed(p.bestValue, od);
    t.drawdownCurrent = Fixed(p.currentDrawdown, 3);
    t.drawdownBest = Fixed(p.bestDrawdown, 3);
    t.elapsed = FormatRunTime(p.elapsed);
    if (busy)
        t.remaining = p.estimateValid ? FormatRunTime(p.remaining) : kOptimEstimatingText;
    return t;
}

PortfolioOptimTexts FormatPortfolioOptimProgress(const PortOptProgress& p, int objective,
                                                 const OleDate& now, bool busy)
{
    PortfolioOptimTexts t;
    t.generation = std::to_string(p.generation);
    // Until the engine reports an improvement there are no fitness or drawdown numbers to show, so
    // all four cells read "NA".
    if (p.improved) {
        const int fd = objective == 0 ? 2 : 3;
        t.fitnessCurrent = Fixed(p.currentFitness, fd);
        t.fitnessBest = Fixed(p.bestFitness, fd);
        t.drawdownCurrent = Fixed(p.currentDrawdown, 3);
        t.drawdownBest = Fixed(p.bestDrawdown, 3);
    } else {
        t.fitnessCurrent = t.fitnessBest = t.drawdownCurrent = t.drawdownBest = "NA";
    }
    // A zero or invalid start time means no start has been recorded, so the elapsed time shows
    // zero instead of the time since the date origin.
    if (p.startTime.isValid() && p.startTime.value() != 0.0 && now.isValid())
        t.elapsed = FormatRunTime(now - p.startTime);
    else
        t.elapsed = FormatRunTime(OleDateSpan(0.0));
    if (busy)
        t.remaining = p.estimateValid ? FormatRunTime(p.remaining) : kOptimEstimatingText;
    return t;
}

int ClampWindowLength(int length, int trades)
{
    // The upper bound is max(trades, 0), so a negative trade count gives 0 rather than a clamp
    // whose high is below its low.
    return std::clamp(length, 0, std::max(trades, 0));
}

double ClampDrawdownTyped(double v)
{
    // The sign is dropped first, so -150 becomes 100 and -12.5 becomes 12.5.
    return std::min(std::fabs(v), 100.0);
}
double ClampPercentTyped(double v)
{
    return std::clamp(v, 0.0, 100.0);
}
int ClampPopulationTyped(int v)
{
    return std::max(v, 1);
}
int ClampGenerationsTyped(int v)
{
    return std::max(v, 0);
}

} // namespace keq::tools
