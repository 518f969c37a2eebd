#include "platform/crt_random.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace keq {

namespace {

// One state per thread: workers seeded separately must not disturb each
// other's sequences, and a thread that never seeds starts from 1.
thread_local uint32_t t_randState = 1;

bool ReadUrandom(uint32_t& out)
{
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char buf[sizeof(uint32_t)];
    size_t got = 0;
    while (got < sizeof buf) {
        const ssize_t r = ::read(fd, buf + got, sizeof buf - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    ::close(fd);
    if (got != sizeof buf)
        return false;
    uint32_t v = 0;
    for (size_t i = 0; i < sizeof buf; ++i)
        v |= static_cast<uint32_t>(buf[i]) << (8 * i);
    out = v;
    return true;
}

} // namespace

void CrtSrand(uint32_t seed)
{
    t_randState = seed;
}

int CrtRand()
{
    t_randState = t_randState * 214013u + 2531011u;
    return static_cast<int>((t_randState >> 16) & 0x7FFF);
}

uint32_t CrtRandState()
{
    return t_randState;
}

bool CrtRandS(uint32_t& out)
{
    uint32_t v = 0;
    for (;;) {
        const ssize_t r = ::getrandom(&v, sizeof v, 0);
        if (r == static_cast<ssize_t>(sizeof v)) {
            out = v;
            return true;
        }
        if (r < 0 && errno == EINTR)
            continue;
        break; // ENOSYS on old kernels, or a short read
    }
    return ReadUrandom(out);
}

int64_t CrtTime()
{
    return static_cast<int64_t>(std::time(nullptr));
}

} // namespace keq
