/*
 * Covers finding a trade file whose stored path no longer exists. FindTradeFile keeps an existing
 * path, then tries the bare file name beside the document, then searches each configured folder
 * depth first. It reports every folder entered through onFolder and stops on cancel or when the
 * elapsed callback passes the time limit. Only the last part of the stored name is used, symbolic
 * links below a start folder are not followed, and a folder already searched is not entered again.
 * SearchFolderForFile runs one folder search and returns the folder where the file was found.
 */
#include "trades/trade_file_search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace keq {
namespace {

namespace fs = std::filesystem;

class SearchTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "keq_search_XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        fs::create_directories(Dir("docs"));
        fs::create_directories(Dir("home"));
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string Dir(const std::string& rel) const { return (root_ / rel).string(); }
    // Writes a small file under the root, creating any missing parent folders first; only the
    // file's existence matters.
    std::string Put(const std::string& rel)
    {
        const fs::path p = root_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "ES,1,2\r\n";
        return p.string();
    }
    TradeFileSearchOptions Options(std::vector<std::string> folders)
    {
        TradeFileSearchOptions o;
        o.folders = std::move(folders);
        // Every folder entered is recorded in visited_, so tests can check the order and where the
        // search stopped.
        o.onFolder = [this](const std::string& folder, double) { visited_.push_back(folder); };
        return o;
    }

    fs::path root_;
    std::vector<std::string> visited_;
};

TEST_F(SearchTree, ExistingPathIsKeptWithoutSearching)
{
    const std::string file = Put("data/es.csv");
    std::string path = file;
    EXPECT_TRUE(FindTradeFile(path, Dir("docs"), Options({Dir("home")})));
    EXPECT_EQ(path, file);
    EXPECT_TRUE(visited_.empty());
}

TEST_F(SearchTree, FileMovedBesideTheDocument)
{
    Put("docs/es.csv");
    Put("home/es.csv");
    // The stored path uses backslashes, and only its bare name es.csv is used. The copy beside the
    // document wins over the one in home without any folder search.
    std::string path = "C:\\Users\\old\\Trades\\es.csv";
    EXPECT_TRUE(FindTradeFile(path, Dir("docs"), Options({Dir("home")})));
    EXPECT_EQ(path, Dir("docs") + "/es.csv");
    EXPECT_TRUE(visited_.empty());
}

TEST_F(SearchTree, FileThreeLevelsDown)
{
    Put("home/a/b/c/es.csv");
    std::string path = "/gone/es.csv";
    // A missing folder and an empty entry are passed over without failing the search.
    EXPECT_TRUE(FindTradeFile(path, Dir("docs"), Options({Dir("missing"), "", Dir("home")})));
    EXPECT_EQ(path, Dir("home/a/b/c") + "/es.csv");
}

TEST_F(SearchTree, FoldersInOrderAndDepthFirst)
{
    // a/deep/x is found and b is never entered: a is searched to the bottom before b.
    Put("first/b/es.csv");
    Put("first/a/deep/x/es.csv");
    Put("home/es.csv");
    std::string path = "/gone/es.csv";
    EXPECT_TRUE(FindTradeFile(path, Dir("docs"), Options({Dir("first"), Dir("home")})));
    EXPECT_EQ(path, Dir("first/a/deep/x") + "/es.csv");
    EXPECT_EQ(visited_,
              (std::vector<std::string>{Dir("first"), Dir("first/a"), Dir("first/a/deep"),
                                        Dir("first/a/deep/x")}));
}

TEST_F(SearchTree, NotFoundLeavesThePath)
{
    Put("home/a/other.csv");
    std::string path = "/gone/es.csv";
    EXPECT_FALSE(FindTradeFile(path, Dir("docs"), Options({Dir("home")})));
    EXPECT_EQ(path, "/gone/es.csv");
}

TEST_F(SearchTree, NamesFromDocumentsStayInsideTheSearchedFolders)
{
    Put("secret.csv"); // in the parent of every searched folder
    Put("docs/inner/x.csv");
    // Names with parent steps, or ending in "..", "." or a separator, give no usable bare name.
    // "inner/x.csv" reduces to x.csv, which exists neither beside the document nor under home.
    for (const std::string& stored :
         {std::string("..\\..\\secret.csv"), std::string("../secret.csv"), std::string("/gone/.."),
          std::string("/gone/."), std::string("/gone/"), std::string("inner/x.csv")}) {
        std::string path = stored;
        visited_.clear();
        EXPECT_FALSE(FindTradeFile(path, Dir("docs"), Options({Dir("home")}))) << stored;
        EXPECT_EQ(path, stored);
    }
    EXPECT_EQ(BareTradeFileName("C:\\a\\b.csv"), "b.csv");
    EXPECT_EQ(BareTradeFileName(".."), "");
    // An embedded zero byte makes the name unusable.
    EXPECT_EQ(BareTradeFileName(std::string("a\0b", 3)), "");
    std::string folder = Dir("home");
    // SearchFolderForFile also refuses a name with a parent step.
    EXPECT_FALSE(SearchFolderForFile("../secret.csv", folder, Options({})));
}

