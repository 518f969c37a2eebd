/*
 * Tests SaveFileAtomically, ReadWholeFile and the ProbeForWriting/RemoveProbedFile pair, each test
 * in a fresh temporary folder. Every save is checked for its content and for keeping the
 * permissions, links and owner of what it replaces. Entries checks that no temporary file is left
 * behind. Failures are forced by file permissions in a child process, dangling and looping links,
 * a lowered file-size limit and concurrent writers. The error text is the system's message for the
 * cause, such as "Permission denied".
 */
#include "platform/save_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace keq {
namespace {

namespace fs = std::filesystem;

class SaveFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/keq-save-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A failed read fails the current test through EXPECT_TRUE, but whatever s holds is still
    // returned.
    static std::string Contents(const std::string& path)
    {
        std::string s, error;
        EXPECT_TRUE(ReadWholeFile(path, s, &error)) << path << ": " << error;
        return s;
    }
    static void Put(const std::string& path, const std::string& text)
    {
        // Binary mode writes the bytes unchanged; the temporary stream closes at the end of the
        // statement.
        std::ofstream(path, std::ios::binary) << text;
    }
    // Names in the folder: a save must leave no temporary file behind.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        // Sorted so tests can compare against a fixed list whatever order the directory gives.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
};

TEST_F(SaveFile, WritesNewAndReplacesExistingFiles)
{
    const std::string path = dir_ + "/system.keq";
    // The explicit length 8 keeps the embedded zero bytes; without it the string would end at the
    // first \x00.
    const std::string binary("\x40\x9C\x00\x00\xFF\xFE\xFF\x00", 8);
    std::string error;
    ASSERT_TRUE(SaveFileAtomically(path, binary, &error)) << error;
    EXPECT_EQ(Contents(path), binary);

    // A shorter replacement shows no tail of the longer old content survives. The empty save shows
    // a zero-byte file is written.
    ASSERT_TRUE(SaveFileAtomically(path, "shorter", &error)) << error;
    EXPECT_EQ(Contents(path), "shorter");

    ASSERT_TRUE(SaveFileAtomically(path, "", &error)) << error;
    EXPECT_EQ(Contents(path), "");
    EXPECT_EQ(Entries(), std::vector<std::string>{"system.keq"});
}

TEST_F(SaveFile, KeepsThePermissionsOfTheFileItReplaces)
{
    const std::string path = dir_ + "/trades.csv";
    Put(path, "old");
    // Masking st_mode with 07777 below drops the file-type bits, so only the permission bits are
    // compared with this mode.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(SaveFileAtomically(path, "new", nullptr));
    struct stat st { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Runs a save in a child process without privileges (an administrator may
// write any file, so as root the child becomes "nobody"): the result and the
// error text come back.
struct ChildSave {
    bool ok = false;
    std::string error;
};
// Forks a child. As root, the child drops to uid and gid 65534, saves, writes its error text to
// the pipe and exits 0 on success or 1 on failure. Exits 2 and 3 mean the child never reached a
// result. The parent reads until end of file and then waits for the child.
ChildSave SaveAsUnprivilegedUser(const std::string& path, const std::string& bytes)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {false, "no pipe"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The group is changed before the user, since after setuid a process may no longer change
        // its group.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        std::string error;
        const bool ok = SaveFileAtomically(path, bytes, &error);
        // The error text is sent without a terminator; its end is the pipe closing when the child
        // exits.
        if (::write(fds[1], error.data(), error.size()) < 0)
            ::_exit(3);
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    ChildSave result;
    char buf[256];
    // End of file comes only when every write end is closed, which is why the parent closed its
    // own copy first.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        result.error.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // An exit above 1, or death by a signal, means there is no save result to report, so the piped
    // text is replaced.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        result.error = "child failed";
    return result;
}

TEST_F(SaveFile, ReadOnlyFileIsRefusedAndAWritableOneKeepsItsMode)
{
    // A folder everyone may write: replacing is possible, the question is
    // only whether it is allowed.
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    const std::string readOnly = dir_ + "/read-only.keq";
    const std::string shared = dir_ + "/shared.keq";
    Put(readOnly, "keep me");
    Put(shared, "old");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0666), 0);

    // The folder permits the replace, so the refusal must come from the file's read-only mode. The
    // file keeps its content, its mode and its owner, which is the test's user and not the
    // child's.
    const ChildSave refused = SaveAsUnprivilegedUser(readOnly, "new");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "Permission denied");
    EXPECT_EQ(Contents(readOnly), "keep me");
    struct stat st { };
    ASSERT_EQ(::stat(readOnly.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    // A file writable by everyone is replaced and keeps 0666 even though the child, not its owner,
    // wrote it.
    const ChildSave allowed = SaveAsUnprivilegedUser(shared, "new");
    EXPECT_TRUE(allowed.ok) << allowed.error;
    EXPECT_EQ(Contents(shared), "new");
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"read-only.keq", "shared.keq"}));
}

