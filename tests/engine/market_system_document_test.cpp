/*
 * Tests how a market system writes itself into a document record and reads one back through
 * Serialize, for the current layout, for older layouts and for damaged input. DocumentTest builds
 * systems linked to CSV trade files that it writes into the test's folder. Store follows each
 * record with a sentinel int32, and Load resets a system, reads the record and checks that exactly
 * the sentinel remains, so a misread field shows up as bytes out of step. ScriptedPrompts answers
 * the dialogs a load or store opens from fields a test sets, and counts the calls. Hand-written
 * byte builders check the reader against every version's layout and the writer against the current
 * one.
 */
#include "engine/market_system.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/document_prompts.h"
#include "platform/archive.h"
#include "platform/message_box_recorder.h"
#include "support/byte_builder.h"
#include "support/document_folder_test.h"
#include "support/full_drive.h"
#include "support/market_system_fixtures.h"

// Counts the bytes a load asks for, so a test can bound its memory. The
// sanitizers bring their own allocator, so the count is taken in the plain
// build only.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KEQ_COUNT_ALLOCATIONS 1
#include "support/allocation_counter.h"
#endif

namespace keq {
namespace {

namespace fs = std::filesystem;

// ---- bytes ---------------------------------------------------------------------

using test::Bytes;
using test::FromHex;
using test::ToHex;

// What follows the market-system record in a document (the chart format):
// reading it back shows that the record was read in step.
constexpr int32_t kSentinel = 0x5EED;

// ---- prompts and files ------------------------------------------------------------

class ScriptedPrompts : public DocumentPrompts {
public:
    // Folders that tradeFileSearchOptions hands to a load whose linked file is missing. They stay
    // empty unless a test sets them, as SearchFindsItInASubFolder does.
    std::vector<std::string> searchFolders;
    // Counts tradeFileSearchEnded calls. The moved-file tests expect one per load that had to look
    // for its file.
    int searchesEnded = 0;
    std::optional<std::string> pickedFile; // chooseTradesFile's answer
    // Counts the file picks. A load that finds its linked file must leave this at zero.
    int pickCalls = 0;
    // The mustExist flag of the last pick. It tells an open dialog (true) from one that may name a
    // file that does not exist yet.
    bool pickMustExist = false;
    std::optional<TextFileFmt> layoutAnswer; // editTradesFileLayout: OK with this layout
    // Locale handed back together with layoutAnswer. ChoosingATradeFile sets it to German to show
    // that an accepted layout edit also sets the system's file locale.
    Lcid layoutLcid = kLcidEnglishUS;
    // Counts layout dialogs. PickedFileThatCannotBeReadOpensWithoutTrades expects none for an
    // empty text file.
    int layoutCalls = 0;
    // startFromGiven of the last layout call. It stays -1 when the editor was never opened.
    int32_t layoutStartFromGiven = -1;
    std::optional<std::string> saveFile; // chooseSaveFile's answer

    // Returns pickedFile as set, so an empty optional acts as a cancelled dialog. Every pick in
    // these tests must carry the trade-data title.
    std::optional<std::string> chooseTradesFile(const std::string& title, const std::string&,
                                                const std::string&, const std::string&,
                                                bool mustExist) override
    {
        ++pickCalls;
        pickMustExist = mustExist;
        EXPECT_EQ(title, "Select File of Trade Data");
        return pickedFile;
    }
    // Acts as the layout dialog. Without layoutAnswer it reports a cancel and leaves layout and
    // fileLcid as they were given; otherwise it writes both and accepts.
    bool editTradesFileLayout(const MarketSystem&, const std::string&, TextFileFmt& layout,
                              int32_t startFromGiven, Lcid& fileLcid) override
    {
        ++layoutCalls;
        layoutStartFromGiven = startFromGiven;
        if (!layoutAnswer)
            return false;
        layout = *layoutAnswer;
        fileLcid = layoutLcid;
        return true;
    }
    // Answers the save dialog a store opens when trades have no file yet. An empty saveFile makes
    // it return nothing, as a cancel would.
    std::optional<std::string> chooseSaveFile(const std::string&, const std::string&,
                                              const std::string&, const std::string&) override
    {
        return saveFile;
    }
    // Bounds any search at ten seconds and searches only the folders the test set.
    TradeFileSearchOptions tradeFileSearchOptions() override
    {
        TradeFileSearchOptions options;
        options.folders = searchFolders;
        options.timeLimitSeconds = 10.0;
        return options;
    }
    void tradeFileSearchEnded() override { ++searchesEnded; }
};

// Trades in the default layout (Symbol, Entry Date, Entry Price, Exit Date,
// Exit Price, Stop Price, Long/Short, Profit/Loss, Risk, Size, ATR, Currency
// Conv, Trade Type), one a day from 1 January 2020; trade k wins 10 (k + 1).
void WriteTradeFile(const fs::path& file, int n)
{
    // Binary mode keeps the CRLF line ends byte for byte on every platform.
    std::ofstream out(file, std::ios::binary);
    for (int k = 0; k < n; ++k) {
        // The dates stay valid for any k: the day runs from 1 to 28, the month steps every 28
        // trades and the year every 336. For k = 30 the line reads 2/3/2020 with a profit of 310.
        const int day = k % 28 + 1, month = (k / 28) % 12 + 1, year = 2020 + k / 336;
        // Only the profit differs between trades, so ProfitsInOrder can show which trade sits
        // where.
        out << "ES," << month << "/" << day << "/" << year << ",100," << month << "/" << day << "/"
            << year << ",101,99,1," << 10 * (k + 1) << ",20,1,0,1,0\r\n";
    }
}

std::vector<double> ProfitsInOrder(const MarketSystem& ms)
{
    std::vector<double> out;
    // Walks the order positions, not the trade slots, so a shuffled or partial order reads back as
    // its profits in that order.
    for (int32_t p = 0; p < ms.sequence.orderLength; ++p)
        out.push_back(ms.sequence.trades[ms.sequence.order[p]].profitLoss);
    return out;
}

using test::OrderOf;

// Each test gets a folder, scripted prompts and a message recorder from the base class, plus
// helpers here that link, store and load systems.
class DocumentTest : public test::DocumentFolderTest<ScriptedPrompts> {
protected:
    // Serialize is given this path so that a load can look for a missing trade file beside the
    // document, as FileBesideTheDocumentIsTaken shows.
    std::string DocPath() const { return At("system.keq"); }

    // A system linked to `file` holding n trades read from it.
    void MakeLinked(MarketSystem& ms, const std::string& file, int n)
    {
        // The file is written before the read and the link fields are set after it. The system
        // then looks as if it had just been opened from a saved document, with nothing unsaved.
        WriteTradeFile(file, n);
        ms.Reset(1, 0, 0, 1, 0, 0);
        ms.fileLcid = kLcidEnglishUS;
        // The account locale differs from the file locale, so a round trip shows that the two are
        // stored apart.
        ms.accountLcid = kLcidGerman;
        ms.tradesFileFormat.SetDefault();
        // An ASSERT in a void helper returns only from the helper. The caller then carries on with
        // a partly built system, so the first failure in the log is the one to read.
        ASSERT_EQ(ms.ReadTradesFile(file, ms.tradesFileFormat, 1, 1), 1);
        ASSERT_EQ(ms.sequence.tradeCount, n);
        ms.tradesFromFile = 1;
        ms.tradesFilePath = file;
        ms.tradesUnsaved = 0;
        ms.name = "ES daily";
    }

    // Monte Carlo results with curves of one point per trade plus the start.
    static void AddCurves(MarketSystem& ms)
    {
        // Sets the done flag. BuildRecord likewise appends curves only when this flag is written
        // as 1.
        ms.analysis.monteCarloValid = 1;
        // One point per order position plus the start. With three trades each curve has four
        // points, and the high curve runs from 1000 to 1003.
        const size_t m = static_cast<size_t>(ms.sequence.orderLength) + 1;
        ms.mcHighCurve.resize(m);
        ms.mcLowCurve.resize(m);
        ms.mcMidCurve.resize(m);
        for (size_t k = 0; k < m; ++k) {
            ms.mcHighCurve[k] = 1000.0 + k;
            ms.mcLowCurve[k] = 500.0 + k;
            ms.mcMidCurve[k] = 750.5 + k;
        }
    }

    // Writes the record at the current schema and then the sentinel, the way a document follows
    // the record with its chart. A store that does not return kDocumentRead fails the test but
    // still hands back its bytes.
    std::vector<uint8_t> Store(MarketSystem& ms)
    {
        Archive ar = Archive::forStoring();
        ar.setObjectSchema(40000);
        EXPECT_EQ(ms.Serialize(ar, DocPath()), kDocumentRead);
        ar.writeInt32(kSentinel);
        return ar.takeBytes();
    }

    void ExpectSaveOpenSaveSame(MarketSystem& opened, const std::string& tradeFile);

