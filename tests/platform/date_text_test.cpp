/*
 * Tests the locale-aware date text reader and writer. ParseDateText turns UTF-8 text into an
 * OleDate under a locale id and flags, and FormatDateText writes one out. The round trips require
 * that whatever the writer emits reads back to the same value in every supported locale. Accepted
 * texts are checked field by field, and rejected ones must also leave the target date untouched.
 * Month and day names come from LocaleInfo, so each locale's own names are exercised, and
 * kDateDateValueOnly and kDateTimeValueOnly keep only the date or only the time.
 */
#include "platform/date_text.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace keq {
namespace {

// No real year here is negative, so ExpectReads swaps -1 for the year the clock shows when the
// test runs.
constexpr int kThisYear = -1; // stands for the current year in the tables

// A text and the fields it must read as; hour, minute and second are zero where the text has no
// time.
struct Accepted {
    const char* text;
    int year, month, day, hour, minute, second;
};

int CurrentYear()
{
    return OleDate::now().year();
}

void ExpectReads(Lcid lcid, const Accepted& c, unsigned flags = 0)
{
    SCOPED_TRACE(testing::Message() << "lcid " << lcid << " text \"" << c.text << "\"");
    OleDate d;
    ASSERT_TRUE(ParseDateText(c.text, lcid, flags, d));
    const int year = c.year == kThisYear ? CurrentYear() : c.year;
    DateParts p;
    ASSERT_TRUE(d.parts(p));
    // Comparing each field separately makes a failure report exactly which part was misread.
    EXPECT_EQ(p.year, year);
    EXPECT_EQ(p.month, c.month);
    EXPECT_EQ(p.day, c.day);
    EXPECT_EQ(p.hour, c.hour);
    EXPECT_EQ(p.minute, c.minute);
    EXPECT_EQ(p.second, c.second);
}

void ExpectRejects(Lcid lcid, const char* text, unsigned flags = 0)
{
    // The date is preset to a known value so any write made by a failed parse shows up in the
    // second check.
    OleDate d = OleDate::fromParts(2000, 1, 1);
    EXPECT_FALSE(ParseDateText(text, lcid, flags, d))
        << "lcid " << lcid << " text \"" << text << "\"";
    EXPECT_EQ(d.value(), OleDate::fromParts(2000, 1, 1).value())
        << "failure must leave the date alone";
}

TEST(ParseDateText, EnglishUnitedStatesAcceptedForms)
{
    // With three plain numbers, a first number above 12 is read as the year, so '14 2 3' is 3
    // February 2014. A two-digit year below 30 becomes 20xx and 30 or more becomes 19xx, so '1 2
    // 29' is 2029 and '1 2 30' is 1930. A number that cannot be a day of the month becomes the
    // year with day 1: '30 2' is 1 February 1930 and 'Jan 35' is 1 January 1935. A time alone
    // lands on 30 December 1899.
    const Accepted cases[] = {
        // numeric dates and the order fallbacks
        {"3/15/2021", 2021, 3, 15, 0, 0, 0},
        {"03/15/2021", 2021, 3, 15, 0, 0, 0},
        {"3-15-2021", 2021, 3, 15, 0, 0, 0},
        {"3 15 2021", 2021, 3, 15, 0, 0, 0},
        {"2021-03-15", 2021, 3, 15, 0, 0, 0},
        {"2021/3/15", 2021, 3, 15, 0, 0, 0},
        {"1970-1-13", 1970, 1, 13, 0, 0, 0},
        {"13-1-1970", 1970, 1, 13, 0, 0, 0},
        {"14 2 3", 2014, 2, 3, 0, 0, 0},
        {"2 14 3", 2003, 2, 14, 0, 0, 0},
        {"1 2 29", 2029, 1, 2, 0, 0, 0},
        {"1 2 30", 1930, 1, 2, 0, 0, 0},
        {"1/1/100", 100, 1, 1, 0, 0, 0},
        // two numbers
        {"1 2", kThisYear, 1, 2, 0, 0, 0},
        {"3/15", kThisYear, 3, 15, 0, 0, 0},
        {"30 2", 1930, 2, 1, 0, 0, 0},
        {"3/2021", 2021, 3, 1, 0, 0, 0},
        // month and day names
        {"2 January, 1970", 1970, 1, 2, 0, 0, 0},
        {"2 Jan 1970", 1970, 1, 2, 0, 0, 0},
        {"2-Jan-1970", 1970, 1, 2, 0, 0, 0},
        {"2/Jan/1970", 1970, 1, 2, 0, 0, 0},
        {"Jan 2 1970", 1970, 1, 2, 0, 0, 0},
        {"March 15, 2021", 2021, 3, 15, 0, 0, 0},
        {"mARCH 15 2021", 2021, 3, 15, 0, 0, 0},
        {"Jan 2", kThisYear, 1, 2, 0, 0, 0},
        {"Jan 35", 1935, 1, 1, 0, 0, 0},
        {"Mon, Mar 15, 2021", 2021, 3, 15, 0, 0, 0},
        {"Sunday March 15 2021", 2021, 3, 15, 0, 0, 0}, // the weekday is not checked
        // times alone: 30 December 1899
        {"2:05", 1899, 12, 30, 2, 5, 0},
        {"14:30:05", 1899, 12, 30, 14, 30, 5},
        {"23:59:59", 1899, 12, 30, 23, 59, 59},
        {"1 am", 1899, 12, 30, 1, 0, 0},
        {"1pm", 1899, 12, 30, 13, 0, 0},
        {"12 am", 1899, 12, 30, 0, 0, 0},
        {"12:30 PM", 1899, 12, 30, 12, 30, 0},
        {"12:30 AM", 1899, 12, 30, 0, 30, 0},
        {"13:00 AM", 1899, 12, 30, 13, 0, 0},
        {"2:30 p", 1899, 12, 30, 14, 30, 0},
        {"2:30a", 1899, 12, 30, 2, 30, 0},
        {"2.5", 1899, 12, 30, 2, 5, 0},
        {"1.5.2", 1899, 12, 30, 1, 5, 2},
        // date with time, either order
        {"6/30/2011 01:20:34 PM", 2011, 6, 30, 13, 20, 34},
        {"2013-05-14 02:04:12", 2013, 5, 14, 2, 4, 12},
        {"1:20:34 6/30/2011", 2011, 6, 30, 1, 20, 34},
        {"6/30/2011\u30001:20:34", 2011, 6, 30, 1, 20, 34},
        {"3/15/2021 1 pm", 2021, 3, 15, 13, 0, 0},
        {"Mar 15, 2021 2:30:05 PM", 2021, 3, 15, 14, 30, 5},
        {"12/31/9999 23:59:59", 9999, 12, 31, 23, 59, 59},
        // what the writer emits
        {"3/15/2021 2:30:05 PM", 2021, 3, 15, 14, 30, 5},
        {"2:30:05 PM", 1899, 12, 30, 14, 30, 5},
        {"12:00:00 AM", 1899, 12, 30, 0, 0, 0},
    };
    // In this locale 12 am is hour 0 and 12 PM is hour 12. A marker after an hour above 12 leaves
    // the hour alone, so '13:00 AM' stays 13. A lone 'a' or 'p' is enough, and '.' also separates
    // time fields, so '1.5.2' is 01:05:02.
    for (const auto& c : cases)
        ExpectReads(kLcidEnglishUS, c);
}

TEST(ParseDateText, EnglishUnitedStatesRejectedForms)
{
    // Each text must fail and leave the preset date unchanged. A single number is no date, and ISO
    // 'T', zones and fractional seconds are not read. Hours stop at 23, minutes and seconds at 59,
    // and years at 9999. Extra numbers after a full date and time are refused. A day that does not
    // exist, such as 30 February, fails rather than rolling over.
    const char* cases[] = {
        "",
        " ",
        ",",
        // single numbers and floats
        "20210315",
        "1430",
        "0",
        "1",
        "0.0",
        // fractional seconds, ISO 'T', zones
        "02:04:12.017",
        "2021-03-15T14:30:05",
        "14:30:05Z",
        "14:30:05 +01:00",
        // time limits
        "24:00",
        "0:60",
        "0:0:60",
        "25 pm",
        "1:2:3:4",
        // too many numbers or separators
        "1/2/3/4",
        "1-2-3-4",
        "1 2 3 4",
        "1:2:3 4/5/6 7",
        "1/2/2021 3 4",
        // foreign characters and words
        "1;2;3",
        "1#2#3",
        "<1:2>",
        "True",
        "False",
        "Invalid DateTime",
        "2:30 apple",
        "3/15/2021 noon",
        // '.' is a time separator here, so this is a time with 1970 seconds
        "02.01.1970",
        // impossible dates
        "2/30/2021",
        "13/13/2021",
        "12/31/10000",
        "1/1/99999",
        "0/0/0",
        // dangling pieces
        "Jan",
        "Monday",
        "Jan Feb 2",
        "3/15/2021 PM",
        "1:",
        "/1/2",
        "1//2",
        "3/15/",
        "1 am pm",
        "2:30 PM 4",
        "1:2/3",
        "3/15 2:30 2021",
        "1 2 am 3",
    };
    for (const char* text : cases)
        ExpectRejects(kLcidEnglishUS, text);
}

TEST(ParseDateText, GermanUsesDayMonthYearAndTheDotAsDateSeparator)
{
    // In German '.' separates date fields and the day comes first, so '02.01.1970' is 2 January.
    // Where the middle number cannot be a month, as in '02.13.1970', the order falls back to month
    // before day. Two-digit years pivot at 30 as in English.
    const Accepted cases[] = {
        {"15.03.2021 14:30:05", 2021, 3, 15, 14, 30, 5},
        {"15.03.2021", 2021, 3, 15, 0, 0, 0},
        {"02.01.1970", 1970, 1, 2, 0, 0, 0},
        {"02.13.1970", 1970, 2, 13, 0, 0, 0},
        {"2021-03-15", 2021, 3, 15, 0, 0, 0},
        {"15.03.21", 2021, 3, 15, 0, 0, 0},
        {"15.03.30", 1930, 3, 15, 0, 0, 0},
        {"15.03", kThisYear, 3, 15, 0, 0, 0},
        {"15. M\u00E4rz 2021", 2021, 3, 15, 0, 0, 0},
        {"15 m\u00E4r 2021", 2021, 3, 15, 0, 0, 0},
        {"15 M\u00C4RZ 2021", 2021, 3, 15, 0, 0, 0},
        {"Montag, 15. M\u00E4rz 2021", 2021, 3, 15, 0, 0, 0},
        {"1. Okt. 2021", 2021, 10, 1, 0, 0, 0},
        {"14:30", 1899, 12, 30, 14, 30, 0},
        {"00:00:00", 1899, 12, 30, 0, 0, 0},
        {"2:30 p", 1899, 12, 30, 14, 30, 0},
        {"14:30:05 15.03.2021", 2021, 3, 15, 14, 30, 5},
    };
    for (const auto& c : cases)
        ExpectReads(kLcidGerman, c);

    // '1 pm' reads in English but fails here, as does an English month name, a fourth dotted
    // number, an hour of 24 or a time joined to the date by a dot.
    const char* rejected[] = {
        "02:04:12.017", "15.03.2021.1",        "15.03.2021.14:30", "1 pm",    "March 15 2021",
        "0.0",          "15.03.2021 24:00:00", "31.02.2021",       "1.2.3.4",
    };
    for (const char* text : rejected)
        ExpectRejects(kLcidGerman, text);
}

LocaleField Nth(LocaleField first, int i)
{
    // Steps i entries past first; reaching the later month or day names this way relies on those
    // LocaleField values being numbered consecutively.
    return static_cast<LocaleField>(static_cast<int>(first) + i);
}

// Every locale's month names, full and abbreviated, before or after the
// day; names with dots, inner blanks, digits ("1月") or invisible joiners.
TEST(ParseDateText, MonthNamesOfEverySupportedLocale)
{
    for (Lcid lcid : SupportedLcids())
        for (int m = 1; m <= 12; ++m)
            for (LocaleField first : {LocaleField::SMONTHNAME1, LocaleField::SABBREVMONTHNAME1}) {
                const std::string name = LocaleInfo(lcid, Nth(first, m - 1)).value_or("");
                // Each name is tried both after the day and before it with a comma, to cover
                // locales that write either order.
                for (const std::string& text : {"15 " + name + " 2021", name + " 15, 2021"}) {
                    OleDate d;
                    ASSERT_TRUE(ParseDateText(text, lcid, 0, d)) << lcid << " \"" << text << "\"";
                    EXPECT_TRUE(d == OleDate::fromParts(2021, m, 15))
                        << lcid << " \"" << text << "\"";
                }
            }
}

// Day names are read and ignored, also where a weekday shares its name
// with a month ("mar" is March and Tuesday in Spanish).
TEST(ParseDateText, DayNamesOfEverySupportedLocaleAreIgnored)
{
    const OleDate date = OleDate::fromParts(2021, 3, 15, 14, 30, 5);
    for (Lcid lcid : SupportedLcids()) {
        // The written date is built once per locale, so the prefixed day name is the only thing
        // that varies. All seven names, full and short, must read to the same instant, though 15
        // March 2021 fits only one of them.
        const std::string written = FormatDateText(date, lcid, 0);
        for (int i = 0; i < 7; ++i)
            for (LocaleField first : {LocaleField::SDAYNAME1, LocaleField::SABBREVDAYNAME1}) {
                const std::string text =
                    LocaleInfo(lcid, Nth(first, i)).value_or("") + ", " + written;
                OleDate d;
                ASSERT_TRUE(ParseDateText(text, lcid, 0, d)) << lcid << " \"" << text << "\"";
                EXPECT_TRUE(d == date) << lcid << " \"" << text << "\"";
            }
    }
}

TEST(ParseDateText, SeparatorClosingTheShortDate)
{
    constexpr Lcid kCroatian = 1050; // d.M.yyyy.
    // Skips rather than fails when no supported locale has a short date ending in '.', since every
    // case below depends on that closing separator.
    if (!IsSupportedLcid(kCroatian) ||
        LocaleInfo(kCroatian, LocaleField::SSHORTDATE)->back() != '.')
        GTEST_SKIP() << "no locale whose short date ends with '.'";
    // The closing dot is accepted at the end of the text or before a time. A number or a second
    // dot after it, or a date that stops after the month, is refused.
    ExpectReads(kCroatian, {"15.3.2021.", 2021, 3, 15, 0, 0, 0});
    ExpectReads(kCroatian, {"15.3.2021. 14:30:05", 2021, 3, 15, 14, 30, 5});
    ExpectRejects(kCroatian, "15.3.2021.5");
    ExpectRejects(kCroatian, "15.3.2021..");
    ExpectRejects(kCroatian, "15.3.");
    // German short dates have no closing dot, so the same trailing dot fails there.
    ExpectRejects(kLcidGerman, "15.03.2021.");
}

// Garbage must fail or give a valid date, and never read outside the text.
TEST(ParseDateText, ArbitraryInputIsSafe)
{
    const std::vector<std::string> pieces = {
        "1",      "12",     "2021", "0",    "99999", ":", ".",   "/",         "-",
        " ",      ",",      "am",   "PM",   "a",     "p", "Jan", "M\u00E4rz", "Mon",
        "\u3000", "\u200F", "\xC3", "\xFF", "T",     "Z", "+",   "\u6708",    "'"};
    // A fixed seed makes all 20000 random texts the same on every run, so a failure can be
    // replayed.
    std::mt19937 rng(20210315);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // n runs from 0 to 11 pieces, so the empty text is among the inputs.
        const int n = static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i)
            text += pieces[rng() % pieces.size()];
        for (Lcid lcid : {kLcidEnglishUS, kLcidGerman}) {
            OleDate d;
            // Every third round passes the time-only flag so that path meets the same garbage.
            if (ParseDateText(text, lcid, round % 3 == 0 ? kDateTimeValueOnly : 0, d)) {
                EXPECT_TRUE(d.isValid()) << text;
            } else {
                // A failed parse into a default date must leave it null, the same rule
                // ExpectRejects applies to a preset one.
                EXPECT_TRUE(d.isNull()) << text;
            }
        }
    }
}

