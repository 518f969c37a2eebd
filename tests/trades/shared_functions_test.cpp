/*
 * Checks the shared helpers through small observable contracts: message boxes and the clipboard go
 * through swappable services whose recorders capture each call, and random numbers are checked by
 * choosing CrtSrand seeds so that the first rand() is a known value. The other cases pin exact
 * outputs of the path, XML, elapsed-time, version, date-key and symbol-key helpers. Each test that
 * installs a service puts the previous one back, so later tests see the usual setup.
 */
#include "trades/shared_functions.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/crt_random.h"
#include "platform/message_box_recorder.h"
#include "platform/ole_date.h"

namespace keq {
namespace {

// The seed whose first rand() is r: inverts one step of the generator
// state = state * 214013 + 2531011 (taking the state's low 16 bits as 0).
uint32_t SeedForFirstRand(int r)
{
    // Newton's step doubles the number of correct low bits. An odd a is its own inverse mod 8, so
    // it starts with 3 correct bits, and five steps give 96, more than the 32 needed.
    const uint32_t a = 214013u;
    uint32_t inv = a; // Newton's iteration for a^-1 mod 2^32
    for (int i = 0; i < 5; ++i)
        inv *= 2u - a * inv;
    // rand() returns bits 16 to 30 of the state. Putting r at bit 16, with r at most 32767, gives
    // a state whose output is r.
    const uint32_t state = static_cast<uint32_t>(r) << 16;
    // Undoing the increment and then the multiplier gives the state before the step, which is the
    // seed.
    return (state - 2531011u) * inv;
}

TEST(SharedFunctions, ShowMessageBoxUsesTheApplicationCaptionUnlessGiven)
{
    auto rec = std::make_shared<MessageBoxRecorder>();
    ScopedMessageBoxService install(rec);
    // The queued IdNo comes back from ShowMessageBox, which shows that the result is the service's
    // answer and not a fixed value.
    rec->queueAnswer(IdNo);

    EXPECT_EQ(ShowMessageBox("Save changes?", MbYesNo, MbIconQuestion), IdNo);
    EXPECT_EQ(rec->last().caption, "KEQ");
    EXPECT_EQ(rec->last().text, "Save changes?");
    EXPECT_EQ(rec->last().buttons, MbYesNo);
    EXPECT_EQ(rec->last().icon, MbIconQuestion);

    // The one-argument form fills in MbOk and MbIconExclamation, and the caption again defaults to
    // "KEQ".
    ShowMessageBox("Trades are missing.");
    EXPECT_EQ(rec->last().buttons, MbOk);
    EXPECT_EQ(rec->last().icon, MbIconExclamation);

    ShowMessageBox("Monte Carlo Analysis", "Cancelled.", MbOk, MbIconInformation);
    EXPECT_EQ(rec->last().caption, "Monte Carlo Analysis");
    EXPECT_EQ(rec->last().icon, MbIconInformation);
    // Three calls give three records, so each ShowMessageBox reaches the service exactly once.
    EXPECT_EQ(rec->count(), 3u);
}

TEST(SharedFunctions, RandomIntFirstValuesAfterSeedOne)
{
    CrtSrand(1);
    std::vector<int> got;
    for (int i = 0; i < 10; ++i)
        got.push_back(RandomInt(1, 5));
    // A fixed seed pins the exact mapping from rand() to the range, so any change in how RandomInt
    // scales shows up here.
    EXPECT_EQ(got, (std::vector<int>{1, 3, 1, 5, 3, 3, 2, 5, 5, 4}));

    CrtSrand(1);
    EXPECT_EQ(RandomInt(0, 99), 0);
    EXPECT_EQ(RandomInt(0, 99), 56);
    EXPECT_EQ(RandomInt(0, 99), 19);
}

TEST(SharedFunctions, RandomIntExtremesOfRandMapToTheBounds)
{
    // Seeds whose first rand() is 0 and kCrtRandMax check that both ends of rand() land on the
    // bounds.
    CrtSrand(SeedForFirstRand(0));
    EXPECT_EQ(RandomInt(1, 5), 1);
    CrtSrand(SeedForFirstRand(32767));
    EXPECT_EQ(RandomInt(1, 5), 5);
    CrtSrand(SeedForFirstRand(32767));
    EXPECT_EQ(RandomInt(0, 0), 0);
}

// Every rand() value once: the share of each result and the bounds.
TEST(SharedFunctions, RandomIntGivesEqualSharesWithinBoundsOverAllRandValues)
{
    std::map<int, int> fives, thousand;
    // Each of the 32768 rand() values is used once. ASSERT stops at the first bad value instead of
    // flooding the output.
    for (int r = 0; r <= kCrtRandMax; ++r) {
        CrtSrand(SeedForFirstRand(r));
        ++fives[RandomInt(1, 5)];
        CrtSrand(SeedForFirstRand(r));
        ++thousand[RandomInt(1, 1000)];
        CrtSrand(SeedForFirstRand(r));
        ASSERT_EQ(RandomInt(0, 0), 0);
    }
    // 32768 / 5 = 6553.6, so three results get 6554 and two get 6553. A plain remainder would
    // favour 1, 2 and 3, not 1, 3 and 5.
    EXPECT_EQ(fives, (std::map<int, int>{{1, 6554}, {2, 6553}, {3, 6554}, {4, 6553}, {5, 6554}}));
    ASSERT_EQ(thousand.size(), 1000u);
    EXPECT_EQ(thousand.begin()->first, 1);
    EXPECT_EQ(thousand.rbegin()->first, 1000);
    for (const auto& [value, count] : thousand) {
        // 32768 / 1000 = 32.768, so every value must appear 32 or 33 times.
        EXPECT_GE(count, 32) << value;
        EXPECT_LE(count, 33) << value;
    }
}

TEST(SharedFunctions, LogicalProcessorCountIsAWorkerCount)
{
    const int n = GetLogicalProcessorCount();
    // The count depends on the machine, so only a range is checked.
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 512);
}

// The expected results of the four path helpers for one input path.
struct PathCase {
    const char* path;
    const char* extension;
    const char* name;
    const char* stem;
    const char* folder;
};

TEST(SharedFunctions, PathHelpersSplitOnBothSeparators)
{
    // The extension is lowercased, the stem drops only the last dotted part ("a.b.txt" gives
    // "a.b"), and the folder keeps its trailing separator.
    const PathCase cases[] = {
        {R"(C:\t\Trades.CSV)", "csv", "Trades.CSV", "Trades", R"(C:\t\)"},
        {"/home/u/Trades.CSV", "csv", "Trades.CSV", "Trades", "/home/u/"},
        {R"(C:\t/mixed\a.b.txt)", "txt", "a.b.txt", "a.b", R"(C:\t/mixed\)"},
        {R"(C:\t\.txt)", "txt", ".txt", "", R"(C:\t\)"},
        {"trades.csv", "csv", "trades.csv", "trades", ""},
        {"", "", "", "", ""},
        {"/data/", "", "", "", "/data/"},
        // The extension is the text after the last dot anywhere.
        {R"(C:\data.old\trades)", R"(old\trades)", "trades", "trades", R"(C:\data.old\)"},
        {"/data.old/trades", "old/trades", "trades", "trades", "/data.old/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetFileExtension(c.path), c.extension);
        EXPECT_EQ(GetFileName(c.path), c.name);
        EXPECT_EQ(GetFileStem(c.path), c.stem);
        EXPECT_EQ(GetFolderPath(c.path), c.folder);
    }
}

TEST(SharedFunctions, XmlElementTextRunsToTheNextClosingTag)
{
    const std::string text =
        "<Trade><Symbol>ES \x80</Symbol><Parent><Child>7</Child></Parent><Open>rest";
    // Byte 0x80 comes back as U+20AC, so the element text is converted from a single-byte encoding
    // to UTF-8.
    EXPECT_EQ(GetXmlElementText(text, text.find("<Symbol>"), "Symbol"), "ES \u20AC");
    // The text stops at the first closing tag after the start, not at the matching one, so the
    // nested child's opening tag stays in the result.
    EXPECT_EQ(GetXmlElementText(text, text.find("<Parent>"), "Parent"), "<Child>7");
    // With no closing tag the text runs to the end. A position of npos or one past the end gives
    // an empty result.
    EXPECT_EQ(GetXmlElementText(text, text.find("<Open>"), "Open"), "rest");
    EXPECT_EQ(GetXmlElementText(text, std::string::npos, "Open"), "");
    EXPECT_EQ(GetXmlElementText(text, text.size() + 5, "Open"), "");
    // A tag cut off at the end of the text.
    const std::string cut = "<Sym";
    EXPECT_EQ(GetXmlElementText(cut, 0, "Symbol"), "");
}

TEST(SharedFunctions, FormatElapsedTime)
{
    // One second expressed in days.
    const double sec = 1.0 / 86400.0;
    // The expectations fit years of 365.25 days with days truncated: 400 is 1 year and 34.75 days,
    // 365 is under a year, and 731 is 2 years and 0.5 days. Values are rounded to whole seconds
    // first, so 59.6 seconds becomes "1 min 0 sec".
    const struct {
        double days;
        const char* text;
    } cases[] = {
        {400.0, "1 years 34 days"},
        {365.0, "0 years 365 days"},
        {731.0, "2 years 0 days"},
        {2.0, "2 days 0 min"},
        {2.0 + 5.0 / 1440.0, "2 days 5 min"}, // no hours: minutes shown
        {3.0 + 4.0 / 24.0, "3 days 4 hours"},
        {1.0 - 0.4 * sec, "1 days 0 min"}, // rounds up to the day
        {2.0 / 24.0, "2 hours 0 sec"},
        {2.0 / 24.0 + 7 * sec, "2 hours 7 sec"},
        {2.0 / 24.0 + 5.0 / 1440.0, "2 hours 5 min"},
        {59.6 * sec, "1 min 0 sec"},
        {61.0 * sec, "1 min 1 sec"},
        {59.4 * sec, "59 sec"},
        {0.0, "0 sec"},
        {-5.0 * sec, "-5 sec"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatElapsedTime(c.days), c.text) << c.days;
}

TEST(SharedFunctions, FormatVersion)
{
    // Five-digit values show their first three digits (35001 gives 3.5.0, 30301 gives 3.0.3).
    // Negative values show as 0.0.0.
    const struct {
        int version;
        const char* text;
    } cases[] = {
        {35001, "3.5.0"}, {40000, "4.0.0"}, {30301, "3.0.3"}, {10000, "1.0.0"}, {31101, "3.1.1"},
        {123, "1.2.3"},   {7, "7.0.0"},     {0, "0.0.0"},     {-5, "0.0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatVersion(c.version), c.text) << c.version;
}

TEST(SharedFunctions, DayAndMonthKeys)
{
    // An empty or invalid date gives the key formula with -1 for year, month and day: -10000 - 100
    // - 1 = -10101.
    EXPECT_EQ(DateToYmd(OleDate()), -10101);
    EXPECT_EQ(DateToYm(OleDate()), -101);
    EXPECT_EQ(DateToYmd(OleDate::invalid()), -10101);
    EXPECT_EQ(DateToYm(OleDate::invalid()), -101);
    for (int y : {1950, 2004, 2024}) {
        // The time of day does not change the key: 2024-03-15 23:59:59 gives 20240315.
        EXPECT_EQ(DateToYmd(OleDate::fromParts(y, 3, 15, 23, 59, 59)), y * 10000 + 315);
        EXPECT_EQ(DateToYm(OleDate::fromParts(y, 3, 15)), y * 100 + 3);
    }
    EXPECT_EQ(DaysInMonth(OleDate::fromParts(2024, 2, 1)), 29);
    EXPECT_EQ(DaysInMonth(OleDate::fromParts(2024, 2, 29, 23, 0, 0)), 29);
    EXPECT_EQ(DaysInMonth(OleDate::fromParts(2023, 2, 10)), 28);
    EXPECT_EQ(DaysInMonth(OleDate::fromParts(2023, 12, 31)), 31);
    EXPECT_EQ(DaysInMonth(OleDate::fromParts(2023, 4, 30)), 30);
    // An empty date has no month, so the result is 0 days.
    EXPECT_EQ(DaysInMonth(OleDate()), 0);
}

TEST(SharedFunctions, SymbolSortKey)
{
    // Each key is the first three characters in base 27, with letters 1 to 26 regardless of case
    // and anything else 0. "abc" gives 729 + 54 + 3 = 786, "1ab" gives 29, and "a" gives 729
    // because missing positions count as 0.
    const struct {
        const char* text;
        int key;
    } cases[] = {
        {"abc", 786},
        {"ABC", 786},
        {"1ab", 29},
        {"", 0},
        {"a", 729},
        {"zzz", 26 * 729 + 26 * 27 + 26},
        {"abcd", 786},
        {"a-b", 731},
        {"\xC3\xA9"
         "ab",
         29}, // a two-byte character takes one position
    };
    for (const auto& c : cases)
        EXPECT_EQ(SymbolSortKey(c.text), c.key) << c.text;
}

class RecordingClipboard : public ClipboardService {
public:
    // Records every text it receives and reports success.
    bool setText(const std::string& utf8) override
    {
        texts.push_back(utf8);
        return true;
    }
    std::vector<std::string> texts;
};

TEST(SharedFunctions, ClipboardReceivesUnicodeTextUnchanged)
{
    auto clip = std::make_shared<RecordingClipboard>();
    // The previous service is kept so the end of the test can put it back.
    auto previous = SetClipboardService(clip);

    // Euro sign, tab, minus sign and narrow no-break space must arrive byte for byte.
    const std::string money = "1.234,56 \u20AC\t\u2212"
                              "5\u202F000";
    CopyTextToClipboard(money);
    // Only two texts reach the service. A trailing NUL is cut off, and empty text or a lone NUL is
    // never passed on.
    CopyTextToClipboard(std::string("Net Profit\n", 11) + '\0');
    CopyTextToClipboard("");
    CopyTextToClipboard(std::string(1, '\0'));

    ASSERT_EQ(clip->texts.size(), 2u);
    EXPECT_EQ(clip->texts[0], money);
    EXPECT_EQ(clip->texts[1], "Net Profit\n");

    SetClipboardService(nullptr);
    CopyTextToClipboard("nobody listens"); // no service: nothing happens
    EXPECT_EQ(clip->texts.size(), 2u);
    SetClipboardService(previous);
}

} // namespace
} // namespace keq
