#include "platform/ole_date.h"

#include <cmath>
#include <ctime>

namespace keq {
namespace {

constexpr long long kSecondsPerDay = 86400;
// Day numbers of 1 January 100 and 31 December 9999.
constexpr long long kFirstDay = -657434;
constexpr long long kLastDay = 2958465;
// 30 December 1899 counted from 1 January 1970.
constexpr long long kOleEpochFromUnix = -25569;

// Proleptic Gregorian calendar <-> days since 1 January 1970 (H. Hinnant's
// era-based algorithms; exact for every year of the valid range).
long long DaysFromCivil(long long y, int m, int d)
{
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Days since 1 January 1970 to the calendar date, with the day of the year
// (1 = 1 January). Neri and Schneider's Euclidean affine form: the day is
// shifted by whole 400-year eras into unsigned 32-bit arithmetic, and the
// century, year, month and day follow from multiplications and shifts with
// no division by a variable. The computational year starts on 1 March, so
// February's leap day is the year's last. Exact for every day of the valid
// range (the shift keeps the arithmetic positive far beyond it).
void CivilFromDays(long long z, int& year, int& month, int& day, int& dayOfYear)
{
    constexpr uint32_t kEras = 82;
    constexpr uint32_t kShift = 719468 + 146097 * kEras;
    constexpr uint32_t kYearShift = 400 * kEras;
    const uint32_t n = static_cast<uint32_t>(z + kShift);
    const uint32_t n1 = 4 * n + 3;
    const uint32_t century = n1 / 146097;
    const uint32_t dayOfCentury = n1 % 146097 / 4;
    const uint64_t p2 = uint64_t{2939745} * (4 * dayOfCentury + 3);
    const uint32_t yearOfCentury = static_cast<uint32_t>(p2 >> 32);
    const uint32_t dayOfMarchYear = static_cast<uint32_t>(p2) / 2939745 / 4; // 0 = 1 March
    const uint32_t n3 = 2141 * dayOfMarchYear + 197913;
    const uint32_t marchMonth = n3 >> 16; // 3..14
    const bool janFeb = dayOfMarchYear >= 306;
    year = static_cast<int>(100 * century + yearOfCentury - kYearShift + (janFeb ? 1 : 0));
    month = static_cast<int>(janFeb ? marchMonth - 12 : marchMonth);
    day = static_cast<int>((n3 & 0xffff) / 2141 + 1);
    dayOfYear = janFeb ? static_cast<int>(dayOfMarchYear) - 305
                       : static_cast<int>(dayOfMarchYear) + 60 + (IsLeapYear(year) ? 1 : 0);
}

double LinearOf(double v)
{
    if (v >= 0.0)
        return v;
    const double ip = std::ceil(v); // toward zero
    return ip + (ip - v);
}

bool InRange(double v)
{
    if (!std::isfinite(v))
        return false;
    const double lin = LinearOf(v);
    return lin >= OleDate::kMinValue && lin <= OleDate::kMaxValue;
}

// The day number and second of the day after rounding to the nearest
// second (halves away from zero). A valid date never rounds past the last
// second of 9999. Only valid (finite, in range) values come here, so the
// integer conversions truncate exactly as std::trunc would, and x - [x] is
// exact, so the rounding needs no library call.
inline void SplitRounded(double v, long long& dayNumber, long long& secondOfDay)
{
    dayNumber = static_cast<long long>(v);
    const double frac = std::fabs(v - static_cast<double>(dayNumber));
    const double seconds = frac * static_cast<double>(kSecondsPerDay);
    secondOfDay = static_cast<long long>(seconds);
    if (seconds - static_cast<double>(secondOfDay) >= 0.5)
        ++secondOfDay;
    if (secondOfDay >= kSecondsPerDay) {
        ++dayNumber;
        secondOfDay -= kSecondsPerDay;
    }
    if (dayNumber > kLastDay) {
        dayNumber = kLastDay;
        secondOfDay = kSecondsPerDay - 1;
    }
}

double ValueOf(long long dayNumber, long long secondOfDay)
{
    const double time = static_cast<double>(secondOfDay) / static_cast<double>(kSecondsPerDay);
    const double day = static_cast<double>(dayNumber);
    return dayNumber < 0 ? day - time : day + time;
}

double RoundedSpan(double days)
{
    return days + (days < 0.0 ? -OleDate::kHalfSecond : OleDate::kHalfSecond);
}

} // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonthOf(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && IsLeapYear(year))
        return 29;
    return kDays[month - 1];
}

// ---- OleDateSpan -------------------------------------------------------

OleDateSpan::OleDateSpan(double days) : days_(days)
{
    if (!std::isfinite(days) || std::fabs(days) > kMaxDays)
        status_ = Status::Invalid;
}

OleDateSpan::OleDateSpan(long days, int hours, int minutes, int seconds)
    : OleDateSpan(static_cast<double>(days) +
                  (static_cast<double>(hours) * 3600.0 + static_cast<double>(minutes) * 60.0 +
                   static_cast<double>(seconds)) /
                      86400.0)
{
}

OleDateSpan OleDateSpan::withStatus(Status s)
{
    OleDateSpan span;
    span.status_ = s;
    return span;
}

long OleDateSpan::days() const
{
    if (!isValid())
        return 0;
    return static_cast<long>(RoundedSpan(days_));
}

int OleDateSpan::hours() const
{
    if (!isValid())
        return 0;
    return static_cast<int>(static_cast<long long>(RoundedSpan(days_) * 24.0) % 24);
}

int OleDateSpan::minutes() const
{
    if (!isValid())
        return 0;
    return static_cast<int>(static_cast<long long>(RoundedSpan(days_) * 1440.0) % 60);
}

int OleDateSpan::seconds() const
{
    if (!isValid())
        return 0;
    return static_cast<int>(static_cast<long long>(RoundedSpan(days_) * 86400.0) % 60);
}

// ---- OleDate -----------------------------------------------------------

OleDate::OleDate(double value)
{
    setValue(value);
}

OleDate OleDate::invalid()
{
    OleDate d;
    d.status_ = Status::Invalid;
    return d;
}

void OleDate::setValue(double v)
{
    value_ = v;
    status_ = InRange(v) ? Status::Valid : Status::Invalid;
}

OleDate OleDate::fromParts(int year, int month, int day, int hour, int minute, int second)
{
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonthOf(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return invalid();
    const long long dayNumber = DaysFromCivil(year, month, day) - kOleEpochFromUnix;
    const long long secondOfDay = hour * 3600LL + minute * 60LL + second;
    return OleDate(ValueOf(dayNumber, secondOfDay));
}

OleDate OleDate::now()
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return invalid();
    return fromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec);
}

