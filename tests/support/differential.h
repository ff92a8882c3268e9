// The differential check behind the export fuzzer and its replay test.
//
// One input (any bytes) describes one call: the export (any row of the
// export table, so new rows are covered as they are added), the length,
// the arrays' misalignments, in-place or not, the caller's x87 control word
// and MXCSR, the exponent of a 2_1_1 export and the elements' bits. The
// call is made and checked against:
//   - the same elements computed in calls of their own, under the same
//     caller state: each group of eight elements (a kernel's block lanes;
//     counted from the start of the call, or of its chunk in a call split
//     across threads) alone, or with onePerElement every element alone (results bit for
//     bit);
//   - the status rule: the code of the last element that reports (for a
//     call split across threads, the code of one of the elements that
//     report), StatusOk when none does;
//   - the same call in place (the destination over a source);
//   - guard bytes around every array, untouched;
//   - the caller's x87 control word and MXCSR control bits, and an empty
//     x87 register stack, after the call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qmtvm::differential {

struct Outcome {
  bool ran = false;      // false: the input named nothing to call
  std::string failure;   // empty when every check holds
  std::string exportName;
  int32_t length = 0;
};

Outcome Check(const uint8_t* data, size_t size, bool onePerElement = false);

}  // namespace qmtvm::differential
