#pragma once
// Small numeric helpers shared by the engine's and the portfolio's passes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace keq {

// Truncation toward zero that stays defined for every double: NaN gives 0,
// values beyond the int32 range saturate.
inline int32_t TruncToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// The whole units of a size: v truncated toward zero, a value that is no
// number (or infinite) left as it is.
inline double TruncToWhole(double v)
{
    return std::isfinite(v) ? std::trunc(v) : v;
}

// x when `keep`, else +0.0, without a branch. Adding the +0.0 leaves a sum
// unchanged: a sum that starts at +0.0 is never -0.0 (x + y is -0.0 only
// when both are), and x + 0.0 is x for every other x.
inline double KeepIf(bool keep, double x)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= -static_cast<uint64_t>(keep);
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

} // namespace keq
