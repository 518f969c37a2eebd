// Fuzzes the loader of a portfolio document's portfolio part.
//
// Input byte 0 picks the form:
//   odd:  the next four bytes are the document version, the rest is the
//         portfolio part as it stands (every layout, old ones included);
//   even, bit 4 clear: version 40000; a sound member count (bits 2-3) and
//         the combined system's record of an empty portfolio come first,
//         and with bit 1 a sound optimisation record too, so that the
//         settings block, the member blocks and the loader's checks of them
//         are reached;
//   even, bit 4 set: a sound portfolio of two members whose documents are
//         the rest of the input: a 16-bit length L, L bytes of member 0,
//         then member 1. Each member document is version 40000, a sound
//         start of its record (not combined, a name, the settings record)
//         and then the member's bytes: its trade list, link, locales, Monte
//         Carlo curves and chart format. The documents are files in memory
//         (memfd), so the member loader and the combined list are reached.
// Whatever the input, the load must not crash, must report kDocumentRead,
// kDocumentDamaged or kDocumentRefused, and must leave the member count,
// the member array and the included files in step with trade lists that
// describe their own trades. A part that was read is stored again, and
// loading and storing that must give the same bytes.
//
// No dialog or message is shown, no folder is searched, and the member
// paths of the input are only ever opened for reading.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/document_prompts.h"
#include "platform/archive.h"
#include "platform/message_box.h"
#include "portfolio/portfolio.h"

namespace {

using namespace keq;

// A folder that does not exist: moved members are looked for nowhere.
constexpr char kDocumentPath[] = "/nonexistent-keq-fuzz/book.keqport";

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

class NoPrompts : public DocumentPrompts {
public:
    int message(const std::string&, const std::string&, int, int) override { return IdOk; }
    TradeFileSearchOptions tradeFileSearchOptions() override { return {}; }
};

const std::vector<uint8_t>& CombinedBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        Portfolio pf;
        Archive ar = Archive::forStoring();
        ar.setObjectSchema(40000);
        pf.combined.Serialize(ar, kDocumentPath);
        return ar.takeBytes();
    }();
    return bytes;
}

std::vector<uint8_t> OptDataBytes(int32_t n)
{
    PortOptData record;
    record.Reset(n);
    Archive ar = Archive::forStoring();
    ar.setObjectSchema(40000);
    record.Serialize(ar);
    return ar.takeBytes();
}

// A member document held in memory under a path the loader can open.
class MemberFile {
public:
    explicit MemberFile(const char* name) : fd_(memfd_create(name, 0))
    {
        Check(fd_ >= 0);
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    const std::string& Write(const std::vector<uint8_t>& bytes)
    {
        Check(ftruncate(fd_, 0) == 0);
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            Check(n > 0);
            done += static_cast<size_t>(n);
        }
        return path_;
    }

private:
    int fd_;
    std::string path_;
};

// The start of a market-system document up to its trade list: version,
// not combined, name, default settings record.
const std::vector<uint8_t>& MemberHeadBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        Analysis a;
        a.Reset(false);
        Archive ar = Archive::forStoring();
        ar.setObjectSchema(40000);
        ar.writeInt32(40000);
        ar.writeInt32(0);
        ar.writeString("Member");
        a.Serialize(ar);
        return ar.takeBytes();
    }();
    return bytes;
}

// The portfolio part of a portfolio of the two member files.
std::vector<uint8_t> PortfolioOfMembers(const uint8_t* data, size_t size)
{
    static MemberFile files[2] = {MemberFile("keq-member-0"), MemberFile("keq-member-1")};
    size_t split = 0;
    if (size >= 2)
        split = std::min<size_t>(size - 2, data[0] | static_cast<size_t>(data[1]) << 8);
    const uint8_t* rest = data + (size >= 2 ? 2 : size);
    const size_t restSize = size >= 2 ? size - 2 : 0;
    std::vector<std::string> paths;
    for (int j = 0; j < 2; ++j) {
        std::vector<uint8_t> doc = MemberHeadBytes();
        if (j == 0)
            doc.insert(doc.end(), rest, rest + split);
        else
            doc.insert(doc.end(), rest + split, rest + restSize);
        paths.push_back(files[j].Write(doc));
    }
    Portfolio pf;
    pf.SetMarketSystems(2, 0, paths, {1, 1});
    Archive ar = Archive::forStoring();
    ar.setObjectSchema(40000);
    Check(pf.Serialize(ar, kDocumentPath) == kDocumentRead);
    return ar.takeBytes();
}

void CheckInStep(const Portfolio& pf)
{
    Check(pf.count == pf.settings.IncludedCount());
    Check(pf.members.size() == static_cast<size_t>(pf.count));
    for (int32_t k : pf.settings.includedIndex)
        Check(k >= 0 && k < pf.settings.EntryCount());
}

int32_t LoadInto(Portfolio& pf, const std::vector<uint8_t>& bytes, int version)
{
    Archive ar = Archive::forLoading(bytes);
    ar.setObjectSchema(version);
    return pf.Serialize(ar, kDocumentPath);
}

std::vector<uint8_t> StoreFrom(Portfolio& pf)
{
    Archive ar = Archive::forStoring();
    ar.setObjectSchema(40000);
    Check(pf.Serialize(ar, kDocumentPath) == kDocumentRead);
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

    int version = 40000;
    std::vector<uint8_t> part;
    if (data[0] & 1) {
        if (size < 5)
            return 0;
        version = static_cast<int32_t>(
            static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8 |
            static_cast<uint32_t>(data[3]) << 16 | static_cast<uint32_t>(data[4]) << 24);
        part.assign(data + 5, data + size);
    } else if (data[0] & 16) {
        part = PortfolioOfMembers(data + 1, size - 1);
    } else {
        const int32_t n = (data[0] >> 2) & 3;
        Archive head = Archive::forStoring();
        head.writeInt32(n);
        part = head.takeBytes();
        part.insert(part.end(), CombinedBytes().begin(), CombinedBytes().end());
        if (data[0] & 2) {
            const std::vector<uint8_t> record = OptDataBytes(n);
            part.insert(part.end(), record.begin(), record.end());
        }
        part.insert(part.end(), data + 1, data + size);
    }

    Portfolio pf;
    const int32_t result = LoadInto(pf, part, version);
    Check(result == kDocumentRead || result == kDocumentDamaged || result == kDocumentRefused);
    CheckInStep(pf);
    if (result != kDocumentRead)
        return 0;
    Check(pf.combined.sequence.HasValidOrder());
    Check(pf.combined.sequence.tradeCount <= Sequence::kMaxStoredTrades);
    for (const MarketSystem& m : pf.members)
        Check(m.sequence.HasValidOrder());

    const std::vector<uint8_t> first = StoreFrom(pf);
    Portfolio again;
    Check(LoadInto(again, first, 40000) == kDocumentRead);
    CheckInStep(again);
    Check(StoreFrom(again) == first);
    return 0;
}