    // Loads a record followed by the sentinel into a reset system.
    int32_t Load(MarketSystem& ms, const std::vector<uint8_t>& bytes, int version = 40000,
                 bool expectSentinel = true)
    {
        // The reset comes first so that nothing from an earlier state passes the checks. A
        // successful read must leave exactly the four sentinel bytes; otherwise the record was
        // read short or long.
        ms.Reset(1, 0, 0, 1, 0, 0);
        Archive ar = Archive::forLoading(bytes);
        ar.setObjectSchema(version);
        const int32_t result = ms.Serialize(ar, DocPath());
        // Only a full read is checked against the sentinel. OldDocumentFilesOpenWithEveryTrade
        // turns the check off because its bytes go on with the chart itself.
        if (result == kDocumentRead && expectSentinel) {
            EXPECT_EQ(ar.remaining(), 4u) << "the record was not read in step";
            // Reading only when four bytes remain keeps the test itself from reading past the end
            // when a record was read short.
            if (ar.remaining() == 4) {
                EXPECT_EQ(ar.readInt32(), kSentinel);
            }
        }
        return result;
    }
};

// ---- fixtures written by hand from the layout ------------------------------------------

struct ListHeader {
    // Fields in the order the sequence record stores them. last defaults to -1, so an empty header
    // has an empty range.
    int32_t tradeCount = 0, riskCount = 0, capacity = 0, orderLength = 0;
    int32_t first = 0, last = -1, changed = 0, chronological = 0, dateStatus = 0;
    // One entry per order position. AppendList writes these apart from orderLength, so a test can
    // make the two disagree.
    std::vector<int32_t> order;
};

// A full list of n trades in index order. For n = 3 the range is 0..2 and the order is 0, 1, 2.
ListHeader IdentityList(int32_t n)
{
    ListHeader h;
    h.tradeCount = h.capacity = h.orderLength = n;
    h.first = 0;
    h.last = n - 1;
    h.order.resize(n);
    std::iota(h.order.begin(), h.order.end(), 0);
    return h;
}

// Sequence record of version 30000 and later: 8 int32 up to 30300, 9 after.
void AppendList(Bytes& e, int version, const ListHeader& h)
{
    // Every field is an int32. dateStatus joins at 30301, so a record of version 30300 or earlier
    // has eight int32 before its order.
    e.i(h.tradeCount).i(h.riskCount).i(h.capacity).i(h.orderLength).i(h.first).i(h.last);
    e.i(h.changed).i(h.chronological);
    if (version >= 30301)
        e.i(h.dateStatus);
    for (int32_t o : h.order)
        e.i(o);
}

// Items 5 to 12: link, path, auto-reload, reload days, then the layout in
// its stored order (merge, lines to skip, skip first, comma, spare,
// semicolon, space, tab, count, codes).
void AppendLink(Bytes& e, int32_t linked, const std::string& path,
                const std::vector<int32_t>& codes, int32_t count = -1)
{
    // Linked flag, path, auto-reload on and a reload interval of a quarter day.
    // Version30000RecordWithoutLocalesOrCurves reads the 0.25 back.
    e.i(linked).str(path).i(1).d(0.25);
    // Eight layout flags with only the comma set, the same as in the pinned default record.
    e.i(0).i(0).i(0).i(1).i(0).i(0).i(0).i(0);
    // A negative count stands for the number of codes given. A test passes its own count to claim
    // more or fewer columns than follow.
    e.i(count < 0 ? static_cast<int32_t>(codes.size()) : count);
    for (int32_t c : codes)
        e.i(c);
}

// The thirteen columns in the order WriteTradeFile writes them.
// Version30000RecordWithoutLocalesOrCurves expects a column count of 13.
const std::vector<int32_t> kDefaultCodes = {
    ColSymbol,    ColEntryDate,    ColEntryPrice, ColExitDate, ColExitPrice,
    ColStopPrice, ColLongShort,    ColProfitLoss, ColRisk,     ColSize,
    ColAtr,       ColCurrencyConv, ColTradeType};

// A current-layout settings record; Monte Carlo done as given.
std::vector<uint8_t> CurrentAnalysisBytes(int32_t monteCarloDone)
{
    // Uses the real Analysis writer, so these records follow its layout without a byte table here.
    Analysis a;
    a.Reset(false);
    // BuildRecord passes 1 only when it also appends curves after the locales.
    a.monteCarloValid = monteCarloDone;
    a.startingEquity = 25000.0;
    Archive ar = Archive::forStoring();
    ar.setObjectSchema(40000);
    a.Serialize(ar);
    return ar.takeBytes();
}

// Settings record of versions 30000..35000, zero but for the starting
// equity and the Monte Carlo done flag.
std::vector<uint8_t> Analysis3xBytes(int version, int32_t monteCarloDone)
{
    // Each call group follows the numbered items of the old settings layout. Only the starting
    // equity and the done flag are non-zero, so a misplaced field shows as a wrong equity or flag,
    // or as bytes out of step with the sentinel.
    Bytes e;
    e.d(25000).i(0).ints(3).d(0).ints(6).doubles(5).i(0).d(0).i(0).doubles(8); // 1-10
    e.ints(2).d(0).ints(3);               // 11-13 (old objective, no genetic start)
    e.ints(11).d(0).ints(5).d(0).ints(2); // 14-18
    e.i(0).d(0).i(0);                     // 19-21
    e.d(0).doubles(4).i(0).d(0).i(0);     // initial margin, old costs
    e.ints(7).d(0).ints(3);               // 24-26
    e.doubles(24).ints(5);                // 29 Monte Carlo statistics
    e.i(monteCarloDone).ints(3).doubles(2).ints(2).doubles(2).ints(2); // 28-32
    e.ints(4).d(0).ints(2).d(0).i(0);                                  // 33-37
    for (int level = 0; level < 16; ++level)                           // old key results
        e.i(0).doubles(4);
    // Versions after 31100 add items 39 to 43, and versions after 33100 add item 44. Versions
    // 30000, 32000 and 35000 in the tests take no branch, the first, and both.
    if (version > 31100)
        e.i(0).doubles(3).i(0).d(0).ints(2); // 39-43
    if (version > 33100)
        e.ints(2); // 44
    // The zero tail is 2 × 17 × 328 = 11152 bytes after 31100, and 2 × 15 × 316 = 9480 bytes up to
    // it.
    const size_t record = version > 31100 ? 328 : 316;
    e.zeros(2 * (version > 31100 ? 17 : 15) * record);
    return e.b;
}

// A market-system record of version `version` (30000 or later, not
// combined) linked to `path`, with Monte Carlo curves of m points when
// given.
std::vector<uint8_t> BuildRecord(int version, const ListHeader& list, int32_t linked,
                                 const std::string& path,
                                 std::optional<int32_t> curvePoints = std::nullopt)
{
    // Starts with the not-combined flag and the name Bonds. From 35001 the settings come from the
    // real writer; before that, from the hand layout.
    Bytes e;
    e.i(0).str("Bonds");
    e.append(version >= 35001 ? CurrentAnalysisBytes(curvePoints ? 1 : 0)
                              : Analysis3xBytes(version, curvePoints ? 1 : 0));
    AppendList(e, version, list);
    AppendLink(e, linked, path, kDefaultCodes);
    // Locales are stored from 30001 on. A 30000 record has none, and the load falls back to the
    // user default locale.
    if (version >= 30001)
        e.i(kLcidGerman).i(kLcidEnglishUS);
    // Curves come only from 32001 on and only when asked for. Curve c holds 100 c + k, so the high
    // curve reads 0, 1, 2… and the mid curve 200, 201, 202…
    if (curvePoints && version >= 32001) {
        e.i(*curvePoints);
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < *curvePoints; ++k)
                e.d(100.0 * c + k);
    }
    // Unlike Store, the sentinel is part of these bytes, so Load finds it right after the record.
    e.i(kSentinel);
    return e.b;
}

// ---- the stored layout --------------------------------------------------------------

TEST_F(DocumentTest, DefaultRecordBytesArePinned)
{
    // Pins the exact bytes of a fresh system: a head, the settings as the Analysis writer emits
    // them, and a tail whose fields are spelled out. Any change to the stored layout fails here.
    MarketSystem ms;
    ms.Reset(1, 0, 0, 1, 0, 0);
    // Both locales are fixed so that the tail's locale bytes do not depend on the machine running
    // the test.
    ms.accountLcid = ms.fileLcid = kLcidEnglishUS;
    Archive ar = Archive::forStoring();
    ar.setObjectSchema(40000);
    ASSERT_EQ(ms.Serialize(ar, DocPath()), kDocumentRead);
    const std::vector<uint8_t> bytes = ar.takeBytes();

    Analysis defaults;
    defaults.Reset(false);
    Archive settings = Archive::forStoring();
    settings.setObjectSchema(40000);
    defaults.Serialize(settings);
    const std::vector<uint8_t> analysis = settings.takeBytes();

    const std::vector<uint8_t> head = FromHex("00000000 fffeff02 4e004100");
    const std::vector<uint8_t> tail = FromHex(
        // trades, risks, capacity, order length, first, last, changed, chronological, date status
        "00000000 00000000 00000000 00000000 00000000 ffffffff 00000000 00000000 00000000"
        // not linked, path "Undef", no auto-reload, reload interval 0 days
        "00000000 fffeff05 55006e00 64006500 6600 00000000 0000000000000000"
        // merge, lines to skip, skip first, comma, spare, semicolon, space, tab, no columns
        "00000000 00000000 00000000 01000000 00000000 00000000 00000000 00000000 00000000"
        // account and file locale 1033
        "09040000 09040000");
    // The total size is checked first so that the three slices compared below stay in bounds.
    ASSERT_EQ(bytes.size(), head.size() + analysis.size() + tail.size());
    EXPECT_EQ(ToHex(bytes, 0, head.size()), ToHex(head, 0, head.size()));
    // The settings are compared as raw bytes against a default written separately, so this test
    // follows changes to Analysis without restating its layout.
    EXPECT_TRUE(std::equal(analysis.begin(), analysis.end(), bytes.begin() + head.size()));
    EXPECT_EQ(ToHex(bytes, head.size() + analysis.size(), bytes.size()),
              ToHex(tail, 0, tail.size()));
}

TEST_F(DocumentTest, WriterMatchesTheHandBuiltLayout)
{
    MarketSystem ms;
    MakeLinked(ms, At("bonds.csv"), 3);
    ms.name = "Bonds";
    // German account locale and 25000 starting equity match what BuildRecord writes, so the two
    // records can agree field by field.
    ms.accountLcid = kLcidGerman;
    ms.autoReload = 1;
    ms.reloadDays = OleDateSpan(0.25);
    ms.analysis.startingEquity = 25000.0;
    AddCurves(ms);
    // Three trades, all with a risk and in date order, as the file read in MakeLinked leaves them.
    ListHeader list = IdentityList(3);
    list.riskCount = 3;
    list.chronological = 1;
    // Four curve points: three trades plus the start, as AddCurves makes them.
    std::vector<uint8_t> expected = BuildRecord(40000, list, 1, At("bonds.csv"), 4);
    // The fixture's curves are 100 c + k; the system's differ, so compare
    // everything before them and the length itself.
    const std::vector<uint8_t> written = Store(ms);
    ASSERT_EQ(written.size(), expected.size());
    // Leaves out the 4-byte sentinel and three curves of four doubles (3 × 4 × 8 = 96 bytes), so
    // the compared part ends with the curve length.
    const size_t curves = written.size() - 4 - 3 * 4 * 8;
    EXPECT_EQ(ToHex(written, 0, curves), ToHex(expected, 0, curves));
}

// ---- saving and loading again --------------------------------------------------------------

TEST_F(DocumentTest, SavedAndLoadedSystemIsEqual)
{
    MarketSystem src;
    MakeLinked(src, At("es.csv"), 8);
    // Range 2..5 with a shuffled order over it. Trade k wins 10 (k + 1), so the order 4, 2, 5, 3
    // reads back as 50, 30, 60, 40.
    src.sequence.SetRange(2, 5);
    const int32_t order[] = {4, 2, 5, 3};
    src.sequence.SetOrder(4, order, 2, 5);
    src.sequence.orderChanged = 1;
    src.analysis.startingEquity = 50000.0;
    src.analysis.psMethod = kPSFixedRatio;
    src.analysis.ratioDelta = 2500.0;
    src.analysis.commission = 12.5;
    src.analysis.statsMonteCarlo.values[7] = 33.0;
    src.tradesFileFormat.columnCodes[20] = ColRisk; // beyond the count: not stored
    AddCurves(src);

    const std::vector<uint8_t> bytes = Store(src);
    // Storing a system whose trades already sit in their file leaves nothing unsaved.
    EXPECT_EQ(src.tradesUnsaved, 0);

    MarketSystem dst;
    ASSERT_EQ(Load(dst, bytes), kDocumentRead);
    EXPECT_EQ(dst.name, "ES daily");
    EXPECT_TRUE(dst.analysis == src.analysis);
    EXPECT_EQ(dst.sequence.tradeCount, 8);
    EXPECT_EQ(dst.sequence.firstIndex, 2);
    EXPECT_EQ(dst.sequence.lastIndex, 5);
    EXPECT_EQ(OrderOf(dst.sequence), (std::vector<int32_t>{4, 2, 5, 3}));
    EXPECT_EQ(dst.sequence.orderChanged, 1);
    EXPECT_EQ(ProfitsInOrder(dst), (std::vector<double>{50, 30, 60, 40}));
    EXPECT_EQ(dst.accountLcid, kLcidGerman);
    EXPECT_EQ(dst.fileLcid, kLcidEnglishUS);
    EXPECT_EQ(dst.tradesFromFile, 1);
    EXPECT_EQ(dst.tradesFilePath, At("es.csv"));
    EXPECT_TRUE(dst.tradesFileFormat.SameLayout(src.tradesFileFormat));
    EXPECT_EQ(dst.mcHighCurve, src.mcHighCurve);
    EXPECT_EQ(dst.mcLowCurve, src.mcLowCurve);
    EXPECT_EQ(dst.mcMidCurve, src.mcMidCurve);
    // Four order positions plus the start give five points.
    EXPECT_EQ(dst.pointCount, 5);
    // Nine entries for the eight trades: one per trade plus one.
    EXPECT_EQ(dst.equityCurve.size(), 9u);
    EXPECT_EQ(dst.changedOnLoad, 0);
    EXPECT_EQ(dst.tradesUnsaved, 0);
    // No message and no pick, because the linked file was found where the record says.
    EXPECT_EQ(messages_->count(), 0u);
    EXPECT_EQ(prompts_->pickCalls, 0);
}

TEST_F(DocumentTest, ChangedTradesAreWrittenToTheirFileFirst)
{
    MarketSystem src;
    src.Reset(1, 0, 0, 1, 0, 0);
    src.fileLcid = kLcidEnglishUS;
    // Three NQ trades built in memory with no file behind them: profits 100, 200 and 300, exits on
    // 2 to 4 March 2021.
    src.sequence.Resize(0, 0, 3);
    for (int k = 0; k < 3; ++k)
        src.sequence.AddTrade(100.0 * (k + 1), 1, 0, 1, 0, 0, OleDate::fromParts(2021, 3, k + 1), 0,
                              0, OleDate::fromParts(2021, 3, k + 2), 0, 0, 1, "NQ", 0, 1, 0);
    src.Reset(0, 1, 1, 0, 1, src.sequence.capacity);
    // Unsaved and not linked, so the store has to ask for a file through chooseSaveFile.
    src.tradesUnsaved = 1;
    prompts_->saveFile = At("picked.csv");

    const std::vector<uint8_t> bytes = Store(src);
    // After the store the trades sit in picked.csv, the system links to that file and nothing is
    // unsaved.
    EXPECT_EQ(src.tradesUnsaved, 0);
    EXPECT_EQ(src.tradesFromFile, 1);
    EXPECT_EQ(src.tradesFilePath, At("picked.csv"));
    ASSERT_TRUE(fs::exists(At("picked.csv")));

    MarketSystem dst;
    ASSERT_EQ(Load(dst, bytes), kDocumentRead);
    EXPECT_EQ(dst.tradesFilePath, At("picked.csv"));
    EXPECT_EQ(ProfitsInOrder(dst), (std::vector<double>{100, 200, 300}));
    // Trade 1 exits on 3 March, which shows that the dates survive the write to text and the read
    // back.
    EXPECT_EQ(dst.sequence.trades[1].exitDate.linear(), OleDate::fromParts(2021, 3, 3).linear());
}

// Trades that must be written and cannot be fail the store: no record
// links the document to a file without them, and the system keeps its
// trades, its link and its unsaved mark for another try.
TEST_F(DocumentTest, TradesThatCannotBeWrittenFailTheStore)
{
    struct Case {
        const char* name;
        bool linked; // to a file on the full drive that went missing; else no file yet
    };
    for (const Case& c : {Case{"no file yet", false}, Case{"the linked file gone", true}}) {
        SCOPED_TRACE(c.name);
        // Inside a Full scope the drive refuses writes; once the scope ends there is room again,
        // as the second store in this loop relies on.
        test::FullDrive drive;
        MarketSystem src;
        MakeLinked(src, drive.at("es.csv"), 5);
        // The file is removed in both cases, so the linked case has to write it again and the
        // other case has to write a new one.
        fs::remove(drive.at("es.csv"));
        if (!c.linked) {
            src.tradesFromFile = 0;
            src.tradesUnsaved = 1;
            prompts_->saveFile = drive.at("picked.csv");
        }
        const std::string linkedPath = src.tradesFilePath;
        // Cleared so that the single message counted below is the store's own.
        messages_->clear();

        int32_t stored = 0;
        {
            const test::FullDrive::Full full(drive);
            Archive ar = Archive::forStoring();
            ar.setObjectSchema(40000);
            stored = src.Serialize(ar, DocPath());
        }
        EXPECT_EQ(stored, kDocumentTradesNotStored);
        EXPECT_EQ(src.sequence.tradeCount, 5);
        EXPECT_EQ(src.tradesUnsaved, 1);
        EXPECT_EQ(src.tradesFromFile, c.linked ? 1 : 0);
        EXPECT_EQ(src.tradesFilePath, linkedPath);
        // The folder stays empty, so the failed write leaves no partial trade file behind.
        EXPECT_TRUE(fs::is_empty(drive.folder()));
        EXPECT_EQ(messages_->count(), 1u);

        // With room again the same store writes the trades and the record.
        const std::vector<uint8_t> bytes = Store(src);
        EXPECT_EQ(src.tradesUnsaved, 0);
        MarketSystem back;
        ASSERT_EQ(Load(back, bytes), kDocumentRead);
        EXPECT_EQ(back.sequence.tradeCount, 5);
    }
}

TEST_F(DocumentTest, MissingOrEmptyLinkedFileIsWrittenAgain)
{
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty file" : "missing file");
        MarketSystem src;
        MakeLinked(src, At("gone.csv"), 4);
        // An empty file is treated like a missing one: the store writes the trades again to the
        // same path.
        if (empty)
            std::ofstream(At("gone.csv"), std::ios::trunc);
        else
            fs::remove(At("gone.csv"));
        Store(src);
        EXPECT_EQ(src.tradesUnsaved, 0);
        EXPECT_EQ(src.tradesFilePath, At("gone.csv"));
        MarketSystem back;
        back.Reset(1, 0, 0, 1, 0, 0);
        back.fileLcid = kLcidEnglishUS;
        // Reading the file afresh with the system's layout shows that all four trades were
        // written.
        EXPECT_EQ(back.ReadTradesFile(At("gone.csv"), src.tradesFileFormat, 1, 1), 1);
        EXPECT_EQ(back.sequence.tradeCount, 4);
    }
}

