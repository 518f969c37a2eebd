// The portfolio part of a portfolio document (".keqport", older ".kqp").
// The members' trades are not stored: they are read again from the
// members' own documents, and only each member's trade order and range are
// kept so that a reopened portfolio shows the same sequence.
//
// Layout (v = the document version, the archive's object schema), in file
// order, little-endian:
//   int32 member count N (included files)
//   the combined system's market-system record
//   the optimisation record (PortOptData)
//   v > 35000: the settings block (PortSettings)
//   v <= 35000: N paths as a string list (16-bit count, or 0xFFFF and a
//               32-bit count, then the strings)
//   N member blocks: for v <= 35000 first the member's old settings
//       (v <= 31100: methods 0-14, each rows 0, 1, 3, 4 and the optimised
//        flag; later: methods 0-16, each rows 0-5 and the flag; then method
//        and parameter source), then the sequence block: trade count, order
//        length L, first and last index of the active range, order-changed
//        flag, L order entries
//   int32 member crossover rules off, int32 member dependency rules off
// Storing always writes the current layout, whatever N is.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "engine/document_prompts.h"
#include "platform/archive.h"
#include "platform/message_box.h"
#include "portfolio/portfolio.h"

namespace keq {

namespace {

constexpr int32_t kOldestPortfolioVersion = 30000;
constexpr int32_t kFirstSettingsBlockVersion = 35001;
constexpr int32_t kLastFifteenMethodVersion = 31100;
constexpr int32_t kOldFifteenMethods = 15;

// Smallest member sequence block: five int32 and no order.
constexpr size_t kSequenceBlockBytes = 5 * sizeof(int32_t);

[[noreturn]] void Damaged(const char* what)
{
    throw ArchiveException(ArchiveException::Cause::BadCount, what);
}

void WriteSequenceBlock(Archive& ar, const SavedMemberOrder& s)
{
    const int32_t length = std::max(s.orderLength, 0);
    ar.writeInt32(s.tradeCount);
    ar.writeInt32(length);
    ar.writeInt32(s.first);
    ar.writeInt32(s.last);
    ar.writeInt32(s.orderChanged);
    for (int32_t p = 0; p < length; ++p)
        ar.writeInt32(static_cast<size_t>(p) < s.order.size() ? s.order[static_cast<size_t>(p)]
                                                              : 0);
}

void WriteEmptySequenceBlock(Archive& ar)
{
    for (int32_t v : {0, 0, 0, -1, 0})
        ar.writeInt32(v);
}

SavedMemberOrder ReadSequenceBlock(Archive& ar)
{
    SavedMemberOrder s;
    s.tradeCount = ar.readInt32();
    s.orderLength = ar.readInt32();
    s.first = ar.readInt32();
    s.last = ar.readInt32();
    s.orderChanged = ar.readInt32();
    if (s.orderLength >= 1) {
        ar.checkCount(s.orderLength, sizeof(int32_t));
        s.order.resize(static_cast<size_t>(s.orderLength));
        for (int32_t& e : s.order)
            e = ar.readInt32();
    }
    return s;
}

// The framework's string-array count: 16 bits, or 0xFFFF then 32 bits.
int64_t ReadStringListCount(Archive& ar)
{
    const uint16_t shortCount = ar.readUInt16();
    if (shortCount != 0xFFFF)
        return shortCount;
    return ar.readUInt32();
}

// The per-member settings that documents up to version 35000 kept in the
// member blocks; what an old layout lacks keeps its reset value.
void ReadOldMemberSettings(Archive& ar, int version, MSSettings& e)
{
    if (version <= kLastFifteenMethodVersion) {
        for (int m = 0; m < kOldFifteenMethods; ++m) {
            for (int row : {0, 1, 3, 4})
                e.parameters[static_cast<size_t>(row)][static_cast<size_t>(m)] = ar.readDouble();
            e.optimised[static_cast<size_t>(m)] = ar.readInt32();
        }
    } else {
        for (int m = 0; m < kPSMethodCount; ++m) {
            for (int row = 0; row < kMSParameterRows; ++row)
                e.parameters[static_cast<size_t>(row)][static_cast<size_t>(m)] = ar.readDouble();
            e.optimised[static_cast<size_t>(m)] = ar.readInt32();
        }
    }
    e.method = ar.readInt32();
    e.parameterSource = ar.readInt32();
    if (!IsValidPSMethod(e.method))
        Damaged("position-sizing method out of range");
}

} // namespace

int32_t Portfolio::Serialize(Archive& ar, const std::string& documentPath)
{
    const int version = ar.objectSchema();
    ar.setObjectSchema(version);

    if (ar.isStoring()) {
        const int32_t n = settings.IncludedCount();
        ar.writeInt32(n);
        combined.Serialize(ar, documentPath);
        optData.Serialize(ar);
        settings.Serialize(ar);
        // One block per member the count announces, so the count and what
        // follows always agree.
        for (int32_t j = 0; j < n; ++j) {
            if (static_cast<size_t>(j) < members.size())
                WriteSequenceBlock(ar, MemberOrderToKeep(static_cast<size_t>(j)));
            else
                WriteEmptySequenceBlock(ar);
        }
        ar.writeInt32(deactivateMemberCrossover);
        ar.writeInt32(deactivateMemberDependency);
        return kDocumentRead;
    }

    if (version < kOldestPortfolioVersion || version > kCurrentDocumentVersion)
        return kDocumentRefused;

    // The document's reset normally leaves this state; a portfolio loaded
    // over an old one must not keep any of it.
    combined.Reset(1, 0, 0, 1, 0, 0);
    combined.isCombined = 1;
    FreeMembers();
    count = 0;
    optData.Reset(0);
    settings.Reset(0);
    deactivateMemberCrossover = 0;
    deactivateMemberDependency = 0;

    // The members' paths and then their trade files may each be searched
    // for; a cancelled search ends the searching for the whole portfolio.
    const MovedFileSearchScope oneLoad;
    std::vector<SavedMemberOrder> saved;
    try {
        const int32_t n = ar.readInt32();
        if (n < 0)
            Damaged("negative member count");
        ar.checkCount(n, kSequenceBlockBytes);

        const int32_t combinedResult = combined.Serialize(ar, documentPath);
        if (combinedResult != kDocumentRead) {
            combined.isCombined = 1; // a failed load resets the system
            return combinedResult;
        }
        if (!combined.isCombined)
            Damaged("portfolio record without a combined system");
        optData.Serialize(ar);

        if (version >= kFirstSettingsBlockVersion) {
            settings.Serialize(ar);
        } else {
            settings.Reset(n);
            const int64_t paths = ReadStringListCount(ar);
            if (paths != n)
                Damaged("path count differs from the member count");
            for (int32_t k = 0; k < n; ++k)
                settings.SetFilePath(k, ar.readString());
        }
        // Member j of the loader is the j-th included file: a settings
        // block that includes another number of files than N describes
        // members the file does not hold.
        if (settings.IncludedCount() != n)
            Damaged("included files differ from the member count");

        ResolveSystemPaths(documentPath);

        if (n > 0) {
            count = n;
            members = std::vector<MarketSystem>(static_cast<size_t>(n));
            saved.reserve(static_cast<size_t>(n));
            for (int32_t j = 0; j < n; ++j) {
                if (version < kFirstSettingsBlockVersion)
                    ReadOldMemberSettings(ar, version, settings.Member(j));
                saved.push_back(ReadSequenceBlock(ar));
            }
        }
        deactivateMemberCrossover = ar.readInt32();
        deactivateMemberDependency = ar.readInt32();
    } catch (const std::exception&) {
        // The members stay unread; the settings, the member array and the
        // count are left in step so the portfolio stays usable.
        const int32_t n = settings.IncludedCount();
        if (n != count || static_cast<int32_t>(members.size()) != n) {
            count = n;
            members = n > 0 ? std::vector<MarketSystem>(static_cast<size_t>(n))
                            : std::vector<MarketSystem>();
        }
        return kDocumentDamaged;
    }

    if (count > 0) {
        std::string failedPath;
        const int32_t loaded = LoadMarketSystems(saved, failedPath);
        if (loaded == kMembersBeyondLimit)
            return kDocumentRefused;
        if (loaded == 0)
            GetDocumentPrompts()->message("KEQ", MemberNotOpenedText(failedPath), MbOk,
                                          MbIconExclamation);
    }
    return kDocumentRead;
}

} // namespace keq
