#pragma once
// A drive without room, for tests of writes that fail as they do on a full
// USB stick or an over-quota share: a small tmpfs mounted in a scratch
// folder, filled while a `Full` scope lives. Mounting needs the right to
// (root on a machine; many containers refuse it). Where it is refused the
// folder is an ordinary one, and `Full` lowers the process's file-size
// limit instead: any write that makes a file longer than a few bytes fails
// for as long as the scope lives, wherever the file is.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace keq::test {

class FullDrive {
public:
    FullDrive()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "keq_full_drive_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        folder_ = pattern;
        mounted_ = ::mount("keq_full_drive", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           "size=64k,mode=0777") == 0;
    }
    ~FullDrive()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    FullDrive(const FullDrive&) = delete;
    FullDrive& operator=(const FullDrive&) = delete;

    const std::string& folder() const { return folder_; }
    std::string at(const std::string& name) const { return folder_ + "/" + name; }
    // A real file system that fills, rather than the file-size limit.
    bool mounted() const { return mounted_; }

    // While it lives, the drive has no room left.
    class Full {
    public:
        explicit Full(const FullDrive& drive) : drive_(drive)
        {
            if (drive_.mounted_) {
                fill();
                return;
            }
            ::getrlimit(RLIMIT_FSIZE, &saved_);
            previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = saved_;
            small.rlim_cur = 16;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        ~Full()
        {
            if (drive_.mounted_) {
                ::unlink(filler().c_str());
                return;
            }
            ::setrlimit(RLIMIT_FSIZE, &saved_);
            std::signal(SIGXFSZ, previousHandler_);
        }
        Full(const Full&) = delete;
        Full& operator=(const Full&) = delete;

    private:
        std::string filler() const { return drive_.folder_ + "/.filler"; }
        // Takes every block: big writes first, then single bytes, until the
        // drive refuses.
        void fill() const
        {
            const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0)
                return;
            static const char block[4096] = {};
            for (size_t size : {sizeof block, size_t{1}}) {
                for (;;) {
                    const ssize_t n = ::write(fd, block, size);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0)
                        break;
                }
            }
            ::close(fd);
        }

        const FullDrive& drive_;
        struct rlimit saved_ { };
        void (*previousHandler_)(int) = SIG_DFL;
    };

private:
    std::string folder_;
    bool mounted_ = false;
};

} // namespace keq::test
