// The market-system record of a ".keq" document.
//
// Version 30000 and later (written as 40000), little-endian:
//   int32 combined; string name; the Analysis record;
//   not combined: the Sequence record (counts, range, flags, order; no
//     trades), int32 linked, string trade-file path, int32 auto-reload,
//     double reload interval in days, the TextFileFmt record;
//   int32 account locale (from 30001); not combined: int32 file locale
//   (from 30001);
//   Monte Carlo done (from 32001): int32 m, then m doubles of the upper,
//     lower and median curve in turn (m < 2: no curves).
// Below 30000 the record is the legacy Sequence with its trades, then the
// Analysis record, nothing else.
//
// The trades of a current document live in the linked file: storing
// writes them back first when they changed or the file is missing or
// empty, loading reads them again (finding a moved file, or letting the
// user pick another) and puts the stored order and range back on them.
#include "engine/market_system.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>
#include <vector>

#include "engine/document_prompts.h"
#include "platform/archive.h"
#include "trades/shared_functions.h"
#include "trades/trade_file_search.h"
#include "trades/trade_text_reader.h"
#include "trades/trade_text_writer.h"

namespace keq {

namespace {

constexpr int32_t kFirstLinkedVersion = 30000;    // trades in the linked file
constexpr int32_t kFirstLocaleVersion = 30001;    // locale ids stored
constexpr int32_t kFirstCurvesVersion = 32001;    // Monte Carlo curves stored
constexpr int32_t kLegacySettingsVersion = 20000; // settings carried by the trade list

constexpr char kCaption[] = "KEQ";
constexpr char kProblemReadingText[] = "Problem reading file of trade data: ";
constexpr char kSelectAnotherText[] = ". Please select another file.";
constexpr char kCantOpenSelectedText[] = "Can't open selected file: ";
constexpr char kWithoutTradesText[] = "Opening KEQ file without trades.";

// What the document said of the trade list before the trades were read
// again from their file.
struct StoredList {
    int32_t tradeCount = 0;
    int32_t orderLength = 0;
    int32_t firstIndex = 0;
    int32_t lastIndex = 0;
    int32_t orderChanged = 0;
    std::vector<int32_t> order;
};

StoredList RememberList(const Sequence& seq)
{
    StoredList s;
    s.tradeCount = seq.tradeCount;
    s.orderLength = std::max(seq.orderLength, 0);
    s.firstIndex = seq.firstIndex;
    s.lastIndex = seq.lastIndex;
    s.orderChanged = seq.orderChanged;
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(s.orderLength), seq.order.size());
    s.order.assign(seq.order.begin(), seq.order.begin() + static_cast<std::ptrdiff_t>(n));
    s.orderLength = static_cast<int32_t>(n);
    return s;
}

// True when the linked file cannot be opened for reading or holds nothing:
// its trades must then be written before the link is stored.
bool TradeFileMissingOrEmpty(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec))
        return true;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return true;
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec || size == 0;
}

// Points of the Monte Carlo curves the document stores: the length m of
// the upper curve when the order is not empty and all three curves hold m
// points (m >= 2), else 0. A reader takes 3 x m doubles after m, so m and
// the curves must always agree.
int32_t StorableCurveLength(const MarketSystem& ms)
{
    const std::size_t m = ms.mcHighCurve.size();
    if (ms.sequence.orderLength <= 0 || m < 2 ||
        m > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) ||
        ms.mcLowCurve.size() < m || ms.mcMidCurve.size() < m)
        return 0;
    return static_cast<int32_t>(m);
}