TEST(ParseDateText, OtherSpanishOrderRejectsDottedDates)
{
    constexpr Lcid kSpanishSpain = 3082;
    if (!IsSupportedLcid(kSpanishSpain))
        GTEST_SKIP() << "es-ES not in the locale table";
    // As in English, a text with dots as separators is not read as a date in this locale.
    ExpectRejects(kSpanishSpain, "02.01.1970");
}

TEST(ParseDateText, TimeOnlyKeepsTheTimeOfDay)
{
    OleDate d;
    ASSERT_TRUE(ParseDateText("14:30:05", kLcidEnglishUS, kDateTimeValueOnly, d));
    // 14:30:05 is 14 x 3600 + 30 x 60 + 5 = 52205 of the 86400 seconds in a day, so the value is
    // that fraction with no whole days.
    EXPECT_NEAR(d.value(), 52205.0 / 86400.0, 1e-12); // 0.604224537...
    ASSERT_TRUE(ParseDateText("3/15/2021 2:30:05 PM", kLcidEnglishUS, kDateTimeValueOnly, d));
    EXPECT_NEAR(d.value(), 52205.0 / 86400.0, 1e-12);
    ASSERT_TRUE(ParseDateText("3/15/2021", kLcidEnglishUS, kDateTimeValueOnly, d));
    EXPECT_TRUE(d.isValid());
    // A text with no time still succeeds under the time-only flag and gives a time of zero.
    EXPECT_EQ(d.value(), 0.0);
    // The grammar is the same: a bad date still fails.
    ExpectRejects(kLcidEnglishUS, "2/30/2021 14:00", kDateTimeValueOnly);

    ASSERT_TRUE(ParseDateText("3/15/2021 2:30:05 PM", kLcidEnglishUS, kDateDateValueOnly, d));
    // 44270 is the whole-day value of 15 March 2021; the date-only flag drops the afternoon
    // fraction.
    EXPECT_EQ(d.value(), 44270.0);
}

