/*
 * Checks the layout file format and the folder of saved layouts. FormatLayoutFile writes a
 * TextFileFmt as a line of eight values followed by a line of column codes. ParseLayoutFile reads
 * that form back, clamping or refusing out-of-range numbers. TradeFileLayouts lists the readable
 * layouts in a layouts folder under the documents folder and saves new ones there through a
 * save-file callback. Each save test replaces the message box service with a recorder that
 * receives its questions and errors, and each test gets its own temporary root, removed
 * afterwards.
 */
#include "trades/trade_file_layouts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/message_box_recorder.h"

namespace keq {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

class LayoutFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so the template must be a writable buffer. The
        // documents folder below it is not created here, so each test decides whether it exists.
        std::string tmpl = (fs::temp_directory_path() / "keq_layouts_XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        docs_ = root_ / "Documents";
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload keeps cleanup from throwing during teardown.
        fs::remove_all(root_, ec);
    }
    fs::path Formats() const { return docs_ / "Quorvane 4" / "File Formats"; }

    fs::path root_;
    fs::path docs_;
};

// Its written form is "1,0,0,1,0,0,1,3" and then "10,6,2". The first value is skipFirstLines, the
// seventh linesToSkip and the eighth columnCount.
TextFileFmt ThreeColumns()
{
    TextFileFmt f;
    f.skipFirstLines = 1;
    f.linesToSkip = 1;
    f.columnCount = 3;
    f.columnCodes[0] = ColSymbol;
    f.columnCodes[1] = ColProfitLoss;
    f.columnCodes[2] = ColExitDate;
    return f;
}

TEST(LayoutFile, WrittenForm)
{
    // A layout with no columns writes only the first line; setting tabDelimiter turns the third
    // value on.
    EXPECT_EQ(FormatLayoutFile(ThreeColumns()), "1,0,0,1,0,0,1,3\r\n10,6,2\r\n");
    TextFileFmt none;
    none.tabDelimiter = 1;
    EXPECT_EQ(FormatLayoutFile(none), "0,0,1,1,0,0,0,0\r\n");

    // Values a layout could carry from a hostile source are written clamped.
    TextFileFmt wild = ThreeColumns();
    // A negative linesToSkip is written as 0, and a merge flag of 7 is written as 1.
    wild.linesToSkip = -12;
    wild.mergeTwoLines = 7;
    EXPECT_EQ(FormatLayoutFile(wild), "1,1,0,1,0,0,0,3\r\n10,6,2\r\n");
}

TEST(LayoutFile, RoundTripsTwelveColumns)
{
    TextFileFmt f;
    // The round trip must keep every layout field. The slot after the twelve columns reads back as
    // ColSkip, so parsing fills unused slots.
    f.SetZelvaronPreset();
    f.mergeTwoLines = 1;
    f.semicolonDelimiter = 1;
    TextFileFmt back;
    ASSERT_TRUE(ParseLayoutFile(FormatLayoutFile(f), back));
    EXPECT_TRUE(back.SameLayout(f));
    EXPECT_EQ(back.columnCodes[12], ColSkip);
}

struct LayoutParseCase {
    const char* name;
    std::string text;
    bool accepted;
    int columnCount = 0;
    int linesToSkip = 0;
    std::vector<int32_t> firstCodes = {};
};

class LayoutParse : public ::testing::TestWithParam<LayoutParseCase> { };

TEST_P(LayoutParse, AcceptsOrRefuses)
{
    const LayoutParseCase& c = GetParam();
    TextFileFmt f;
    f.columnCodes[0] = 77; // must not leak into an accepted layout
    // ASSERT stops a refused case before the field checks, so refused cases set only name, text
    // and accepted.
    ASSERT_EQ(ParseLayoutFile(c.text, f), c.accepted);
    if (!c.accepted)
        return;
    EXPECT_EQ(f.columnCount, c.columnCount);
    EXPECT_EQ(f.linesToSkip, c.linesToSkip);
    for (size_t k = 0; k < c.firstCodes.size(); ++k)
        EXPECT_EQ(f.columnCodes[k], c.firstCodes[k]) << k;
}

// Builds n codes that cycle from 0 to 15, separated by commas and ended by CR LF. ManyCodes(1200)
// gives more codes than the 1000 the parser keeps.
std::string ManyCodes(int n)
{
    std::string s;
    for (int k = 0; k < n; ++k)
        s += std::to_string(k % 16) + (k + 1 < n ? "," : "\r\n");
    return s;
}

