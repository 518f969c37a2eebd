/*
 * Tests the locale table: LocaleInfo lookups of Windows locale fields by LCID, the integer and
 * buffer-size variants, the supported-LCID list, and the mapping of POSIX locale names and
 * environment variables to an LCID. The hand-written locales 1033 and 1031 are compared with fixed
 * Windows values, while locales derived from ICU are checked for Windows-style shaping. Sweeps
 * over every supported locale check the properties the date and number readers and writers need:
 * 8-bit-safe separators, pattern order matching IDATE, field ranges and forbidden Unicode
 * characters. One test runs in a child process to check that locales are derived only on demand,
 * and a fixture saves and restores locale environment variables around the tests that change them.
 */
#include "platform/locale_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/codec_1252.h"
#include "platform/locale_table.h"

namespace keq {
namespace {

using F = LocaleField;

// One expected lookup: value is the UTF-8 text LocaleInfo must return for that LCID and field.
struct FieldCase {
    Lcid lcid;
    LocaleField field;
    const char* value;
};

// The values documents and trade files made on Windows depend on.
const FieldCase kWindowsValues[] = {
    {1033, F::SDECIMAL, "."},
    {1033, F::STHOUSAND, ","},
    {1033, F::SGROUPING, "3;0"},
    {1033, F::IDIGITS, "2"},
    {1033, F::ILZERO, "1"},
    {1033, F::INEGNUMBER, "1"},
    {1033, F::SNEGATIVESIGN, "-"},
    {1033, F::SPOSITIVESIGN, ""},
    {1033, F::SCURRENCY, "$"},
    {1033, F::SMONDECIMALSEP, "."},
    {1033, F::SMONTHOUSANDSEP, ","},
    {1033, F::SMONGROUPING, "3;0"},
    {1033, F::ICURRDIGITS, "2"},
    {1033, F::ICURRENCY, "0"},
    {1033, F::INEGCURR, "0"},
    {1033, F::SSHORTDATE, "M/d/yyyy"},
    {1033, F::SLONGDATE, "dddd, MMMM d, yyyy"},
    {1033, F::STIMEFORMAT, "h:mm:ss tt"},
    {1033, F::S1159, "AM"},
    {1033, F::S2359, "PM"},
    {1033, F::IDATE, "0"},
    {1033, F::SDATE, "/"},
    {1033, F::STIME, ":"},
    {1033, F::SLANGUAGE, "English (United States)"},
    {1033, F::SENGLANGUAGE, "English"},
    {1033, F::SABBREVCTRYNAME, "USA"},
    {1033, F::SENGCOUNTRY, "United States"},
    {1033, F::IDEFAULTANSICODEPAGE, "1252"},
    {1033, F::IDEFAULTCODEPAGE, "437"},
    {1033, F::SMONTHNAME9, "September"},
    {1033, F::SABBREVMONTHNAME5, "May"},
    {1033, F::SDAYNAME1, "Monday"},
    {1033, F::SABBREVDAYNAME7, "Sun"},

    {1031, F::SDECIMAL, ","},
    {1031, F::STHOUSAND, "."},
    {1031, F::SGROUPING, "3;0"},
    {1031, F::IDIGITS, "2"},
    {1031, F::ILZERO, "1"},
    {1031, F::INEGNUMBER, "1"},
    {1031, F::SNEGATIVESIGN, "-"},
    {1031, F::SPOSITIVESIGN, ""},
    {1031, F::SCURRENCY, "\u20AC"},
    {1031, F::SMONDECIMALSEP, ","},
    {1031, F::SMONTHOUSANDSEP, "."},
    {1031, F::SMONGROUPING, "3;0"},
    {1031, F::ICURRDIGITS, "2"},
    {1031, F::ICURRENCY, "3"},
    {1031, F::INEGCURR, "8"},
    {1031, F::SSHORTDATE, "dd.MM.yyyy"},
    {1031, F::SLONGDATE, "dddd, d. MMMM yyyy"},
    {1031, F::STIMEFORMAT, "HH:mm:ss"},
    {1031, F::S1159, ""},
    {1031, F::S2359, ""},
    {1031, F::IDATE, "1"},
    {1031, F::SDATE, "."},
    {1031, F::STIME, ":"},
    {1031, F::SLANGUAGE, "German (Germany)"},
    {1031, F::SENGLANGUAGE, "German"},
    {1031, F::SABBREVCTRYNAME, "DEU"},
    {1031, F::SENGCOUNTRY, "Germany"},
    {1031, F::IDEFAULTANSICODEPAGE, "1252"},
    {1031, F::IDEFAULTCODEPAGE, "850"},
    {1031, F::SMONTHNAME3, "M\u00E4rz"},
    {1031, F::SABBREVMONTHNAME3, "M\u00E4r"},
    {1031, F::SABBREVMONTHNAME10, "Okt"},
    {1031, F::SABBREVMONTHNAME12, "Dez"},
    {1031, F::SDAYNAME1, "Montag"},
    {1031, F::SDAYNAME7, "Sonntag"},
    {1031, F::SABBREVDAYNAME2, "Di"},
    {1031, F::SABBREVDAYNAME7, "So"},
};

// Comparing against an engaged optional makes a missing field (nullopt) fail the check. The field
// is printed as an int in the trace.
TEST(LocaleInfo, HandWrittenLocalesHaveTheWindowsValues)
{
    for (const FieldCase& c : kWindowsValues) {
        SCOPED_TRACE(testing::Message() << c.lcid << " field " << static_cast<int>(c.field));
        EXPECT_EQ(LocaleInfo(c.lcid, c.field), std::optional<std::string>(c.value));
    }
}

// Locales taken from ICU, shaped the way Windows reports them: four-digit
// years, plain separators, Windows currency symbols and indexes.
const FieldCase kDerivedValues[] = {
    {2057, F::SSHORTDATE, "dd/MM/yyyy"},
    {2057, F::IDATE, "1"},
    {2057, F::SDATE, "/"},
    {2057, F::STIMEFORMAT, "HH:mm:ss"},
    {2057, F::SCURRENCY, "\u00A3"},
    {2057, F::INEGCURR, "1"},
    {2057, F::ICURRENCY, "0"},
    {2057, F::SLANGUAGE, "English (United Kingdom)"},
    {2057, F::SENGLANGUAGE, "English"},
    {2057, F::SABBREVCTRYNAME, "GBR"},
    {2057, F::SENGCOUNTRY, "United Kingdom"},
    {2057, F::IDEFAULTANSICODEPAGE, "1252"},
    {2057, F::SMONTHNAME1, "January"},
    {2057, F::SABBREVDAYNAME1, "Mon"},

    {1036, F::SDECIMAL, ","},
    {1036, F::STHOUSAND, "\u00A0"}, // CLDR: U+202F
    {1036, F::SMONTHOUSANDSEP, "\u00A0"},
    {1036, F::SCURRENCY, "\u20AC"},
    {1036, F::ICURRENCY, "3"},
    {1036, F::INEGCURR, "8"},
    {1036, F::SSHORTDATE, "dd/MM/yyyy"},
    {1036, F::STIMEFORMAT, "HH:mm:ss"},
    {1036, F::SLANGUAGE, "French (France)"},
    {1036, F::SABBREVCTRYNAME, "FRA"},
    {1036, F::SMONTHNAME2, "f\u00E9vrier"},

    {1041, F::SCURRENCY, "\u00A5"}, // not the fullwidth U+FFE5 of CLDR
    {1041, F::ICURRDIGITS, "0"},
    {1041, F::ICURRENCY, "0"},
    {1041, F::INEGCURR, "1"},
    {1041, F::SSHORTDATE, "yyyy/MM/dd"},
    {1041, F::IDATE, "2"},
    {1041, F::STIMEFORMAT, "H:mm:ss"},
    {1041, F::IDEFAULTANSICODEPAGE, "932"},

    {1053, F::SNEGATIVESIGN, "-"}, // CLDR: U+2212
    {1053, F::SSHORTDATE, "yyyy-MM-dd"},
    {1053, F::SDATE, "-"},
    {1053, F::IDATE, "2"},
    {1081, F::SGROUPING, "3;2;0"},
    {1081, F::SMONGROUPING, "3;2;0"},
    {1043, F::ICURRENCY, "2"},
    {1043, F::INEGCURR, "12"},
    {1043, F::SSHORTDATE, "dd-MM-yyyy"},
    {3079, F::STHOUSAND, "."},
    {3079, F::SMONTHOUSANDSEP, "."},
    {3079, F::SMONTHNAME1, "J\u00E4nner"},
    {2055, F::STHOUSAND, "'"}, // CLDR: U+2019
    {4108, F::SDECIMAL, "."},
    {4108, F::SMONDECIMALSEP, "."},
    {1038, F::SSHORTDATE, "yyyy. MM. dd."},
    {1038, F::SDATE, "."},
    {1038, F::IDATE, "2"},
    // Designators an 8-bit file cannot carry: the clock becomes 24-hour.
    {1042, F::STIMEFORMAT, "H:mm:ss"},
    {1042, F::S1159, ""},
    {1028, F::STIMEFORMAT, "H:mm:ss"},
    // "a.\u00A0m." is matched as "am".
    {3082, F::S1159, "am"},
    {3082, F::S2359, "pm"},
    // Fields a dot would split into a date in dotted locales use ':'.
    {1035, F::STIMEFORMAT, "H:mm:ss"},
    {1035, F::STIME, ":"},
    {1035, F::SDATE, "."},
    {1034, F::SLANGUAGE, "Spanish (Spain, Traditional Sort)"},
    {11273, F::SLANGUAGE, "English (Trinidad and Tobago)"},
};

// Same check as above, for the locales built from ICU data and reshaped to Windows conventions.
TEST(LocaleInfo, DerivedLocalesFollowWindowsConventions)
{
    for (const FieldCase& c : kDerivedValues) {
        SCOPED_TRACE(testing::Message() << c.lcid << " field " << static_cast<int>(c.field));
        EXPECT_EQ(LocaleInfo(c.lcid, c.field), std::optional<std::string>(c.value));
    }
}

// None of these ids is in the table: every lookup gives nothing, and LocaleInfoInt hands back the
// caller's fallback, here -7.
TEST(LocaleInfo, UnknownLocaleGivesNothing)
{
    for (Lcid id : {0u, 9999u, 0x7Fu, 0xFFFFFFFFu}) {
        EXPECT_FALSE(IsSupportedLcid(id)) << id;
        EXPECT_FALSE(LocaleInfo(id, F::SDECIMAL).has_value()) << id;
        EXPECT_FALSE(LocaleInfoFits(id, F::SDECIMAL, 100).has_value()) << id;
        EXPECT_EQ(LocaleInfoInt(id, F::IDATE, -7), -7) << id;
    }
}

TEST(LocaleInfo, IntegerFields)
{
    EXPECT_EQ(LocaleInfoInt(1031, F::INEGCURR), 8);
    EXPECT_EQ(LocaleInfoInt(1031, F::ICURRENCY), 3);
    // IDATE for 1033 is "0", so 0 comes back and not the fallback -1: a real zero is told apart
    // from a missing value.
    EXPECT_EQ(LocaleInfoInt(1033, F::IDATE, -1), 0);
    // A text field is not a number: the fallback comes back.
    EXPECT_EQ(LocaleInfoInt(1033, F::SCURRENCY, -5), -5);
    // "3;0" is not a plain integer, so it too gives the fallback.
    EXPECT_EQ(LocaleInfoInt(1033, F::SGROUPING, -5), -5);
}

// The buffer rule counts UTF-16 units plus the terminator.
TEST(LocaleInfo, FitsCountsUtf16UnitsAndTheTerminator)
{
    // "English (United States)" is 23 units.
    EXPECT_FALSE(LocaleInfoFits(1033, F::SLANGUAGE, 23).has_value());
    // The size includes the terminator: 23 units plus 1 means 24 is the smallest size that fits.
    EXPECT_EQ(LocaleInfoFits(1033, F::SLANGUAGE, 24), "English (United States)");
    // The euro sign is three UTF-8 bytes but one unit.
    EXPECT_EQ(LocaleInfoFits(1031, F::SCURRENCY, 2), "\u20AC");
    // The euro sign plus the terminator needs 2 units; 1 is too small.
    EXPECT_FALSE(LocaleInfoFits(1031, F::SCURRENCY, 1).has_value());
    // An empty value still needs room for the terminator.
    EXPECT_EQ(LocaleInfoFits(1031, F::S1159, 1), "");
    EXPECT_FALSE(LocaleInfoFits(1031, F::S1159, 0).has_value());
    // A negative size never fits.
    EXPECT_FALSE(LocaleInfoFits(1033, F::SDECIMAL, -3).has_value());
}

// Counts UTF-16 units of UTF-8 text: "ä" is two bytes but one unit, and a code point above U+FFFF
// takes two units, so the emoji plus "x" gives 3.
TEST(LocaleInfo, Utf16Length)
{
    EXPECT_EQ(Utf16Length(""), 0);
    EXPECT_EQ(Utf16Length("abc"), 3);
    EXPECT_EQ(Utf16Length("M\u00E4rz"), 4);
    EXPECT_EQ(Utf16Length("\u20AC"), 1);
    EXPECT_EQ(Utf16Length("\U0001F600x"), 3); // surrogate pair
}

TEST(LocaleInfo, SupportedListIsAscendingAndHasBothReferenceLocales)
{
    const auto& ids = SupportedLcids();
    ASSERT_FALSE(ids.empty());
    // Sorted with no adjacent duplicates means strictly ascending, which is what makes the
    // binary_search calls valid.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end()) == ids.end());
    EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), 1033u));
    EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), 1031u));
    for (Lcid id : ids)
        EXPECT_TRUE(IsSupportedLcid(id)) << id;
}

