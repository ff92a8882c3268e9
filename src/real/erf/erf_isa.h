// The instruction set of the packed Erf, Erfc and ErfInv kernels.
//
// Their ordinary elements run as lanes of packed doubles: four lanes per
// 256-bit AVX2 value where the processor has AVX2, two per SSE2 value
// elsewhere, chosen once from CPUID. Each lane performs the operations of
// one element alone (IEEE double operations rounded to nearest, no fused
// multiply-add), so both forms give the same bits, statuses, reports and
// flags.
#pragma once

namespace qmt::erf_isa {

bool UseAvx2();

// The forms that reorder a call's elements (the same bits): on x86-64
// processors with AVX2 (UseReordered), and with FMA too for those whose
// exact products are fused multiply-adds (UseFma). The i386 build keeps
// the blocks in order.
bool UseReordered();
bool UseFma();

// For tests: true makes the kernels take their SSE2 form, false gives the
// choice back to the processor check.
void ForceSseForTesting(bool force);
// For tests: true makes the kernels keep their first AVX2 form (no fused
// multiply-adds, no reordered elements), false gives the choice back.
void ForceUnfusedForTesting(bool force);

}  // namespace qmt::erf_isa
