// The instruction set of the float Exp, Ln and Log10 kernels.
//
// Each kernel computes its ordinary blocks on packed doubles, with SSE2 on
// every processor and with AVX2 (eight elements per step, no fused
// multiply-add) where the processor has it, chosen once from CPUID; its x87
// steps remain for the other elements and for callers whose SSE state does
// not allow the packed steps (frame/sse_for_x87.h). Every form gives the
// same bits, statuses, reports and flags.
#pragma once

namespace qmt::exp_log32 {

enum class Form { X87, Sse2, Avx2 };

// The form that the kernels run: AVX2 where the processor has it, else
// SSE2, unless a test forced one.
Form KernelForm();

// For tests: makes every float Exp, Ln and Log10 kernel take this form (the
// x87 form: its steps throughout; AVX2 only where the processor has it).
void ForceFormForTesting(Form form);
// Gives the choice back to the processor check.
void UnforceFormForTesting();

}  // namespace qmt::exp_log32