// Numbers follow atoi-like rules: leading blanks and a plus sign are accepted, trailing text is
// ignored ("12abc" reads as 12), and plain text reads as 0. A value outside 32-bit int refuses the
// whole file, as do fewer than eight values or fewer codes than the count. Negative count and skip
// become 0, a skip of 100000 becomes 999, and a count above 1000 keeps the first 1000 codes. The
// zero byte hides the second code, so the count of 2 is not met.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutParse,
    ::testing::Values(
        LayoutParseCase{"written", "1,0,0,1,0,0,1,3\r\n10,6,2\r\n", true, 3, 1, {10, 6, 2}},
        LayoutParseCase{"noColumnsOneLine", "0,0,0,1,0,0,0,0\r\n", true, 0, 0, {ColSkip}},
        LayoutParseCase{"lfOnly", "0,0,1,0,0,0,0,2\n5,6\n", true, 2, 0, {5, 6}},
        LayoutParseCase{"textReadsAsZero", "0,0,0,1,0,0,x,2\r\n7,x\r\n", true, 2, 0, {7, 0}},
        LayoutParseCase{"atoiRules", " +1,0,0,1,0,0,12abc,2\r\n-3, 4\r\n", true, 2, 12, {-3, 4}},
        LayoutParseCase{"int32Limits",
                        "0,0,0,1,0,0,0,2\r\n-2147483648,2147483647\r\n",
                        true,
                        2,
                        0,
                        {INT32_MIN, INT32_MAX}},
        LayoutParseCase{"tooBigFirstLine", "0,0,0,1,0,0,9999999999,0\r\n", false},
        LayoutParseCase{"tooBigCode", "0,0,0,1,0,0,0,1\r\n2147483648\r\n", false},
        LayoutParseCase{"hugeDigitRun", "0,0,0,1,0,0,0,1\r\n" + std::string(400, '9') + "\r\n",
                        false},
        LayoutParseCase{"empty", "", false},
        LayoutParseCase{"fewerThanEightValues", "0,0,0,1,0,0,0\r\n", false},
        LayoutParseCase{"fewerCodesThanCount", "0,0,0,1,0,0,0,3\r\n1,2\r\n", false},
        LayoutParseCase{"zeroByteCutsCodes", std::string("0,0,0,1,0,0,0,2\r\n1\0,2\r\n", 23),
                        false},
        LayoutParseCase{"negativeCountAndSkip", "1,0,0,1,0,0,-7,-3\r\n", true, 0, 0, {ColSkip}},
        LayoutParseCase{"hugeSkipClamped", "1,0,0,1,0,0,100000,1\r\n4\r\n", true, 1, 999, {4}},
        LayoutParseCase{"countAboveThousandKeepsFirstThousand",
                        "0,0,0,1,0,0,0,5000\r\n" + ManyCodes(1200),
                        true,
                        1000,
                        0,
                        {0, 1, 2, 3}}),
    [](const ::testing::TestParamInfo<LayoutParseCase>& info) {
        return std::string(info.param.name);
    });

TEST(LayoutFile, FlagsAreNormalised)
{
    TextFileFmt f;
    // Any nonzero flag, including -1 and 9, reads as 1. The tab flag was written as 0 and stays 0.
    ASSERT_TRUE(ParseLayoutFile("5,-1,0,2,0,9,0,0\r\n", f));
    EXPECT_EQ(f.skipFirstLines, 1);
    EXPECT_EQ(f.mergeTwoLines, 1);
    EXPECT_EQ(f.commaDelimiter, 1);
    EXPECT_EQ(f.semicolonDelimiter, 1);
    EXPECT_EQ(f.tabDelimiter, 0);
}

TEST_F(LayoutFolder, ListsReadableLayoutsByName)
{
    // Of these entries only E, a and c parse. The empty file, the out-of-range count, the .txt
    // file and the folder named like a layout are left out. The uppercase extension is still
    // accepted. Names come back without their extension and sorted bytewise, so "E" precedes "a".
    fs::create_directories(Formats());
    WriteFile(Formats() / "c.tradefilefmt", "0,0,1,0,0,0,0,1\r\n6\r\n");
    WriteFile(Formats() / "a.tradefilefmt", "1,0,0,1,0,0,1,3\r\n10,6,2\r\n");
    WriteFile(Formats() / "b.tradefilefmt", "");
    WriteFile(Formats() / "bad.tradefilefmt", "0,0,0,1,0,0,0,99999999999\r\n");
    WriteFile(Formats() / "E.TRADEFILEFMT", "0,0,0,0,0,1,0,0\r\n");
    WriteFile(Formats() / "notes.txt", "0,0,0,1,0,0,0,0\r\n");
    fs::create_directories(Formats() / "folder.tradefilefmt");

    TradeFileLayouts layouts(docs_.string());
    std::vector<std::string> names = {"stale"};
    // The vector starts with "stale" to show that it is replaced, not appended to.
    layouts.LoadSettingsFiles(names);
    EXPECT_EQ(names, (std::vector<std::string>{"E", "a", "c"}));
    ASSERT_EQ(layouts.Layouts().size(), 3u);
    EXPECT_EQ(layouts.Names(), names);
    // E sets only the sixth value, the semicolon flag.
    EXPECT_EQ(layouts.Layouts()[0].DelimiterSet(), ";");
    EXPECT_TRUE(layouts.Layouts()[1].SameLayout(ThreeColumns()));
    EXPECT_EQ(layouts.Layouts()[2].columnCodes[0], ColProfitLoss);

    // Loading again replaces rather than appends.
    layouts.LoadSettingsFiles(names);
    EXPECT_EQ(layouts.Layouts().size(), 3u);
}

