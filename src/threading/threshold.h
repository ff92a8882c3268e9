// ParallelThreshold: the length above which an export may split a call.
//
// For T threads, with E0 = baseEstimate and cost the export's cost:
//   T <= 2:  floor(E0 / cost);
//   T > 2:   floor((E0 + (T - 2) I) / cost), where I is baseEstimate before
//            its rounding to float, as long as the processor has capacity
//            for T - 2 threads beyond the second: each takes one unit, from
//            another package while there is one, then from another core,
//            then from another logical processor; T > logicalCount + 1
//            never splits.
// Computed with a 64-bit significand; only the final conversion truncates.
#pragma once
#include <cstdint>

#include "frame/status.h"
#include "frame/types.h"
#include "threading/cost_tables.h"
#include "threading/topology.h"

namespace qmt::threading {

constexpr int32_t kNeverSplit = 2147483647;

// The threshold for one row of a cost table on a given topology.
int32_t ThresholdFromTopology(const Topology& topology, const CostRow& row, int32_t accuracyIndex,
                              int32_t threads);

// The four instances, one per element type: functionId is the row of the
// type's cost table, threads the core module's thread count. The first call
// in the process probes the topology.
template <ElemType E>
int32_t ParallelThreshold(int32_t functionId, int32_t accuracyIndex, int32_t threads);

extern template int32_t ParallelThreshold<ElemType::F32>(int32_t, int32_t, int32_t);
extern template int32_t ParallelThreshold<ElemType::F64>(int32_t, int32_t, int32_t);
extern template int32_t ParallelThreshold<ElemType::C32>(int32_t, int32_t, int32_t);
extern template int32_t ParallelThreshold<ElemType::C64>(int32_t, int32_t, int32_t);

}  // namespace qmt::threading