TEST_F(SearchTree, SymbolicLinksToFoldersAreNotFollowed)
{
    Put("outside/es.csv");
    fs::create_directory_symlink(Dir("outside"), Dir("home/link"));
    // home/loop points back at home, so following links would never end; only home itself is
    // entered.
    fs::create_directory_symlink(Dir("home"), Dir("home/loop"));
    std::string path = "/gone/es.csv";
    EXPECT_FALSE(FindTradeFile(path, Dir("docs"), Options({Dir("home")})));
    EXPECT_EQ(visited_, (std::vector<std::string>{Dir("home")}));

    // A start folder that is itself a link is searched.
    visited_.clear();
    // When home/link is the start folder, the found path keeps the link form rather than the
    // target.
    EXPECT_TRUE(FindTradeFile(path, Dir("docs"), Options({Dir("home/link")})));
    EXPECT_EQ(path, Dir("home/link") + "/es.csv");
}

TEST_F(SearchTree, OverlappingFoldersAreEnteredOnce)
{
    fs::create_directories(Dir("home/Documents/x"));
    std::string path = "/gone/es.csv";
    // home/Documents is searched first. Then home is searched, and the already searched
    // home/Documents is skipped.
    EXPECT_FALSE(FindTradeFile(path, Dir("docs"), Options({Dir("home/Documents"), Dir("home")})));
    EXPECT_EQ(
        visited_,
        (std::vector<std::string>{Dir("home/Documents"), Dir("home/Documents/x"), Dir("home")}));
}

TEST_F(SearchTree, CancelStopsTheSearch)
{
    Put("home/z/es.csv");
    fs::create_directories(Dir("home/a/b"));
    std::atomic<bool> cancel{false};
    TradeFileSearchOptions o = Options({Dir("home")});
    o.cancel = &cancel;
    o.onFolder = [&](const std::string& folder, double) {
        visited_.push_back(folder);
        // Cancel is set while home/a is entered, so its subfolder b and home/z are never visited.
        if (folder == Dir("home/a"))
            cancel = true;
    };
    std::string path = "/gone/es.csv";
    EXPECT_FALSE(FindTradeFile(path, Dir("docs"), o));
    EXPECT_EQ(path, "/gone/es.csv");
    EXPECT_EQ(visited_, (std::vector<std::string>{Dir("home"), Dir("home/a")}));
}

TEST_F(SearchTree, GivesUpAfterTheTimeLimit)
{
    Put("home/z/es.csv");
    Put("later/es.csv");
    fs::create_directories(Dir("home/a"));
    fs::create_directories(Dir("home/b"));
    // A clock that advances 8 seconds at every folder: the third folder
    // entered is past the 20 seconds, and no later folder is searched.
    double now = 0.0;
    TradeFileSearchOptions o = Options({Dir("home"), Dir("later")});
    // The clock is read through `now`, captured by reference, so resetting it below restarts the
    // time.
    o.elapsed = [&] { return now; };
    o.onFolder = [&](const std::string& folder, double elapsed) {
        EXPECT_EQ(elapsed, now);
        visited_.push_back(folder);
        now += 8.0;
    };
    std::string path = "/gone/es.csv";
    EXPECT_FALSE(FindTradeFile(path, Dir("docs"), o));
    EXPECT_EQ(visited_, (std::vector<std::string>{Dir("home"), Dir("home/a"), Dir("home/b")}));

    // With time to spare the same search succeeds.
    now = 0.0;
    visited_.clear();
    // Raising the limit lets the search reach home/z after a and b.
    o.timeLimitSeconds = 1000.0;
    EXPECT_TRUE(FindTradeFile(path, Dir("docs"), o));
    EXPECT_EQ(path, Dir("home/z") + "/es.csv");
}

TEST_F(SearchTree, SearchFolderForFileReportsTheFolder)
{
    Put("home/q/r/es.csv");
    std::string folder = Dir("home");
    EXPECT_TRUE(SearchFolderForFile("es.csv", folder, Options({})));
    // On success the folder argument becomes the folder that holds the file; on failure it is left
    // unchanged.
    EXPECT_EQ(folder, Dir("home/q/r"));
    folder = Dir("home");
    EXPECT_FALSE(SearchFolderForFile("none.csv", folder, Options({})));
    EXPECT_EQ(folder, Dir("home"));
}

TEST_F(SearchTree, DefaultFoldersEndWithHome)
{
    const char* oldHome = std::getenv("HOME");
    const std::string saved = oldHome ? oldHome : "";
    ::setenv("HOME", Dir("home").c_str(), 1);
    const std::vector<std::string> folders = DefaultTradeFileSearchFolders();
    if (oldHome)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");
    ASSERT_GE(folders.size(), 3u);
    // The list starts with the Desktop under HOME and ends with HOME itself.
    EXPECT_EQ(folders.front(), Dir("home") + "/Desktop");
    EXPECT_EQ(folders.back(), Dir("home"));
}

} // namespace
} // namespace keq