// False when the trades had to be written and could not be: the record is
// then left unfinished, since a document linked to a file without its
// trades would reopen without them.
bool StoreRecord(MarketSystem& ms, Archive& ar, const std::string& documentPath)
{
    ar.writeInt32(ms.isCombined);
    ar.writeString(ms.name);
    ms.analysis.Serialize(ar);
    if (!ms.isCombined) {
        ms.sequence.Serialize(ar);
        if (!ms.tradesUnsaved && ms.sequence.tradeCount > 0 &&
            TradeFileMissingOrEmpty(ms.tradesFilePath))
            ms.tradesUnsaved = 1;
        // Saving may pick a new file, link it and give it the default layout:
        // the link is written as it stands afterwards. A system without
        // trades or risk entries loses nothing by a file that was not
        // written.
        if (ms.tradesUnsaved) {
            if (ms.SaveTradesFile(GetFolderPath(documentPath)))
                ms.tradesUnsaved = 0;
            else if (ms.sequence.tradeCount > 0 || ms.sequence.riskCount > 0)
                return false;
        }
        ar.writeInt32(ms.tradesFromFile);
        ar.writeString(ms.tradesFilePath);
        ar.writeInt32(ms.autoReload);
        ar.writeDouble(ms.reloadDays.totalDays());
        ms.tradesFileFormat.Serialize(ar);
    }
    ar.writeInt32(static_cast<int32_t>(ms.accountLcid));
    if (!ms.isCombined)
        ar.writeInt32(static_cast<int32_t>(ms.fileLcid));
    if (ms.analysis.monteCarloValid) {
        const int32_t m = StorableCurveLength(ms);
        ar.writeInt32(m);
        for (const std::vector<double>* curve : {&ms.mcHighCurve, &ms.mcLowCurve, &ms.mcMidCurve})
            for (int32_t k = 0; k < m; ++k)
                ar.writeDouble((*curve)[static_cast<std::size_t>(k)]);
    }
    return true;
}

// Puts the stored order and range back on trades just read from the file:
//   stored range ended at the last stored trade and the file grew:
//       stored first .. new last trade (appended trades join the range);
//   else the stored range when it still lies inside the file;
//   else the file's whole range.
// The stored order keeps the trades it shares with the new range; what it
// lacks joins in index order. A range from a damaged file is held inside
// the trades, and anything but a permutation of the range becomes the
// identity order.
void RestoreStoredOrder(Sequence& seq, const StoredList& s)
{
    seq.SetOrder(s.orderLength, s.order.empty() ? nullptr : s.order.data(), s.firstIndex,
                 s.lastIndex);
    const int32_t fileLast = std::max(seq.tradeCount, 0) - 1;
    int32_t start = 0;
    int32_t end = fileLast;
    if (s.lastIndex == s.tradeCount - 1 && seq.tradeCount > s.tradeCount) {
        start = s.firstIndex;
    } else if (s.lastIndex <= fileLast) {
        start = s.firstIndex;
        end = s.lastIndex;
    }
    start = std::clamp(start, 0, fileLast + 1);
    end = std::clamp(end, start - 1, fileLast);
    seq.SetRange(start, end);
    if (!seq.HasValidOrder())
        seq.ResetOrder();
    seq.orderChanged = s.orderChanged;
}

// The record stores the counts, range and order of its trade list but never
// its trades: without a linked file no byte of the document backs them, so
// the list opens empty instead of as that many blank trades (a header
// counting two million of them would otherwise cost hundreds of megabytes).
void DropUnstoredTrades(Sequence& seq)
{
    seq.Resize(0, 0, 0);
}

// Empties the system after its trades could not be read, keeping the
// settings (their results cleared), the name and both locale ids, so that
// the next save stores what the document held.
void OpenWithoutTrades(MarketSystem& ms)
{
    const std::string keptName = ms.name;
    const Lcid keptAccount = ms.accountLcid;
    const Lcid keptFile = ms.fileLcid;
    ms.Reset(1, 0, 0, 1, 1, 0);
    ms.name = keptName;
    ms.accountLcid = keptAccount;
    ms.fileLcid = keptFile;
}

// Reads the linked trades again: the stored path, else the same file name
// beside the document or in the search folders, else a file the user picks.
// True when trades were read.
bool ReloadLinkedTrades(MarketSystem& ms, const StoredList& stored, const std::string& documentPath,
                        DocumentPrompts& prompts)
{
    std::string path = ms.tradesFilePath;
    SearchMovedFile(prompts, path, GetFolderPath(documentPath));
    if (path != ms.tradesFilePath)
        ms.changedOnLoad = 1;
    ms.tradesFilePath = path;

    if (!ms.ReadTradesFile(path, ms.tradesFileFormat, 1, 0)) {
        prompts.message(kCaption, kProblemReadingText + path + kSelectAnotherText, MbOk,
                        MbIconExclamation);
        std::string chosen;
        int32_t hasContent = 0;
        bool read = false;
        if (ms.ChooseTradesFile(chosen, ms.tradesFileFormat, 1, 1, hasContent)) {
            ms.tradesFilePath = chosen;
            read = ms.ReadTradesFile(chosen, ms.tradesFileFormat, 1, 0) != 0;
            if (read)
                ms.changedOnLoad = 1;
            else
                prompts.message(kCaption,
                                kCantOpenSelectedText + chosen + ". " + kWithoutTradesText, MbOk,
                                MbIconExclamation);
        } else {
            prompts.message(kCaption, kWithoutTradesText, MbOk, MbIconProgram);
        }
        if (!read) {
            OpenWithoutTrades(ms);
            return false;
        }
    }

    RestoreStoredOrder(ms.sequence, stored);
    if (ms.AddPeriodicWithdrawals()) {
        ms.Reset(0, 1, 1, 0, 1, ms.sequence.capacity);
        ms.changedOnLoad = 1;
        ms.tradesUnsaved = 1;
    }
    return true;
}

