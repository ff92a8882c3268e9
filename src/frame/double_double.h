// Double-double arithmetic on top of the exact transformations of
// frame/exact.h: values carried as an unevaluated sum hi + lo of two
// numbers of one precision, and the steps that bring such a sum back to
// one correctly placed double.
//
// T is double (SSE arithmetic) or long double under the x87 guard with a
// 53-bit significand; the two give the same bits wherever no intermediate
// leaves the normal double range, and the long double form keeps the wider
// exponent range of the x87 unit where one does.
#pragma once
#include "frame/bits.h"
#include "frame/exact.h"

namespace qmt::dd {

using exact::FastTwoSum;
using exact::PairOf;
using exact::Split;
using exact::TwoProduct;
using exact::TwoSum;

constexpr uint64_t kTwoM200Bits = 0x3370000000000000;  // 2^-200

// (hi + lo) * 2^-200 rounded once, for a sum scaled by 2^200 whose value
// lies in the subnormal range. hi is split into a 26-bit head, whose scaled
// copy is exact, and a tail that joins lo; the head and the rounded tail
// are multiples of 2^-1074 whose sum is exact, so the subnormal result is
// rounded only in the tail's product. Both halves are rounded to the double
// format (stored) before they are added.
template <class T>
inline double UnscaleOnce(T hi, T lo) {
  const T down = static_cast<T>(DoubleOf(kTwoM200Bits));
  const PairOf<T> h = Split(hi);
  const double head = static_cast<double>(h.hi * down);
  const double tail = static_cast<double>((lo + h.lo) * down);
  return static_cast<double>(static_cast<T>(head) + static_cast<T>(tail));
}

}  // namespace qmt::dd
