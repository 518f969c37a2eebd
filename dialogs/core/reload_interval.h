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
    // The status of the interval the fields were split from. An interval
    // that is not valid shows zeros and stays as it is stored until the user
    // changes a field (which makes the fields a valid interval again).
    OleDateSpan::Status stored = OleDateSpan::Status::Valid;

    bool keepsStored() const { return stored != OleDateSpan::Status::Valid; }
};

// The span rounded to the nearest second (half a second away from zero),
// then hours = 24 x days + hours of the day, minutes and seconds; each part
// carries the span's sign. An invalid or null span shows zeros and keeps
// its status in `stored`.
ReloadFields SplitReloadInterval(const OleDateSpan& span);

// hours/24 + minutes/1440 + seconds/86400 days; invalid outside
// -3615897..3615897 days. Fields that keep a stored interval that is not
// valid give a span of that status.
OleDateSpan JoinReloadInterval(const ReloadFields& f);

// The fields as read back from the controls: the three numbers, with the
// stored status of `loaded` kept while they are the numbers it showed.
ReloadFields ReadBackReloadFields(const ReloadFields& loaded, int32_t hours, int32_t minutes,
                                  int32_t seconds);

// Two intervals are the same when both are null, or both are valid and lie
// less than half a second (5.787037037037037e-6 day) apart; an invalid
// interval is the same as nothing.
bool SameReloadInterval(const OleDateSpan& a, const OleDateSpan& b);

} // namespace keq::dlg