// The curves follow their length; they are read into the system only while
// its Monte Carlo results still count, and otherwise read past so that the
// records after this one start at the right byte.
void ReadCurves(MarketSystem& ms, Archive& ar)
{
    const int32_t m = ar.readInt32();
    if (m < 2)
        return;
    ar.checkCount(m, 3 * sizeof(double));
    const auto n = static_cast<std::size_t>(m);
    if (!ms.analysis.monteCarloValid) {
        ar.skip(3 * n * sizeof(double));
        return;
    }
    for (std::vector<double>* curve : {&ms.mcHighCurve, &ms.mcLowCurve, &ms.mcMidCurve}) {
        curve->resize(n);
        for (std::size_t k = 0; k < n; ++k)
            (*curve)[k] = ar.readDouble();
    }
}

// What a load that failed part-way leaves: the state of a new system, so
// that no count read before the failure disagrees with the arrays behind it
// (a trade count of 20 over an empty list would crash the next reader).
void ResetAfterFailedLoad(MarketSystem& ms)
{
    ms.Reset(1, 0, 0, 1, 0, 0);
    ms.mcHighCurve.clear();
    ms.mcLowCurve.clear();
    ms.mcMidCurve.clear();
    ms.tradesFromFile = 0;
    ms.tradesFilePath = "Undef";
    ms.tradesUnsaved = 0;
    ms.autoReload = 0;
    ms.reloadDays = OleDateSpan(0.0);
    ms.tradesFileFormat.SetEmpty();
    ms.changedOnLoad = 0;
}

// The stored order of an old list goes back on its trades as a current
// document's does on the trades of its file. An empty order beside a range
// that claims trades tells neither which trades the range held nor in what
// order: every trade takes part, in index order.
void RestoreLegacyOrder(Sequence& seq, StoredList stored)
{
    if (stored.orderLength == 0 && stored.lastIndex >= stored.firstIndex) {
        stored.firstIndex = 0;
        stored.lastIndex = seq.tradeCount - 1;
    }
    RestoreStoredOrder(seq, stored);
}

// An old list keeps its trades in the document; the first save writes them
// to a new trade file, in the default layout and the file locale, and every
// later open reads them from there. The list opens as that read will leave
// it, or the first open and every later one would disagree on the trades
// and a second save would store other bytes than the first. So the trades
// go through the same writer and reader, which settle what the file keeps
// of each (a direction for a trade stored without one, a size without its
// sign, a risk only where one is given, no dates) and run the date checks
// of a read. Only the counted trades go: a trade file has no place for a
// risk entry past them (each of its records reads back as a trade), and
// such an entry never took part in a run, so it is dropped rather than
// coming back later as a trade. False when the read refused the text.
bool ReadLikeItsTradeFile(MarketSystem& ms)
{
    Sequence& seq = ms.sequence;
    const StoredList stored = RememberList(seq);
    seq.SetCapacity(seq.tradeCount);
    seq.riskCount = std::min(seq.riskCount, seq.tradeCount);
    TextFileFmt layout;
    layout.SetDefault();
    std::string text = BuildTradesText(seq, layout, ms.fileLcid);
    if (!ToTradeText(text) || !ReadTradesText(ms, text, layout, 1, 1))
        return false;
    RestoreLegacyOrder(seq, stored);
    return true;
}

