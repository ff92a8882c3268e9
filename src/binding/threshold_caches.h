// The cached parallel thresholds of the exports, for the qmtvm tool and the
// tests.
#pragma once
#include <cstdint>

namespace qmt::binding {

// The export's cached threshold: -1 until its first call, 2147483647 for
// never; -2 when the name is not an export with an accuracy class.
int32_t CachedThreshold(const char* exportName);

// Test seam: puts every export's cache back to -1 (not computed), so that
// the next call of each export computes its threshold again. Not to be
// called while another thread may be in the library.
void ResetCachedThresholdsForTesting();

}  // namespace qmt::binding