TEST_F(SaveFile, ReplacesTheTargetOfALinkAndKeepsTheLink)
{
    const std::string real = dir_ + "/real.keq";
    const std::string link = dir_ + "/link.keq";
    Put(real, "old");
    fs::create_symlink(real, link);
    // Saving through the link writes the file it points to. The link itself is not replaced by a
    // regular file.
    ASSERT_TRUE(SaveFileAtomically(link, "new", nullptr));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Contents(real), "new");
}

// A link that cannot be followed is no file to replace: the save fails for
// the reason a plain write gives, and the link stays a link.
TEST_F(SaveFile, LinksThatLeadNowhereFailAsAPlainWriteWouldAndStayLinks)
{
    // One link points into a missing folder; the next two point at each other and form a loop.
    fs::create_symlink(dir_ + "/missing/real.keq", dir_ + "/dangling.keq");
    fs::create_symlink(dir_ + "/loop-b.keq", dir_ + "/loop-a.keq");
    fs::create_symlink(dir_ + "/loop-a.keq", dir_ + "/loop-b.keq");
    struct Case {
        const char* link;
        const char* reason;
    };
    for (const Case c : {Case{"dangling.keq", "No such file or directory"},
                         Case{"loop-a.keq", "Too many levels of symbolic links"}}) {
        SCOPED_TRACE(c.link);
        const std::string link = dir_ + "/" + c.link;
        std::string error;
        EXPECT_FALSE(SaveFileAtomically(link, "new", &error));
        EXPECT_EQ(error, c.reason);
        EXPECT_TRUE(fs::is_symlink(link));
    }
    // Nothing was created at the dangling target, and no temporary file is left.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"dangling.keq", "loop-a.keq", "loop-b.keq"}));
}

// A link to a file not yet made, in a folder that exists, is written
// through as a plain write would: the file appears, the link stays.
TEST_F(SaveFile, ALinkToAFileNotYetMadeMakesIt)
{
    fs::create_directory(dir_ + "/real");
    // A relative link target resolves against the link's folder, here dir_/real/system.keq.
    fs::create_symlink("real/system.keq", dir_ + "/link.keq");
    std::string error;
    ASSERT_TRUE(SaveFileAtomically(dir_ + "/link.keq", "new", &error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir_ + "/link.keq"));
    EXPECT_EQ(Contents(dir_ + "/real/system.keq"), "new");
    // Listing the target folder shows the temporary file used for the write is gone there too.
    const std::vector<std::string> names = [this] {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(dir_ + "/real"))
            n.push_back(e.path().filename().string());
        return n;
    }();
    EXPECT_EQ(names, std::vector<std::string>{"system.keq"});
}

