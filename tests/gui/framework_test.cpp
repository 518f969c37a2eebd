// The framework's pieces on their own: command routing and update states,
// the "Metrics" settings form, extensions and document names, file
// filters, the clipboard and the tab groups.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>
#include <map>

#include "app/keq_app.h"
#include "framework/clipboard.h"
#include "framework/command_target.h"
#include "framework/doc_template.h"
#include "framework/settings.h"

namespace keq::ui {
namespace {

TEST(MetricsSetting, RoundTripsInTheCountForm)
{
    // Four numbers take a 2-byte count plus 4 bytes each, so 2 + 4 * 4 = 18 bytes in all.
    const std::vector<int32_t> list = {4, 5, 0, 104};
    const QByteArray bytes = EncodeMetricList(list);
    // 16-bit count, then little-endian int32 numbers.
    EXPECT_EQ(bytes.left(2), QByteArray::fromHex("0400"));
    EXPECT_EQ(bytes.mid(2, 4), QByteArray::fromHex("04000000"));
    EXPECT_EQ(bytes.size(), 2 + 4 * 4);
    // Decoding the encoded bytes must give back the same list in the same order.
    EXPECT_EQ(DecodeMetricList(bytes), list);
}

TEST(MetricsSetting, LongListsUseTheEscapedCount)
{
    // 70000 is more than the 65535 a 16-bit count can hold, so the encoder must switch to the
    // escaped count that the six leading bytes pin down.
    const std::vector<int32_t> list(70000, 7);
    const QByteArray bytes = EncodeMetricList(list);
    EXPECT_EQ(bytes.left(6), QByteArray::fromHex("ffff70110100"));
    // The list is capped when read back.
    EXPECT_EQ(DecodeMetricList(bytes, 100).size(), 100u);
}

// One named input for DecodeMetricList and the list it must give. The name becomes the suffix of
// the test's name.
struct DecodeCase {
    const char* name;
    QByteArray bytes;
    std::vector<int32_t> expected;
};

class MetricsDecode : public ::testing::TestWithParam<DecodeCase> { };

TEST_P(MetricsDecode, KeepsOnlyCatalogueNumbersFromSoundBytes)
{
    EXPECT_EQ(DecodeMetricList(GetParam().bytes), GetParam().expected);
}

// Empty input gives an empty list. Numbers outside the accepted range are dropped while in-range
// ones stay, so only 3 survives out of three. A count the bytes cannot hold, or a list cut short
// after one of two numbers, gives an empty list rather than a partial one.
INSTANTIATE_TEST_SUITE_P(
    Values, MetricsDecode,
    ::testing::Values(DecodeCase{"Empty", QByteArray(), {}},
                      DecodeCase{"OutOfRangeDropped",
                                 QByteArray::fromHex("0300"
                                                     "69000000"
                                                     "03000000"
                                                     "ffffffff"),
                                 {3}},
                      // A count the bytes cannot hold is damage, not a huge list.
                      DecodeCase{"CountBeyondBytes",
                                 QByteArray::fromHex("ffff"
                                                     "ffffffff"
                                                     "ffffffffffffff7f"),
                                 {}},
                      DecodeCase{"Truncated",
                                 QByteArray::fromHex("0200"
                                                     "01000000"),
                                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The retired values leave the settings file as QSettings itself would
// see them go: each whole entry, however it runs on, and nothing else.
struct RetiredKeyCase {
    const char* name;
    QByteArray ini;
};

class RetiredSettingsKeys : public ::testing::TestWithParam<RetiredKeyCase> {
protected:
    // Every value QSettings reads from `ini`, by key.
    static std::map<QString, QString> ReadAsQSettings(const QByteArray& ini)
    {
        // settings is declared after dir and so destroyed before it, which keeps the temporary
        // folder alive for every read.
        QTemporaryDir dir;
        const QString path = dir.filePath("read.conf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ini);
        // Closing flushes the bytes to disk before QSettings opens the same path.
        file.close();
        QSettings settings(path, QSettings::IniFormat);
        std::map<QString, QString> values;
        for (const QString& key : settings.allKeys())
            values[key] = settings.value(key).toStringList().join('|');
        return values;
    }
};

TEST_P(RetiredSettingsKeys, GoWholeAndLeaveTheRestAsItReads)
{
    // Only the two named keys of the Settings_v400 section are to be removed from the raw text.
    const QByteArray kept =
        WithoutIniKeys(GetParam().ini, "Settings_v400", {"TabGroups", "TabGroupLengths"});
    // The expectation is QSettings' own reading of the original with just the two retired keys
    // erased. Whatever the raw text looks like, every other entry must read exactly as before.
    std::map<QString, QString> expected = ReadAsQSettings(GetParam().ini);
    // Stops a case that would pass without testing anything because QSettings never saw the key.
    ASSERT_TRUE(expected.count("Settings_v400/TabGroups")) << "the case holds no retired value";
    expected.erase("Settings_v400/TabGroups");
    expected.erase("Settings_v400/TabGroupLengths");
    EXPECT_EQ(ReadAsQSettings(kept), expected) << kept.toStdString();
}

// OtherSections keeps the same names in [Other] and in [Settings_v4000], whose name merely begins
// like the section. QuotedAcrossLines and EscapedLineEnd have values running onto later lines, and
// those lines must go with their key. CommentsAndBlanks has a key inside a comment, spaces around
// '=', and a key with no '='. WindowsLineEnds uses CR LF and ends on a line without one.
INSTANTIATE_TEST_SUITE_P(
    Files, RetiredSettingsKeys,
    ::testing::Values(
        RetiredKeyCase{"Plain",
                       "[Settings_v400]\nStartHelp=1\nTabGroups=@Variant(\\0\\0\\0\\v)\n"
                       "TabGroupLengths=600, 580\nTabGroupsOrientation=1\n"},
        // The same names elsewhere are not the program's retired values.
        RetiredKeyCase{"OtherSections",
                       "[Other]\nTabGroups=kept\n[Settings_v400]\nTabGroups=x\n"
                       "[Settings_v4000]\nTabGroupLengths=kept\n"},
        RetiredKeyCase{"QuotedAcrossLines",
                       "[Settings_v400]\nTabGroups=\"a\nStartHelp=5\"\nStartHelp=0\n"},
        RetiredKeyCase{"EscapedLineEnd",
                       "[Settings_v400]\nTabGroups=a\\\nStartHelp=5\nTheme=2\n"
                       "TabGroupLengths=b\\\r\nStartHelp=6\r\nMetrics=3\r\n"},
        RetiredKeyCase{"CommentsAndBlanks",
                       "[Settings_v400]\n; TabGroups=a comment\n\n  TabGroups = x ; a \"comment\n"
                       "StartHelp=2\nTabGroupLengths\n"},
        RetiredKeyCase{"WindowsLineEnds",
                       "[Settings_v400]\r\nTabGroups=x\r\nStartHelp=3\r\nTabGroupLengths=1\r\n"
                       "[Other]\r\nTabGroups=y"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* path;
    const char* extension;
    const char* document;
    const char* combined;
};

class TradeFileNames : public ::testing::TestWithParam<NameCase> { };

// The extension is taken from the last path component only, so a dot in a folder name gives none,
// and it comes back lower-case, with X.TXT giving txt. The document name swaps that extension for
// keq, and the combined form puts _Combined before it.
TEST_P(TradeFileNames, ComeFromTheFileNameComponentOnly)
{
    const NameCase c = GetParam();
    EXPECT_EQ(FileNameExtension(c.path), c.extension);
    EXPECT_EQ(app::DocumentNameForTradeFile(c.path, false), c.document);
    EXPECT_EQ(app::DocumentNameForTradeFile(c.path, true), c.combined);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TradeFileNames,
    ::testing::Values(NameCase{"/data/es.txt", "txt", "/data/es.keq", "/data/es_Combined.keq"},
                      NameCase{"/data/my.dir/trades", "", "/data/my.dir/trades.keq",
                               "/data/my.dir/trades_Combined.keq"},
                      NameCase{"C:\\my.dir\\trades", "", "C:\\my.dir\\trades.keq",
                               "C:\\my.dir\\trades_Combined.keq"},
                      NameCase{"/data/X.TXT", "txt", "/data/X.keq", "/data/X_Combined.keq"},
                      NameCase{"/data/a.b.csv", "csv", "/data/a.b.keq", "/data/a.b_Combined.keq"}));

TEST(TradeFileNames, FreeNameCountsUpPastTakenOnes)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("es.keq");
    // With no file present, the proposed name is free and comes back unchanged.
    EXPECT_EQ(app::FreeDocumentName(base), base);
    for (const char* name : {"es.keq", "es (2).keq"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // With es.keq and es (2).keq both taken, the search moves past (2) to es (3).keq.
    EXPECT_EQ(app::FreeDocumentName(base), dir.filePath("es (3).keq"));
}

// Registers command 7, whose state follows enabled. It also registers the range 10 to 12, whose
// run adds the id to runs and whose state is checked only for 11.
class Target : public CommandTarget {
public:
    int runs = 0;
    bool enabled = true;
    Target()
    {
        onCommand(
            7, [this] { ++runs; }, [this](CommandState& s) { s.enabled = enabled; });
        onCommandRange(
            10, 12, [this](int id) { runs += id; },
            [](int id, CommandState& s) { s.checked = id == 11; });
    }
};

TEST(CommandTarget, RunsAndReportsOnlyWhatItHandles)
{
    Target t;
    CommandState s;
    // 8 is in neither registration, so both update and run report it as not handled.
    EXPECT_FALSE(t.updateCommand(8, s));
    EXPECT_FALSE(t.runCommand(8));
    t.enabled = false;
    ASSERT_TRUE(t.updateCommand(7, s));
    EXPECT_FALSE(s.enabled);
    // Running 11 goes to the range handler, which adds 11 to runs starting from 0.
    EXPECT_TRUE(t.runCommand(11));
    EXPECT_EQ(t.runs, 11);
    ASSERT_TRUE(t.updateCommand(11, s));
    EXPECT_TRUE(s.checked);
    // The same state object is reused, and 12 sets checked back to false, so an update overwrites
    // the previous value.
    ASSERT_TRUE(t.updateCommand(12, s));
    EXPECT_FALSE(s.checked);
}

TEST(Clipboard, TextIsUnicodeWithoutNul)
{
    // The trailing NUL must not reach the clipboard text, and the euro sign checks that the text
    // stays Unicode.
    CopyTextToClipboard(QStringLiteral("Net Profit\t€1.234,50") + QChar(0));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Net Profit\t€1.234,50"));
    // A table goes on the clipboard in three formats at once: tab-separated text, text/csv and
    // HTML.
    CopyTableToClipboard("a\tb", "a,b", "<table><tr><td>a</td><td>b</td></tr></table>");
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "a\tb");
    EXPECT_EQ(data->data("text/csv"), "a,b");
    EXPECT_TRUE(data->html().contains("<td>b</td>"));
}

} // namespace
} // namespace keq::ui