TEST(ParseDateText, InputIsUtf8)
{
    OleDate d;
    EXPECT_FALSE(ParseDateText("15 M\xE4rz 2021", kLcidGerman, 0, d))
        << "a raw cp1252 byte is no UTF-8";
    // The view's length of 9 includes the trailing NUL, which counts as a character and makes the
    // text fail.
    EXPECT_FALSE(ParseDateText(std::string_view("1/2/2021\0", 9), kLcidEnglishUS, 0, d));
}

TEST(ParseDateText, UnsupportedLocaleReadsAsEnglishUnitedStates)
{
    // 9999 is not a supported locale id, and the text still reads by the English (United States)
    // rules.
    ExpectReads(9999, {"3/15/2021 2:30:05 PM", 2021, 3, 15, 14, 30, 5});
}

// ---- Writing -----------------------------------------------------------

struct Written {
    // A date value, the flags to write it with and the exact text expected.
    double value;
    unsigned flags;
    const char* text;
};

TEST(FormatDateText, EnglishUnitedStatesAndGermanTexts)
{
    const double t = 44270.0 + 52205.0 / 86400.0; // 15 March 2021 14:30:05
    // One second in day units.
    const double s = 1.0 / 86400.0;
    // Values round to the nearest second, and a time that rounds to zero is left out, so 0.4 s
    // after and 0.3 s before midnight both write only the date. A value below one day writes only
    // its time unless kDateDateValueOnly forces the 30 December 1899 date. For negative values the
    // fraction still runs forward through the day, so -1.25 is 6:00 AM on 29 December 1899. The
    // ends of the range are 1 January 100 and the last second of 9999.
    const Written english[] = {
        {t, 0, "3/15/2021 2:30:05 PM"},
        {44270.0, 0, "3/15/2021"},
        {44270.0 + 0.4 * s, 0, "3/15/2021"},
        {44270.0 - 0.3 * s, 0, "3/15/2021"},
        {t, kDateDateValueOnly, "3/15/2021"},
        {t, kDateTimeValueOnly, "2:30:05 PM"},
        {44270.0, kDateTimeValueOnly, "12:00:00 AM"},
        {0.0, 0, "12:00:00 AM"},
        {0.5, 0, "12:00:00 PM"},
        {0.0, kDateDateValueOnly, "12/30/1899"},
        {-1.25, 0, "12/29/1899 6:00:00 AM"},
        {-657434.0, 0, "1/1/0100"},
        {2958465.0 + 86399.0 * s, 0, "12/31/9999 11:59:59 PM"},
        {44270.0 + (9 * 3600 + 5 * 60 + 7) * s, 0, "3/15/2021 9:05:07 AM"},
    };
    for (const auto& c : english)
        EXPECT_EQ(FormatDateText(OleDate(c.value), kLcidEnglishUS, c.flags), c.text) << c.value;

    const Written german[] = {
        {t, 0, "15.03.2021 14:30:05"},
        {44270.0, 0, "15.03.2021"},
        {t, kDateTimeValueOnly, "14:30:05"},
        {0.0, 0, "00:00:00"},
        {44270.0 + (9 * 3600 + 5 * 60 + 7) * s, 0, "15.03.2021 09:05:07"},
    };
    // Unlike English, German pads the hour to two digits and uses a 24-hour clock.
    for (const auto& c : german)
        EXPECT_EQ(FormatDateText(OleDate(c.value), kLcidGerman, c.flags), c.text) << c.value;
}

