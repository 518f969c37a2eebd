// The calendar day of a date as datePart and parts take it: both round to
// the nearest second first, so a time in the last half second of a day
// belongs to the next day, on either side of day 0 and up to the end of the
// range. datePart finds the day without the time of day, so the two must be
// checked against each other where the rounding decides.
#include "platform/ole_date.h"

#include <gtest/gtest.h>

namespace keq {
namespace {

constexpr double kSecond = 1.0 / 86400.0;

// The date at midnight of the day parts() reports.
double DayOfParts(const OleDate& d)
{
    DateParts p;
    EXPECT_TRUE(d.parts(p));
    return OleDate::fromParts(p.year, p.month, p.day).value();
}

TEST(OleDateDay, DatePartAndPartsAgreeWhereTheRoundingDecides)
{
    const double days[] = {-657434, -657433, -400000, -1000, -3,    -2,      -1,      0,      1,
                           2,       3,       36524,   36525, 44270, 1000000, 2958464, 2958465};
    // Seconds after the whole day (for negative days the time still counts
    // forwards from midnight, so the value moves away from zero).
    const double seconds[] = {0.0,     0.4,      0.5,     0.6,      43200.0, 86398.5, 86399.0,
                              86399.4, 86399.49, 86399.5, 86399.51, 86399.6, 86399.99};
    for (const double day : days) {
        for (const double s : seconds) {
            const double value = day < 0 ? day - s * kSecond : day + s * kSecond;
            const OleDate d(value);
            if (!d.isValid())
                continue;
            SCOPED_TRACE(testing::Message() << "day " << day << " + " << s << " s");
            const OleDate midnight = d.datePart();
            ASSERT_TRUE(midnight.isValid());
            EXPECT_EQ(midnight.value(), DayOfParts(d));
            EXPECT_EQ(midnight.hour() + midnight.minute() + midnight.second(), 0);
        }
    }
}

TEST(OleDateDay, TheLastHalfSecondOfTheRangeStaysOnItsLastDay)
{
    const OleDate last(2958465.0 + 86399.8 * kSecond);
    ASSERT_TRUE(last.isValid());
    EXPECT_EQ(last.datePart().value(), 2958465.0);
    EXPECT_EQ(last.year(), 9999);
}

} // namespace
} // namespace keq