TEST_F(LayoutFolder, MissingFolderListsNothing)
{
    // The documents folder was never created; loading lists nothing and does not fail.
    TradeFileLayouts layouts(docs_.string());
    std::vector<std::string> names;
    layouts.LoadSettingsFiles(names);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(layouts.Layouts().empty());
}

TEST_F(LayoutFolder, SaveCreatesTheFolderAndIgnoresTheChosenFolder)
{
    auto rec = std::make_shared<MessageBoxRecorder>();
    ScopedMessageBoxService install(rec);
    TradeFileLayouts layouts(docs_.string());

    SaveFileRequest seen;
    // The callback records what the dialog was asked and answers with a path in another folder.
    // Only the file name is used, so the file lands in the layouts folder and "elsewhere" is never
    // created.
    auto ask = [&](const SaveFileRequest& r) -> std::optional<std::string> {
        seen = r;
        return (root_ / "elsewhere" / "Mine.tradefilefmt").string();
    };
    std::string path;
    TextFileFmt written;
    ASSERT_TRUE(layouts.SaveSettingsFile(ThreeColumns(), ask, path, written));
    // No message box appears, since a new file needs no replace question.
    EXPECT_EQ(rec->count(), 0u);
    EXPECT_EQ(seen.title, "Save Trade File Format Settings");
    EXPECT_EQ(seen.defaultExtension, "tradefilefmt");
    EXPECT_EQ(seen.filter,
              "Trade File Format Settings (*.tradefilefmt)|*.tradefilefmt|All Files (*.*)|*.*||");
    EXPECT_EQ(seen.proposedPath, (Formats() / "FileFormatSettings.tradefilefmt").string());
    EXPECT_EQ(path, (Formats() / "Mine.tradefilefmt").string());
    EXPECT_FALSE(fs::exists(root_ / "elsewhere"));
    EXPECT_EQ(ReadFile(path), "1,0,0,1,0,0,1,3\r\n10,6,2\r\n");
    EXPECT_TRUE(written.SameLayout(ThreeColumns()));
    // The saved layout joins the in-memory list at once, and a fresh TradeFileLayouts also finds
    // it on disk.
    EXPECT_EQ(layouts.Names(), (std::vector<std::string>{"Mine"}));

    TradeFileLayouts again(docs_.string());
    std::vector<std::string> names;
    again.LoadSettingsFiles(names);
    ASSERT_EQ(names, (std::vector<std::string>{"Mine"}));
    EXPECT_TRUE(again.Layouts()[0].SameLayout(ThreeColumns()));
}

TEST_F(LayoutFolder, SaveAsksBeforeReplacing)
{
    auto rec = std::make_shared<MessageBoxRecorder>();
    ScopedMessageBoxService install(rec);
    fs::create_directories(Formats());
    const fs::path target = Formats() / "old.tradefilefmt";
    WriteFile(target, "0,0,0,1,0,0,0,0\r\n");
    TradeFileLayouts layouts(docs_.string());
    // The callback returns a bare name, which resolves inside the layouts folder, where
    // old.tradefilefmt already holds data.
    auto ask = [](const SaveFileRequest&) -> std::optional<std::string> {
        return std::string("old.tradefilefmt");
    };
    std::string path;
    TextFileFmt written;

    // The recorder answers the replace question with No, so nothing is written and the list stays
    // empty.
    rec->queueAnswer(IdNo);
    EXPECT_FALSE(layouts.SaveSettingsFile(ThreeColumns(), ask, path, written));
    ASSERT_EQ(rec->count(), 1u);
    EXPECT_EQ(rec->last().caption, "Trade File Format Settings");
    EXPECT_EQ(rec->last().text, "Are you sure you want to replace contents of old.tradefilefmt?");
    EXPECT_EQ(rec->last().buttons, MbYesNo);
    EXPECT_EQ(rec->last().icon, MbIconQuestion);
    EXPECT_EQ(ReadFile(target), "0,0,0,1,0,0,0,0\r\n");
    EXPECT_TRUE(layouts.Layouts().empty());

    rec->queueAnswer(IdYes);
    EXPECT_TRUE(layouts.SaveSettingsFile(ThreeColumns(), ask, path, written));
    EXPECT_EQ(ReadFile(target), "1,0,0,1,0,0,1,3\r\n10,6,2\r\n");

    // An empty file is overwritten without asking.
    WriteFile(Formats() / "empty.tradefilefmt", "");
    // clear resets the count, so the next check sees only questions from this save.
    rec->clear();
    auto askEmpty = [](const SaveFileRequest&) -> std::optional<std::string> {
        return std::string("empty.tradefilefmt");
    };
    EXPECT_TRUE(layouts.SaveSettingsFile(ThreeColumns(), askEmpty, path, written));
    EXPECT_EQ(rec->count(), 0u);
}

