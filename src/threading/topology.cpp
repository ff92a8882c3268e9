// The topology probe and its platform layer (see topology.h).
//
// Ids. CPUID leaf 1 gives the initial APIC id of the processor it runs on
// and the number of logical processor ids per package (maxLogical); leaf 4
// gives the number of core ids per package. The low bits of the APIC id
// tell the logical processors of one package apart:
//   Lm = smallest 2^m - 1 >= floor(maxLogical/2)  (0 if that is 0),
//   Cm = smallest 2^m - 1 >= floor(cores/2)       (0 for one core),
//        doubled while Cm < (Lm XOR Cm), which moves the core bits above
//        the bits that tell the logical processors of one core apart;
//   package = apic AND NOT Lm,  core = apic AND (NOT Lm OR Cm).
// A processor starts a new package when the multi-threading flag is clear
// or its package id differs from the previous processor's; otherwise a new
// core when its core id differs. This relies on the operating system
// numbering the logical processors of one core, and the cores of one
// package, next to each other.
#include "threading/topology.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <omp.h>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

#include "frame/fpenv.h"

#ifndef QMTVM_EXPECTED_CPU_VENDOR
#define QMTVM_EXPECTED_CPU_VENDOR ""
#endif

namespace qmt::threading {

// ---- ProcessorMask -------------------------------------------------------------

int ProcessorMask::count() const {
  int n = 0;
  for (uint32_t w : words)
    for (; w != 0; w &= w - 1) ++n;
  return n;
}

ProcessorMask ProcessorMask::Single(int bit) {
  ProcessorMask m{};
  m.set(bit);
  return m;
}

bool operator==(const ProcessorMask& a, const ProcessorMask& b) {
  return std::memcmp(a.words, b.words, sizeof a.words) == 0;
}

const char* ExpectedVendor() { return QMTVM_EXPECTED_CPU_VENDOR; }

// ---- the native platform ---------------------------------------------------------

namespace {

CpuidRegs NativeCpuid(void*, uint32_t leaf, uint32_t subleaf) {
  CpuidRegs r;
#if defined(__i386__) && defined(__PIC__)
  // EBX holds the GOT pointer in position-independent i386 code: park it in
  // another register around the instruction.
  asm volatile("xchgl %%ebx, %1\n\tcpuid\n\txchgl %%ebx, %1"
               : "=a"(r.eax), "=&r"(r.ebx), "=c"(r.ecx), "=d"(r.edx)
               : "a"(leaf), "c"(subleaf));
#elif defined(__i386__) || defined(__x86_64__)
  asm volatile("cpuid"
               : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx)
               : "a"(leaf), "c"(subleaf));
#else
  (void)leaf;
  (void)subleaf;
  r = CpuidRegs{0, 0, 0, 0};  // no CPUID: highest leaf 0, never split
#endif
  return r;
}

#if defined(__linux__)
// The calling thread's affinity: the probe moves only itself, never the
// other threads of the process. A machine with more processors than one
// cpu_set_t holds (1024) fails the read and is never split.
bool NativeReadMask(void*, ProcessorMask* mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
  *mask = ProcessorMask{};
  for (int i = 0; i < ProcessorMask::kBits && i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &set)) mask->set(i);
  return true;
}

