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
long long DaysFromCivil(long long y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

double LinearOf(double v) {
    if (v >= 0.0) return v;
    const double ip = std::ceil(v);   // toward zero
    return ip + (ip - v);
}

bool InRange(double v) {
    if (!std::isfinite(v)) return false;
    const double lin = LinearOf(v);
    return lin >= OleDate::kMinValue && lin <= OleDate::kMaxValue;
}

// The day number and second of the day after rounding to the nearest
// second. A valid date never rounds past the last second of 9999.
void SplitRounded(double v, long long& dayNumber, long long& secondOfDay) {
    const double ip = std::trunc(v);
    const double frac = std::fabs(v - ip);
    dayNumber = static_cast<long long>(ip);
    secondOfDay = std::llround(frac * static_cast<double>(kSecondsPerDay));
    if (secondOfDay >= kSecondsPerDay) {
        ++dayNumber;
        secondOfDay -= kSecondsPerDay;
    }
    if (dayNumber > kLastDay) {
        dayNumber = kLastDay;
        secondOfDay = kSecondsPerDay - 1;
    }
}

double ValueOf(long long dayNumber, long long secondOfDay) {
    const double time = static_cast<double>(secondOfDay) / static_cast<double>(kSecondsPerDay);
    const double day = static_cast<double>(dayNumber);
    return dayNumber < 0 ? day - time : day + time;
}

double RoundedSpan(double days) {
    return days + (days < 0.0 ? -OleDate::kHalfSecond : OleDate::kHalfSecond);
}

} // namespace

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonthOf(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && IsLeapYear(year)) return 29;
    return kDays[month - 1];
}

// ---- OleDateSpan -------------------------------------------------------

OleDateSpan::OleDateSpan(double days) : days_(days) {
    if (!std::isfinite(days) || std::fabs(days) > kMaxDays) status_ = Status::Invalid;
}

OleDateSpan::OleDateSpan(long days, int hours, int minutes, int seconds)
    : OleDateSpan(static_cast<double>(days) +
                  (static_cast<double>(hours) * 3600.0 + static_cast<double>(minutes) * 60.0 +
                   static_cast<double>(seconds)) / 86400.0) {}

OleDateSpan OleDateSpan::withStatus(Status s) {
    OleDateSpan span;
    span.status_ = s;
    return span;
}

long OleDateSpan::days() const {
    if (!isValid()) return 0;
    return static_cast<long>(RoundedSpan(days_));
}

int OleDateSpan::hours() const {
    if (!isValid()) return 0;
    return static_cast<int>(static_cast<long long>(RoundedSpan(days_) * 24.0) % 24);
}

int OleDateSpan::minutes() const {
    if (!isValid()) return 0;
    return static_cast<int>(static_cast<long long>(RoundedSpan(days_) * 1440.0) % 60);
}

int OleDateSpan::seconds() const {
    if (!isValid()) return 0;
    return static_cast<int>(static_cast<long long>(RoundedSpan(days_) * 86400.0) % 60);
}

// ---- OleDate -----------------------------------------------------------

OleDate::OleDate(double value) { setValue(value); }

OleDate OleDate::invalid() {
    OleDate d;
    d.status_ = Status::Invalid;
    return d;
}

void OleDate::setValue(double v) {
    value_ = v;
    status_ = InRange(v) ? Status::Valid : Status::Invalid;
}

OleDate OleDate::fromParts(int year, int month, int day, int hour, int minute, int second) {
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonthOf(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return invalid();
    const long long dayNumber = DaysFromCivil(year, month, day) - kOleEpochFromUnix;
    const long long secondOfDay = hour * 3600LL + minute * 60LL + second;
    return OleDate(ValueOf(dayNumber, secondOfDay));
}

OleDate OleDate::now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&t, &local)) return invalid();
    return fromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec);
}

double OleDate::linear() const { return LinearOf(value_); }

double OleDate::fromLinear(double linear) {
    if (linear >= 0.0) return linear;
    const double day = std::floor(linear);
    return day + (day - linear);
}