TEST_F(DocumentTest, LinkedXmlListIsReadAgain)
{
    // A linked XML list is read again on load, as text files are. The expected profits and symbol
    // are the ones this data file holds.
    fs::copy_file(fs::path(KEQ_TEST_DATA_DIR) / "tradefiles" / "two_trades.xml", At("cl.xml"));
    MarketSystem src;
    src.Reset(1, 0, 0, 1, 0, 0);
    ASSERT_EQ(src.ReadTradesFile(At("cl.xml"), src.tradesFileFormat, 1, 1), 1);
    src.tradesFromFile = 1;
    src.tradesFilePath = At("cl.xml");
    const std::vector<uint8_t> bytes = Store(src);
    EXPECT_EQ(src.tradesUnsaved, 0);

    MarketSystem dst;
    ASSERT_EQ(Load(dst, bytes), kDocumentRead);
    EXPECT_EQ(ProfitsInOrder(dst), (std::vector<double>{1500, -250}));
    EXPECT_EQ(dst.sequence.trades[0].symbol, "CL");
}

// The curve length always agrees with the curves that follow it.
TEST_F(DocumentTest, CurveLengthIsStoredOnlyWithTheCurves)
{
    struct Case {
        const char* name;
        int orderLength;
        size_t high, low, mid;
        size_t expected;
    };
    // An order of four needs five points. A lower curve of three drops all the curves, a lower
    // curve of seven is cut to five, and a single point or an empty order stores none.
    const Case cases[] = {
        {"whole curves", 4, 5, 5, 5, 5},          {"empty order with stale curves", 0, 5, 5, 5, 0},
        {"a shorter lower curve", 4, 5, 3, 5, 0}, {"longer lower curve", 4, 5, 7, 5, 5},
        {"a single point", 4, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarketSystem src;
        src.Reset(1, 0, 0, 1, 0, 0);
        src.isCombined = 1; // the combined list lives in the portfolio, not in this record
        src.sequence.Resize(0, 0, c.orderLength);
        for (int k = 0; k < c.orderLength; ++k)
            src.sequence.AddTrade(1, 1, 0, 1, 0, 0, OleDate(), 0, 0, OleDate(), 0, 0, 1, "", 0, 1,
                                  0);
        src.analysis.monteCarloValid = 1;
        src.mcHighCurve.assign(c.high, 1.5);
        src.mcLowCurve.assign(c.low, 2.5);
        src.mcMidCurve.assign(c.mid, 3.5);

        MarketSystem dst;
        ASSERT_EQ(Load(dst, Store(src)), kDocumentRead);
        EXPECT_EQ(dst.analysis.monteCarloValid, 1);
        EXPECT_EQ(dst.mcHighCurve, std::vector<double>(c.expected, 1.5));
        EXPECT_EQ(dst.mcLowCurve, std::vector<double>(c.expected, 2.5));
        EXPECT_EQ(dst.mcMidCurve, std::vector<double>(c.expected, 3.5));
    }
}

TEST_F(DocumentTest, CombinedSystemStoresNoTradeListNorLink)
{
    MarketSystem src;
    src.Reset(1, 0, 0, 1, 0, 0);
    src.isCombined = 1;
    src.name = "Portfolio";
    src.accountLcid = kLcidGerman;
    const std::vector<uint8_t> bytes = Store(src);
    // The settings size comes from the writer, so the expected length below follows its layout.
    const size_t analysisSize = CurrentAnalysisBytes(0).size();
    // combined, name, settings, account locale, then the sentinel
    EXPECT_EQ(bytes.size(), 4 + 4 + 2 * 9 + analysisSize + 4 + 4);

    MarketSystem dst;
    ASSERT_EQ(Load(dst, bytes), kDocumentRead);
    EXPECT_EQ(dst.isCombined, 1);
    EXPECT_EQ(dst.name, "Portfolio");
    EXPECT_EQ(dst.accountLcid, kLcidGerman);
    // A combined record stores only the account locale, so the file locale stays zero.
    EXPECT_EQ(dst.fileLcid, 0u);
}

// ---- the stored order and range on a trade file that changed ----------------------------------

TEST_F(DocumentTest, StoredRangeFollowsTheTradeFile)
{
    struct Case {
        const char* name;
        int storedTrades;
        int32_t first, last;
        int fileTrades;
        int32_t expectFirst, expectLast;
    };
    // Second case: ten trades with range 1..9 that ends at the last trade, and the file now holds
    // 13, so the range grows to 1..12. Fourth case: the range 5..40 runs past a 30-trade file and
    // becomes 0..29.
    const Case cases[] = {
        {"same file keeps the range", 10, 2, 5, 10, 2, 5},
        {"range at the last trade grows with the file", 10, 1, 9, 13, 1, 12},
        {"range inside a shorter file stays", 10, 1, 4, 6, 1, 4},
        {"range past a shorter file becomes the whole file", 41, 5, 40, 30, 0, 29},
        {"range ending at the last trade of a shrunk file", 10, 0, 9, 8, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarketSystem src;
        MakeLinked(src, At("range.csv"), c.storedTrades);
        src.sequence.SetRange(c.first, c.last);
        // Reverse order over the range.
        std::vector<int32_t> order;
        // The order runs backwards over the range, so the trades that survive must still read in
        // falling index order.
        for (int32_t t = c.last; t >= c.first; --t)
            order.push_back(t);
        src.sequence.SetOrder(static_cast<int32_t>(order.size()), order.data(), c.first, c.last);
        const std::vector<uint8_t> bytes = Store(src);

        // The file is rewritten with a new trade count after the store, as if the trade source had
        // changed between save and open.
        WriteTradeFile(At("range.csv"), c.fileTrades);
        MarketSystem dst;
        ASSERT_EQ(Load(dst, bytes), kDocumentRead);
        const Sequence& s = dst.sequence;
        EXPECT_EQ(s.tradeCount, c.fileTrades);
        EXPECT_EQ(s.firstIndex, c.expectFirst);
        EXPECT_EQ(s.lastIndex, c.expectLast);
        EXPECT_TRUE(s.HasValidOrder());
        // Trades the stored order held keep their places among themselves.
        std::vector<int32_t> kept;
        for (int32_t t : OrderOf(s))
            if (t >= c.first && t <= c.last)
                kept.push_back(t);
        // Reverse iterators turn the check for falling order into is_sorted's check for rising
        // order.
        EXPECT_TRUE(std::is_sorted(kept.rbegin(), kept.rend()));
        EXPECT_EQ(dst.pointCount, s.orderLength + 1);
    }
}

TEST_F(DocumentTest, PeriodicWithdrawalsJoinTheReloadedTrades)
{
    MarketSystem src;
    MakeLinked(src, At("wd.csv"), 40); // 1 Jan to 12 Feb 2020
    src.analysis.withdrawalsOn = 1;
    src.analysis.withdrawalPeriod = 1; // monthly
    src.analysis.withdrawalAmount = 100.0;
    const std::vector<uint8_t> bytes = Store(src);

    MarketSystem dst;
    ASSERT_EQ(Load(dst, bytes), kDocumentRead);
    // Monthly withdrawals add entries to the list on load, so the count exceeds the forty trades
    // in the file, and the system is marked changed and unsaved.
    EXPECT_GT(dst.sequence.tradeCount, 40);
    EXPECT_EQ(dst.changedOnLoad, 1);
    EXPECT_EQ(dst.tradesUnsaved, 1);
    // One equity entry per slot plus the start, however many entries the withdrawals added.
    EXPECT_EQ(dst.equityCurve.size(), static_cast<size_t>(dst.sequence.capacity) + 1);
}

// ---- a linked file that is not where the document says -------------------------------------

class MovedTradeFileTest : public DocumentTest {
protected:
    // Stores a six-trade document linked to old/es.csv, with a shuffled order and curves, then
    // deletes that folder. Every test in this group therefore loads a record whose file is gone.
    void SetUp() override
    {
        DocumentTest::SetUp();
        fs::create_directories(dir_ / "old");
        MarketSystem src;
        MakeLinked(src, At("old/es.csv"), 6);
        const int32_t order[] = {0, 5, 1, 4, 2, 3};
        src.sequence.SetOrder(6, order, 0, 5);
        src.analysis.startingEquity = 77777.0;
        AddCurves(src);
        bytes_ = Store(src);
        fs::remove_all(dir_ / "old");
    }

    // What a load keeps after it gives up on the trades: name, locales, starting equity and the
    // link flag, but no trades, no order and no Monte Carlo results.
    void ExpectOpenedWithoutTrades(const MarketSystem& ms)
    {
        EXPECT_EQ(ms.sequence.tradeCount, 0);
        EXPECT_EQ(ms.sequence.orderLength, 0);
        EXPECT_EQ(ms.name, "ES daily");
        EXPECT_EQ(ms.accountLcid, kLcidGerman);
        EXPECT_EQ(ms.fileLcid, kLcidEnglishUS);
        EXPECT_EQ(ms.analysis.startingEquity, 77777.0);
        // The results are cleared, and with them the curves that were stored.
        EXPECT_EQ(ms.analysis.monteCarloValid, 0);
        EXPECT_TRUE(ms.mcHighCurve.empty());
        EXPECT_EQ(ms.tradesFromFile, 1);
    }

    std::vector<uint8_t> bytes_;
};

TEST_F(MovedTradeFileTest, FileBesideTheDocumentIsTaken)
{
    // A file of the stored name beside the document is taken without any message, and the search
    // still ends once.
    WriteTradeFile(At("es.csv"), 6);
    MarketSystem ms;
    ASSERT_EQ(Load(ms, bytes_), kDocumentRead);
    EXPECT_EQ(ms.tradesFilePath, At("es.csv"));
    EXPECT_EQ(ms.changedOnLoad, 1);
    // The stored order survives because the new file holds the same six trades.
    EXPECT_EQ(OrderOf(ms.sequence), (std::vector<int32_t>{0, 5, 1, 4, 2, 3}));
    EXPECT_EQ(prompts_->searchesEnded, 1);
    EXPECT_EQ(messages_->count(), 0u);
}

TEST_F(MovedTradeFileTest, SearchFindsItInASubFolder)
{
    fs::create_directories(dir_ / "search/a/b/c");
    WriteTradeFile(At("search/a/b/c/es.csv"), 6);
    // The file sits three folders deep under the only search root.
    prompts_->searchFolders = {At("search")};
    MarketSystem ms;
    ASSERT_EQ(Load(ms, bytes_), kDocumentRead);
    EXPECT_EQ(ms.tradesFilePath, At("search/a/b/c/es.csv"));
    EXPECT_EQ(ms.changedOnLoad, 1);
    EXPECT_EQ(ms.sequence.tradeCount, 6);
    // Seven points, six trades plus the start: the curves are kept because the file matched.
    EXPECT_EQ(ms.mcHighCurve.size(), 7u);
    EXPECT_EQ(prompts_->searchesEnded, 1);
}

TEST_F(MovedTradeFileTest, UserPicksAnotherFile)
{
    WriteTradeFile(At("other.csv"), 6);
    prompts_->pickedFile = At("other.csv");
    TextFileFmt layout;
    layout.SetDefault();
    // The layout dialog accepts the default layout, which is how WriteTradeFile laid out
    // other.csv.
    prompts_->layoutAnswer = layout;
    MarketSystem ms;
    ASSERT_EQ(Load(ms, bytes_), kDocumentRead);
    EXPECT_EQ(MessageTexts(),
              std::vector<std::string>{"Problem reading file of trade data: " + At("old/es.csv") +
                                       ". Please select another file."});
    EXPECT_TRUE(prompts_->pickMustExist);
    // The load opens the layout editor with startFromGiven set to 1.
    EXPECT_EQ(prompts_->layoutStartFromGiven, 1);
    EXPECT_EQ(ms.tradesFilePath, At("other.csv"));
    EXPECT_EQ(ms.changedOnLoad, 1);
    EXPECT_EQ(OrderOf(ms.sequence), (std::vector<int32_t>{0, 5, 1, 4, 2, 3}));
    EXPECT_EQ(ms.analysis.monteCarloValid, 1);
    EXPECT_EQ(ms.mcHighCurve.size(), 7u);
}

TEST_F(MovedTradeFileTest, UserCancelsAndTheDocumentOpensWithoutTrades)
{
    // Nothing lies beside the document, no search folder is set and the pick is cancelled, so two
    // messages follow: the request for another file and the notice that the document opens without
    // trades.
    MarketSystem ms;
    ASSERT_EQ(Load(ms, bytes_), kDocumentRead);
    const auto calls = messages_->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].text, "Opening KEQ file without trades.");
    EXPECT_EQ(calls[1].caption, "KEQ");
    EXPECT_EQ(calls[1].icon, MbIconProgram);
    ExpectOpenedWithoutTrades(ms);
    // The link still names the old path.
    EXPECT_EQ(ms.tradesFilePath, At("old/es.csv"));
}