double OleDate::fromLinear(double linear)
{
    if (linear >= 0.0)
        return linear;
    const double day = std::floor(linear);
    return day + (day - linear);
}

bool OleDate::parts(DateParts& out) const
{
    if (!isValid())
        return false;
    long long dayNumber = 0, secondOfDay = 0;
    SplitRounded(value_, dayNumber, secondOfDay);
    DateParts p;
    CivilFromDays(dayNumber + kOleEpochFromUnix, p.year, p.month, p.day, p.dayOfYear);
    const int s = static_cast<int>(secondOfDay);
    p.hour = s / 3600;
    p.minute = s / 60 % 60;
    p.second = s % 60;
    // Day 0 (30 December 1899) was a Saturday.
    p.dayOfWeek = static_cast<int>(((dayNumber + 6) % 7 + 7) % 7) + 1;
    out = p;
    return true;
}

namespace {
template <typename Getter>
int PartOr(const OleDate& d, Getter get)
{
    DateParts p;
    return d.parts(p) ? get(p) : -1;
}
} // namespace

int OleDate::year() const
{
    return PartOr(*this, [](const DateParts& p) { return p.year; });
}
int OleDate::month() const
{
    return PartOr(*this, [](const DateParts& p) { return p.month; });
}
int OleDate::day() const
{
    return PartOr(*this, [](const DateParts& p) { return p.day; });
}
int OleDate::hour() const
{
    return PartOr(*this, [](const DateParts& p) { return p.hour; });
}
int OleDate::minute() const
{
    return PartOr(*this, [](const DateParts& p) { return p.minute; });
}
int OleDate::second() const
{
    return PartOr(*this, [](const DateParts& p) { return p.second; });
}
int OleDate::dayOfWeek() const
{
    return PartOr(*this, [](const DateParts& p) { return p.dayOfWeek; });
}
int OleDate::dayOfYear() const
{
    return PartOr(*this, [](const DateParts& p) { return p.dayOfYear; });
}

// Both halves come from the rounded parts, so that a date and its time
// recombine to the second that parts() reports.
OleDate OleDate::datePart() const
{
    if (!isValid())
        return *this;
    // The day SplitRounded gives, without the second of the day: rounding
    // moves to the next day exactly when the time is at least 86399.5 s.
    long long dayNumber = static_cast<long long>(value_);
    const double frac = std::fabs(value_ - static_cast<double>(dayNumber));
    if (frac * static_cast<double>(kSecondsPerDay) >= static_cast<double>(kSecondsPerDay) - 0.5)
        ++dayNumber;
    if (dayNumber > kLastDay)
        dayNumber = kLastDay;
    // A whole day of the valid range is itself valid.
    OleDate d;
    d.value_ = ValueOf(dayNumber, 0);
    d.status_ = Status::Valid;
    return d;
}

OleDate OleDate::timePart() const
{
    if (!isValid())
        return *this;
    long long dayNumber = 0, secondOfDay = 0;
    SplitRounded(value_, dayNumber, secondOfDay);
    return OleDate(ValueOf(0, secondOfDay));
}

OleDate OleDate::operator+(const OleDateSpan& s) const
{
    if (isNull() || s.status() == OleDateSpan::Status::Null)
        return null();
    if (!isValid() || !s.isValid())
        return invalid();
    return OleDate(fromLinear(linear() + s.totalDays()));
}

OleDate OleDate::operator-(const OleDateSpan& s) const
{
    OleDateSpan negated(-s.totalDays());
    negated.setStatus(s.status());
    return *this + negated;
}

OleDateSpan OleDate::operator-(const OleDate& other) const
{
    if (isNull() || other.isNull())
        return OleDateSpan::withStatus(OleDateSpan::Status::Null);
    if (!isValid() || !other.isValid())
        return OleDateSpan::withStatus(OleDateSpan::Status::Invalid);
    return OleDateSpan(linear() - other.linear());
}

bool OleDate::operator==(const OleDate& o) const
{
    if (isValid() && o.isValid())
        return std::fabs(linear() - o.linear()) < kHalfSecond;
    return isNull() && o.isNull();
}

bool OleDate::operator<(const OleDate& o) const
{
    if (status_ != o.status_)
        return static_cast<int>(status_) < static_cast<int>(o.status_);
    if (isNull())
        return false;
    return linear() < o.linear();
}

bool OleDate::operator>(const OleDate& o) const
{
    return o < *this;
}
bool OleDate::operator<=(const OleDate& o) const
{
    return *this < o || *this == o;
}
bool OleDate::operator>=(const OleDate& o) const
{
    return *this > o || *this == o;
}

} // namespace keq