bool OleDate::parts(DateParts& out) const {
    if (!isValid()) return false;
    long long dayNumber = 0, secondOfDay = 0;
    SplitRounded(value_, dayNumber, secondOfDay);
    DateParts p;
    CivilFromDays(dayNumber + kOleEpochFromUnix, p.year, p.month, p.day);
    p.hour = static_cast<int>(secondOfDay / 3600);
    p.minute = static_cast<int>(secondOfDay / 60 % 60);
    p.second = static_cast<int>(secondOfDay % 60);
    // Day 0 (30 December 1899) was a Saturday.
    p.dayOfWeek = static_cast<int>(((dayNumber + 6) % 7 + 7) % 7) + 1;
    p.dayOfYear = static_cast<int>(dayNumber + kOleEpochFromUnix - DaysFromCivil(p.year, 1, 1)) + 1;
    out = p;
    return true;
}

namespace {
template <typename Getter>
int PartOr(const OleDate& d, Getter get) {
    DateParts p;
    return d.parts(p) ? get(p) : -1;
}
} // namespace

int OleDate::year() const { return PartOr(*this, [](const DateParts& p) { return p.year; }); }
int OleDate::month() const { return PartOr(*this, [](const DateParts& p) { return p.month; }); }
int OleDate::day() const { return PartOr(*this, [](const DateParts& p) { return p.day; }); }
int OleDate::hour() const { return PartOr(*this, [](const DateParts& p) { return p.hour; }); }
int OleDate::minute() const { return PartOr(*this, [](const DateParts& p) { return p.minute; }); }
int OleDate::second() const { return PartOr(*this, [](const DateParts& p) { return p.second; }); }
int OleDate::dayOfWeek() const { return PartOr(*this, [](const DateParts& p) { return p.dayOfWeek; }); }
int OleDate::dayOfYear() const { return PartOr(*this, [](const DateParts& p) { return p.dayOfYear; }); }

// Both halves come from the rounded parts, so that a date and its time
// recombine to the second that parts() reports.
OleDate OleDate::datePart() const {
    if (!isValid()) return *this;
    long long dayNumber = 0, secondOfDay = 0;
    SplitRounded(value_, dayNumber, secondOfDay);
    return OleDate(ValueOf(dayNumber, 0));
}

OleDate OleDate::timePart() const {
    if (!isValid()) return *this;
    long long dayNumber = 0, secondOfDay = 0;
    SplitRounded(value_, dayNumber, secondOfDay);
    return OleDate(ValueOf(0, secondOfDay));
}

OleDate OleDate::operator+(const OleDateSpan& s) const {
    if (isNull() || s.status() == OleDateSpan::Status::Null) return null();
    if (!isValid() || !s.isValid()) return invalid();
    return OleDate(fromLinear(linear() + s.totalDays()));
}

OleDate OleDate::operator-(const OleDateSpan& s) const {
    OleDateSpan negated(-s.totalDays());
    negated.setStatus(s.status());
    return *this + negated;
}

OleDateSpan OleDate::operator-(const OleDate& other) const {
    if (isNull() || other.isNull()) return OleDateSpan::withStatus(OleDateSpan::Status::Null);
    if (!isValid() || !other.isValid()) return OleDateSpan::withStatus(OleDateSpan::Status::Invalid);
    return OleDateSpan(linear() - other.linear());
}

bool OleDate::operator==(const OleDate& o) const {
    if (isValid() && o.isValid()) return std::fabs(linear() - o.linear()) < kHalfSecond;
    return isNull() && o.isNull();
}

bool OleDate::operator<(const OleDate& o) const {
    if (status_ != o.status_) return static_cast<int>(status_) < static_cast<int>(o.status_);
    if (isNull()) return false;
    return linear() < o.linear();
}

bool OleDate::operator>(const OleDate& o) const { return o < *this; }
bool OleDate::operator<=(const OleDate& o) const { return *this < o || *this == o; }
bool OleDate::operator>=(const OleDate& o) const { return *this > o || *this == o; }

} // namespace keq
