/*
 * Tests path splitting and joining as pure string functions, then the on-disk queries through a
 * fixture that gives each test its own temporary root with a home folder and a configuration
 * folder. SetUp points HOME and XDG_CONFIG_HOME at those folders, and TearDown puts back the
 * earlier values or unsets them. DocumentsFolder is therefore read against a user-dirs.dirs file
 * that the test writes itself. The documents tests fix the rules for that file: which lines count,
 * how $HOME is expanded, and when the home folder is used instead.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace keq {
namespace {

namespace fs = std::filesystem;

TEST(PathSplit, TreatsBothSlashesAsSeparators)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    // Backslash and slash both end the folder. "/es.csv" keeps "/" as its folder so the root is
    // not lost, while "dir/" gives an empty file name.
    const Case cases[] = {
        {"C:\\Trades\\es.csv", "C:\\Trades", "es.csv"},
        {"/home/u/es.csv", "/home/u", "es.csv"},
        {"mixed\\dir/file.txt", "mixed\\dir", "file.txt"},
        {"dir/sub\\file", "dir/sub", "file"},
        {"es.csv", "", "es.csv"},
        {"/es.csv", "/", "es.csv"},
        {"dir/", "dir", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathFolder(c.path), c.folder) << c.path;
        EXPECT_EQ(PathFileName(c.path), c.name) << c.path;
    }
}

TEST(PathSplit, JoinAndNativeForm)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;
    };
    // Repeated separators where folder and name meet collapse to one slash. An empty folder leaves
    // the name as it is, and an empty name returns the folder. In "C:\\x\\" only the trailing
    // backslash goes, so joining converts no inner separators.
    const Case cases[] = {
        {"/a", "b.keq", "/a/b.keq"},
        {"/a/", "b.keq", "/a/b.keq"},
        {"/a//", "/b.keq", "/a/b.keq"},
        {"/", "b.keq", "/b.keq"},
        {"", "b.keq", "b.keq"},
        {"", "/abs", "/abs"},
        {"/a", "", "/a"},
        {"C:\\x\\", "y.csv", "C:\\x/y.csv"},
        {"/a", "sub/c.csv", "/a/sub/c.csv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;

    // Every backslash becomes a slash; a path without any comes back unchanged.
    EXPECT_EQ(ToNativePath("C:\\Users\\me\\es.csv"), "C:/Users/me/es.csv");
    EXPECT_EQ(ToNativePath("/already/native"), "/already/native");
}

// A private home and configuration folder for each case.
class PathsOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/keq-paths-XXXXXX";
        // mkdtemp fills in the X's in place, so tmpl must be a writable array. A null result stops
        // the test before any environment variable has changed.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        home_ = root_ + "/home";
        config_ = root_ + "/config";
        fs::create_directories(home_);
        fs::create_directories(config_);
        // Saved before setenv so TearDown can bring back what was there, including its absence.
        saveEnv("HOME", savedHome_);
        saveEnv("XDG_CONFIG_HOME", savedConfig_);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    }
    void TearDown() override
    {
        restoreEnv("HOME", savedHome_);
        restoreEnv("XDG_CONFIG_HOME", savedConfig_);
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(root_, ec);
    }
    void writeUserDirs(const std::string& text)
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // DocumentsFolder reads it. Each call replaces the previous content.
        std::ofstream(config_ + "/user-dirs.dirs") << text;
    }

    std::string root_, home_, config_;

private:
    static void saveEnv(const char* name, std::optional<std::string>& slot)
    {
        if (const char* v = std::getenv(name))
            slot = v;
    }
    // An empty slot means the variable was unset before the test, so it is unset again rather than
    // set to an empty string.
    static void restoreEnv(const char* name, const std::optional<std::string>& slot)
    {
        if (slot)
            ::setenv(name, slot->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::optional<std::string> savedHome_, savedConfig_;
};

TEST_F(PathsOnDisk, DocumentsFolderFollowsUserDirs)
{
    struct Case {
        const char* name;
        std::string file;
        std::string expected; // "~" stands for the home folder
    };
    // A line counts only if it starts, after leading spaces, with the exact key
    // XDG_DOCUMENTS_DIR=. Its value must be a closed quoted string that is absolute or starts with
    // $HOME/ or ${HOME}/. A trailing slash is dropped and the last valid line wins. A value equal
    // to home, or a rejected line, falls back to home, because this home has no Documents folder.
    const Case cases[] = {
        {"home relative", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "~/Dokumente"},
        {"braced", "XDG_DOCUMENTS_DIR=\"${HOME}/Docs/\"\n", "~/Docs"},
        {"absolute", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
        {"escaped quote and other keys",
         "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"$HOME/My "
         "\\\"Docs\\\"\"\n",
         "~/My \"Docs\""},
        {"last line wins", "XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", "~/b"},
        {"switched off falls back", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "~"},
        {"relative value ignored", "XDG_DOCUMENTS_DIR=\"docs\"\n", "~"},
        {"other variable not expanded", "XDG_DOCUMENTS_DIR=\"$HOMEX/docs\"\n", "~"},
        {"unterminated quote ignored", "XDG_DOCUMENTS_DIR=\"$HOME/docs\n", "~"},
        {"spaces around = are no assignment", "XDG_DOCUMENTS_DIR = \"$HOME/docs\"\n", "~"},
        {"longer key", "XDG_DOCUMENTS_DIR2=\"$HOME/docs\"\n", "~"},
        {"no entry", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "~"},
    };
    for (const auto& c : cases) {
        writeUserDirs(c.file);
        std::string expected = c.expected;
        // A leading "~" is replaced with the temporary home. For "~" alone, substr(1) is empty, so
        // the expected value is home itself.
        if (expected[0] == '~')
            expected = home_ + expected.substr(1);
        EXPECT_EQ(DocumentsFolder(), expected) << c.name;
    }
}

TEST_F(PathsOnDisk, DocumentsFolderFallsBackToHomeDocumentsThenHome)
{
    // Fallback order: with no entry and no ~/Documents the result is home; once ~/Documents exists
    // it wins.
    EXPECT_EQ(DocumentsFolder(), home_);
    fs::create_directories(home_ + "/Documents");
    EXPECT_EQ(DocumentsFolder(), home_ + "/Documents");

    // Without XDG_CONFIG_HOME the file is looked for in ~/.config.
    ::unsetenv("XDG_CONFIG_HOME");
    fs::create_directories(home_ + "/.config");
    std::ofstream(home_ + "/.config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    EXPECT_EQ(DocumentsFolder(), home_ + "/Papers");
}

TEST_F(PathsOnDisk, QueriesAndMakeDirectories)
{
    const std::string file = root_ + "/file.txt";
    std::ofstream(file) << "x";

    // FileExists is true only for regular files. The directory root_, a missing path and the empty
    // path all give false.
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(IsDirectory(file));
    EXPECT_TRUE(IsDirectory(root_));
    EXPECT_FALSE(FileExists(root_));
    EXPECT_FALSE(FileExists(root_ + "/missing"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(IsDirectory(""));

    const std::string nested = root_ + "/a/b/c";
    EXPECT_TRUE(MakeDirectories(nested));
    EXPECT_TRUE(IsDirectory(nested));
    // An existing directory counts as success.
    EXPECT_TRUE(MakeDirectories(nested)); // already there

    std::string error;
    // A regular file in the way, as parent or as the target itself, fails and fills the error
    // text.
    EXPECT_FALSE(MakeDirectories(file + "/sub", &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(MakeDirectories(file, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace keq