TEST(FormatDateText, NullInvalidAndUnsupportedLocale)
{
    // A null date writes nothing. An invalid date, or a value past 9999 such as 1e9 days, writes
    // 'Invalid DateTime' even under German. An unsupported locale writes in the English (United
    // States) form.
    EXPECT_EQ(FormatDateText(OleDate(), kLcidEnglishUS, 0), "");
    EXPECT_EQ(FormatDateText(OleDate::invalid(), kLcidEnglishUS, 0), "Invalid DateTime");
    EXPECT_EQ(FormatDateText(OleDate(1e9), kLcidGerman, 0), "Invalid DateTime");
    EXPECT_EQ(FormatDateText(OleDate(44270.5), 9999, 0), "3/15/2021 12:00:00 PM");
}

// ---- Round trips ---------------------------------------------------------

std::vector<OleDate> SpreadOfDates()
{
    // Includes both ends of the range, days around day zero, dates either side of 1930 and 2030, a
    // leap day, and a value that is not a whole second.
    std::vector<OleDate> dates = {
        OleDate::fromParts(100, 1, 1),
        OleDate::fromParts(100, 1, 1, 12, 0, 1),
        OleDate::fromParts(1899, 12, 29, 6),
        OleDate::fromParts(1899, 12, 30, 23, 59, 59),
        OleDate::fromParts(1899, 12, 31),
        OleDate::fromParts(1929, 12, 31, 23, 59, 59),
        OleDate::fromParts(1930, 1, 1),
        OleDate::fromParts(2029, 12, 31, 12, 0, 0),
        OleDate::fromParts(2030, 1, 1, 0, 0, 1),
        OleDate::fromParts(9999, 12, 31, 23, 59, 59),
        OleDate::fromParts(9999, 1, 31),
        OleDate::fromParts(2024, 2, 29, 12, 0, 0),
        OleDate(0.0),
        OleDate(0.5),
        OleDate(44270.0 + 0.6 / 86400.0),
    };
    // Every month, every hour of the clock, and minutes and seconds with
    // one and two digits.
    for (int i = 0; i < 48; ++i)
        dates.push_back(OleDate::fromParts(1990 + i, 1 + i % 12, 1 + (i * 7) % 28, i % 24,
                                           (i * 13) % 60, (i * 29) % 60));
    return dates;
}

