#pragma once
// OLE automation dates: days since 30 December 1899 as a double, with a
// status (valid, invalid, null). Trade files, documents and every period
// computation work in this representation, so its rules are kept exactly:
//  - the fractional part is the time of day; for negative values the time
//    still counts forwards from midnight (-1.25 is 29 Dec 1899 06:00), so
//    ordering uses the "linear" value: int part + |fraction| with the sign
//    of the int part taken into account (-1.25 -> -0.75);
//  - two dates within half a second of each other compare equal;
//  - calendar parts are taken after rounding to the nearest second;
//  - valid range: year 100 (-657434.0) to 31 Dec 9999 (2958465.99999),
//    tested on the linear value, so 1 Jan 100 12:00 (-657434.5) is valid;
//    the last half second of 9999 reports 23:59:59 rather than a year 10000.
#include <cmath>
#include <cstdint>

namespace keq {

struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
    int dayOfWeek = 0; // 1 = Sunday .. 7 = Saturday
    int dayOfYear = 0; // 1 = 1 January
};

class OleDateSpan {
public:
    enum class Status : int32_t { Valid = 0, Invalid = 1, Null = 2 };
    // The framework's span range: a span outside +-3615897 days is invalid.
    static constexpr double kMaxDays = 3615897.0;

    OleDateSpan() = default;           // valid, zero
    explicit OleDateSpan(double days); // valid, or invalid when out of range
    OleDateSpan(long days, int hours, int minutes, int seconds);
    static OleDateSpan withStatus(Status s);
    Status status() const { return status_; }
    bool isValid() const { return status_ == Status::Valid; }
    void setStatus(Status s) { status_ = s; }
    double totalDays() const { return days_; }
    double totalHours() const { return days_ * 24.0; }
    double totalMinutes() const { return days_ * 1440.0; }
    double totalSeconds() const { return days_ * 86400.0; }
    // Parts of the span after rounding to the nearest second, as the
    // framework's span type reports them (hours 0..23 etc., sign of the span).
    long days() const;
    int hours() const;
    int minutes() const;
    int seconds() const;

private:
    double days_ = 0.0;
    Status status_ = Status::Valid;
};

class OleDate {
public:
    enum class Status : int32_t { Valid = 0, Invalid = 1, Null = 2 };

    static constexpr double kMinValue = -657434.0;        // 1 January 100
    static constexpr double kMaxValue = 2958465.99999999; // 31 December 9999 23:59:59
    static constexpr double kHalfSecond = 0.5 / 86400.0;

    OleDate() = default;            // null
    explicit OleDate(double value); // valid, or invalid when out of range
    static OleDate null() { return OleDate(); }
    static OleDate invalid();
    // Invalid when a part is out of range (month 1..12, day 1..days in
    // month, hour 0..23, minute and second 0..59, year 100..9999).
    static OleDate fromParts(int year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0);
    static OleDate now(); // current local time, whole seconds

    double value() const { return value_; }
    Status status() const { return status_; }
    bool isValid() const { return status_ == Status::Valid; }
    bool isNull() const { return status_ == Status::Null; }
    void setValue(double v); // valid, or invalid when out of range
    void setStatus(Status s) { status_ = s; }

    // Value for ordering and arithmetic: the time fraction of a negative
    // date counts forwards. Inline: every date from 1900 on is its own
    // value, and the per-trade loops read many.
    double linear() const
    {
        if (value_ >= 0.0)
            return value_;
        const double whole = std::ceil(value_); // toward zero
        return whole + (whole - value_);
    }
    static double fromLinear(double linear);

    // False (parts untouched) when the date is not valid.
    bool parts(DateParts& out) const;
    int year() const; // -1 when not valid, likewise below
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    int dayOfWeek() const;
    int dayOfYear() const;
    // The date at midnight / the time of day only (day 0), both of the
    // second parts() reports, so they recombine to it.
    OleDate datePart() const;
    OleDate timePart() const;

    OleDate operator+(const OleDateSpan& s) const;
    OleDate operator-(const OleDateSpan& s) const;
    OleDateSpan operator-(const OleDate& other) const;

    // Valid dates are equal within half a second and order by linear value
    // (`<` and `>` are strict, so they sort stably; `<=` and `>=` include the
    // half-second equality). Two null dates are equal; an invalid date equals
    // nothing, itself included. Dates of different status order by status
    // (valid < invalid < null) so that sorting mixed lists stays well defined.
    bool operator==(const OleDate& o) const;
    bool operator!=(const OleDate& o) const { return !(*this == o); }
    bool operator<(const OleDate& o) const;
    bool operator>(const OleDate& o) const;
    bool operator<=(const OleDate& o) const;
    bool operator>=(const OleDate& o) const;

private:
    double value_ = 0.0;
    Status status_ = Status::Null;
};

int DaysInMonthOf(int year, int month);
bool IsLeapYear(int year);

} // namespace keq