bool NativeSetMask(void*, const ProcessorMask& mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0; i < ProcessorMask::kBits && i < CPU_SETSIZE; ++i)
    if (mask.test(i)) CPU_SET(i, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

void NativeYield(void*) { sched_yield(); }

// The processors of the OpenMP runtime's places, when it has any.
bool NativeReadProcessors(void* context, ProcessorMask* processors) {
  const int places = omp_get_num_places();
  if (places <= 0) return NativeReadMask(context, processors);
  *processors = ProcessorMask{};
  std::vector<int> ids;
  for (int p = 0; p < places; ++p) {
    ids.resize(static_cast<size_t>(omp_get_place_num_procs(p)));
    if (ids.empty()) continue;
    omp_get_place_proc_ids(p, ids.data());
    for (int id : ids)
      if (id >= 0 && id < ProcessorMask::kBits) processors->set(id);
  }
  return true;
}
#elif defined(_WIN32)
// The processors: the process's affinity mask (GetProcessAffinityMask), on
// which the threads of the OpenMP teams run, one bit per logical processor
// (32 on 32-bit Windows). The probe pins only the calling thread
// (SetThreadAffinityMask), as on Linux: setting the process's mask instead
// would set the mask of every thread of the host process, squeezing them all
// onto one processor at a time and leaving each, once restored, with the
// whole process mask in place of the one it had chosen for itself.
bool ProcessMask(DWORD_PTR* mask) {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return false;
  *mask = process;
  return true;
}

ProcessorMask MaskOf(DWORD_PTR bits) {
  ProcessorMask mask{};
  for (int i = 0; i < static_cast<int>(8 * sizeof bits); ++i)
    if ((bits >> i) & 1) mask.set(i);
  return mask;
}

// The calling thread's own mask. Windows has no call that only reads it:
// SetThreadAffinityMask returns the mask it replaces, so the thread's mask
// is set to the process's and at once back to the one returned.
bool NativeReadMask(void*, ProcessorMask* mask) {
  DWORD_PTR process;
  if (!ProcessMask(&process)) return false;
  const HANDLE thread = GetCurrentThread();
  const DWORD_PTR own = SetThreadAffinityMask(thread, process);
  if (own == 0) return false;
  if (own != process && SetThreadAffinityMask(thread, own) == 0) return false;
  *mask = MaskOf(own);
  return true;
}

bool NativeReadProcessors(void*, ProcessorMask* processors) {
  DWORD_PTR process;
  if (!ProcessMask(&process)) return false;
  *processors = MaskOf(process);
  return true;
}

bool NativeSetMask(void*, const ProcessorMask& mask) {
  DWORD_PTR bits = 0;
  for (int i = 0; i < static_cast<int>(8 * sizeof bits); ++i)
    if (mask.test(i)) bits |= DWORD_PTR{1} << i;
  for (int i = static_cast<int>(8 * sizeof bits); i < ProcessorMask::kBits; ++i)
    if (mask.test(i)) return false;
  return bits != 0 && SetThreadAffinityMask(GetCurrentThread(), bits) != 0;
}

// Gives up the rest of the time slice (Sleep with 0), so that the scheduler
// moves the thread onto the processor it was just pinned to.
void NativeYield(void*) { Sleep(0); }
#else
// Without affinity services the processors cannot be visited one by one:
// the mask reads as unavailable and nothing is split.
bool NativeReadMask(void*, ProcessorMask*) { return false; }
bool NativeReadProcessors(void*, ProcessorMask*) { return false; }
bool NativeSetMask(void*, const ProcessorMask&) { return false; }
void NativeYield(void*) { std::this_thread::yield(); }
#endif

const ProbePlatform kNativePlatform = {NativeReadMask, NativeSetMask, NativeYield,
                                       NativeCpuid,    nullptr,       NativeReadProcessors};

// Runs the caller on one processor for the life of the object, and puts the
// original mask back on every way out.
class PinnedTo {
 public:
  PinnedTo(const ProbePlatform& platform, const ProcessorMask& original, int bit)
      : platform_(platform), original_(original) {
    if (platform_.setMask(platform_.context, ProcessorMask::Single(bit)))
      platform_.yield(platform_.context);
  }
  ~PinnedTo() {
    if (platform_.setMask(platform_.context, original_)) platform_.yield(platform_.context);
  }
  PinnedTo(const PinnedTo&) = delete;
  PinnedTo& operator=(const PinnedTo&) = delete;

 private:
  const ProbePlatform& platform_;
  const ProcessorMask& original_;
};

bool VendorMatches(const CpuidRegs& leaf0, const char* expected) {
  if (std::strlen(expected) != 12) return false;
  char vendor[12];
  std::memcpy(vendor + 0, &leaf0.ebx, 4);
  std::memcpy(vendor + 4, &leaf0.edx, 4);
  std::memcpy(vendor + 8, &leaf0.ecx, 4);
  return std::memcmp(vendor, expected, 12) == 0;
}

// Smallest 2^m - 1 (m >= 1) that is at least v (v >= 1).
uint32_t LowMaskAtLeast(uint32_t v) {
  uint32_t m = 1;
  while (m < v) m = 2 * m + 1;
  return m;
}

// 9000 r + 500000 v + 60000 u with a 64-bit significand, rounded to float.
float BaseEstimate(int32_t np, int32_t nc, int32_t nl) {
  X87Guard64 extended;
  const long double others = nl - 1;
  const long double r = static_cast<long double>(np - 1) * (nl / np) / others;
  const long double u = static_cast<long double>(nl / nc) * (nc / np - 1) / others;
  const long double v = static_cast<long double>(nl / nc - 1) / others;
  const long double e = static_cast<long double>(kWeightOtherPackage) * r +
                        static_cast<long double>(kWeightSameCore) * v +
                        static_cast<long double>(kWeightOtherCore) * u;
  return static_cast<float>(e);
}

}  // namespace

