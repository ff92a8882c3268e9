// The walk of the double trigonometric kernels whose ordinary blocks of
// four may go through AVX2 lanes (sin_cos_64f_lanes.h, tan_64f_lanes.h).
#pragma once
#include <algorithm>
#include <cstdint>

#include "frame/fpenv.h"
#include "frame/skeleton.h"
#include "frame/x87.h"

namespace qmt::kernels {

// Chunks of whole blocks of four through the lanes (chunk(at, n) stores
// the blocks it decides among elements at .. at + n - 1 and returns a bit
// per block left), then each block they leave through the steps, in index
// order; the last len mod 4 elements through the walk from there. The
// lanes' flags stay out of MXCSR (its value before each chunk is put back,
// so that the flags of the hand-over entry points are kept). The x87
// inexact flag, which the steps raise for every element the lanes store,
// is raised before the last len mod 4 elements if the lanes stored a block
// after the last hand-over (whose reinitialisation clears the flags the
// elements before it raised).
template <int32_t kChunk, class Steps, class Chunk>
void LanesThenSteps(Steps& k, Chunk chunk, int32_t len) {
  bool stored = false;
  int32_t i = 0;
  while (len - i >= 4) {
    const int32_t n = std::min(kChunk, (len - i) & ~3);
    const uint32_t mxcsr = ReadMxcsr();
    uint64_t left = chunk(i, n);
    if (ReadMxcsr() != mxcsr) WriteMxcsr(mxcsr);
    const uint64_t done = ~left & (~uint64_t{0} >> (64 - n / 4));
    stored |= done != 0;
    for (; left != 0; left &= left - 1) {
      const int b = __builtin_ctzll(left);
      const int32_t at = i + 4 * b;
      if (!k.tryBlock(at)) {
        k.special(at, 4);
        stored = (done >> b) != 0;
      }
    }
    i += n;
  }
  if (stored) x87::RaiseInexact();
  BlocksOrWholeFrom<4>(i, len, k);
}

}  // namespace qmt::kernels
