#include "dialogs/core/reload_interval.h"

#include <cmath>

namespace keq::dlg {

namespace {
constexpr double kHalfSecondDays = 5.787037037037037e-6;
}

ReloadFields SplitReloadInterval(const OleDateSpan& span)
{
    if (!span.isValid()) {
        ReloadFields f;
        f.stored = span.status();
        return f;
    }
    // Whole seconds, half a second rounding away from zero. A span typed as
    // x.5 seconds comes back from days a hair below it, hence the
    // allowance of a microsecond. At most 3615897 days: the count fits.
    const double seconds = std::fabs(span.totalDays() * 86400.0);
    const long long magnitude = static_cast<long long>(std::floor(seconds + 0.5 + 1e-6));
    const long long total = span.totalDays() < 0.0 ? -magnitude : magnitude;
    ReloadFields f;
    f.hours = static_cast<int32_t>(total / 3600);
    f.minutes = static_cast<int32_t>((total % 3600) / 60);
    f.seconds = static_cast<int32_t>(total % 60);
    return f;
}

OleDateSpan JoinReloadInterval(const ReloadFields& f)
{
    if (f.keepsStored())
        return OleDateSpan::withStatus(f.stored);
    return OleDateSpan(static_cast<double>(f.hours) / 24.0 +
                       static_cast<double>(f.minutes) / 1440.0 +
                       static_cast<double>(f.seconds) / 86400.0);
}

ReloadFields ReadBackReloadFields(const ReloadFields& loaded, int32_t hours, int32_t minutes,
                                  int32_t seconds)
{
    ReloadFields f = loaded;
    f.hours = hours;
    f.minutes = minutes;
    f.seconds = seconds;
    if (hours != loaded.hours || minutes != loaded.minutes || seconds != loaded.seconds)
        f.stored = OleDateSpan::Status::Valid;
    return f;
}

bool SameReloadInterval(const OleDateSpan& a, const OleDateSpan& b)
{
    using S = OleDateSpan::Status;
    if (a.status() == S::Null && b.status() == S::Null)
        return true;
    if (!a.isValid() || !b.isValid())
        return false;
    return std::fabs(a.totalDays() - b.totalDays()) < kHalfSecondDays;
}

} // namespace keq::dlg