void ExpectRoundTrips(Lcid lcid)
{
    for (const OleDate& date : SpreadOfDates()) {
        ASSERT_TRUE(date.isValid());
        const std::string full = FormatDateText(date, lcid, 0);
        const std::string dateOnly = FormatDateText(date, lcid, kDateDateValueOnly);
        // Each date is written three ways, and each text must read back to the matching part. The
        // time-only text is read with the time-only flag so it compares to timePart.
        const std::string timeOnly = FormatDateText(date, lcid, kDateTimeValueOnly);
        SCOPED_TRACE(testing::Message()
                     << "lcid " << lcid << " value " << date.value() << " \"" << full << "\" \""
                     << dateOnly << "\" \"" << timeOnly << "\"");
        OleDate back;
        ASSERT_TRUE(ParseDateText(full, lcid, 0, back));
        EXPECT_TRUE(back == date);
        ASSERT_TRUE(ParseDateText(dateOnly, lcid, 0, back));
        EXPECT_TRUE(back == date.datePart());
        ASSERT_TRUE(ParseDateText(timeOnly, lcid, kDateTimeValueOnly, back));
        EXPECT_TRUE(back == date.timePart());
    }
}

TEST(DateTextRoundTrip, EnglishUnitedStatesAndGerman)
{
    ExpectRoundTrips(kLcidEnglishUS);
    ExpectRoundTrips(kLcidGerman);
}

TEST(DateTextRoundTrip, EverySupportedLocale)
{
    for (Lcid lcid : SupportedLcids()) {
        ExpectRoundTrips(lcid);
        // Stops at the first locale with a fatal failure so that one broken locale does not bury
        // the output under every other locale's messages.
        if (HasFatalFailure())
            return;
    }
}

} // namespace
} // namespace keq