TEST_F(MovedTradeFileTest, PickedFileThatCannotBeReadOpensWithoutTrades)
{
    // An empty text file holds no trades, so the pick fails and the layout step is skipped.
    std::ofstream(At("empty.csv")).close();
    prompts_->pickedFile = At("empty.csv");
    MarketSystem ms;
    ASSERT_EQ(Load(ms, bytes_), kDocumentRead);
    const std::vector<std::string> texts = MessageTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(),
              "Can't open selected file: " + At("empty.csv") +
                  ". Opening KEQ file without trades.");
    EXPECT_EQ(prompts_->layoutCalls, 0); // an empty text file needs no layout
    ExpectOpenedWithoutTrades(ms);
    EXPECT_EQ(ms.tradesFilePath, At("empty.csv"));
}

TEST_F(MovedTradeFileTest, EmptyXmlListIsRefused)
{
    // The first message asks for another file, the second refuses the empty XML and the third
    // opens the document without trades.
    std::ofstream(At("empty.xml")).close();
    prompts_->pickedFile = At("empty.xml");
    MarketSystem ms;
    ASSERT_EQ(Load(ms, bytes_), kDocumentRead);
    const std::vector<std::string> texts = MessageTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(
        texts[1],
        "Sorry. An empty xml file cannot be used as a data source. Please select another file.");
    EXPECT_EQ(texts[2], "Opening KEQ file without trades.");
    ExpectOpenedWithoutTrades(ms);
}

