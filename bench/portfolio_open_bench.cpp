// Opening a large portfolio: N members that all name one market-system
// document of 40 dated trades (its trade file read N times), read from a
// portfolio file in memory as the document's load does it.
//   BM_PortfolioOpen/N        the portfolio part of the load: paths, the
//                             members' documents and trade files, the
//                             combined list
//   BM_PortfolioRecalculate/N what the view runs after it: the members'
//                             Kelly and optimal f, the simulation, the runs
//                             test, the t-test and the correlations
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/document_prompts.h"
#include "platform/archive.h"
#include "portfolio/portfolio.h"

namespace {

using namespace keq;
namespace fs = std::filesystem;

constexpr int kTrades = 40;

// A folder with the member's trade file and document, and the portfolio
// file's bytes for each member count asked for; removed at exit.
class Fixture {
public:
    static Fixture& Get()
    {
        static Fixture f;
        return f;
    }
    ~Fixture()
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    const std::vector<uint8_t>& PortfolioBytes(int members)
    {
        if (static_cast<size_t>(members) >= books_.size())
            books_.resize(static_cast<size_t>(members) + 1);
        std::vector<uint8_t>& bytes = books_[static_cast<size_t>(members)];
        if (bytes.empty()) {
            Portfolio pf;
            pf.SetMarketSystems(members, 0, std::vector<std::string>(members, member_),
                                std::vector<int32_t>(members, 1));
            std::string failed;
            if (pf.InitMarketSystems(failed) != 1)
                throw std::runtime_error("member not read: " + failed);
            Archive ar = Archive::forStoring();
            ar.setObjectSchema(kCurrentDocumentVersion);
            pf.Serialize(ar, book_);
            bytes = ar.takeBytes();
        }
        return bytes;
    }
    const std::string& BookPath() const { return book_; }

private:
    Fixture()
    {
        std::string tmpl = (fs::temp_directory_path() / "keq_open_bench_XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        dir_ = tmpl;
        const std::string csv = (dir_ / "system.csv").string();
        member_ = (dir_ / "system.keq").string();
        book_ = (dir_ / "book.keqport").string();
        {
            std::ofstream out(csv, std::ios::binary);
            for (int k = 0; k < kTrades; ++k) {
                const int day = k % 28 + 1, month = k / 28 + 1;
                const int profit = (k % 3 == 2 ? -10 : 10) * (k + 1);
                out << "ES," << month << "/" << day << "/2021,100," << month << "/" << day
                    << "/2021,101,99,1," << profit << ",20,1,0,1,0\r\n";
            }
        }
        MarketSystem ms;
        ms.Reset(1, 0, 0, 1, 0, 0);
        ms.fileLcid = kLcidEnglishUS;
        ms.tradesFileFormat.SetDefault();
        if (!ms.ReadTradesFile(csv, ms.tradesFileFormat, 1, 1))
            throw std::runtime_error("trade file not read");
        ms.tradesFromFile = 1;
        ms.tradesFilePath = csv;
        ms.analysis.startingEquity = 100000.0;
        Archive ar = Archive::forStoring();
        ar.writeInt32(kCurrentDocumentVersion);
        ar.setObjectSchema(kCurrentDocumentVersion);
        ms.Serialize(ar, member_);
        // The chart format up to the title flag, then the rest of it and
        // an empty metric list: what the member reader looks at.
        ar.writeInt32(9);
        ar.writeInt32(12);
        for (const char* s : {"", "Arial", "Arial"})
            ar.writeString(s);
        for (int i = 0; i < 8; ++i)
            ar.writeInt32(0);
        ar.writeInt32(1);
        for (int i = 0; i < 12; ++i)
            ar.writeInt32(0);
        std::ofstream out(member_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(ar.bytes().data()),
                  static_cast<std::streamsize>(ar.bytes().size()));
    }

    fs::path dir_;
    std::string member_;
    std::string book_;
    std::vector<std::vector<uint8_t>> books_;
};

void Load(Portfolio& pf, const std::vector<uint8_t>& bytes)
{
    Archive ar = Archive::forLoading(bytes);
    ar.setObjectSchema(kCurrentDocumentVersion);
    if (pf.Serialize(ar, Fixture::Get().BookPath()) != kDocumentRead)
        throw std::runtime_error("portfolio not read");
}

void BM_PortfolioOpen(benchmark::State& state)
{
    const auto members = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& bytes = Fixture::Get().PortfolioBytes(members);
    for (auto _ : state) {
        Portfolio pf;
        Load(pf, bytes);
        benchmark::DoNotOptimize(pf.combined.sequence.tradeCount);
    }
    state.counters["trades"] = static_cast<double>(members) * kTrades;
}
BENCHMARK(BM_PortfolioOpen)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_PortfolioRecalculate(benchmark::State& state)
{
    const auto members = static_cast<int>(state.range(0));
    Portfolio pf;
    Load(pf, Fixture::Get().PortfolioBytes(members));
    for (auto _ : state) {
        pf.RefreshKellyParameters();
        int32_t error = 0;
        benchmark::DoNotOptimize(pf.Simulate(error));
        pf.RunDependencyAnalysis();
        pf.combined.analysis.TestAverageTrade();
        pf.CalcCorrelations();
    }
}
BENCHMARK(BM_PortfolioRecalculate)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
