#include "platform/save_file.h"

#include "platform/crt_random.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace keq {

namespace {

std::string ErrorText(int err)
{
    return std::error_code(err, std::generic_category()).message();
}

bool Fail(std::string* error, int err)
{
    if (error)
        *error = ErrorText(err);
    return false;
}

bool Fail(std::string* error, const char* text)
{
    if (error)
        *error = text;
    return false;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name in the same folder that nobody else uses: hidden, derived from the
// target's name (shortened to keep within the file-name limit) and a random
// suffix.
std::string TempName(const std::string& folder, const std::string& name)
{
    static std::atomic<uint32_t> counter{0};
    uint32_t r = 0;
    if (!CrtRandS(r))
        r = static_cast<uint32_t>(::getpid()) * 2654435761u;
    r ^= counter.fetch_add(1) * 0x9E3779B9u;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x~", r);
    std::string temp = folder;
    if (temp.back() != '/')
        temp.push_back('/');
    temp.push_back('.');
    temp.append(name, 0, 200);
    temp.append(suffix);
    return temp;
}

bool WriteAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Makes the rename itself durable; a failure here does not undo the save.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes `bytes` over `target` (no link) through a temporary file.
bool ReplaceFile(const std::string& target, std::string_view bytes, std::string* error)
{
    struct stat st { };
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return Fail(error, EISDIR);
    if (exists && !S_ISREG(st.st_mode))
        return Fail(error, "Not a regular file");

    // Replacing the file must be no way round its permissions: a file this
    // process may not write is refused for the reason a plain write would
    // give (a folder we may write lets us replace any file in it). Opening
    // without truncating leaves the file as it was.
    if (exists) {
        const int probe = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            return Fail(error, errno);
        ::close(probe);
    }

    const std::string folder = FolderOf(target);
    const std::string name = NameOf(target);
    if (name.empty())
        return Fail(error, EISDIR);

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        temp = TempName(folder, name);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return Fail(error, errno);
    }
    if (fd < 0)
        return Fail(error, EEXIST);

    int err = 0;
    if (exists) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Only a privileged process may give a file away; the new file
            // then belongs to us, which is what a plain write would not do
            // either, but the content is still the user's.
        }
        // After the owner: a change of owner clears the set-id bits.
        if (::fchmod(fd, st.st_mode & 07777) != 0)
            err = errno;
    }
    if (err == 0 && !WriteAll(fd, bytes))
        err = errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return Fail(error, err);
    }
    SyncFolder(folder);
    return true;
}

} // namespace

bool SaveFileAtomically(const std::string& path, std::string_view bytes, std::string* error)
{
    if (path.empty())
        return Fail(error, ENOENT);

    std::string target = path;
    struct stat st { };
    // Set when this save made the file a dangling link points to, so that a
    // failure takes it away again.
    std::string created;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replace the file the link points to, not the link. A link that
        // leads nowhere (or in a loop) is written through as a plain write
        // would: the file it names is made where it can be, and otherwise
        // the save fails for the system's reason, the link left as it was.
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            const int probe =
                ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
            if (probe < 0)
                return Fail(error, errno);
            ::close(probe);
            resolved = ::realpath(path.c_str(), nullptr);
            if (resolved == nullptr)
                return Fail(error, errno);
            created = resolved;
        }
        target = resolved;
        std::free(resolved);
    }
    if (ReplaceFile(target, bytes, error))
        return true;
    if (!created.empty())
        ::unlink(created.c_str());
    return false;
}

bool ReadWholeFile(const std::string& path, std::string& out, std::string* error, size_t maxBytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail(error, errno);
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return Fail(error, err);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Fail(error, EISDIR);
    }
    if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return Fail(error, EFBIG);
    }
    std::string data;
    if (st.st_size > 0)
        data.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return Fail(error, err);
        }
        if (n == 0)
            break;
        // The size can grow while reading, and some files report none.
        if (static_cast<size_t>(n) > maxBytes - data.size()) {
            ::close(fd);
            return Fail(error, EFBIG);
        }
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    out.swap(data);
    return true;
}

WriteProbe ProbeForWriting(const std::string& path)
{
    WriteProbe probe;
    if (path.empty())
        return probe;
    struct stat before { };
    const bool existed = ::stat(path.c_str(), &before) == 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return probe;
    struct stat now { };
    const bool regular = ::fstat(fd, &now) == 0 && S_ISREG(now.st_mode);
    ::close(fd);
    if (!regular)
        return probe;
    probe.opened = true;
    probe.empty = now.st_size == 0;
    if (!existed) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            probe.made = resolved;
            std::free(resolved);
            probe.madeDevice = now.st_dev;
            probe.madeInode = now.st_ino;
        }
    }
    return probe;
}

void RemoveProbedFile(const WriteProbe& probe)
{
    if (probe.made.empty())
        return;
    // Only the file that was made: not another one that took its place.
    struct stat there { };
    if (::lstat(probe.made.c_str(), &there) != 0 || !S_ISREG(there.st_mode) ||
        there.st_dev != probe.madeDevice || there.st_ino != probe.madeInode)
        return;
    ::unlink(probe.made.c_str());
}

} // namespace keq