// ---- choosing a trade file -------------------------------------------------------------------

TEST_F(DocumentTest, ChoosingATradeFile)
{
    WriteTradeFile(At("full.csv"), 2);
    std::ofstream(At("empty.txt")).close();
    // A full text file, an empty one, an XML list with no trades and a folder whose name ends in
    // .csv together cover each branch of the pick.
    std::ofstream(At("list.xml")) << "<Trades></Trades>";
    fs::create_directories(dir_ / "folder.csv");
    TextFileFmt edited;
    edited.SetTradeStationPreset();

    struct Case {
        const char* name;
        std::optional<std::string> picked;
        bool layoutOk;
        int32_t openStyle;
        int32_t result;
        int32_t hasContent; // -1: untouched
        const char* layout; // "edited", "default", "given"
        bool fileCreated;
        const char* message;
    };
    // A name that does not exist yet. With openStyle 0 the pick need not exist, and the file is
    // created.
    const std::string created = At("new.csv");
    // Each case gives the pick, whether the layout dialog accepts, the open style, the expected
    // result, the expected hasContent and which layout wins. For example, a text file whose format
    // is accepted returns 1, sets hasContent to 1 and ends with the edited TradeStation layout and
    // the German locale.
    const Case cases[] = {
        {"cancelled", std::nullopt, true, 1, 0, -1, "given", false, nullptr},
        {"text file, format accepted", At("full.csv"), true, 1, 1, 1, "edited", false, nullptr},
        {"text file, format cancelled", At("full.csv"), false, 1, 0, 1, "given", false, nullptr},
        {"xml list", At("list.xml"), false, 1, 1, 1, "default", false, nullptr},
        {"empty text file", At("empty.txt"), false, 1, 1, 0, "default", false, nullptr},
        {"new name typed", created, false, 0, 1, 0, "default", true, nullptr},
        {"a folder", At("folder.csv"), true, 1, 0, -1, "given", false,
         "Can't open selected file. Please try again or select another file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_->clear();
        prompts_->pickedFile = c.picked;
        prompts_->layoutAnswer = c.layoutOk ? std::optional<TextFileFmt>(edited) : std::nullopt;
        prompts_->layoutLcid = kLcidGerman;
        MarketSystem ms;
        ms.Reset(1, 0, 0, 1, 0, 0);
        ms.fileLcid = kLcidEnglishUS;
        TextFileFmt layout;
        // Starts from a preset that is neither the default nor the edited layout, so each outcome
        // shows which layout won.
        layout.SetZelvaronPreset();
        const TextFileFmt given = layout;
        // Only a successful choice is checked to have replaced this path.
        std::string path = "stale";
        int32_t hasContent = -1;
        EXPECT_EQ(ms.ChooseTradesFile(path, layout, 1, c.openStyle, hasContent), c.result);
        EXPECT_EQ(prompts_->pickMustExist, c.openStyle != 0);
        EXPECT_EQ(hasContent, c.hasContent);
        TextFileFmt expectedLayout = given;
        if (std::string(c.layout) == "edited")
            expectedLayout = edited;
        else if (std::string(c.layout) == "default")
            expectedLayout.SetDefault();
        EXPECT_TRUE(layout.SameLayout(expectedLayout));
        // The file locale changes only with an accepted layout edit; every other case keeps
        // English.
        EXPECT_EQ(ms.fileLcid, std::string(c.layout) == "edited" ? kLcidGerman : kLcidEnglishUS);
        if (c.result) {
            EXPECT_EQ(path, *c.picked);
        }
        if (c.fileCreated) {
            EXPECT_TRUE(fs::is_regular_file(created));
        }
        if (c.message) {
            EXPECT_EQ(messages_->last().text, c.message);
        } else {
            EXPECT_EQ(messages_->count(), 0u);
        }
    }
}

// ---- documents of older versions -------------------------------------------------------------

TEST_F(DocumentTest, Version30000RecordWithoutLocalesOrCurves)
{
    WriteTradeFile(At("bonds.csv"), 5);
    ListHeader list = IdentityList(5);
    // A reverse order with the changed flag set checks that this version's eight-field header is
    // read in step.
    list.order = {4, 3, 2, 1, 0};
    list.changed = 1;
    MarketSystem ms;
    // Three curve points are asked for, but BuildRecord writes curves only from 32001, so this
    // record carries none.
    ASSERT_EQ(Load(ms, BuildRecord(30000, list, 1, At("bonds.csv"), 3), 30000), kDocumentRead);
    EXPECT_EQ(ms.name, "Bonds");
    EXPECT_EQ(ms.analysis.startingEquity, 25000.0);
    EXPECT_EQ(ms.accountLcid, UserDefaultLcid());
    EXPECT_EQ(ms.fileLcid, UserDefaultLcid());
    EXPECT_EQ(OrderOf(ms.sequence), (std::vector<int32_t>{4, 3, 2, 1, 0}));
    EXPECT_EQ(ms.sequence.orderChanged, 1);
    EXPECT_EQ(ms.autoReload, 1);
    EXPECT_EQ(ms.reloadDays.totalDays(), 0.25);
    EXPECT_TRUE(ms.mcHighCurve.empty());
    EXPECT_EQ(ms.tradesFileFormat.columnCount, 13);
}

TEST_F(DocumentTest, Version3xCurvesFromVersion32001)
{
    WriteTradeFile(At("bonds.csv"), 4);
    // 32000 has locales but no curves. 32001 and 35000 carry five points each, and 35000 still
    // uses the hand settings layout.
    for (int version : {32000, 32001, 35000}) {
        SCOPED_TRACE(version);
        MarketSystem ms;
        ASSERT_EQ(Load(ms, BuildRecord(version, IdentityList(4), 1, At("bonds.csv"), 5), version),
                  kDocumentRead);
        EXPECT_EQ(ms.analysis.monteCarloValid, 1);
        EXPECT_EQ(ms.accountLcid, kLcidGerman);
        EXPECT_EQ(ms.sequence.tradeCount, 4);
        if (version >= 32001) {
            EXPECT_EQ(ms.mcHighCurve, (std::vector<double>{0, 1, 2, 3, 4}));
            EXPECT_EQ(ms.mcMidCurve, (std::vector<double>{200, 201, 202, 203, 204}));
        } else {
            EXPECT_TRUE(ms.mcHighCurve.empty());
        }
    }
}

TEST_F(DocumentTest, CombinedRecordOfVersion30000TakesTheDefaultLocale)
{
    Bytes e;
    e.i(1);
    e.b.insert(e.b.end(), {5, 'B', 0xF6, 'r', 's', 'e'}); // 8-bit name, Windows-1252
    e.append(Analysis3xBytes(30000, 0)).i(kSentinel);
    MarketSystem ms;
    ASSERT_EQ(Load(ms, e.b, 30000), kDocumentRead);
    // The 8-bit name comes back as UTF-8.
    EXPECT_EQ(ms.name, "B\xC3\xB6rse");
    EXPECT_EQ(ms.isCombined, 1);
    EXPECT_EQ(ms.accountLcid, UserDefaultLcid());
    // A combined record has no file locale, so it stays zero even in a version that defaults the
    // account locale.
    EXPECT_EQ(ms.fileLcid, 0u);
}

// Legacy trade list: statistics record (48 doubles), header, string, then
// (version 20000) the settings the list carried, 24 bytes per order
// position, (other versions) k doubles and tradeCount + 1 int32, then the
// trades.
std::vector<uint8_t> LegacyList(int version, int32_t trades)
{
    Bytes e;
    // The 48-double statistics record, stored as zeros.
    e.zeros(48 * 8);
    const int32_t k = 2;
    // Four counts, then k for the later layouts or 0 for 20000, a zero, last = trades - 1 and a
    // final 1.
    e.i(trades).i(trades).i(trades).i(trades).i(version == 20000 ? 0 : k).i(0).i(trades - 1).i(1);
    e.b.insert(e.b.end(), {3, 'a', 0xE9, 'b'}); // 8-bit string, ignored
    if (version == 20000)
        e.d(50.0).i(1).i(3).i(0); // point value, from prices, default size, in percent
    for (int32_t p = 0; p < trades; ++p)
        e.i(trades - 1 - p).i(0).d(0).d(0);
    if (version != 20000)
        e.doubles(k).ints(trades + 1);
    for (int32_t t = 0; t < trades; ++t) {
        if (version == 20000) {
            // Each version-20000 trade holds profit 100 (t + 1), risk 40, entry 1000 + t, exit
            // 1010 + t, stop 990, size 2, a short direction for odd t, and five flags of 1. Trade
            // 1 therefore enters at 1001 and is short.
            e.d(100.0 * (t + 1))
                .d(40)
                .d(1000 + t)
                .d(1010 + t)
                .d(990)
                .i(2)
                .i(t % 2 ? -1 : 1)
                .ints(5, 1);
        } else {
            // The later layouts store only profit and risk. Trade 0's zero risk is what the test
            // reads as no risk.
            e.d(100.0 * (t + 1)).d(t == 0 ? 0.0 : 25.0);
        }
    }
    return e.b;
}

std::vector<uint8_t> LegacyAnalysis20000()
{
    Bytes e;
    // Settings in the 20000 layout with 30000 starting equity; the 0.02 risk fraction on the next
    // line is read as 2 percent.
    e.d(30000).i(0).ints(3).d(0).ints(2).ints(6);   // ... two ignored, method 0
    e.d(0.02).doubles(4).i(0).d(0).i(0).doubles(8); // risk percent as a fraction
    e.ints(2).d(0).ints(3).zeros(88).ints(2).d(0);
    e.doubles(4).i(0).d(0).i(0).ints(6);
    e.doubles(24).ints(3);
    e.i(1).ints(3).doubles(2).ints(2).doubles(2).ints(2).ints(4).d(0).ints(2).d(0).i(0);
    for (int level = 0; level < 16; ++level)
        e.i(0).doubles(4);
    e.zeros(2 * 14 * 316);
    return e.b;
}

std::vector<uint8_t> LegacyAnalysis10000()
{
    Bytes e;
    // In this layout the second double, 12, is read as the commission, and 0.03 as a risk of 3
    // percent.
    e.d(30000).d(12.0).ints(4).d(0).ints(3).ints(2).ints(5).ints(4);
    e.d(0.03).doubles(4).i(0).d(0).ints(2).d(0).ints(3).ints(3);
    e.doubles(24).ints(3);
    e.i(0).ints(3).doubles(2).ints(2).doubles(2).ints(2).ints(4).d(0).ints(2).d(0).i(0);
    for (int level = 0; level < 16; ++level)
        e.i(0).doubles(4);
    e.zeros(2 * 5 * 120);
    return e.b;
}

TEST_F(DocumentTest, LegacyDocumentsEmbedTheirTrades)
{
    for (int version : {20000, 10000}) {
        SCOPED_TRACE(version);
        Bytes e;
        e.append(LegacyList(version, 4));
        e.append(version == 20000 ? LegacyAnalysis20000() : LegacyAnalysis10000());
        e.i(kSentinel);
        MarketSystem ms;
        ms.Reset(1, 0, 0, 1, 0, 0);
        // Load resets before reading, so the name and curve set here must be gone whatever the
        // record holds.
        ms.name = "previous";
        ms.mcHighCurve.assign(3, 1.0);
        ASSERT_EQ(Load(ms, e.b, version), kDocumentRead);
        EXPECT_EQ(ms.sequence.tradeCount, 4);
        EXPECT_EQ(OrderOf(ms.sequence), (std::vector<int32_t>{3, 2, 1, 0}));
        EXPECT_EQ(ms.sequence.trades[2].profitLoss, 300.0);
        EXPECT_EQ(ms.name, "NA");
        EXPECT_EQ(ms.tradesFilePath, "Undef");
        EXPECT_EQ(ms.tradesFromFile, 0);
        // Embedded trades have no file, so they count as unsaved until a save writes them.
        EXPECT_EQ(ms.tradesUnsaved, 1);
        EXPECT_EQ(ms.accountLcid, UserDefaultLcid());
        EXPECT_EQ(ms.pointCount, 5);
        // Five equity points for four trades: four positions plus the start.
        EXPECT_EQ(ms.equityCurve.size(), 5u);
        EXPECT_EQ(ms.tradeNetProfits.size(), 4u);
        EXPECT_TRUE(ms.mcHighCurve.empty());
        EXPECT_EQ(ms.analysis.startingEquity, 30000.0);
        if (version == 20000) {
            EXPECT_DOUBLE_EQ(ms.analysis.riskPercent, 2.0);
            // Settings the trade list carried in this version.
            EXPECT_EQ(ms.analysis.pointValue, 50.0);
            EXPECT_EQ(ms.analysis.plFromPrices, 1);
            EXPECT_EQ(ms.analysis.defaultSize, 3);
            EXPECT_EQ(ms.analysis.plInPercent, 0);
            EXPECT_EQ(ms.sequence.trades[1].direction, -1);
            EXPECT_EQ(ms.sequence.trades[1].entryPrice, 1001.0);
        } else {
            EXPECT_DOUBLE_EQ(ms.analysis.riskPercent, 3.0);
            EXPECT_EQ(ms.analysis.commission, 12.0);
            EXPECT_EQ(ms.analysis.pointValue, 1.0);
            EXPECT_EQ(ms.sequence.trades[0].hasRisk, 0);
            EXPECT_EQ(ms.sequence.trades[1].hasRisk, 1);
        }
    }
}

// An old record whose empty list keeps a range (first 0, last 0) or
// slots: saving what it opened as and opening that again must read the
// same, or a second save writes other bytes than the first.
TEST_F(DocumentTest, OldEmptyListSavesAndOpensAsOneList)
{
    struct Case {
        int version;
        int32_t capacity, last;
    };
    for (const Case& c : {Case{10000, 0, 0}, Case{10000, 2, 0}, Case{28465, 0, 0},
                          Case{29999, 3, -1}, Case{29999, 0, 0}}) {
        SCOPED_TRACE(testing::Message()
                     << c.version << " capacity " << c.capacity << " last " << c.last);
        Bytes e;
        if (c.version == 10000)
            e.zeros(48 * 8);
        // A header with no trades but with the capacity and last index each case gives. Only
        // version 10000 also stores the slots, 16 bytes each.
        e.i(0).i(0).i(c.capacity).i(0).i(0).i(0).i(c.last).i(0);
        e.b.insert(e.b.end(), {1, 'x'});
        e.ints(1);
        for (int32_t t = 0; c.version == 10000 && t < c.capacity; ++t)
            e.d(0).d(0);
        e.append(LegacyAnalysis10000());
        e.i(kSentinel);
        MarketSystem opened;
        ASSERT_EQ(Load(opened, e.b, c.version), kDocumentRead);
        EXPECT_EQ(opened.sequence.tradeCount, 0);
        // Whatever range was stored, an empty list opens with last at -1.
        EXPECT_EQ(opened.sequence.lastIndex, -1);
        // Cleared so that the store is not asked to write trades.
        opened.tradesUnsaved = 0;
        const std::vector<uint8_t> first = Store(opened);
        MarketSystem reopened;
        ASSERT_EQ(Load(reopened, first), kDocumentRead);
        reopened.tradesUnsaved = 0;
        EXPECT_EQ(ToHex(Store(reopened)), ToHex(first));
    }
}

// A trade as the version-20000 layout stores it; trade t of the list also
// stores an entry at 1000 + t, an exit at 1010 + t and a stop at 990, each
// marked as given.
struct OldTrade {
    // Profit and risk as stored doubles; size, direction and risk flag as stored int32.
    double profit, risk;
    int32_t size, direction, riskFlag;
};

// An old list with trades: `trades` counted, `risks` risk entries and
// `slots` stored slots, then its order and range. Version 10000 stores the
// slots as trade t winning 100 (t + 1) at a risk of 10 (t + 1); version
// 20000 stores `stored`, and past it the same trades, long one unit with
// their risk marked; the other layouts store none.
struct OldList {
    // Stored layout version: 10000, 20000 or one that stores no trades, such as 29999.
    int version;
    int32_t trades, risks, slots;
    std::vector<int32_t> order;
    int32_t first, last;
    // Empty by default, so every slot gets the generated trade.
    std::vector<OldTrade> stored = {};
};

// The old record of `list`, followed by the old settings and the sentinel.
std::vector<uint8_t> OldListRecord(const OldList& list)
{
    const bool v20000 = list.version == 20000;
    Bytes e;
    // Only 10000 and 20000 start with the statistics record; 29999 starts at the header.
    if (list.version == 10000 || v20000)
        e.zeros(48 * 8);
    e.i(list.trades).i(list.risks).i(list.slots).i(static_cast<int32_t>(list.order.size()));
    e.i(0).i(list.first).i(list.last).i(0);
    e.b.insert(e.b.end(), {1, 'x'});
    if (v20000)
        e.d(1.0).i(0).i(1).i(0); // point value, from prices, default size, in percent
    for (int32_t o : list.order)
        e.i(o).i(0).d(0).d(0);
    // The tradeCount + 1 int32 block that 20000 lacks.
    if (!v20000)
        e.ints(list.trades + 1);
    for (int32_t t = 0; list.version == 10000 && t < list.slots; ++t)
        e.d(100.0 * (t + 1)).d(10.0 * (t + 1));
    for (int32_t t = 0; v20000 && t < list.slots; ++t) {
        const auto k = static_cast<std::size_t>(t);
        // A trade past `stored` is generated: profit 100 (t + 1), risk 10 (t + 1), one unit, long,
        // with its risk flag set.
        const OldTrade o = k < list.stored.size()
            ? list.stored[k]
            : OldTrade{100.0 * (t + 1), 10.0 * (t + 1), 1, 1, 1};
        e.d(o.profit).d(o.risk).d(1000 + t).d(1010 + t).d(990);
        // Size, direction, a given flag of 1, the risk flag, then three more flags of 1.
        e.i(o.size).i(o.direction).i(1).i(o.riskFlag).ints(3, 1);
    }
    e.append(v20000 ? LegacyAnalysis20000() : LegacyAnalysis10000());
    e.i(kSentinel);
    return e.b;
}

// The risk of each stored trade as the analysis takes it.
std::vector<double> CountedRisks(const Sequence& s)
{
    std::vector<double> out;
    for (int32_t i = 0; i < s.tradeCount; ++i)
        out.push_back(i < s.riskCount ? s.trades[i].risk : 0.0);
    return out;
}

// Direction, size and whether a risk counts, of each stored trade: what
// the long/short statistics and fixed-risk sizing take of it.
std::vector<std::string> TradeShapes(const Sequence& s)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < s.tradeCount; ++i) {
        const Trade& t = s.trades[static_cast<std::size_t>(i)];
        const char* side = t.direction > 0 ? "long" : (t.direction < 0 ? "short" : "neither");
        // A risk counts only when its trade lies inside riskCount and has its flag set.
        const bool risked = i < s.riskCount && t.hasRisk;
        out.push_back(std::string(side) + " x" + std::to_string(t.size) +
                      (risked ? " risk" : " no risk"));
    }
    return out;
}

