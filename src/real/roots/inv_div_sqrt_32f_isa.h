// The instruction set of the float Inv, Div, Sqrt and InvSqrt kernels.
//
// Each kernel has an SSE form and an AVX2 form. The AVX2 form runs the same
// steps on eight lanes per instruction where the SSE form takes two
// four-lane vectors, with the same block rule, reports in the same order
// and the same bits: division is IEEE in both, and the processor's
// reciprocal-square-root estimate is the same per lane in both encodings
// (rsqrtps, vrsqrtps and rsqrtss agree on all 2^32 floats on the processors
// checked). The AVX2 form runs where the processor has AVX2.
#pragma once

namespace qmt::div_sqrt32 {

bool UseAvx2();

// For tests: true makes every float kernel take its SSE form, false gives
// the choice back to the processor check.
void ForceSseForTesting(bool force);

}  // namespace qmt::div_sqrt32