// What the check before a write made is taken away again: the file where
// the path led, never a link on the way, and never a file that took its
// place or was there before.
TEST_F(SaveFile, RemovingWhatTheProbeMadeKeepsLinksAndOtherFiles)
{
    fs::create_directory(dir_ + "/real");
    fs::create_symlink("real/later.xml", dir_ + "/link.xml");
    Put(dir_ + "/old.csv", "kept");
    struct Case {
        const char* path;
        bool created;
        bool replacedMeanwhile; // another file put at the made path before the removal
        const char* left;       // what is at the made path afterwards
    };
    // The cases are: a link to a file not yet made, a new plain file, a file already present that
    // the probe did not make, and a made file replaced by another before removal.
    const Case cases[] = {
        {"/link.xml", true, false, nullptr},
        {"/new.csv", true, false, nullptr},
        {"/old.csv", false, false, "kept"},
        {"/other.csv", true, true, "someone else's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string path = dir_ + c.path;
        // made holds the resolved path only when the probe created the file; for old.csv it stays
        // empty.
        const WriteProbe probe = ProbeForWriting(path);
        ASSERT_TRUE(probe.opened);
        // For link.xml this resolves to real/later.xml, so made names the file and not the link.
        const std::string made = fs::weakly_canonical(path).string();
        EXPECT_EQ(probe.made, c.created ? made : std::string());
        // The rename puts a different file at the made path, and RemoveProbedFile must leave it in
        // place.
        if (c.replacedMeanwhile) {
            // Made while the probed file still holds its inode number.
            Put(made + ".new", c.left);
            fs::rename(made + ".new", made);
        }
        RemoveProbedFile(probe);
        if (c.left)
            EXPECT_EQ(Contents(made), c.left);
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
    }
    // Removing the file the link led to leaves the link itself.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ + "/link.xml")));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"link.xml", "old.csv", "other.csv", "real"}));
}

TEST_F(SaveFile, FailuresReportTheCauseAndLeaveNothingBehind)
{
    Put(dir_ + "/plain", "keep me");
    fs::create_directory(dir_ + "/folder");
    struct Case {
        const char* name;
        std::string path;
    };
    // Each case fails before any data is written anywhere.
    const Case cases[] = {
        {"missing folder", dir_ + "/missing/out.keq"},
        {"parent is a file", dir_ + "/plain/out.keq"},
        {"target is a folder", dir_ + "/folder"},
        {"empty path", ""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(SaveFileAtomically(c.path, "data", &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // The existing file is untouched, the folder is still empty and no temporary file remains.
    EXPECT_EQ(Contents(dir_ + "/plain"), "keep me");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_TRUE(fs::is_empty(dir_ + "/folder"));
}

// A write that fails half way (here: the file-size limit) must leave the
// previous file whole and remove the partial temporary file.
TEST_F(SaveFile, AFailedWriteLeavesTheOldFileWhole)
{
    const std::string path = dir_ + "/system.keq";
    Put(path, "the old document");

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes the oversized write return an error instead of killing the test
    // process.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // A limit of 4096 bytes against a save of 1 << 20 = 1048576 bytes makes the write fail
    // partway.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    std::string error;
    const bool ok = SaveFileAtomically(path, std::string(1 << 20, 'n'), &error);

    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(Contents(path), "the old document");
    EXPECT_EQ(Entries(), std::vector<std::string>{"system.keq"});
}

TEST_F(SaveFile, ConcurrentSavesToOnePathNeverMix)
{
    const std::string path = dir_ + "/shared.keq";
    // The two lengths differ, so a torn or mixed file shows up as the wrong size or mixed bytes.
    const std::string a(100000, 'a'), b(50000, 'b');
    std::thread ta([&] {
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(SaveFileAtomically(path, a, nullptr));
    });
    std::thread tb([&] {
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(SaveFileAtomically(path, b, nullptr));
    });
    std::thread reader([&] {
        for (int i = 0; i < 50; ++i) {
            std::string s;
            // A failed read is allowed, since the file may not exist before the first save. Any
            // successful read must be one whole version.
            if (ReadWholeFile(path, s, nullptr)) {
                EXPECT_TRUE(s == a || s == b) << "torn file of " << s.size() << " bytes";
            }
        }
    });
    ta.join();
    tb.join();
    reader.join();
    const std::string last = Contents(path);
    EXPECT_TRUE(last == a || last == b);
    // Forty concurrent saves leave only the target file.
    EXPECT_EQ(Entries(), std::vector<std::string>{"shared.keq"});
}

TEST_F(SaveFile, ReadWholeFileFailuresLeaveTheOutputAlone)
{
    const std::string path = dir_ + "/data.bin";
    // An embedded zero byte and 0xFF check that the read is byte-exact.
    Put(path, std::string("a\0b\xFF", 4));
    std::string out = "untouched", error;

    EXPECT_FALSE(ReadWholeFile(dir_ + "/missing", out, &error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(ReadWholeFile(dir_, out, &error));
    EXPECT_EQ(error, "Is a directory");
    // The last argument caps the size. Four bytes over a cap of 3 fails, and out stays as it was
    // through every failure.
    EXPECT_FALSE(ReadWholeFile(path, out, &error, 3));
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(out, "untouched");

    ASSERT_TRUE(ReadWholeFile(path, out, &error, 4));
    EXPECT_EQ(out, std::string("a\0b\xFF", 4));
}

} // namespace
} // namespace keq
