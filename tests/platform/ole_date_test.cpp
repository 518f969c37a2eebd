/*
 * Tests OleDate, a date held as a double count of days: day 0 is 30 December 1899 and the fraction
 * is the time of day. For a negative value the integer part picks the day and the fraction still
 * counts forwards from that day's midnight, so -1.25 is 29 December 06:00. Calendar parts are
 * taken after rounding to the nearest second. linear() maps values onto one increasing line, and
 * comparisons and arithmetic work on it, with equality allowing half a second. Null, Invalid and
 * Valid statuses carry through comparison and arithmetic. OleDateSpan, a signed length of time in
 * days, is tested at the end.
 */
#include "platform/ole_date.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace keq {
namespace {

// One second as a fraction of a day.
constexpr double kOneSecond = 1.0 / 86400.0;

// Whether `d` splits into these calendar fields, and this weekday unless
// it is -1.
::testing::AssertionResult HasParts(const OleDate& d, int year, int month, int day, int hour,
                                    int minute, int second, int dayOfWeek = -1)
{
    // An AssertionResult lets a failing case print the parts actually obtained.
    DateParts p;
    if (!d.parts(p))
        return ::testing::AssertionFailure() << "no calendar parts";
    if (p.year != year || p.month != month || p.day != day || p.hour != hour ||
        p.minute != minute || p.second != second || (dayOfWeek != -1 && p.dayOfWeek != dayOfWeek))
        return ::testing::AssertionFailure()
            << "got " << p.year << '-' << p.month << '-' << p.day << ' ' << p.hour << ':'
            << p.minute << ':' << p.second << " weekday " << p.dayOfWeek;
    return ::testing::AssertionSuccess();
}

struct PinnedDate {
    double value;
    int year, month, day, hour, minute, second, dayOfWeek;
};

// Values whose calendar meaning the framework fixes.
TEST(OleDate, PinnedValuesGiveTheFrameworkCalendarParts)
{
    // Weekdays run from 1 for Sunday to 7 for Saturday. Day 60 is 28 February 1900 and day 61 is 1
    // March, so no 29 February 1900 exists. -0.25 has integer part zero, so it is day 0 at 06:00.
    const PinnedDate cases[] = {
        {0.0, 1899, 12, 30, 0, 0, 0, 7}, // day 0, a Saturday
        {1.0, 1899, 12, 31, 0, 0, 0, 1},
        {2.0, 1900, 1, 1, 0, 0, 0, 2},
        {-1.25, 1899, 12, 29, 6, 0, 0, 6}, // time counts forwards
        {-1.75, 1899, 12, 29, 18, 0, 0, 6},
        {-0.25, 1899, 12, 30, 6, 0, 0, 7},
        {25569.0, 1970, 1, 1, 0, 0, 0, 5},
        {44270.0 + 52205.0 / 86400.0, 2021, 3, 15, 14, 30, 5, 2},
        {2958131.0, 9999, 1, 31, 0, 0, 0, 1}, // the start sentinel
        {2958465.0, 9999, 12, 31, 0, 0, 0, 6},
        {-657434.0, 100, 1, 1, 0, 0, 0, 6},
        {-657434.5, 100, 1, 1, 12, 0, 0, 6},
        {60.0, 1900, 2, 28, 0, 0, 0, 4}, // 1900 is no leap year
        {61.0, 1900, 3, 1, 0, 0, 0, 5},
        {36585.0, 2000, 2, 29, 0, 0, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const OleDate d(c.value);
        ASSERT_TRUE(d.isValid());
        EXPECT_TRUE(HasParts(d, c.year, c.month, c.day, c.hour, c.minute, c.second, c.dayOfWeek));
        EXPECT_EQ(d.year(), c.year);
        EXPECT_EQ(d.dayOfWeek(), c.dayOfWeek);

        // Compared on linear() because fromParts may write the instant on the other side of zero:
        // for -0.25 it gives 0.25.
        const OleDate back = OleDate::fromParts(c.year, c.month, c.day, c.hour, c.minute, c.second);
        ASSERT_TRUE(back.isValid());
        EXPECT_NEAR(back.linear(), d.linear(), 1e-9);
    }
}

// Every day of the valid range against a plain calendar counter: catches
// any slip of the day-number conversion, the leap rules or the weekday.
TEST(OleDate, EveryDayOfTheRangeMatchesACalendarCounter)
{
    // A separate counter for year, month, day, weekday and day of year is stepped once per day
    // from -657434 through 2958465 and must match parts() every time.
    int y = 100, m = 1, d = 1, dow = 6, doy = 1; // 1 January 100 was a Friday
    for (long day = -657434; day <= 2958465; ++day) {
        DateParts p;
        ASSERT_TRUE(OleDate(static_cast<double>(day)).parts(p)) << day;
        if (p.year != y || p.month != m || p.day != d || p.dayOfWeek != dow || p.dayOfYear != doy)
            FAIL() << "day " << day << ": got " << p.year << '-' << p.month << '-' << p.day
                   << " dow " << p.dayOfWeek << " doy " << p.dayOfYear << ", expected " << y << '-'
                   << m << '-' << d << " dow " << dow << " doy " << doy;
        // The reverse path through fromParts is checked only on every 1009th day, which still
        // spreads over the whole range.
        if (day % 1009 == 0) {
            ASSERT_EQ(OleDate::fromParts(y, m, d).value(), static_cast<double>(day));
        }
        // The weekday steps 7 back to 1; the day of year restarts only when the year changes.
        dow = dow % 7 + 1;
        ++doy;
        if (++d > DaysInMonthOf(y, m)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
                doy = 1;
            }
        }
    }
    // After 31 December 9999 the counter has moved to year 10000, which shows the loop covered the
    // whole range.
    EXPECT_EQ(y, 10000);
}

TEST(OleDate, PartsAreTakenAfterRoundingToTheNearestSecond)
{
    // Each case lies within a second of a day boundary. -0.4 s rounds forward into the new year,
    // while -0.6 s stays at 23:59:59. -1.0 - 86399.7 s is day -1 plus 86399.7 s forward, which
    // rounds to the next midnight, 30 December. -2.0 - 0.2 s is 28 December plus 0.2 s, which
    // rounds to 00:00:00.
    const double midnight2021 = OleDate::fromParts(2021, 1, 1).value();
    struct Case {
        double value;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {midnight2021 - 0.4 * kOneSecond, 2021, 1, 1, 0, 0, 0}, // rounds into the new year
        {midnight2021 - 0.6 * kOneSecond, 2020, 12, 31, 23, 59, 59},
        {midnight2021 + 0.49 * kOneSecond, 2021, 1, 1, 0, 0, 0},
        {midnight2021 + 1.5 * kOneSecond, 2021, 1, 1, 0, 0, 2}, // half a second rounds up
        {-1.0 - 86399.7 * kOneSecond, 1899, 12, 30, 0, 0, 0},   // negative day rolls forwards
        {-2.0 - 0.2 * kOneSecond, 1899, 12, 28, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_TRUE(HasParts(OleDate(c.value), c.year, c.month, c.day, c.hour, c.minute, c.second));
    }
}

TEST(OleDate, TheLastHalfSecondOfTheRangeStaysIn9999)
{
    // Even at the highest valid value, rounding to the second does not move the parts into year
    // 10000.
    const OleDate last(OleDate::kMaxValue);
    ASSERT_TRUE(last.isValid());
    EXPECT_EQ(last.year(), 9999);
    EXPECT_EQ(last.month(), 12);
    EXPECT_EQ(last.day(), 31);
    EXPECT_EQ(last.hour(), 23);
    EXPECT_EQ(last.minute(), 59);
    EXPECT_EQ(last.second(), 59);
}

TEST(OleDate, RangeAndStatus)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        bool valid;
    } cases[] = {
        {-657434.0, true}, {-657434.99, true}, {-657435.0, false}, {-657433.5, true},
        {2958465.5, true}, {2958466.0, false}, {-1e9, false},      {1e9, false},
        {nan, false},      {inf, false},       {-inf, false},      {0.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const OleDate d(c.value);
        EXPECT_EQ(d.isValid(), c.valid);
        EXPECT_EQ(d.status(), c.valid ? OleDate::Status::Valid : OleDate::Status::Invalid);
        if (!c.valid) {
            // A date that is not valid leaves the parts untouched and answers -1 from every field
            // accessor.
            DateParts p;
            p.year = 1234;
            EXPECT_FALSE(d.parts(p));
            EXPECT_EQ(p.year, 1234) << "parts must stay untouched";
            EXPECT_EQ(d.year(), -1);
            EXPECT_EQ(d.second(), -1);
        }
    }
    // A default-constructed date is Null, a status apart from Invalid.
    EXPECT_TRUE(OleDate().isNull());
    EXPECT_EQ(OleDate().year(), -1);
    EXPECT_EQ(OleDate::invalid().status(), OleDate::Status::Invalid);

    OleDate d;
    // setValue checks the range again, so a valid date can become invalid.
    d.setValue(44270.5);
    EXPECT_TRUE(d.isValid());
    d.setValue(3e6);
    EXPECT_EQ(d.status(), OleDate::Status::Invalid);
}

TEST(OleDate, FromPartsChecksEveryField)
{
    struct Case {
        int y, mo, d, h, mi, s;
        bool valid;
    } cases[] = {
        {2024, 2, 29, 0, 0, 0, true},  {2021, 2, 29, 0, 0, 0, false},
        {1900, 2, 29, 0, 0, 0, false}, {2000, 2, 29, 0, 0, 0, true},
        {2024, 2, 30, 0, 0, 0, false}, {2021, 4, 31, 0, 0, 0, false},
        {2021, 0, 1, 0, 0, 0, false},  {2021, 13, 1, 0, 0, 0, false},
        {2021, 1, 0, 0, 0, 0, false},  {99, 12, 31, 0, 0, 0, false},
        {100, 1, 1, 0, 0, 0, true},    {9999, 12, 31, 23, 59, 59, true},
        {10000, 1, 1, 0, 0, 0, false}, {2021, 1, 1, 24, 0, 0, false},
        {2021, 1, 1, 0, 60, 0, false}, {2021, 1, 1, 0, 0, 60, false},
        {2021, 1, 1, -1, 0, 0, false}, {2021, 1, 1, 0, -1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << '-' << c.mo << '-' << c.d << ' ' << c.h << ':'
                                        << c.mi << ':' << c.s);
        const OleDate d = OleDate::fromParts(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(d.isValid(), c.valid);
        if (c.valid) {
            EXPECT_TRUE(HasParts(d, c.y, c.mo, c.d, c.h, c.mi, c.s));
        } else {
            EXPECT_EQ(d.status(), OleDate::Status::Invalid);
        }
    }
    // Before day 0 the time is subtracted from the day number.
    EXPECT_DOUBLE_EQ(OleDate::fromParts(1899, 12, 29, 6).value(), -1.25);
    // After day 0 the time is added, so 30 December 18:00 is 0.75.
    EXPECT_DOUBLE_EQ(OleDate::fromParts(1899, 12, 30, 18).value(), 0.75);
}

TEST(OleDate, LinearValueCountsNegativeTimesForwards)
{
    struct Case {
        double value, linear;
    } cases[] = {
        {-1.25, -0.75}, {-1.5, -0.5}, {-1.75, -0.25}, {-2.25, -1.75},
        {-1.0, -1.0},   {0.25, 0.25}, {-0.25, 0.25},  {44270.5, 44270.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_DOUBLE_EQ(OleDate(c.value).linear(), c.linear);
        if (c.value != -0.25) { // -0.25 and 0.25 are the same instant
            EXPECT_DOUBLE_EQ(OleDate::fromLinear(c.linear), c.value);
        }
    }
    // Round-trips through fromLinear in 0.37-day steps, crossing zero.
    for (double lin = -700.0; lin < 700.0; lin += 0.37)
        EXPECT_NEAR(OleDate(OleDate::fromLinear(lin)).linear(), lin, 1e-9) << lin;
}

TEST(OleDate, ComparesWithinHalfASecondOnTheLinearValue)
{
    const OleDate base = OleDate::fromParts(2021, 3, 15, 14, 30, 5);
    const OleDate nearLater(base.value() + 0.49 * kOneSecond);
    const OleDate farLater(base.value() + 0.51 * kOneSecond);

    // Equality allows half a second, but < stays exact, so two dates can be both == and < at once.
    EXPECT_TRUE(base == nearLater);
    EXPECT_TRUE(base < nearLater) << "strict order stays exact for sorting";
    EXPECT_TRUE(nearLater >= base);
    EXPECT_TRUE(nearLater <= base) << "within half a second counts as equal";
    EXPECT_FALSE(base == farLater);
    EXPECT_TRUE(base != farLater);
    EXPECT_FALSE(farLater <= base);
    EXPECT_TRUE(farLater > base);

    // Raw doubles order these two the wrong way round.
    const OleDate midnight29(-1.0), six29(-1.25);
    // As raw doubles -1.25 is below -1.0, but 29 December 06:00 comes after midnight that day, and
    // the linear order shows it.
    EXPECT_TRUE(midnight29 < six29);
    EXPECT_TRUE(six29 > midnight29);
    EXPECT_FALSE(six29 == midnight29);
    // The same instant written on both sides of zero.
    EXPECT_TRUE(OleDate(-0.25) == OleDate(0.25));
}

TEST(OleDate, StatusDecidesEqualityAndOrderOfDatesThatAreNotValid)
{
    // Status decides before value. An invalid date equals nothing, not even itself; two nulls are
    // equal; and the order runs valid < invalid < null.
    const OleDate valid(100.0), invalid = OleDate::invalid(), null;
    EXPECT_TRUE(null == OleDate());
    EXPECT_FALSE(invalid == OleDate::invalid());
    EXPECT_FALSE(invalid == invalid);
    EXPECT_FALSE(valid == null);
    EXPECT_FALSE(valid == invalid);
    EXPECT_TRUE(valid < invalid);
    EXPECT_TRUE(invalid < null);
    EXPECT_TRUE(valid < null);
    EXPECT_FALSE(null < OleDate());
    EXPECT_TRUE(null <= OleDate());
    EXPECT_TRUE(null > valid);
}

TEST(OleDate, ArithmeticCrossesDayZero)
{
    const OleDate six29(-1.25);
    // Adding works on the linear value: -0.75 + 1 = 0.25, that is 30 December 06:00. Raw addition
    // would give -0.25, the same instant written the other way.
    const OleDate plusDay = six29 + OleDateSpan(1.0);
    EXPECT_TRUE(plusDay == OleDate(0.25));
    EXPECT_EQ(plusDay.day(), 30);
    EXPECT_EQ(plusDay.hour(), 6);

    // Linear 0.25 - 0.5 = -0.25, which is stored as -1.75, 29 December 18:00.
    const OleDate back = OleDate(0.25) - OleDateSpan(0.5);
    EXPECT_DOUBLE_EQ(back.value(), -1.75); // 29 December 18:00
    EXPECT_EQ(back.hour(), 18);

    // Differences also use linear values: 0.25 - (-0.75) = 1.0 and -0.75 - (-1.0) = 0.25.
    EXPECT_DOUBLE_EQ((OleDate(0.25) - six29).totalDays(), 1.0);
    EXPECT_DOUBLE_EQ((six29 - OleDate(-1.0)).totalDays(), 0.25);

    const OleDate d = OleDate::fromParts(2021, 3, 15, 14, 30, 5);
    // Spans are built from days, hours, minutes and seconds, and carry across midnight in both
    // directions.
    EXPECT_TRUE(d + OleDateSpan(1, 2, 3, 4) == OleDate::fromParts(2021, 3, 16, 16, 33, 9));
    EXPECT_TRUE(d - OleDateSpan(0, 14, 30, 6) == OleDate::fromParts(2021, 3, 14, 23, 59, 59));
}

TEST(OleDate, ArithmeticPropagatesStatusAndRange)
{
    const OleDate last = OleDate::fromParts(9999, 12, 31);
    // Stepping past either end of the range gives Invalid, and so does a span that overshoots far.
    EXPECT_EQ((last + OleDateSpan(1.0)).status(), OleDate::Status::Invalid);
    EXPECT_EQ((OleDate::fromParts(100, 1, 1) - OleDateSpan(1.0)).status(),
              OleDate::Status::Invalid);
    // A null date or a null span makes the result null.
    EXPECT_TRUE((OleDate() + OleDateSpan(1.0)).isNull());
    EXPECT_EQ((OleDate::invalid() + OleDateSpan(1.0)).status(), OleDate::Status::Invalid);
    EXPECT_TRUE((last + OleDateSpan::withStatus(OleDateSpan::Status::Null)).isNull());
    EXPECT_EQ((last + OleDateSpan(1e7)).status(), OleDate::Status::Invalid);

    // Subtracting a null date gives a null span even when the other side is invalid, so Null wins
    // over Invalid.
    EXPECT_EQ((last - OleDate()).status(), OleDateSpan::Status::Null);
    EXPECT_EQ((OleDate::invalid() - last).status(), OleDateSpan::Status::Invalid);
    EXPECT_EQ((OleDate::invalid() - OleDate()).status(), OleDateSpan::Status::Null);
}

TEST(OleDate, DateAndTimePartsRecombine)
{
    const OleDate d = OleDate::fromParts(2021, 3, 15, 14, 30, 5);
    EXPECT_DOUBLE_EQ(d.datePart().value(), 44270.0);
    EXPECT_NEAR(d.timePart().value(), 52205.0 / 86400.0, 1e-12);
    // For -1.25 the date part is day -1 and the time part is the forward fraction 0.25.
    EXPECT_DOUBLE_EQ(OleDate(-1.25).datePart().value(), -1.0);
    EXPECT_DOUBLE_EQ(OleDate(-1.25).timePart().value(), 0.25);
    // A time that rounds up to midnight belongs to the next day.
    const OleDate late(44270.0 + 86399.8 * kOneSecond);
    // 23:59:59.8 rounds up to midnight, so the date moves to the next day and the time part
    // becomes zero.
    EXPECT_DOUBLE_EQ(late.datePart().value(), 44271.0);
    EXPECT_DOUBLE_EQ(late.timePart().value(), 0.0);
    EXPECT_TRUE(OleDate().datePart().isNull());
    EXPECT_EQ(OleDate::invalid().timePart().status(), OleDate::Status::Invalid);
}

TEST(OleDate, NowIsAValidWholeSecond)
{
    const OleDate now = OleDate::now();
    ASSERT_TRUE(now.isValid());
    const double seconds = now.value() * 86400.0;
    // now() is a whole number of seconds, within a thousandth of a second.
    EXPECT_NEAR(seconds, std::round(seconds), 1e-3);
}

TEST(OleDate, LeapYearsAndMonthLengths)
{
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInMonthOf(2024, 2), 29);
    EXPECT_EQ(DaysInMonthOf(2023, 2), 28);
    EXPECT_EQ(DaysInMonthOf(2023, 4), 30);
    EXPECT_EQ(DaysInMonthOf(2023, 12), 31);
    // An out-of-range month gives 0 days.
    EXPECT_EQ(DaysInMonthOf(2023, 13), 0);
    EXPECT_EQ(OleDate::fromParts(2024, 12, 31).dayOfYear(), 366);
    // 2021 is no leap year, so 1 March is day 31 + 28 + 1 = 60.
    EXPECT_EQ(OleDate::fromParts(2021, 3, 1).dayOfYear(), 60);
}

// A span in days and the days, hours, minutes and seconds it should report.
struct SpanCase {
    double days;
    long d;
    int h, m, s;
};

// The span parts as the framework reports them: the span plus half a
// second away from zero, each part truncated, signed like the span.
TEST(OleDateSpan, PartsRoundToTheNearestSecond)
{
    // -1.5 days reports -1 day and -12 hours. -(3600 + 59.7) s, moved half a second away from
    // zero, is -3660.2 s, which truncates to -1 h -1 min 0 s.
    const SpanCase cases[] = {
        {1.0 + (2 * 3600 + 3 * 60 + 4) * kOneSecond, 1, 2, 3, 4},
        {0.49 * kOneSecond, 0, 0, 0, 0},
        {0.5 * kOneSecond, 0, 0, 0, 1},
        {59.6 * kOneSecond, 0, 0, 1, 0},
        {86399.6 * kOneSecond, 1, 0, 0, 0},
        {-1.5, -1, -12, 0, 0},
        {-(3600 + 59.7) * kOneSecond, 0, -1, -1, 0},
        {OleDateSpan::kMaxDays, 3615897, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        const OleDateSpan span(c.days);
        ASSERT_TRUE(span.isValid());
        EXPECT_EQ(span.days(), c.d);
        EXPECT_EQ(span.hours(), c.h);
        EXPECT_EQ(span.minutes(), c.m);
        EXPECT_EQ(span.seconds(), c.s);
    }
}

TEST(OleDateSpan, RangeTotalsAndConstruction)
{
    // A default span is valid and zero long; spans beyond ±kMaxDays or NaN are invalid.
    EXPECT_TRUE(OleDateSpan().isValid());
    EXPECT_EQ(OleDateSpan().totalDays(), 0.0);
    EXPECT_TRUE(OleDateSpan(-OleDateSpan::kMaxDays).isValid());
    EXPECT_FALSE(OleDateSpan(OleDateSpan::kMaxDays + 1.0).isValid());
    EXPECT_FALSE(OleDateSpan(std::numeric_limits<double>::quiet_NaN()).isValid());

    // Totals are the whole span in each unit: 2 days 12 hours is 2.5 days or 60 hours.
    const OleDateSpan s(2, 12, 0, 0);
    EXPECT_DOUBLE_EQ(s.totalDays(), 2.5);
    EXPECT_DOUBLE_EQ(s.totalHours(), 60.0);
    EXPECT_DOUBLE_EQ(s.totalMinutes(), 3600.0);
    EXPECT_DOUBLE_EQ(s.totalSeconds(), 216000.0);
    // Negative parts make a negative span, and each part reads back with its own sign.
    const OleDateSpan neg(-1, -6, 0, 0);
    EXPECT_DOUBLE_EQ(neg.totalDays(), -1.25);
    EXPECT_EQ(neg.hours(), -6);
}

} // namespace
} // namespace keq
