// The vector peers of the benchmark of every export (all_bench.cpp): glibc's
// libmvec AVX2 entry points (_ZGVdN8v_expf, ...) and SLEEF's AVX2 routines,
// each as a harness contender over whole arrays (whole vectors through the
// vector routine, the rest of the array through its scalar form).
// vector_peers.cpp is built for AVX2 (-mavx2 -mfma) as a whole: call a
// routine only where RequiresAvx2() holds.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qmtvm::bench {

struct VectorPeer {
  const char* function;  // the exports' function: "Exp"
  const char* type;      // "32f"
  const char* name;      // "SLEEF expf8_u10"
  void (*routine)(const void* a, const void* b, void* d1, void* d2, int32_t n);
};

// Every vector peer of this build (none without libmvec and SLEEF).
const VectorPeer* VectorPeers(size_t* count);

}  // namespace qmtvm::bench