// Deriving a locale from ICU is the slow part of a start-up in a locale of
// its own, so a start-up derives the user's locale only, and every locale
// ICU offers only when the list of them is wanted. A locale asked for on its
// own must be supported exactly when the list holds it. Runs in a process
// of its own, where nothing has been derived yet.
TEST(LocaleInfoStartup, DerivesOnlyWhatIsAskedForUntilTheListIsWanted)
{
    // The threadsafe style starts the child by re-running the test binary, so the child begins
    // with no locale derived yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // LANG picks fr-FR (1036) as the user locale. Querying 1036, 1033 and 1031 must derive only
    // 1036, since the other two are hand-written. Each id below 0x20000 is then probed alone and
    // the result must equal the list; once the list is built, the derived count is the list size
    // minus the two hand-written locales. EXPECT macros in the child would not reach the parent,
    // so failures are printed and carried back by the exit code.
    EXPECT_EXIT(
        {
            int failures = 0;
            auto check = [&](bool ok, const char* what) {
                // Any failed check makes the child exit with 1, which fails the ExitedWithCode(0)
                // expectation.
                if (!ok) {
                    std::fprintf(stderr, "failed: %s\n", what);
                    ++failures;
                }
            };
            unsetenv("LC_ALL");
            setenv("LANG", "fr_FR.UTF-8", 1);
            check(UserDefaultLcid() == 1036u, "fr_FR is 1036");
            check(LocaleInfo(1036, F::SDECIMAL) == std::optional<std::string>(","),
                  "1036 decimal comma");
            check(LocaleInfo(1033, F::SDECIMAL) == std::optional<std::string>("."),
                  "1033 decimal point");
            check(LocaleInfo(1031, F::SDECIMAL) == std::optional<std::string>(","),
                  "1031 decimal comma");
            check(locale_detail::DerivedLocaleCount() == 1, "only fr-FR derived");

            std::vector<Lcid> alone;
            for (Lcid id = 0; id < 0x20000; ++id)
                if (IsSupportedLcid(id))
                    alone.push_back(id);
            const std::vector<Lcid>& listed = SupportedLcids();
            check(alone == listed, "each id alone agrees with the list");
            check(locale_detail::DerivedLocaleCount() + 2 == listed.size(),
                  "the list derives each of its locales once");
            std::exit(failures == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// True when encoding to Windows-1252 and decoding back gives the original text, i.e. the value can
// go through an 8-bit file unchanged.
bool Is8BitSafe(const std::string& s)
{
    return DecodeWindows1252(EncodeWindows1252(s)) == s;
}

// Splits a Windows date pattern into runs of one format letter and the
// literal text between them.
struct PatternRun {
    char letter; // 0 for a literal
    std::string text;
};
// Repeats of one format letter form one run and any other characters between them merge into one
// literal run. For example, "dd.MM.yyyy" gives d "dd", literal ".", M "MM", literal ".", y "yyyy".
std::vector<PatternRun> Runs(const std::string& pattern)
{
    std::vector<PatternRun> runs;
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == 'd' || c == 'M' || c == 'y' || c == 'h' || c == 'H' || c == 'm' || c == 's' ||
            c == 't') {
            size_t j = i;
            while (j < pattern.size() && pattern[j] == c)
                ++j;
            runs.push_back({c, pattern.substr(i, j - i)});
            i = j;
        } else {
            // A new literal run starts only after a letter run, so adjacent literals such as ". "
            // in "yyyy. MM. dd." stay together.
            if (runs.empty() || runs.back().letter != 0)
                runs.push_back({0, ""});
            runs.back().text += c;
            ++i;
        }
    }
    return runs;
}

// What the date text writer and reader rely on, for every locale offered.
TEST(LocaleInfo, EverySupportedLocaleHasReadableDateFields)
{
    for (Lcid id : SupportedLcids()) {
        SCOPED_TRACE(id);
        const std::string shortDate = *LocaleInfo(id, F::SSHORTDATE);
        const std::string time = *LocaleInfo(id, F::STIMEFORMAT);
        const std::string sdate = *LocaleInfo(id, F::SDATE);
        const std::string stime = *LocaleInfo(id, F::STIME);
        ASSERT_FALSE(shortDate.empty());
        EXPECT_TRUE(Is8BitSafe(shortDate) && Is8BitSafe(time) && Is8BitSafe(sdate) &&
                    Is8BitSafe(stime));

        // Collects the field letters of the short date in order; literals may hold only space,
        // '/', '-', '.' and ','.
        std::string order;
        for (const PatternRun& r : Runs(shortDate)) {
            if (r.letter == 0) {
                EXPECT_EQ(r.text.find_first_not_of(" /-.,"), std::string::npos) << shortDate;
                continue;
            }
            order += r.letter;
            if (r.letter == 'y')
                EXPECT_EQ(r.text, "yyyy") << shortDate;
            else if (r.letter == 'd' || r.letter == 'M')
                EXPECT_LE(r.text.size(), 2u) << shortDate;
            else
                ADD_FAILURE() << "time field in " << shortDate;
        }
        // IDATE 0, 1 or 2 selects the order Mdy, dMy or yMd. For example, 1031 has "dd.MM.yyyy",
        // giving dMy, and IDATE "1".
        const int idate = LocaleInfoInt(id, F::IDATE, -1);
        const char* expectedOrder[] = {"Mdy", "dMy", "yMd"};
        ASSERT_GE(idate, 0);
        ASSERT_LE(idate, 2);
        EXPECT_EQ(order, expectedOrder[idate]) << shortDate;
        // The date separator field must occur in the pattern itself.
        EXPECT_NE(shortDate.find(sdate), std::string::npos) << shortDate << " / " << sdate;

        order.clear();
        bool twelveHour = false;
        // In the time pattern, literals may be only spaces and colons. For "h:mm:ss tt" the
        // letters are "hmst", and dropping 't' leaves "hms".
        for (const PatternRun& r : Runs(time)) {
            if (r.letter == 0) {
                EXPECT_EQ(r.text.find_first_not_of(" :"), std::string::npos) << time;
                continue;
            }
            order += r.letter;
            if (r.letter == 'h')
                twelveHour = true;
            EXPECT_LE(r.text.size(), 2u) << time;
        }
        order.erase(std::remove(order.begin(), order.end(), 't'), order.end());
        EXPECT_TRUE(order == "hms" || order == "Hms") << time;
        // A 12-hour clock ('h') must come with the "tt" designator and a 24-hour clock without it.
        EXPECT_EQ(twelveHour, time.find("tt") != std::string::npos) << time;
        EXPECT_NE(time.find(stime), std::string::npos) << time;
        if (twelveHour) {
            const std::string am = *LocaleInfo(id, F::S1159), pm = *LocaleInfo(id, F::S2359);
            EXPECT_FALSE(am.empty());
            EXPECT_NE(am, pm);
            EXPECT_TRUE(Is8BitSafe(am) && Is8BitSafe(pm));
            // A designator may hold no separator or digit character, so it cannot be confused with
            // time digits or separators.
            EXPECT_EQ(am.find_first_of(" .:/-,0123456789"), std::string::npos) << am;
        }

        EXPECT_FALSE(LocaleInfo(id, F::SLONGDATE)->empty());
        // The loop relies on the month and day name fields lying contiguously in the enum from
        // SMONTHNAME1 to SABBREVDAYNAME7.
        for (int f = static_cast<int>(F::SMONTHNAME1); f <= static_cast<int>(F::SABBREVDAYNAME7);
             ++f)
            EXPECT_FALSE(LocaleInfo(id, static_cast<LocaleField>(f))->empty()) << f;
    }
}

TEST(LocaleInfo, EverySupportedLocaleHasUsableNumberFields)
{
    // The only grouping strings accepted for SGROUPING and SMONGROUPING.
    const std::vector<std::string> groupings = {"0", "3;0", "3;2;0", "3"};
    for (Lcid id : SupportedLcids()) {
        SCOPED_TRACE(id);
        auto in = [&](F f, int lo, int hi) {
            // A missing or non-numeric field gives -1, which falls outside every range below and
            // so fails.
            const int v = LocaleInfoInt(id, f, -1);
            EXPECT_TRUE(v >= lo && v <= hi) << static_cast<int>(f) << " = " << v;
        };
        in(F::ILZERO, 0, 1);
        in(F::IDIGITS, 0, 9);
        in(F::ICURRDIGITS, 0, 9);
        in(F::INEGNUMBER, 0, 4);
        in(F::INEGCURR, 0, 15);
        in(F::ICURRENCY, 0, 3);
        const std::string dec = *LocaleInfo(id, F::SDECIMAL), thou = *LocaleInfo(id, F::STHOUSAND);
        // The decimal separator is exactly one UTF-16 unit; the thousands separator is at most one
        // (it may be empty) and must differ from the decimal.
        EXPECT_EQ(Utf16Length(dec), 1);
        EXPECT_LE(Utf16Length(thou), 1);
        EXPECT_NE(dec, thou);
        EXPECT_TRUE(Is8BitSafe(dec) && Is8BitSafe(thou));
        // The negative sign is always the ASCII hyphen in every locale.
        EXPECT_EQ(*LocaleInfo(id, F::SNEGATIVESIGN), "-");
        EXPECT_NE(std::find(groupings.begin(), groupings.end(), *LocaleInfo(id, F::SGROUPING)),
                  groupings.end());
        EXPECT_NE(std::find(groupings.begin(), groupings.end(), *LocaleInfo(id, F::SMONGROUPING)),
                  groupings.end());
        EXPECT_FALSE(LocaleInfo(id, F::SCURRENCY)->empty());
        EXPECT_FALSE(LocaleInfo(id, F::SLANGUAGE)->empty());
        EXPECT_FALSE(LocaleInfo(id, F::SENGLANGUAGE)->empty());
        EXPECT_EQ(LocaleInfo(id, F::SABBREVCTRYNAME)->size(), 3u);
        // Every field up to SABBREVDAYNAME7 is scanned for the three characters below, which the
        // derived locales must replace.
        for (int f = 0; f <= static_cast<int>(F::SABBREVDAYNAME7); ++f) {
            const std::string v = *LocaleInfo(id, static_cast<LocaleField>(f));
            EXPECT_EQ(v.find("\u202F"), std::string::npos) << f; // narrow no-break space
            EXPECT_EQ(v.find("\u2212"), std::string::npos) << f; // minus sign
            EXPECT_EQ(v.find("\u200F"), std::string::npos) << f; // right-to-left mark
        }
    }
}

TEST(LocaleInfo, SupportedListCoversTheCommonLocales)
{
    for (Lcid id : {1025u, 1028u, 1036u, 1040u, 1041u, 1042u, 1043u, 1045u, 1046u, 1049u,
                    1053u, 1055u, 2052u, 2057u, 2070u, 3079u, 3081u, 3082u, 4105u, 16393u})
        EXPECT_TRUE(IsSupportedLcid(id)) << id;
    // A neutral language and the POSIX variant are no user locales.
    for (Lcid id : {9u, 7u, 127u})
        EXPECT_FALSE(IsSupportedLcid(id)) << id;
}

// Restores the variables a test changes.
class EnvironmentFixture : public testing::Test {
protected:
    // Saves and then unsets LC_ALL, LC_NUMERIC and LANG, so each test starts with none of them
    // set.
    void SetUp() override
    {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
    }
    // Puts back each saved value, or unsets the variable if it was unset before.
    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }
    static constexpr const char* kNames[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
    // The name points into kNames; the value is copied into a std::string because later setenv
    // calls may invalidate getenv's pointer. nullopt means the variable was unset.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Precedence is a non-empty LC_ALL, then LANG, then 1033.
TEST_F(EnvironmentFixture, UserDefaultFollowsLcAllThenLang)
{
    EXPECT_EQ(UserDefaultLcid(), 1033u); // nothing set

    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(UserDefaultLcid(), 1031u);

    setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_EQ(UserDefaultLcid(), 1033u);

    setenv("LC_ALL", "", 1); // empty counts as unset
    EXPECT_EQ(UserDefaultLcid(), 1031u);

    // Windows has one user locale; a numeric-only setting does not move it.
    setenv("LC_NUMERIC", "en_US.UTF-8", 1);
    EXPECT_EQ(UserDefaultLcid(), 1031u);
}

TEST_F(EnvironmentFixture, UserDefaultMapsOtherLocales)
{
    // Codeset and @modifier suffixes are ignored, and a bare language maps to one full locale:
    // "de" to 1031, "fr" to 1036.
    const std::pair<const char*, Lcid> cases[] = {
        {"fr_FR.UTF-8", 1036}, {"en_GB.UTF-8", 2057},
        {"ja_JP.eucJP", 1041}, {"zh_CN.GB18030", 2052},
        {"de_AT@euro", 3079},  {"de", 1031},
        {"fr", 1036},
    };
    for (const auto& [name, id] : cases) {
        setenv("LC_ALL", name, 1);
        EXPECT_EQ(UserDefaultLcid(), id) << name;
    }
}

TEST_F(EnvironmentFixture, UserDefaultFallsBackToEnglishUs)
{
    // Unknown, malformed, path-like or ';'-bearing names all give the 1033 default, as do the C
    // and POSIX locales.
    for (const char* name :
         {"C", "POSIX", "C.UTF-8", "xx_YY", "klingon", "../../etc", "de_DE;rm"}) {
        setenv("LANG", name, 1);
        EXPECT_EQ(UserDefaultLcid(), 1033u) << name;
    }
}

// Unlike UserDefaultLcid, this gives 0 for a name it cannot map instead of a default. Both '_' and
// '-' separate language from region, and a 500-character name is rejected.
TEST(LocaleInfo, LcidFromLocaleName)
{
    EXPECT_EQ(LcidFromLocaleName("de_DE.UTF-8"), 1031u);
    EXPECT_EQ(LcidFromLocaleName("de-DE"), 1031u);
    EXPECT_EQ(LcidFromLocaleName("de_DE"), 1031u);
    EXPECT_EQ(LcidFromLocaleName("de_DE@euro"), 1031u);
    EXPECT_EQ(LcidFromLocaleName("en_US.ISO-8859-1"), 1033u);
    EXPECT_EQ(LcidFromLocaleName("en"), 1033u);
    EXPECT_EQ(LcidFromLocaleName("ja-JP"), 1041u);
    EXPECT_EQ(LcidFromLocaleName("C"), 0u);
    EXPECT_EQ(LcidFromLocaleName(""), 0u);
    EXPECT_EQ(LcidFromLocaleName("x y"), 0u);
    EXPECT_EQ(LcidFromLocaleName(std::string(500, 'd')), 0u);
}

} // namespace
} // namespace keq