// Every field of each stored trade, so that two lists compare whole.
std::vector<std::string> StoredTrades(const Sequence& s)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < s.tradeCount; ++i) {
        const Trade& t = s.trades[static_cast<std::size_t>(i)];
        std::ostringstream o;
        // Seventeen significant digits are enough to tell any two doubles apart, so equal strings
        // mean equal values.
        o.precision(17);
        // Each date is printed as its raw value and its status, so an invalid or null date differs
        // from a real one.
        o << "P/L " << t.hasProfitLoss << ':' << t.profitLoss << " risk " << t.hasRisk << ':'
          << (i < s.riskCount ? t.risk : 0.0) << " entry " << t.hasEntryPrice << ':' << t.entryPrice
          << " exit " << t.hasExitPrice << ':' << t.exitPrice << " stop " << t.hasStopPrice << ':'
          << t.stopPrice << " size " << t.size << " direction " << t.direction << " symbol "
          << t.symbol << " ATR " << t.hasAtr << ':' << t.atr << " conv " << t.currencyConv
          << " type " << t.tradeType << " dates " << t.entryDate.value() << '/'
          << static_cast<int>(t.entryDate.status()) << ' ' << t.exitDate.value() << '/'
          << static_cast<int>(t.exitDate.status());
        out.push_back(o.str());
    }
    return out;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary so that line ends are compared as written.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Saving what an old document opened as (its trades go to `tradeFile`
// beside the document), opening that and saving again writes the same
// bytes, and the list reopens with the trades, risks, range and order it
// was saved with. The reopened trades are written to their file again, and
// it keeps its bytes too.
void DocumentTest::ExpectSaveOpenSaveSame(MarketSystem& opened, const std::string& tradeFile)
{
    // The old trades have no file, so the first store asks for one and gets this name.
    prompts_->saveFile = At(tradeFile);
    const std::vector<uint8_t> first = Store(opened);
    ASSERT_EQ(opened.tradesFilePath, At(tradeFile));
    // The file as first written, to compare after the reopened system writes it again.
    const std::string firstTrades = FileBytes(At(tradeFile));
    MarketSystem reopened;
    ASSERT_EQ(Load(reopened, first), kDocumentRead);
    EXPECT_EQ(reopened.sequence.tradeCount, opened.sequence.tradeCount);
    EXPECT_EQ(reopened.sequence.riskCount, opened.sequence.riskCount);
    EXPECT_EQ(reopened.sequence.capacity, opened.sequence.capacity);
    EXPECT_EQ(StoredTrades(reopened.sequence), StoredTrades(opened.sequence));
    EXPECT_EQ(ProfitsInOrder(reopened), ProfitsInOrder(opened));
    EXPECT_EQ(CountedRisks(reopened.sequence), CountedRisks(opened.sequence));
    EXPECT_EQ(reopened.sequence.firstIndex, opened.sequence.firstIndex);
    EXPECT_EQ(reopened.sequence.lastIndex, opened.sequence.lastIndex);
    EXPECT_EQ(OrderOf(reopened.sequence), OrderOf(opened.sequence));
    // Marked unsaved so that the second store writes the trade file again, and that file must come
    // out byte for byte the same.
    reopened.tradesUnsaved = 1;
    EXPECT_EQ(ToHex(Store(reopened)), ToHex(first));
    EXPECT_EQ(FileBytes(At(tradeFile)), firstTrades);
}

// The first save of an old document writes its trades to a file that every
// later open reads: the list opens with the trades and counts that file
// gives back (a risk entry for each trade, where those past the old risk
// count hold none, no slot or risk entry past the trades, a direction for
// each trade, sizes without sign, and the first trade without an exit
// date), so saving, opening and saving again changes nothing.
TEST_F(DocumentTest, OldListWithTradesOpensAsItsTradeFileReadsBack)
{
    struct Case {
        const char* name;
        OldList list;
        std::vector<double> risks;
        std::vector<std::string> shapes;
    };
    // The shape of each trade in the cases where all three trades open long, with size 0 and a
    // counted risk.
    const std::vector<std::string> longRisked(3, "long x0 risk");
    // Second case: version 10000 stores three slots with risks 10, 20, 30 but counts one, so the
    // risks open as 10, 0, 0. Last case: the first trade, stored with size -2, direction -1 and
    // its flag but risk 0, opens short x2 no risk. The third has risk 25 without its flag and
    // opens with no risk.
    const Case cases[] = {
        {"no risk counted, trades not stored",
         {29999, 3, 0, 3, {2, 0, 1}, 0, 2},
         {0, 0, 0},
         {"long x0 no risk", "long x0 no risk", "long x0 no risk"}},
        {"one risk counted of three stored",
         {10000, 3, 1, 3, {2, 1}, 1, 2},
         {10, 0, 0},
         {"long x0 risk", "long x0 no risk", "long x0 no risk"}},
        {"a spare slot after the trades",
         {10000, 3, 3, 4, {0, 1, 2}, 0, 2},
         {10, 20, 30},
         longRisked},
        {"risks stored past the trades",
         {10000, 3, 5, 5, {0, 1, 2}, 0, 2},
         {10, 20, 30},
         longRisked},
        {"risks stored past the trades, version 20000",
         {20000, 3, 4, 4, {2, 1}, 1, 2},
         {10, 20, 30},
         {"long x1 risk", "long x1 risk", "long x1 risk"}},
        {"signed sizes, no direction, a risk flag without a risk and a risk without its flag",
         {20000,
          3,
          3,
          3,
          {0, 1, 2},
          0,
          2,
          {{100, 0, -2, -1, 1}, {-50, 40, 3, 0, 1}, {70, 25, -1, 0, 0}}},
         {0, 40, 0},
         {"short x2 no risk", "long x3 risk", "short x1 no risk"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarketSystem opened;
        ASSERT_EQ(Load(opened, OldListRecord(c.list), c.list.version), kDocumentRead);
        const Sequence& s = opened.sequence;
        EXPECT_EQ(s.tradeCount, 3);
        // Every case opens with three risk entries and three slots, whatever counts the record
        // claimed.
        EXPECT_EQ(s.riskCount, 3);
        EXPECT_EQ(s.capacity, 3);
        EXPECT_EQ(CountedRisks(s), c.risks);
        EXPECT_EQ(TradeShapes(s), c.shapes);
        EXPECT_EQ(s.chronological, 0);
        EXPECT_EQ(s.GetDateRangeError(),
                  "Invalid date/time range for trades. One or more missing "
                  "exit dates. Check trade number 1");
        EXPECT_EQ(OrderOf(s), c.list.order);
        EXPECT_EQ(messages_->count(), 0u);
        // Each case writes its own file, so one case's trades never meet the next case's.
        ExpectSaveOpenSaveSame(opened, "trades" + std::to_string(++n) + ".csv");
    }
}

// An old list whose stored order does not fit its trades (an empty order
// over a range that claims trades) opens over every trade in index order;
// an order that fits, or an empty range, is kept as stored. Either way the
// list goes round a save and an open unchanged.
TEST_F(DocumentTest, OldListOpensWithAnOrderThatFitsItsTrades)
{
    struct Case {
        const char* name;
        OldList list;
        int32_t expectFirst, expectLast;
        std::vector<int32_t> expectOrder;
    };
    // Fifth case: stored trades with an empty order over 1..1 do not fit, so the list opens over
    // 0..2 in index order. Last case: the order 2, 1 over 1..2 fits and is kept.
    const Case cases[] = {
        {"one trade, empty order over 0..0", {29999, 1, 0, 1, {}, 0, 0}, 0, 0, {0}},
        {"one trade, empty order over 0..5", {29999, 1, 0, 1, {}, 0, 5}, 0, 0, {0}},
        {"three trades, empty order over 0..0", {29999, 3, 0, 3, {}, 0, 0}, 0, 2, {0, 1, 2}},
        {"three trades, empty order over 0..5", {29999, 3, 0, 3, {}, 0, 5}, 0, 2, {0, 1, 2}},
        {"stored trades, empty order over 1..1", {10000, 3, 3, 3, {}, 1, 1}, 0, 2, {0, 1, 2}},
        {"stored trades, empty order over 0..5", {10000, 3, 3, 3, {}, 0, 5}, 0, 2, {0, 1, 2}},
        {"an empty range is kept", {29999, 3, 0, 3, {}, 0, -1}, 0, -1, {}},
        {"a shuffled order is kept", {29999, 3, 0, 3, {2, 0, 1}, 0, 2}, 0, 2, {2, 0, 1}},
        {"an order over part of the trades is kept", {10000, 3, 3, 3, {2, 1}, 1, 2}, 1, 2, {2, 1}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarketSystem opened;
        ASSERT_EQ(Load(opened, OldListRecord(c.list), c.list.version), kDocumentRead);
        const Sequence& s = opened.sequence;
        EXPECT_EQ(s.tradeCount, c.list.trades);
        EXPECT_EQ(s.firstIndex, c.expectFirst);
        EXPECT_EQ(s.lastIndex, c.expectLast);
        EXPECT_EQ(OrderOf(s), c.expectOrder);
        EXPECT_TRUE(s.HasValidOrder());
        EXPECT_EQ(opened.pointCount, s.orderLength + 1);
        EXPECT_EQ(messages_->count(), 0u);
        ExpectSaveOpenSaveSame(opened, "trades" + std::to_string(++n) + ".csv");
    }
}

// Whole old documents as the program opens them: the one whose order is
// empty over a range of 0..5 opens with its three trades in use, like the
// one that stores their order.
TEST_F(DocumentTest, OldDocumentFilesOpenWithEveryTrade)
{
    for (const char* file :
         {"old_list_trades_without_order.keq", "old_list_trades_with_order.keq"}) {
        SCOPED_TRACE(file);
        std::ifstream in(fs::path(KEQ_TEST_DATA_DIR) / "documents" / file, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        // The first int32 is read as the document version and sets the schema; the record starts
        // right after it.
        ASSERT_GT(bytes.size(), 4u);
        Archive head = Archive::forLoading(bytes);
        const int version = head.readInt32();
        ASSERT_LT(version, 30000);
        // The chart format after the record is not this test's business.
        MarketSystem opened;
        ASSERT_EQ(
            Load(opened, std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), version, false),
            kDocumentRead);
        const Sequence& s = opened.sequence;
        EXPECT_EQ(s.tradeCount, 3);
        EXPECT_EQ(s.firstIndex, 0);
        EXPECT_EQ(s.lastIndex, 2);
        EXPECT_EQ(OrderOf(s), (std::vector<int32_t>{0, 1, 2}));
        EXPECT_TRUE(s.HasValidOrder());
        EXPECT_EQ(opened.pointCount, 4);
        EXPECT_EQ(messages_->count(), 0u);
        ExpectSaveOpenSaveSame(opened, std::string(file) + ".csv");
    }
}

// ---- damaged and hostile documents -----------------------------------------------------------

TEST_F(DocumentTest, UnsupportedVersionReadsNothing)
{
    const std::vector<uint8_t> bytes = BuildRecord(40000, ListHeader{}, 0, "x");
    // Versions below 10000, above 40000, zero and negative are all refused with nothing read, and
    // they leave the reset name in place.
    for (int version : {9999, 40001, 0, -1}) {
        MarketSystem ms;
        ms.Reset(1, 0, 0, 1, 0, 0);
        Archive ar = Archive::forLoading(bytes);
        ar.setObjectSchema(version);
        EXPECT_EQ(ms.Serialize(ar, DocPath()), kDocumentRefused) << version;
        EXPECT_EQ(ar.position(), 0u);
        EXPECT_EQ(ms.name, "NA");
    }
}

TEST_F(DocumentTest, EveryTruncationIsReportedAsDamaged)
{
    MarketSystem src;
    MakeLinked(src, At("es.csv"), 5);
    AddCurves(src);
    Archive ar = Archive::forStoring();
    ar.setObjectSchema(40000);
    src.Serialize(ar, DocPath());
    const std::vector<uint8_t> full = ar.takeBytes();
    // The end of the settings: combined flag, the eight-character name at four bytes plus two per
    // character, then the settings.
    const size_t settingsEnd = 4 + 4 + 2 * 8 + CurrentAnalysisBytes(1).size();

    // Prefixes inside the header and settings are sampled every 61 bytes. Past them every prefix
    // length is tried, up to one byte short of the full record.
    for (size_t n = 0; n < full.size(); n += (n < settingsEnd ? 61 : 1)) {
        MarketSystem ms;
        ms.Reset(1, 0, 0, 1, 0, 0);
        Archive in = Archive::forLoading(std::vector<uint8_t>(full.begin(), full.begin() + n));
        in.setObjectSchema(40000);
        ASSERT_EQ(ms.Serialize(in, DocPath()), kDocumentDamaged) << "prefix of " << n << " bytes";
    }
    MarketSystem whole;
    whole.Reset(1, 0, 0, 1, 0, 0);
    Archive in = Archive::forLoading(full);
    in.setObjectSchema(40000);
    EXPECT_EQ(whole.Serialize(in, DocPath()), kDocumentRead);
}

TEST_F(DocumentTest, HostileCountsAreNeverTrusted)
{
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> build;
        int32_t result;
    };
    // A current record whose column count claims `count` while `codesGiven` codes follow.
    const auto withCodes = [](int32_t count, size_t codesGiven) {
        Bytes e;
        e.i(0).str("Bonds").append(CurrentAnalysisBytes(0));
        AppendList(e, 40000, ListHeader{});
        AppendLink(e, 0, "x", std::vector<int32_t>(codesGiven, ColProfitLoss), count);
        e.i(kLcidGerman).i(kLcidEnglishUS).i(kSentinel);
        return e.b;
    };
    // A record with Monte Carlo done, a curve length m, and pointsGiven doubles for each of the
    // three curves.
    const auto withCurves = [](int32_t m, int32_t pointsGiven) {
        Bytes e;
        e.i(0).str("Bonds").append(CurrentAnalysisBytes(1));
        AppendList(e, 40000, ListHeader{});
        AppendLink(e, 0, "x", {});
        e.i(kLcidGerman).i(kLcidEnglishUS).i(m).doubles(3 * pointsGiven).i(kSentinel);
        return e.b;
    };
    const auto withList = [](ListHeader h) {
        Bytes e;
        e.i(0).str("Bonds").append(CurrentAnalysisBytes(0));
        AppendList(e, 40000, h);
        AppendLink(e, 0, "x", {});
        e.i(kLcidGerman).i(kLcidEnglishUS).i(kSentinel);
        return e.b;
    };
    ListHeader badRange = IdentityList(3);
    badRange.last = 5;
    ListHeader hugeCapacity = IdentityList(3);
    // A capacity of INT32_MAX behind a list of three trades.
    hugeCapacity.capacity = 0x7FFFFFFF;
    ListHeader rangeBeyondTrades; // an empty order does not vouch for its range
    rangeBeyondTrades.tradeCount = rangeBeyondTrades.capacity = 5;
    rangeBeyondTrades.first = 2;
    rangeBeyondTrades.last = 65510;

    // A column count of INT32_MAX with three codes behind it runs out of data and is damaged,
    // while 1001 codes that are all there read. A curve length of 0x40000000 with two points
    // behind it is damaged, while -3 reads. A range of 0..5 over a three-trade order is damaged,
    // and an empty order's range past the trades reads.
    const Case cases[] = {
        {"column count beyond the data", [&] { return withCodes(0x7FFFFFFF, 3); },
         kDocumentDamaged},
        {"negative column count", [&] { return withCodes(-4, 0); }, kDocumentRead},
        {"more columns than a layout holds", [&] { return withCodes(1001, 1001); }, kDocumentRead},
        {"curve length beyond the data", [&] { return withCurves(0x40000000, 2); },
         kDocumentDamaged},
        {"negative curve length", [&] { return withCurves(-3, 0); }, kDocumentRead},
        {"range that does not match the order", [&] { return withList(badRange); },
         kDocumentDamaged},
        {"capacity beyond any list", [&] { return withList(hugeCapacity); }, kDocumentDamaged},
        {"range beyond the trades", [&] { return withList(rangeBeyondTrades); }, kDocumentRead},
        {"name longer than the data",
         [] {
             Bytes e;
             e.i(0).b.insert(e.b.end(),
                             {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
             return e.b;
         },
         kDocumentDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarketSystem ms;
        EXPECT_EQ(Load(ms, c.build()), c.result);
        // Whatever the result, the column count stays within 0..kMaxColumns and the order stays
        // valid.
        EXPECT_LE(ms.tradesFileFormat.columnCount, TextFileFmt::kMaxColumns);
        EXPECT_GE(ms.tradesFileFormat.columnCount, 0);
        EXPECT_TRUE(ms.sequence.HasValidOrder());
    }
}

// Loading a document of a few kilobytes must cost a few megabytes at most,
// whatever its counts claim.
constexpr long long kLoadBudgetBytes = 64LL << 20;

// Bytes asked for by `load` (0 where they are not counted).
long long BytesAllocatedBy(const std::function<void()>& load)
{
#ifdef KEQ_COUNT_ALLOCATIONS
    // The counter is zeroed and switched on only around the load, so the fixture's own allocations
    // are not counted.
    test::gAllocatedBytes = 0;
    test::gCountAllocations = true;
    load();
    test::gCountAllocations = false;
    return test::gAllocatedBytes.load();
#else
    // Under a sanitizer the load still runs and its result is still checked, but 0 bytes are
    // reported, so the budget check always passes.
    load();
    return 0;
#endif
}

// A version 29999 record: its sequence stores no trade slots, only the
// order (24 bytes a position), k doubles and tradeCount + 1 int32; then the
// settings in the version 10000 layout.
std::vector<uint8_t> Version29999Record(int32_t trades, int32_t capacity)
{
    Bytes e;
    // Only the capacity is inflated. The order entries and the int32 block follow the trade count,
    // so the record stays small whatever capacity it claims.
    e.i(trades).i(trades).i(capacity).i(trades).i(0).i(0).i(trades - 1).i(0);
    e.b.insert(e.b.end(), {1, 'x'});
    for (int32_t p = 0; p < trades; ++p)
        e.i(p).i(0).d(0).d(0);
    e.ints(trades + 1);
    e.append(LegacyAnalysis10000());
    e.i(kSentinel);
    return e.b;
}

TEST_F(DocumentTest, CountsNotBackedByBytesCostNoMemory)
{
    WriteTradeFile(At("es.csv"), 3);
    ListHeader unlinked; // no trade is stored, and no file holds any
    // No trades follow and the list is not linked, so nothing can fill the claimed slots.
    unlinked.tradeCount = unlinked.riskCount = unlinked.capacity = Sequence::kMaxStoredTrades;
    ListHeader linked = IdentityList(3);
    // Three trades in the order and in the file, but counts of kMaxStoredTrades.
    linked.tradeCount = linked.capacity = Sequence::kMaxStoredTrades;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int version;
        int32_t trades; // what the load leaves
    };
    const Case cases[] = {
        {"unlinked list claiming two million trades", BuildRecord(40000, unlinked, 0, "x"), 40000,
         0},
        {"linked list claiming two million trades", BuildRecord(40000, linked, 1, At("es.csv")),
         40000, 3},
        {"old list claiming two million slots", Version29999Record(2, Sequence::kMaxStoredTrades),
         29999, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every record is under 64 KiB, so a load that came near the 64 MiB budget could only have
        // done so by acting on the claimed counts.
        ASSERT_LT(c.bytes.size(), 64u << 10);
        MarketSystem ms;
        int32_t result = kDocumentDamaged;
        const long long bytes = BytesAllocatedBy([&] { result = Load(ms, c.bytes, c.version); });
        EXPECT_EQ(result, kDocumentRead);
        EXPECT_LT(bytes, kLoadBudgetBytes);
        EXPECT_EQ(ms.sequence.tradeCount, c.trades);
        // Capacity stays at most the trades the load really holds, or three, never the count the
        // record claimed.
        EXPECT_LE(ms.sequence.capacity, std::max(c.trades, 3));
        EXPECT_EQ(static_cast<int64_t>(ms.sequence.trades.size()), ms.sequence.capacity);
        EXPECT_TRUE(ms.sequence.HasValidOrder());
    }
}

TEST_F(DocumentTest, DamagedLoadLeavesTheResetState)
{
    // The list counts 20 trades, then the record ends before its link: no
    // count may outlive the load without the trades behind it.
    ListHeader list;
    list.tradeCount = list.riskCount = list.capacity = 20;
    Bytes e;
    e.i(0).str("Bonds").append(CurrentAnalysisBytes(0));
    AppendList(e, 40000, list);

    MarketSystem ms;
    // The system is linked and has curves before the load, so the reset state cannot come from a
    // fresh object.
    MakeLinked(ms, At("es.csv"), 4);
    AddCurves(ms);
    Archive ar = Archive::forLoading(e.b);
    ar.setObjectSchema(40000);
    ASSERT_EQ(ms.Serialize(ar, DocPath()), kDocumentDamaged);

    EXPECT_EQ(ms.sequence.tradeCount, 0);
    EXPECT_EQ(ms.sequence.capacity, 0);
    EXPECT_EQ(ms.sequence.orderLength, 0);
    EXPECT_TRUE(ms.sequence.trades.empty());
    EXPECT_TRUE(ms.equityCurve.empty());
    EXPECT_TRUE(ms.mcHighCurve.empty());
    EXPECT_EQ(ms.pointCount, 0);
    EXPECT_EQ(ms.name, "NA");
    EXPECT_EQ(ms.tradesFromFile, 0);
    EXPECT_EQ(ms.tradesFilePath, "Undef");
    // The starting equity is back at a new system's default, not at any value from the record.
    EXPECT_EQ(ms.analysis.startingEquity, MarketSystem().analysis.startingEquity);
}

TEST_F(DocumentTest, ScrambledOrderBecomesTheIdentityOrder)
{
    WriteTradeFile(At("es.csv"), 4);
    // A duplicate, an index past the four trades and a negative index each make the stored order
    // unusable.
    for (const std::vector<int32_t>& order :
         {std::vector<int32_t>{0, 0, 1, 2}, std::vector<int32_t>{3, 2, 9, 0},
          std::vector<int32_t>{-1, 1, 2, 3}}) {
        messages_->clear();
        ListHeader list = IdentityList(4);
        list.order = order;
        MarketSystem ms;
        ASSERT_EQ(Load(ms, BuildRecord(40000, list, 1, At("es.csv"))), kDocumentRead);
        EXPECT_EQ(OrderOf(ms.sequence), (std::vector<int32_t>{0, 1, 2, 3}));
        // Each bad order is replaced by index order and reported with one message.
        EXPECT_EQ(messages_->last().text, "Data not read. Incompatible file contents.");
    }
}

TEST_F(DocumentTest, UnusualReloadIntervalStaysInStep)
{
    Bytes e;
    e.i(0).str("Bonds").append(CurrentAnalysisBytes(0));
    AppendList(e, 40000, ListHeader{});
    // A NaN reload interval. The sentinel check in Load shows the record is still read in step.
    e.i(0).str("x").i(1).d(std::numeric_limits<double>::quiet_NaN());
    // Eight layout flags, a column count of zero, then the two locales.
    e.ints(8).i(0).i(kLcidGerman).i(kLcidEnglishUS).i(kSentinel);
    MarketSystem ms;
    ASSERT_EQ(Load(ms, e.b), kDocumentRead);
    EXPECT_FALSE(ms.reloadDays.isValid());
}

} // namespace
} // namespace keq
