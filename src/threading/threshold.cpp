// ParallelThreshold (see threshold.h).
#include "threading/threshold.h"

#include "frame/fpenv.h"
#include "frame/x87.h"

namespace qmt::threading {
namespace {

// One unit of capacity for one more thread: from another package while
// there is one, then another core, then another logical processor.
bool TakeCapacity(int32_t& packages, int32_t& cores, int32_t& logicals) {
  if (packages > 1) {
    --packages;
    --cores;
    --logicals;
  } else if (cores > 1) {
    --cores;
    --logicals;
  } else if (logicals > 1) {
    --logicals;
  } else {
    return false;
  }
  return true;
}

// x -> int32 truncated toward zero, by the x87 unit under truncation.
int32_t TruncateToInt32(long double x) {
  return WithX87Truncation([x] { return x87::FistpOrdered(x); });
}

}  // namespace

int32_t ThresholdFromTopology(const Topology& topology, const CostRow& row, int32_t accuracyIndex,
                              int32_t threads) {
  if (topology.baseEstimate == -1.0f) return kNeverSplit;
  if (row.cost[kCostSlotFull] == 0.0 || accuracyIndex > 1) return kNeverSplit;

  // Extended precision whatever the caller's control word; the operands are
  // kept opaque so that nothing is folded at compile time.
  X87Guard64 extended;
  const double cost = accuracyIndex == 0 ? row.cost[kCostSlotFull] : row.cost[kCostSlotReduced];
  const long double k = 1.0L / x87::Opaque(cost);
  long double e = x87::Opaque(topology.baseEstimate);

  if (threads > 2) {
    const int32_t np = topology.packageCount;
    const int32_t nc = topology.coreCount;
    const int32_t nl = topology.logicalCount;
    const long double others = x87::Opaque(nl - 1);
    const long double increment =
        static_cast<long double>(kWeightOtherPackage) * (np - 1) * (nl / np) / others +
        static_cast<long double>(kWeightOtherCore) * (nl / nc) * (nc / np - 1) / others +
        static_cast<long double>(kWeightSameCore) * (nl / nc - 1) / others;
    int32_t wp = np, wc = nc, wl = nl;
    for (int32_t t = 3; t <= threads; ++t) {
      if (!TakeCapacity(wp, wc, wl)) return kNeverSplit;
      e += increment;
    }
  }
  const long double threshold = e * k;
  // Beyond int32 the conversion would give the integer indefinite (-2^31),
  // a threshold that splits every call.
  if (!(threshold < 2147483648.0L)) return kNeverSplit;
  return TruncateToInt32(threshold);
}

template <ElemType E>
int32_t ParallelThreshold(int32_t functionId, int32_t accuracyIndex, int32_t threads) {
  // The probe and the extended arithmetic raise inexact (and may raise
  // other flags) on the caller's thread during its first call of an export.
  const ExceptionFlagsKept flags;
  const Topology& topology = ProbedTopology();
  return ThresholdFromTopology(topology, CostTable(E)[functionId], accuracyIndex, threads);
}

template int32_t ParallelThreshold<ElemType::F32>(int32_t, int32_t, int32_t);
template int32_t ParallelThreshold<ElemType::F64>(int32_t, int32_t, int32_t);
template int32_t ParallelThreshold<ElemType::C32>(int32_t, int32_t, int32_t);
template int32_t ParallelThreshold<ElemType::C64>(int32_t, int32_t, int32_t);

}  // namespace qmt::threading
