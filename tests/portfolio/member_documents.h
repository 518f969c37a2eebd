#pragma once
// Test support for the portfolio tests: a temporary folder with member
// market-system documents (".keq" files linked to CSV trade files), the
// document prompts answered without any dialog or folder search, message
// boxes recorded, and a little-endian byte builder for hand-made records.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/document_prompts.h"
#include "engine/market_system.h"
#include "platform/archive.h"
#include "platform/message_box_recorder.h"

namespace keq::test {

namespace fs = std::filesystem;

// Little-endian bytes written by hand from a layout.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& i(int32_t v) {
        for (int k = 0; k < 4; ++k)
            b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
        return *this;
    }
    Bytes& u16(uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Bytes& d(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int k = 0; k < 8; ++k)
            b.push_back(static_cast<uint8_t>(bits >> (8 * k)));
        return *this;
    }
    Bytes& ints(int n, int32_t v = 0) {
        for (int k = 0; k < n; ++k)
            i(v);
        return *this;
    }
    Bytes& doubles(int n, double v = 0.0) {
        for (int k = 0; k < n; ++k)
            d(v);
        return *this;
    }
    // Wide string of ASCII characters, shorter than 255.
    Bytes& str(const std::string& s) {
        b.insert(b.end(), {0xFF, 0xFE, 0xFF, static_cast<uint8_t>(s.size())});
        for (char c : s)
            b.insert(b.end(), {static_cast<uint8_t>(c), 0});
        return *this;
    }
    Bytes& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Bytes& append(const std::vector<uint8_t>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// Prompts that never show a dialog and search no folder beyond the
// document's own; messages go to the message-box service.
class QuietPrompts : public DocumentPrompts {
public:
    int searchesEnded = 0;
    TradeFileSearchOptions tradeFileSearchOptions() override {
        TradeFileSearchOptions options;
        options.timeLimitSeconds = 5.0;
        return options;
    }
    void tradeFileSearchEnded() override { ++searchesEnded; }
};

// The chart format of a market-system document, in its current layout:
// point sizes, title, faces, eight flags and colours, the automatic-title
// flag, then items 15 to 25.
inline std::vector<uint8_t> ChartFormatBytes(const std::string& title, int32_t autoTitle) {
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
inline void WriteTradeFile(const fs::path& file, int n, int offset = 0, int stride = 1) {
    std::ofstream out(file, std::ios::binary);
    for (int k = 0; k < n; ++k) {
        const int t = offset + stride * k;
        const int day = t % 28 + 1, month = (t / 28) % 12 + 1, year = 2020 + t / 336;
        const int profit = (k % 3 == 2 ? -10 : 10) * (k + 1);
        out << "ES," << month << "/" << day << "/" << year << ",100," << month << "/" << day << "/"
            << year << ",101,99,1," << profit << ",20,1,0,1,0\r\n";
    }
}

class MemberDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "keq_port_XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        prompts_ = std::make_shared<QuietPrompts>();
        messages_ = std::make_shared<MessageBoxRecorder>();
        installPrompts_ = std::make_unique<ScopedDocumentPrompts>(prompts_);
        installMessages_ = std::make_unique<ScopedMessageBoxService>(messages_);
    }
    void TearDown() override {
        installMessages_.reset();
        installPrompts_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string At(const std::string& name) const { return (dir_ / name).string(); }

    // Writes "<name>.keq" linked to "<name>.csv" of n trades; `edit` may
    // change the system's settings before it is stored. Returns the path.
    std::string MakeMember(const std::string& name, int n, int offset = 0, int stride = 1,
                           const std::string& title = "", int32_t autoTitle = 1,
                           const std::function<void(MarketSystem&)>& edit = {}) {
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
        ar.writeInt32(0);  // no summary metrics of its own
        WriteFile(keq, ar.bytes());
        return keq;
    }

    static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> out;
        for (const auto& c : messages_->calls())
            out.push_back(c.text);
        return out;
    }

    fs::path dir_;
    std::shared_ptr<QuietPrompts> prompts_;
    std::shared_ptr<MessageBoxRecorder> messages_;
    std::unique_ptr<ScopedDocumentPrompts> installPrompts_;
    std::unique_ptr<ScopedMessageBoxService> installMessages_;
};

inline std::vector<int32_t> OrderOf(const Sequence& s) {
    return std::vector<int32_t>(s.order.begin(), s.order.begin() + std::max(s.orderLength, 0));
}

} // namespace keq::test
