#pragma once
// Test support for the portfolio tests: a temporary folder with member
// market-system documents (".keq" files linked to CSV trade files), the
// document prompts answered without any dialog or folder search, message
// boxes recorded, and the shared byte builder for hand-made records.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/document_prompts.h"
#include "engine/market_system.h"
#include "platform/archive.h"
#include "support/byte_builder.h"
#include "support/document_folder_test.h"
#include "support/market_system_fixtures.h"

namespace keq::test {

namespace fs = std::filesystem;

// Prompts that never show a dialog and search no folder beyond the
// document's own; messages go to the message-box service.
class QuietPrompts : public DocumentPrompts {
public:
    int searchesEnded = 0;
    TradeFileSearchOptions tradeFileSearchOptions() override
    {
        TradeFileSearchOptions options;
        options.timeLimitSeconds = 5.0;
        return options;
    }
    void tradeFileSearchEnded() override { ++searchesEnded; }
};

// The chart format of a market-system document, in its current layout:
// point sizes, title, faces, eight flags and colours, the automatic-title
// flag, then items 15 to 25.
inline std::vector<uint8_t> ChartFormatBytes(const std::string& title, int32_t autoTitle)
{
    Bytes e;
    e.i(9).i(12).str(title).str("Arial").str("Arial");
    e.i(1).i(0).i(0x800000).i(0xFF).i(0).i(0xFF00).i(2).i(1);
    e.i(autoTitle);
    e.ints(11);
    return e.b;
}

// One trade a day; trade k of a file exits on day (offset + stride x k),
// counted on a 28-day month calendar from 1 January 2020, and wins
// 10 (k + 1) (every third trade loses as much).
inline void WriteTradeFile(const fs::path& file, int n, int offset = 0, int stride = 1)
{
    std::ofstream out(file, std::ios::binary);
    for (int k = 0; k < n; ++k) {
        const int t = offset + stride * k;
        const int day = t % 28 + 1, month = (t / 28) % 12 + 1, year = 2020 + t / 336;
        const int profit = (k % 3 == 2 ? -10 : 10) * (k + 1);
        out << "ES," << month << "/" << day << "/" << year << ",100," << month << "/" << day << "/"
            << year << ",101,99,1," << profit << ",20,1,0,1,0\r\n";
    }
}

class MemberDocumentsTest : public DocumentFolderTest<QuietPrompts> {
protected:
    // Writes "<name>.keq" linked to "<name>.csv" of n trades; `edit` may
    // change the system's settings before it is stored. Returns the path.
    std::string MakeMember(const std::string& name, int n, int offset = 0, int stride = 1,
                           const std::string& title = "", int32_t autoTitle = 1,
                           const std::function<void(MarketSystem&)>& edit = {})
    {
        const std::string csv = At(name + ".csv");
        const std::string keq = At(name + ".keq");
        WriteTradeFile(csv, n, offset, stride);
        MarketSystem ms;
        ms.Reset(1, 0, 0, 1, 0, 0);
        ms.fileLcid = kLcidEnglishUS;
        ms.tradesFileFormat.SetDefault();
        EXPECT_EQ(ms.ReadTradesFile(csv, ms.tradesFileFormat, 1, 1), 1);
        ms.tradesFromFile = 1;
        ms.tradesFilePath = csv;
        ms.tradesUnsaved = 0;
        ms.name = name;
        if (edit)
            edit(ms);
        Archive ar = Archive::forStoring();
        ar.writeInt32(40000);
        ar.setObjectSchema(40000);
        EXPECT_EQ(ms.Serialize(ar, keq), kDocumentRead);
        for (uint8_t byte : ChartFormatBytes(title, autoTitle))
            ar.writeByte(byte);
        ar.writeInt32(0); // no summary metrics of its own
        WriteFile(keq, ar.bytes());
        return keq;
    }

    static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
};

} // namespace keq::test