TEST_F(LayoutFolder, SaveCancelledOrUnusableName)
{
    auto rec = std::make_shared<MessageBoxRecorder>();
    ScopedMessageBoxService install(rec);
    TradeFileLayouts layouts(docs_.string());
    std::string path = "unchanged";
    TextFileFmt written;
    auto cancel = [](const SaveFileRequest&) -> std::optional<std::string> { return std::nullopt; };
    // A cancelled dialog and a name whose last part is ".." both return false without touching
    // path or asking anything.
    EXPECT_FALSE(layouts.SaveSettingsFile(ThreeColumns(), cancel, path, written));
    auto dots = [](const SaveFileRequest&) -> std::optional<std::string> {
        return std::string("/tmp/..");
    };
    EXPECT_FALSE(layouts.SaveSettingsFile(ThreeColumns(), dots, path, written));
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(rec->count(), 0u);
    // The layouts folder exists but holds no file after both attempts.
    EXPECT_TRUE(fs::is_empty(Formats()));
}

TEST_F(LayoutFolder, SaveFailuresAreReported)
{
    auto rec = std::make_shared<MessageBoxRecorder>();
    ScopedMessageBoxService install(rec);
    auto ask = [](const SaveFileRequest&) -> std::optional<std::string> {
        return std::string("x.tradefilefmt");
    };
    std::string path;
    TextFileFmt written;

    // The documents folder cannot exist: a file stands in its place.
    WriteFile(docs_, "not a folder");
    TradeFileLayouts blocked(docs_.string());
    // With the documents folder blocked, the save fails with the documents message and a warning
    // icon.
    EXPECT_FALSE(blocked.SaveSettingsFile(ThreeColumns(), ask, path, written));
    EXPECT_EQ(rec->last().text, "Unable to save settings to My Documents.");
    EXPECT_EQ(rec->last().icon, MbIconExclamation);
    fs::remove(docs_);

    // The layouts folder cannot be created: the write fails.
    fs::create_directories(docs_ / "Quorvane 4");
    // The layouts folder path is taken by a file. The documents folder is fine, but the write
    // fails with the permissions message and the list stays empty.
    WriteFile(Formats(), "not a folder");
    TradeFileLayouts layouts(docs_.string());
    EXPECT_FALSE(layouts.SaveSettingsFile(ThreeColumns(), ask, path, written));
    EXPECT_EQ(rec->last().text,
              "Saving failed. Check file permissions and/or close file if currently open.");
    EXPECT_EQ(rec->last().caption, "Trade File Format Settings");
    EXPECT_TRUE(layouts.Layouts().empty());
}

TEST_F(LayoutFolder, SavedHostileLayoutIsClamped)
{
    TradeFileLayouts layouts(docs_.string());
    TextFileFmt wild;
    // The save returns the clamped layout in `written`, with caps of 1000 columns and 999 skipped
    // lines, and the file on disk reads back equal to it.
    wild.columnCount = 4000;
    wild.linesToSkip = 1 << 30;
    auto ask = [](const SaveFileRequest&) -> std::optional<std::string> {
        return std::string("wild.tradefilefmt");
    };
    std::string path;
    TextFileFmt written;
    ASSERT_TRUE(layouts.SaveSettingsFile(wild, ask, path, written));
    EXPECT_EQ(written.columnCount, 1000);
    EXPECT_EQ(written.linesToSkip, 999);
    TextFileFmt back;
    ASSERT_TRUE(ParseLayoutFile(ReadFile(path), back));
    EXPECT_TRUE(back.SameLayout(written));
}

} // namespace
} // namespace keq
