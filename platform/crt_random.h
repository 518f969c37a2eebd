#pragma once
// The C runtime's random numbers as the system was designed around them:
// rand() yields 0..32767 from the classic linear congruential generator
//   state = state * 214013 + 2531011;  value = (state >> 16) & 0x7FFF
// with one state per thread (seed 1 until srand), and rand_s() draws from
// the operating system's secure source.
#include <cstdint>

namespace keq {

constexpr int kCrtRandMax = 32767;

void CrtSrand(uint32_t seed);
int CrtRand();
// The thread's generator state: CrtSrand(CrtRandState()) changes nothing,
// so a loop may step a copy of it (state * 214013 + 2531011 per value) and
// hand it back.
uint32_t CrtRandState();
// False when the secure source failed; `out` is then untouched.
bool CrtRandS(uint32_t& out);
// Seconds since 1970 (the C runtime's time(nullptr)).
int64_t CrtTime();

} // namespace keq
