// Fuzzes the loader of a document's market-system record.
//
// Input byte 0 picks the form of the record:
//   odd:  the next four bytes are the document version, the rest is the
//         record as it stands (every layout, legacy ones included);
//   even: version 40000 or 35001 (by bit 1), a record that starts with a
//         sound combined flag (bit 2), name and settings record, and goes
//         on with the rest of the input: the trade list, the link, the
//         locales and the Monte Carlo curves, where the loader's own logic
//         is, are reached without first getting a settings record right.
// Whatever the input, the load must not crash, must report kDocumentRead,
// kDocumentDamaged or kDocumentRefused, and must leave a trade list whose
// counts its trades back. A record that was read and holds no
// trades outside a linked file is stored again, and loading and storing
// that must give the same bytes: what the writer stores, the reader takes.
// An old record's trades, which its first save would write to a trade file,
// are written to memory as that save would and read back: the list must
// come back with the same counts and write the same text again, as the
// document's next open and save would find it.
//
// No dialog is shown (every prompt is cancelled), no folder is searched and
// nothing is written to disk.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/document_prompts.h"
#include "engine/market_system.h"
#include "platform/archive.h"
#include "trades/text_file_fmt.h"
#include "trades/trade_text_reader.h"
#include "trades/trade_text_writer.h"

namespace {

using namespace keq;

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

class NoPrompts : public DocumentPrompts {
public:
    TradeFileSearchOptions tradeFileSearchOptions() override { return {}; }
};

// A default settings record; its layout is the same from 35001 on.
const std::vector<uint8_t>& SettingsBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        Analysis a;
        a.Reset(false);
        Archive ar = Archive::forStoring();
        ar.setObjectSchema(40000);
        a.Serialize(ar);
        return ar.takeBytes();
    }();
    return bytes;
}

int32_t LoadInto(MarketSystem& ms, const std::vector<uint8_t>& bytes, int version, size_t& left)
{
    ms.Reset(1, 0, 0, 1, 0, 0);
    Archive ar = Archive::forLoading(bytes);
    ar.setObjectSchema(version);
    const int32_t result = ms.Serialize(ar);
    left = ar.remaining();
    return result;
}

std::vector<uint8_t> StoreFrom(MarketSystem& ms)
{
    Archive ar = Archive::forStoring();
    ar.setObjectSchema(40000);
    Check(ms.Serialize(ar) == kDocumentRead);
    return ar.takeBytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = [] {
        SetDocumentPrompts(std::make_shared<NoPrompts>());
        return true;
    }();
    (void)installed;
    if (size < 1)
        return 0;

    int version = 0;
    std::vector<uint8_t> record;
    if (data[0] & 1) {
        if (size < 5)
            return 0;
        version = static_cast<int32_t>(
            static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8 |
            static_cast<uint32_t>(data[3]) << 16 | static_cast<uint32_t>(data[4]) << 24);
        record.assign(data + 5, data + size);
    } else {
        version = (data[0] & 2) ? 35001 : 40000;
        Archive head = Archive::forStoring();
        head.writeInt32((data[0] & 4) ? 1 : 0);
        head.writeString("Fuzz");
        record = head.takeBytes();
        const std::vector<uint8_t>& settings = SettingsBytes();
        record.insert(record.end(), settings.begin(), settings.end());
        record.insert(record.end(), data + 1, data + size);
    }

    MarketSystem ms;
    size_t left = 0;
    const int32_t result = LoadInto(ms, record, version, left);
    Check(result == kDocumentRead || result == kDocumentDamaged || result == kDocumentRefused);
    // Whatever the result, no count outlives the trades behind it.
    Check(ms.sequence.tradeCount >= 0 &&
          static_cast<size_t>(ms.sequence.tradeCount) <= ms.sequence.trades.size());
    Check(static_cast<size_t>(std::max(ms.sequence.capacity, 0)) == ms.sequence.trades.size());
    if (result != kDocumentRead)
        return 0;
    Check(ms.tradesFileFormat.columnCount >= 0 &&
          ms.tradesFileFormat.columnCount <= TextFileFmt::kMaxColumns);
    Check(ms.sequence.HasValidOrder());

    // An old record's trades go to a new trade file at the first save; the
    // list opened as that file reads back, so it goes round the file again
    // unchanged.
    if (!ms.isCombined && !ms.tradesFromFile && ms.sequence.tradeCount > 0) {
        TextFileFmt layout;
        layout.SetDefault();
        const std::string text = BuildTradesText(ms.sequence, layout, ms.fileLcid);
        MarketSystem reread;
        reread.Reset(1, 0, 0, 1, 0, 0);
        reread.fileLcid = ms.fileLcid;
        Check(ReadTradesText(reread, text, layout, 1, 1) == 1);
        const Sequence& a = ms.sequence;
        const Sequence& b = reread.sequence;
        Check(b.tradeCount == a.tradeCount && b.riskCount == a.riskCount &&
              b.capacity == a.capacity && b.chronological == a.chronological &&
              b.dateStatus == a.dateStatus);
        Check(BuildTradesText(b, layout, reread.fileLcid) == text);
        return 0;
    }
    // Storing a system with trades would write its trade file; only
    // systems whose record is the whole of them go round again.
    if (!ms.isCombined && (ms.tradesFromFile || ms.sequence.tradeCount > 0))
        return 0;
    ms.tradesUnsaved = 0;
    const std::vector<uint8_t> first = StoreFrom(ms);
    MarketSystem again;
    Check(LoadInto(again, first, 40000, left) == kDocumentRead);
    Check(left == 0);
    again.tradesUnsaved = 0;
    Check(StoreFrom(again) == first);
    return 0;
}
