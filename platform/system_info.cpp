/*
 * Reports the logical processor count, asking sysconf when the standard library gives none,
 * clamped to 1..512.
 */
#include "platform/system_info.h"

#include <algorithm>
#include <thread>
#include <unistd.h>

namespace keq {

int LogicalProcessorCount()
{
    long n = static_cast<long>(std::thread::hardware_concurrency());
    // Zero means unknown here; a failed sysconf returns -1, which the clamp raises to 1.
    if (n <= 0)
        n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<int>(std::clamp(n, 1L, 512L));
}

} // namespace keq