void LoadLegacyRecord(MarketSystem& ms, Archive& ar, int version)
{
    ms.sequence.Serialize(ar);
    ms.analysis.Serialize(ar);
    if (version == kLegacySettingsVersion) {
        ms.analysis.pointValue = ms.sequence.legacyPointValue;
        ms.analysis.plFromPrices = ms.sequence.legacyProfitFromPrices;
        ms.analysis.defaultSize = ms.sequence.legacyDefaultSize;
        ms.analysis.plInPercent = ms.sequence.legacyResultsInPercent;
    }
    ms.name = "NA";
    ms.tradesFromFile = 0;
    ms.tradesFilePath = "Undef";
    ms.tradesUnsaved = 1;
    ms.autoReload = 0;
    ms.reloadDays = OleDateSpan(0.0);
    ms.accountLcid = UserDefaultLcid();
    ms.fileLcid = ms.accountLcid;
    // An old list without trades may keep a range (0..0) or slots that no
    // later layout would: it becomes the one empty list every other load
    // gives, so that saving it and opening it again reads the same. A list
    // whose trades the reader refused opens empty too, as a current
    // document whose trade file cannot be read does.
    if (ms.sequence.tradeCount == 0 || !ReadLikeItsTradeFile(ms))
        DropUnstoredTrades(ms.sequence);
    ms.pointCount = ms.sequence.orderLength + 1;
    ms.Reset(0, 1, 1, 0, 1, ms.sequence.capacity);
}

void LoadRecord(MarketSystem& ms, Archive& ar, int version, const std::string& documentPath)
{
    ms.changedOnLoad = 0;
    ms.busy.store(0, std::memory_order_relaxed);
    ms.tradesFileFormat.SetEmpty();
    // Curves of whatever the system held before never belong to this record.
    ms.mcHighCurve.clear();
    ms.mcLowCurve.clear();
    ms.mcMidCurve.clear();

    if (version < kFirstLinkedVersion) {
        LoadLegacyRecord(ms, ar, version);
        return;
    }

    ms.isCombined = ar.readInt32();
    ms.name = ar.readString();
    ms.analysis.Serialize(ar);
    // Whether the curves follow is what the file says, even when a failed
    // trade read clears the results below.
    const bool curvesFollow = version >= kFirstCurvesVersion && ms.analysis.monteCarloValid != 0;

    bool tradesRead = false;
    if (ms.isCombined) {
        ms.fileLcid = 0;
        ms.accountLcid =
            version >= kFirstLocaleVersion ? static_cast<Lcid>(ar.readInt32()) : UserDefaultLcid();
    } else {
        ms.sequence.Serialize(ar);
        const StoredList stored = RememberList(ms.sequence);
        ms.tradesFromFile = ar.readInt32();
        ms.tradesFilePath = ar.readString();
        ms.autoReload = ar.readInt32();
        ms.reloadDays = OleDateSpan(ar.readDouble());
        ms.tradesFileFormat.Serialize(ar);
        if (version >= kFirstLocaleVersion) {
            ms.accountLcid = static_cast<Lcid>(ar.readInt32());
            ms.fileLcid = static_cast<Lcid>(ar.readInt32());
        } else {
            ms.accountLcid = UserDefaultLcid();
            ms.fileLcid = ms.accountLcid;
        }
        if (ms.tradesFromFile)
            tradesRead = ReloadLinkedTrades(ms, stored, documentPath, *GetDocumentPrompts());
        else
            DropUnstoredTrades(ms.sequence);
    }

    if ((ms.isCombined || !ms.tradesFromFile || !tradesRead) && ms.sequence.capacity > 0)
        ms.Reset(0, 1, 1, 0, 1, ms.sequence.capacity);
    ms.pointCount = ms.sequence.orderLength + 1;
    if (curvesFollow)
        ReadCurves(ms, ar);
}

} // namespace

int32_t MarketSystem::Serialize(Archive& ar, const std::string& documentPath)
{
    const int version = ar.objectSchema();
    ar.setObjectSchema(version);
    if (ar.isStoring())
        return StoreRecord(*this, ar, documentPath) ? kDocumentRead : kDocumentTradesNotStored;
    if (version < kOldestDocumentVersion || version > kCurrentDocumentVersion)
        return kDocumentRefused;
    // A damaged file ends the load wherever it is found; the system goes
    // back to its reset state, and the caller binds no document to the file.
    try {
        LoadRecord(*this, ar, version, documentPath);
    } catch (const std::exception&) {
        ResetAfterFailedLoad(*this);
        return kDocumentDamaged;
    }
    return kDocumentRead;
}

} // namespace keq