const ProbePlatform& NativePlatform() { return kNativePlatform; }

Topology RunTopologyProbe(const ProbePlatform& platform) {
  Topology t{0, 0, 0, 0.0f};
  ProcessorMask original{};
  if (!platform.readMask(platform.context, &original)) {
    t.baseEstimate = -1.0f;
    return t;
  }
  ProcessorMask processors = original;
  if (platform.readProcessors && !platform.readProcessors(platform.context, &processors)) {
    t.baseEstimate = -1.0f;
    return t;
  }
  constexpr uint32_t kNone = 0xFFFFFFFFu;
  uint32_t lastPackage = kNone;
  uint32_t lastCore = kNone;
  for (int bit = 0; bit < ProcessorMask::kBits; ++bit) {
    if (!processors.test(bit)) continue;
    uint32_t maxLogical, apic, mt, cores;
    {
      PinnedTo pinned(platform, original, bit);
      const CpuidRegs leaf0 = platform.cpuid(platform.context, 0, 0);
      if (!VendorMatches(leaf0, ExpectedVendor()) || static_cast<int32_t>(leaf0.eax) <= 0) {
        t.baseEstimate = -1.0f;
        return t;
      }
      const CpuidRegs leaf1 = platform.cpuid(platform.context, 1, 0);
      maxLogical = (leaf1.ebx >> 16) & 0xFF;
      apic = leaf1.ebx >> 24;
      mt = (leaf1.edx >> 28) & 1;
      cores = leaf0.eax >= 4 ? (platform.cpuid(platform.context, 4, 0).eax >> 26) + 1 : 1;
    }
    const uint32_t lm = maxLogical / 2 == 0 ? 0 : LowMaskAtLeast(maxLogical / 2);
    uint32_t cm = 0;
    if (cores > 1) {
      cm = LowMaskAtLeast(cores / 2);
      while (cm < (lm ^ cm)) cm *= 2;
    }
    const uint32_t package = apic & ~lm;
    const uint32_t core = apic & (~lm | cm);
    if (mt == 0 || package != lastPackage) {
      ++t.packageCount;
      ++t.coreCount;
      ++t.logicalCount;
      lastPackage = package;
      lastCore = core;
    } else if (core != lastCore) {
      ++t.coreCount;
      ++t.logicalCount;
      lastCore = core;
    } else {
      ++t.logicalCount;
    }
  }
  // One logical processor, or an empty mask: nothing to gain from a split.
  if (t.logicalCount <= 1) {
    t.baseEstimate = -1.0f;
    return t;
  }
  t.baseEstimate = BaseEstimate(t.packageCount, t.coreCount, t.logicalCount);
  return t;
}

// ---- the process-wide topology ------------------------------------------------------

namespace {

// 0: not probed, 1: a thread is probing, 2: probed. The thread that moves
// the state from 0 to 1 runs the probe; the others wait for 2, so the probe
// runs once however many first calls meet.
enum : int { kUnprobed = 0, kProbing = 1, kProbed = 2 };
std::atomic<int> gState{kUnprobed};
Topology gTopology{0, 0, 0, 0.0f};
std::atomic<const ProbePlatform*> gPlatform{nullptr};
std::atomic<uint32_t> gProbeRuns{0};

}  // namespace

const Topology& ProbedTopology() {
  if (gState.load(std::memory_order_acquire) == kProbed) return gTopology;
  int expected = kUnprobed;
  if (gState.compare_exchange_strong(expected, kProbing, std::memory_order_acquire)) {
    const ProbePlatform* platform = gPlatform.load(std::memory_order_acquire);
    gTopology = RunTopologyProbe(platform ? *platform : NativePlatform());
    gProbeRuns.fetch_add(1, std::memory_order_relaxed);
    gState.store(kProbed, std::memory_order_release);
  } else {
    while (gState.load(std::memory_order_acquire) != kProbed) std::this_thread::yield();
  }
  return gTopology;
}

void ResetTopologyForTesting(const ProbePlatform* platform) {
  gPlatform.store(platform, std::memory_order_release);
  gTopology = Topology{0, 0, 0, 0.0f};
  gState.store(kUnprobed, std::memory_order_release);
}

uint32_t ProbeRunCount() { return gProbeRuns.load(std::memory_order_relaxed); }

}  // namespace qmt::threading
