#pragma once
// The automatic-reload interval as the settings sheets show it: three
// fields, hours (which may exceed 23), minutes and seconds, over a span of
// days.
#include <cstdint>

#include "platform/ole_date.h"

namespace keq::dlg {

struct ReloadFields {
    int32_t hours = 0; // whole days x 24 + hours of the day
    int32_t minutes = 0;
    int32_t seconds = 0;
};

// The span rounded to the nearest second (half a second away from zero),
// then hours = 24 x days + hours of the day, minutes and seconds; each part
// carries the span's sign. An invalid or null span shows zeros.
ReloadFields SplitReloadInterval(const OleDateSpan& span);

// hours/24 + minutes/1440 + seconds/86400 days; invalid outside
// -3615897..3615897 days.
OleDateSpan JoinReloadInterval(const ReloadFields& f);

// Two intervals are the same when both are null, or both are valid and lie
// less than half a second (5.787037037037037e-6 day) apart; an invalid
// interval is the same as nothing.
bool SameReloadInterval(const OleDateSpan& a, const OleDateSpan& b);

} // namespace keq::dlg
