// The processor topology seen over the processors the process may run on
// (the calling thread's affinity mask, or the OpenMP runtime's places when
// it binds threads), and the one-time probe that finds it.
//
// The probe pins the calling thread to each allowed logical processor in
// turn, reads CPUID there (leaf 0: vendor and highest leaf; leaf 1: logical
// processors per package, initial APIC id, multi-threading flag; leaf 4
// sub-leaf 0: cores per package) and counts packages, cores and logical
// processors by comparing each processor's package and core ids with those
// of the previous one. The counts are condensed into baseEstimate, the
// element count that one additional thread must be given to pay for itself:
//
//   r = (Np - 1) floor(Nl/Np) / (Nl - 1)          other packages
//   u = floor(Nl/Nc) (floor(Nc/Np) - 1) / (Nl - 1) other cores, same package
//   v = (floor(Nl/Nc) - 1) / (Nl - 1)             same core
//   baseEstimate = 9000 r + 500000 v + 60000 u, rounded to float.
//
// baseEstimate is -1 (never split) on a processor of another vendor than the
// one the build expects, on one without CPUID leaf 1, and when the thread
// may run on one logical processor only (or its mask cannot be read).
#pragma once
#include <cstdint>

namespace qmt::threading {

struct Topology {
  int32_t packageCount;
  int32_t coreCount;
  int32_t logicalCount;
  float baseEstimate;  // 0 before the probe, -1: never split
};

// The element-count weights of one more thread on another package, on
// another core of the same package, and on the same core.
constexpr float kWeightOtherPackage = 9000.0f;
constexpr float kWeightOtherCore = 60000.0f;
constexpr float kWeightSameCore = 500000.0f;

// The topology, probed on the first call in the process. Concurrent first
// calls wait for the one probe that runs.
const Topology& ProbedTopology();

// ---- platform layer ----------------------------------------------------------

// A set of logical processors, one bit each. Linux numbers up to 1024 of
// them in one affinity set (glibc's CPU_SETSIZE); the probe walks every set
// bit, not only the first 32, so large machines are counted whole.
struct ProcessorMask {
  static constexpr int kBits = 1024;
  static constexpr int kWords = kBits / 32;
  uint32_t words[kWords];

  bool test(int bit) const { return (words[bit / 32] >> (bit % 32)) & 1u; }
  void set(int bit) { words[bit / 32] |= 1u << (bit % 32); }
  int count() const;
  static ProcessorMask Single(int bit);
};
bool operator==(const ProcessorMask& a, const ProcessorMask& b);

struct CpuidRegs {
  uint32_t eax, ebx, ecx, edx;
};

// What the probe asks of the operating system and the processor. The real
// one uses the calling thread's affinity (on Linux sched_getaffinity /
// sched_setaffinity and sched_yield; on Windows the process's mask from
// GetProcessAffinityMask, SetThreadAffinityMask and Sleep(0)) and the CPUID
// instruction; tests hand in a fake processor.
//
// readMask gives the calling thread's own mask, which the probe puts back
// on every way out. readProcessors (optional) gives the processors to visit
// when they differ from that mask: under OpenMP thread binding the runtime
// has pinned the initial thread to its first place, yet the process's
// teams run on every place, so the native platform visits the processors
// of all places (and the thread's mask when the runtime has none); on
// Windows, where new threads take the process's mask, it visits that mask.
struct ProbePlatform {
  bool (*readMask)(void* context, ProcessorMask* mask);
  bool (*setMask)(void* context, const ProcessorMask& mask);
  void (*yield)(void* context);
  CpuidRegs (*cpuid)(void* context, uint32_t leaf, uint32_t subleaf);
  void* context;
  bool (*readProcessors)(void* context, ProcessorMask* processors) = nullptr;
};

const ProbePlatform& NativePlatform();

// The 12-character vendor string (CPUID leaf 0: EBX, EDX, ECX) that the
// build expects (the CMake cache variable QMTVM_CPU_VENDOR).
const char* ExpectedVendor();

// Runs the probe once on the given platform and returns what it found.
// Pure apart from the platform calls; ProbedTopology() runs it on
// NativePlatform() (or on the test platform below).
Topology RunTopologyProbe(const ProbePlatform& platform);

// ---- test seam ------------------------------------------------------------------

// Makes the next probe run on `platform` (null: the native one) and forgets
// the topology found so far, so that the next ProbedTopology() probes
// again. Not to be called while another thread may be in the library.
void ResetTopologyForTesting(const ProbePlatform* platform);

// How many times the probe has run in this process.
uint32_t ProbeRunCount();

}  // namespace qmt::threading
