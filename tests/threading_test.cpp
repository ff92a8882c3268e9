// The parallel dispatch: the topology probe on fake and real processors,
// the thresholds, the front ends' choice of path, the chunk layout of the
// fourteen dispatch routines, and long calls that must give the results of
// short ones.
#include <gtest/gtest.h>
#include <omp.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "binding/threshold_caches.h"
#include "cost_model.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "qmtcore.h"
#include "reference.h"
#include "registry.h"
#include "threading/dispatch.h"
#include "threading/threading_info.h"
#include "threading/threshold.h"
#include "threading/topology.h"

namespace {

using qmt::Status;
using qmt::threading::CostTable;
using qmt::threading::CpuidRegs;
using qmt::threading::kNeverSplit;
using qmt::threading::ProbePlatform;
using qmt::threading::ProcessorMask;
using qmt::threading::Topology;

constexpr int32_t kExpId = 8;  // FunctionId of Exp in the real cost tables

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// ---- a fake processor ------------------------------------------------------------

// What CPUID answers on one logical processor.
struct FakeLogical {
  uint32_t apic;        // initial APIC id (leaf 1 EBX 31..24)
  uint32_t maxLogical;  // logical ids per package (leaf 1 EBX 23..16)
  uint32_t cores;       // core ids per package (leaf 4 EAX 31..26, plus 1)
  bool mt;              // leaf 1 EDX bit 28
  uint32_t maxLeaf = 4;
  std::string vendor = qmt::threading::ExpectedVendor();
};

// A machine of logical processors numbered 0, 1, ... and the calling
// thread's affinity mask on it. Records what the probe does to the mask.
class FakeMachine {
 public:
  explicit FakeMachine(std::vector<FakeLogical> cpus) : cpus_(std::move(cpus)) {
    for (size_t i = 0; i < cpus_.size(); ++i) allowed_.set(static_cast<int>(i));
    current_ = allowed_;
  }
  void allow(const std::vector<int>& bits) {
    allowed_ = ProcessorMask{};
    for (int b : bits) allowed_.set(b);
    current_ = allowed_;
  }
  void makeUnreadable() { readable_ = false; }
  // Processors to visit beyond the thread's own mask (as under OpenMP
  // binding, where the initial thread is pinned to its first place).
  void offer(const std::vector<int>& bits) {
    offered_ = ProcessorMask{};
    for (int b : bits) offered_.set(b);
    hasOffer_ = true;
  }

  ProbePlatform platform() {
    ProbePlatform p{ReadMask, SetMask, Yield, Cpuid, this};
    if (hasOffer_) p.readProcessors = ReadProcessors;
    return p;
  }

  const ProcessorMask& current() const { return current_; }
  const ProcessorMask& allowed() const { return allowed_; }
  int maskReads() const { return maskReads_; }
  const std::vector<int>& visited() const { return visited_; }

 private:
  static FakeMachine& Of(void* c) { return *static_cast<FakeMachine*>(c); }
  static bool ReadMask(void* c, ProcessorMask* mask) {
    FakeMachine& m = Of(c);
    ++m.maskReads_;
    if (!m.readable_) return false;
    *mask = m.current_;
    return true;
  }
  static bool ReadProcessors(void* c, ProcessorMask* processors) {
    *processors = Of(c).offered_;
    return true;
  }
  static bool SetMask(void* c, const ProcessorMask& mask) {
    FakeMachine& m = Of(c);
    bool any = false;
    for (int b = 0; b < ProcessorMask::kBits; ++b) {
      if (!mask.test(b)) continue;
      if (b >= static_cast<int>(m.cpus_.size())) return false;
      any = true;
    }
    if (!any) return false;
    m.current_ = mask;
    return true;
  }
  static void Yield(void*) {}
  // Answers for the processor the thread runs on: the lowest of its mask.
  static CpuidRegs Cpuid(void* c, uint32_t leaf, uint32_t) {
    FakeMachine& m = Of(c);
    int on = 0;
    while (!m.current_.test(on)) ++on;
    if (m.visited_.empty() || m.visited_.back() != on) m.visited_.push_back(on);
    const FakeLogical& p = m.cpus_[on];
    CpuidRegs r{0, 0, 0, 0};
    if (leaf == 0) {
      r.eax = p.maxLeaf;
      char v[12] = {};
      std::memcpy(v, p.vendor.data(), std::min<size_t>(12, p.vendor.size()));
      std::memcpy(&r.ebx, v + 0, 4);
      std::memcpy(&r.edx, v + 4, 4);
      std::memcpy(&r.ecx, v + 8, 4);
    } else if (leaf == 1) {
      r.ebx = p.apic << 24 | p.maxLogical << 16 | 0x0800;  // with a CLFLUSH size, ignored
      r.edx = (p.mt ? 1u << 28 : 0) | 0x178BFBFF;         // with other feature bits
    } else if (leaf == 4) {
      r.eax = (p.cores - 1) << 26 | 0x121;  // with cache-type bits, ignored
    }
    return r;
  }

  std::vector<FakeLogical> cpus_;
  ProcessorMask allowed_{};
  ProcessorMask current_{};
  bool readable_ = true;
  ProcessorMask offered_{};
  bool hasOffer_ = false;
  int maskReads_ = 0;
  std::vector<int> visited_;
};

// n logical processors with the same leaf-1 and leaf-4 answers and APIC ids
// first, first + 1, ...
std::vector<FakeLogical> Logicals(int n, uint32_t maxLogical, uint32_t cores, bool mt,
                                  uint32_t firstApic = 0) {
  std::vector<FakeLogical> v;
  for (int i = 0; i < n; ++i) v.push_back({firstApic + i, maxLogical, cores, mt});
  return v;
}

// Installs a fake machine as the processor for the next probe and forgets
// every cached threshold; puts the real processor back at the end.
class FakeTopologyScope {
 public:
  explicit FakeTopologyScope(FakeMachine& machine) : platform_(machine.platform()) {
    qmt::threading::ResetTopologyForTesting(&platform_);
    qmt::binding::ResetCachedThresholdsForTesting();
  }
  ~FakeTopologyScope() {
    qmt::threading::ResetTopologyForTesting(nullptr);
    qmt::binding::ResetCachedThresholdsForTesting();
  }

 private:
  ProbePlatform platform_;
};

class ThreadCountScope {
 public:
  explicit ThreadCountScope(int32_t n) : saved_(threads_omp_of_n_qmt) { threads_omp_of_n_qmt = n; }
  ~ThreadCountScope() { threads_omp_of_n_qmt = saved_; }

 private:
  int32_t saved_;
};

// Makes the OpenMP runtime refuse to fork while it lives.
class NoForkScope {
 public:
  NoForkScope() : saved_(omp_get_max_active_levels()) { omp_set_max_active_levels(0); }
  ~NoForkScope() { omp_set_max_active_levels(saved_); }

 private:
  int saved_;
};

uint64_t DispatchTotal() {
  const auto c = qmt::threading::ReadDispatchCounts();
  return c.forked + c.serialized;
}

// ---- topology and thresholds ---------------------------------------------------------

struct TopologyCase {
  const char* name;
  std::vector<FakeLogical> cpus;
  int32_t packages, cores, logicals;
  uint32_t baseEstimateBits;
  int32_t t2, t3, t4;  // thresholds of qmtsExp_32f_A24 (cost 7.06)
};

const std::vector<TopologyCase>& TopologyCases() {
  static const std::vector<TopologyCase> cases = {
      {"one logical processor", Logicals(1, 1, 1, false), 1, 1, 1, FloatBits(-1.0f), kNeverSplit,
       kNeverSplit, kNeverSplit},
      {"one core, two logical processors", Logicals(2, 2, 1, true), 1, 1, 2, FloatBits(500000.0f),
       70821, 141643, kNeverSplit},
      {"two cores", Logicals(2, 2, 2, true), 1, 2, 2, FloatBits(60000.0f), 8498, 16997,
       kNeverSplit},
      {"two packages without the mt flag", Logicals(2, 1, 1, false), 2, 2, 2, FloatBits(9000.0f),
       1274, 2549, kNeverSplit},
      {"two cores with two logical processors each", Logicals(4, 4, 2, true), 1, 2, 4,
       FloatBits(206666.671875f), 29272, 58545, 87818},
      {"four cores", Logicals(4, 4, 4, true), 1, 4, 4, FloatBits(60000.0f), 8498, 16997, 25495},
      {"two packages of two cores", Logicals(4, 2, 2, true), 2, 4, 4, FloatBits(26000.0f), 3682,
       7365, 11048},
  };
  return cases;
}

TEST(TopologyProbe, CountsAndEstimatesOfTheExampleMachines) {
  for (const TopologyCase& c : TopologyCases()) {
    SCOPED_TRACE(c.name);
    FakeMachine machine(c.cpus);
    const Topology t = qmt::threading::RunTopologyProbe(machine.platform());
    if (c.logicals > 1) {
      EXPECT_EQ(t.packageCount, c.packages);
      EXPECT_EQ(t.coreCount, c.cores);
      EXPECT_EQ(t.logicalCount, c.logicals);
    }
    EXPECT_EQ(FloatBits(t.baseEstimate), c.baseEstimateBits) << t.baseEstimate;
    EXPECT_TRUE(machine.current() == machine.allowed()) << "mask not restored";
  }
}

TEST(ParallelThreshold, ExampleMachinesThroughTheProbeOfTheProcess) {
  for (const TopologyCase& c : TopologyCases()) {
    SCOPED_TRACE(c.name);
    FakeMachine machine(c.cpus);
    FakeTopologyScope scope(machine);
    const uint32_t runs = qmt::threading::ProbeRunCount();
    using qmt::ElemType;
    EXPECT_EQ(qmt::threading::ParallelThreshold<ElemType::F32>(kExpId, 0, 2), c.t2);
    EXPECT_EQ(qmt::threading::ParallelThreshold<ElemType::F32>(kExpId, 0, 3), c.t3);
    EXPECT_EQ(qmt::threading::ParallelThreshold<ElemType::F32>(kExpId, 0, 4), c.t4);
    // T = 1 and T = 2 take no capacity: the same threshold.
    EXPECT_EQ(qmt::threading::ParallelThreshold<ElemType::F32>(kExpId, 0, 1), c.t2);
    // accuracyIndex 2 (A11) never splits.
    EXPECT_EQ(qmt::threading::ParallelThreshold<ElemType::F32>(kExpId, 2, 2), kNeverSplit);
    EXPECT_EQ(qmt::threading::ProbeRunCount(), runs + 1) << "the probe must run exactly once";
    EXPECT_EQ(machine.maskReads(), 1);
    EXPECT_TRUE(machine.current() == machine.allowed()) << "mask not restored";
  }
}

// The first call of an export probes the machine and computes its threshold
// on the caller's thread: the caller's exception flags, of both units, come
// back as they were (the extended arithmetic is inexact, and an exact
// element would otherwise report inexact on the first call only).
TEST(ParallelThreshold, CallersExceptionFlagsAreKept) {
  struct Preset {
    uint16_t x87;
    uint32_t mxcsr;
  };
  const Preset presets[] = {{0, 0}, {0x3D, 0x3F}, {0x08, 0x20}};
  for (const TopologyCase& c : TopologyCases()) {
    SCOPED_TRACE(c.name);
    FakeMachine machine(c.cpus);
    FakeTopologyScope scope(machine);  // the probe runs again
    for (const Preset& p : presets) {
      asm volatile("fnclex" ::: "memory");
      qmt::RaiseX87Flags(p.x87);
      const uint32_t mxcsr = qmt::ReadMxcsr();
      qmt::WriteMxcsr((mxcsr & ~0x3Fu) | p.mxcsr);
      const int32_t t = qmt::threading::ParallelThreshold<qmt::ElemType::F64>(kExpId, 0, 3);
      const uint16_t x87 = qmt::ReadX87StatusWord() & 0x3F;
      const uint32_t sse = qmt::ReadMxcsr() & 0x3F;
      qmt::WriteMxcsr(mxcsr);
      asm volatile("fnclex" ::: "memory");
      EXPECT_EQ(x87, p.x87) << "threshold " << t;
      EXPECT_EQ(sse, p.mxcsr);
    }
  }
}

TEST(ParallelThreshold, CapacityAllowsLogicalCountPlusOneThreads) {
  for (const TopologyCase& c : TopologyCases()) {
    if (c.logicals < 2) continue;
    SCOPED_TRACE(c.name);
    FakeMachine machine(c.cpus);
    const Topology t = qmt::threading::RunTopologyProbe(machine.platform());
    const qmt::threading::CostRow& exp = CostTable(qmt::ElemType::F32)[kExpId];
    EXPECT_NE(qmt::threading::ThresholdFromTopology(t, exp, 0, c.logicals + 1), kNeverSplit);
    EXPECT_EQ(qmt::threading::ThresholdFromTopology(t, exp, 0, c.logicals + 2), kNeverSplit);
  }
}

// Thresholds of other rows and tables, worked by hand: on four cores
// (baseEstimate 60000) with T <= 2 the threshold is floor(60000 / cost).
TEST(ParallelThreshold, ReadsSlotZeroAndFiveOfEachTable) {
  FakeMachine machine(Logicals(4, 4, 4, true));
  const Topology t = qmt::threading::RunTopologyProbe(machine.platform());
  struct Case {
    qmt::ElemType type;
    int32_t id, accuracyIndex, threads, want;
  };
  using qmt::ElemType;
  const Case cases[] = {
      {ElemType::F32, 0, 0, 2, 13015},   // Inv 4.61
      {ElemType::F32, 0, 1, 2, 31413},   // Inv 1.91
      {ElemType::F32, 28, 1, 2, 1215},   // Hypot 49.36
      // Exp 6.4: the double 6.4 lies above 32/5, so 60000 / 6.4 falls just
      // below 9375 in extended precision (double arithmetic would give 9375).
      {ElemType::F32, 8, 1, 2, 9374},
      {ElemType::F64, 8, 0, 2, 3344},    // Exp 17.94
      {ElemType::F64, 8, 1, 2, 5410},    // Exp 11.09
      {ElemType::F64, 23, 0, 4, 1842},   // Asinh 97.68: 180000 / 97.68
      {ElemType::F64, 28, 1, 3, 3708},   // Hypot 32.36: 120000 / 32.36
      {ElemType::C32, 0, 0, 2, 849},     // Sqrt 70.62
      {ElemType::C32, 3, 1, 2, 2223},    // Exp 26.99
      {ElemType::C32, 17, 1, 4, 318},    // Atanh 565.9: 180000 / 565.9
      {ElemType::C64, 1, 0, 2, 39},      // Pow 1506
      {ElemType::C64, 6, 1, 2, 108},     // Cos 553.5
      {ElemType::C64, 9, 0, 5, 198},     // Acos 1207: 240000 / 1207
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("table " + std::to_string(static_cast<int>(c.type)) + " row " +
                 std::to_string(c.id) + " index " + std::to_string(c.accuracyIndex) + " T " +
                 std::to_string(c.threads));
    EXPECT_EQ(qmt::threading::ThresholdFromTopology(t, CostTable(c.type)[c.id], c.accuracyIndex,
                                                    c.threads),
              c.want);
  }
}

// A threshold beyond int32 means never (the x87 conversion alone would give
// -2^31, a threshold that splits every call).
TEST(ParallelThreshold, BeyondInt32IsNever) {
  const Topology many{1, 1, 100000, 500000.0f};  // one core with 100000 logical processors
  const qmt::threading::CostRow& inv = CostTable(qmt::ElemType::F32)[0];
  // (500000 + 4294 * 500000) / 1.91 = 1124345549 fits; twice as many threads do not.
  EXPECT_EQ(qmt::threading::ThresholdFromTopology(many, inv, 1, 4296), 1124345549);
  EXPECT_EQ(qmt::threading::ThresholdFromTopology(many, inv, 1, 8600), kNeverSplit);
}

// The caller's control word neither changes the threshold nor comes back
// changed (the computation runs with a 64-bit significand and truncates only
// its one conversion).
TEST(ParallelThreshold, IndependentOfTheCallersControlWord) {
  FakeMachine machine(Logicals(4, 4, 4, true));
  const Topology t = qmt::threading::RunTopologyProbe(machine.platform());
  const qmt::threading::CostRow& exp = CostTable(qmt::ElemType::F32)[kExpId];
  const uint16_t saved = qmt::ReadX87ControlWord();
  for (uint16_t pcrc : {0x0000, 0x0200, 0x0300, 0x0400, 0x0800, 0x0C00, 0x0E00}) {
    const uint16_t cw = static_cast<uint16_t>((saved & ~0x0F00) | pcrc);
    qmt::WriteX87ControlWord(cw);
    const int32_t got = qmt::threading::ThresholdFromTopology(t, exp, 0, 4);
    const uint16_t after = qmt::ReadX87ControlWord();
    qmt::WriteX87ControlWord(saved);
    EXPECT_EQ(got, 25495) << std::hex << cw;
    EXPECT_EQ(after, cw) << std::hex << cw;
  }
}

TEST(TopologyProbe, NothingToSplitOnUnexpectedProcessorsAndMasks) {
  struct Case {
    const char* name;
    std::function<void(FakeMachine&)> setUp;
    std::vector<FakeLogical> cpus;
  };
  auto otherVendor = Logicals(4, 4, 4, true);
  for (auto& p : otherVendor) p.vendor = "SomeOtherCPU";
  auto secondOtherVendor = Logicals(4, 4, 4, true);
  secondOtherVendor[2].vendor = "SomeOtherCPU";
  auto noLeaves = Logicals(4, 4, 4, true);
  for (auto& p : noLeaves) p.maxLeaf = 0;
  const std::vector<Case> cases = {
      {"another vendor", [](FakeMachine&) {}, otherVendor},
      {"another vendor on the third processor", [](FakeMachine&) {}, secondOtherVendor},
      {"highest leaf 0", [](FakeMachine&) {}, noLeaves},
      {"unreadable mask", [](FakeMachine& m) { m.makeUnreadable(); }, Logicals(4, 4, 4, true)},
      {"empty mask", [](FakeMachine& m) { m.allow({}); }, Logicals(4, 4, 4, true)},
      {"one allowed processor", [](FakeMachine& m) { m.allow({2}); }, Logicals(4, 4, 4, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine machine(c.cpus);
    c.setUp(machine);
    const Topology t = qmt::threading::RunTopologyProbe(machine.platform());
    EXPECT_EQ(t.baseEstimate, -1.0f);
    EXPECT_TRUE(machine.current() == machine.allowed()) << "mask not restored";
    const qmt::threading::CostRow& exp = CostTable(qmt::ElemType::F32)[kExpId];
    EXPECT_EQ(qmt::threading::ThresholdFromTopology(t, exp, 0, 2), kNeverSplit);
  }
}

TEST(TopologyProbe, VisitsExactlyTheAllowedProcessorsInOrder) {
  // Eight cores; the thread may run on 1, 2, 5 and 6 only.
  FakeMachine machine(Logicals(8, 8, 8, true));
  machine.allow({1, 2, 5, 6});
  const Topology t = qmt::threading::RunTopologyProbe(machine.platform());
  EXPECT_EQ(machine.visited(), (std::vector<int>{1, 2, 5, 6}));
  EXPECT_EQ(t.packageCount, 1);
  EXPECT_EQ(t.coreCount, 4);
  EXPECT_EQ(t.logicalCount, 4);
  EXPECT_EQ(t.baseEstimate, 60000.0f);
  EXPECT_TRUE(machine.current() == machine.allowed());
}

// A thread pinned to one processor of the four that the process's teams run
// on: all four are visited, and the thread's own mask comes back.
TEST(TopologyProbe, VisitsTheOfferedProcessorsAndRestoresTheThreadsMask) {
  FakeMachine machine(Logicals(4, 4, 4, true));
  machine.allow({0});
  machine.offer({0, 1, 2, 3});
  const Topology t = qmt::threading::RunTopologyProbe(machine.platform());
  EXPECT_EQ(machine.visited(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(t.logicalCount, 4);
  EXPECT_EQ(t.baseEstimate, 60000.0f);
  EXPECT_TRUE(machine.current() == ProcessorMask::Single(0)) << "the thread's mask not restored";
}

TEST(TopologyProbe, CountsEveryProcessorOfAMaskWiderThan32) {
  // Two packages of 24 cores with two logical processors each: 96 logical
  // processors, numbered core by core.
  std::vector<FakeLogical> cpus;
  for (uint32_t p = 0; p < 2; ++p)
    for (uint32_t i = 0; i < 48; ++i) cpus.push_back({p * 64 + i, 64, 32, true});
  FakeMachine machine(cpus);
  const Topology t = qmt::threading::RunTopologyProbe(machine.platform());
  EXPECT_EQ(t.packageCount, 2);
  EXPECT_EQ(t.coreCount, 48);
  EXPECT_EQ(t.logicalCount, 96);
  // r = 48/95, u = 2 * 23/95, v = 1/95.
  const long double r = 48.0L / 95, u = 46.0L / 95, v = 1.0L / 95;
  EXPECT_EQ(t.baseEstimate, static_cast<float>(9000 * r + 500000 * v + 60000 * u));
  EXPECT_EQ(machine.visited().size(), 96u);
  EXPECT_TRUE(machine.current() == machine.allowed());
}

// The real processor: the probe puts the thread's mask back, and on a
// processor of the expected vendor counts every allowed processor once.
TEST(TopologyProbe, RealProcessor) {
  cpu_set_t before, after;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  qmt::threading::ResetTopologyForTesting(nullptr);
  const qmt::threading::TopologyInfo t = qmt::threading::QueryTopology();
  ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
  EXPECT_TRUE(CPU_EQUAL(&before, &after)) << "affinity mask not restored";

  const CpuidRegs leaf0 = qmt::threading::NativePlatform().cpuid(nullptr, 0, 0);
  char vendor[13] = {};
  std::memcpy(vendor + 0, &leaf0.ebx, 4);
  std::memcpy(vendor + 4, &leaf0.edx, 4);
  std::memcpy(vendor + 8, &leaf0.ecx, 4);
  // The processors the process's teams run on: those of the OpenMP places
  // if the runtime has any, else the thread's own.
  int allowed = CPU_COUNT(&before);
  if (omp_get_num_places() > 0) {
    std::set<int> ids;
    for (int p = 0; p < omp_get_num_places(); ++p) {
      std::vector<int> v(omp_get_place_num_procs(p));
      if (!v.empty()) omp_get_place_proc_ids(p, v.data());
      ids.insert(v.begin(), v.end());
    }
    allowed = static_cast<int>(ids.size());
  }
  std::printf("expected vendor '%s', found '%s'; %d allowed; probe: %d packages, %d cores, %d "
              "logical, baseEstimate %.6f\n",
              qmt::threading::ExpectedVendor(), vendor, allowed, t.packageCount, t.coreCount,
              t.logicalCount, t.baseEstimate);
  if (std::strcmp(vendor, qmt::threading::ExpectedVendor()) != 0) {
    EXPECT_EQ(t.baseEstimate, -1.0f);
    return;
  }
  EXPECT_EQ(t.logicalCount, allowed);
  EXPECT_LE(t.coreCount, t.logicalCount);
  EXPECT_LE(t.packageCount, t.coreCount);
  if (allowed > 1)
    EXPECT_GT(t.baseEstimate, 0.0f);
  else
    EXPECT_EQ(t.baseEstimate, -1.0f);
}

// Under OpenMP binding the runtime pins the initial thread to its first
// place; the probe still counts the processors of every place. Runs the
// test above in a child process started with the binding on.
TEST(TopologyProbe, RealProcessorUnderOpenMPBinding) {
  const std::string command =
      "OMP_PROC_BIND=true /proc/" + std::to_string(getpid()) +
      "/exe --gtest_filter=TopologyProbe.RealProcessor 2>&1";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  char line[512];
  while (std::fgets(line, sizeof line, child)) output += line;
  const int status = pclose(child);
  EXPECT_EQ(status, 0) << output;
  cpu_set_t mask;
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  if (CPU_COUNT(&mask) > 1 && omp_get_num_places() == 0) {
    EXPECT_EQ(output.find(" 1 logical,"), std::string::npos) << output;
  }
}

// Many threads make their first threshold requests at the same moment: one
// probe runs, the others wait for it, and every thread gets the threshold.
TEST(TopologyProbe, RunsOnceWhenManyFirstCallsMeet) {
  for (int round = 0; round < 20; ++round) {
    FakeMachine machine(Logicals(4, 4, 4, true));
    FakeTopologyScope scope(machine);
    const uint32_t runs = qmt::threading::ProbeRunCount();
    constexpr int kThreads = 16;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<int32_t> got(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        ready.fetch_add(1);
        while (!go.load()) std::this_thread::yield();
        got[i] = qmt::threading::ParallelThreshold<qmt::ElemType::F32>(kExpId, 0, 4);
      });
    while (ready.load() < kThreads) std::this_thread::yield();
    go.store(true);
    for (auto& t : threads) t.join();
    EXPECT_EQ(qmt::threading::ProbeRunCount(), runs + 1);
    EXPECT_EQ(machine.maskReads(), 1);
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(got[i], 25495) << "thread " << i;
  }
}

// ---- the dispatch routines, with kernels that record their chunks ------------------

struct ChunkRecord {
  int64_t offset;   // of the first source, in elements
  int64_t offsets[4];  // of every array pointer (-1: not used)
  int32_t len;
  int thread;       // OpenMP thread number in the team
  bool sameExponent;
};

class ChunkRecorder {
 public:
  static ChunkRecorder& Get() {
    static ChunkRecorder r;
    return r;
  }
  void reset(const void* bases[4], size_t elementSize, const void* exponent,
             std::map<int64_t, Status> statusByOffset) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < 4; ++i) bases_[i] = static_cast<const char*>(bases[i]);
    size_ = elementSize;
    std::memcpy(exponent_, exponent, elementSize);
    statusByOffset_ = std::move(statusByOffset);
    records_.clear();
  }
  Status record(const void* p[4], int32_t len, const void* exponent) {
    ChunkRecord r{};
    for (int i = 0; i < 4; ++i)
      r.offsets[i] = p[i] ? (static_cast<const char*>(p[i]) - bases_[i]) /
                                static_cast<int64_t>(size_)
                          : -1;
    r.offset = r.offsets[0];
    r.len = len;
    r.thread = omp_get_thread_num();
    r.sameExponent = exponent == nullptr || std::memcmp(exponent, exponent_, size_) == 0;
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(r);
    const auto it = statusByOffset_.find(r.offset);
    return it == statusByOffset_.end() ? qmt::StatusOk : it->second;
  }
  std::vector<ChunkRecord> records() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }

 private:
  mutable std::mutex mutex_;
  const char* bases_[4] = {};
  size_t size_ = 1;
  unsigned char exponent_[16] = {};
  std::map<int64_t, Status> statusByOffset_;
  std::vector<ChunkRecord> records_;
};

template <class T>
Status Record1_1(const T* s, T* d, int32_t len) {
  const void* p[4] = {s, nullptr, d, nullptr};
  return ChunkRecorder::Get().record(p, len, nullptr);
}
template <class T>
Status Record2_1(const T* a, const T* b, T* d, int32_t len) {
  const void* p[4] = {a, b, d, nullptr};
  return ChunkRecorder::Get().record(p, len, nullptr);
}
template <class T>
Status Record1_2(const T* s, T* d1, T* d2, int32_t len) {
  const void* p[4] = {s, nullptr, d1, d2};
  return ChunkRecorder::Get().record(p, len, nullptr);
}
template <class T>
Status Record2_1_1(const T* s, T e, T* d, int32_t len) {
  const void* p[4] = {s, nullptr, d, nullptr};
  return ChunkRecorder::Get().record(p, len, &e);
}

// One dispatch routine run on recording kernels over fresh arrays; nullAt
// names the array pointer (0 .. pointers - 1, in argument order) passed as
// null, -1 none.
struct Routine {
  std::string name;
  int pointers;
  std::function<Status(int32_t n, int32_t len, int nullAt, std::map<int64_t, Status> statuses,
                       bool* destinationsUntouched)>
      run;
};

template <class T>
T DistinctExponent() {
  T e;
  unsigned char bytes[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>(0x3C + 7 * i);
  std::memcpy(&e, bytes, sizeof(T));
  return e;
}

template <class T, class Call>
Routine MakeRoutine(std::string name, int pointers, Call call) {
  return {name, pointers,
          [call](int32_t n, int32_t len, int nullAt, std::map<int64_t, Status> statuses,
                 bool* untouched) {
            std::vector<T> a(len), b(len), d1(len), d2(len);
            std::memset(static_cast<void*>(d1.data()), 0xA5, len * sizeof(T));
            std::memset(static_cast<void*>(d2.data()), 0xA5, len * sizeof(T));
            const T exponent = DistinctExponent<T>();
            const void* bases[4] = {a.data(), b.data(), d1.data(), d2.data()};
            ChunkRecorder::Get().reset(bases, sizeof(T), &exponent, std::move(statuses));
            const Status s = call(n, len, nullAt, a.data(), b.data(), d1.data(), d2.data(), exponent);
            if (untouched) {
              std::vector<unsigned char> pattern(len * sizeof(T), 0xA5);
              *untouched = std::memcmp(d1.data(), pattern.data(), pattern.size()) == 0 &&
                           std::memcmp(d2.data(), pattern.data(), pattern.size()) == 0;
            }
            return s;
          }};
}

template <class T>
T* NullIf(bool null, T* p) {
  return null ? nullptr : p;
}

template <class T>
void AddRoutines(std::vector<Routine>& v, const std::string& letter,
                 Status (*r11)(qmt::Kernel1_1<T>, int32_t, const T*, T*, int32_t),
                 Status (*r21)(qmt::Kernel2_1<T>, int32_t, const T*, const T*, T*, int32_t),
                 Status (*r12)(qmt::Kernel1_2<T>, int32_t, const T*, T*, T*, int32_t),
                 Status (*r211)(qmt::Kernel2_1_1<T>, int32_t, const T*, T, T*, int32_t)) {
  v.push_back(MakeRoutine<T>("_kor" + letter + "Threading_1_1", 2,
                             [r11](int32_t n, int32_t len, int z, T* a, T*, T* d1, T*, T) {
                               return r11(&Record1_1<T>, n, NullIf(z == 0, a), NullIf(z == 1, d1),
                                          len);
                             }));
  v.push_back(MakeRoutine<T>("_kor" + letter + "Threading_2_1", 3,
                             [r21](int32_t n, int32_t len, int z, T* a, T* b, T* d1, T*, T) {
                               return r21(&Record2_1<T>, n, NullIf(z == 0, a), NullIf(z == 1, b),
                                          NullIf(z == 2, d1), len);
                             }));
  if (r12)
    v.push_back(MakeRoutine<T>("_kor" + letter + "Threading_1_2", 3,
                               [r12](int32_t n, int32_t len, int z, T* a, T*, T* d1, T* d2, T) {
                                 return r12(&Record1_2<T>, n, NullIf(z == 0, a),
                                            NullIf(z == 1, d1), NullIf(z == 2, d2), len);
                               }));
  v.push_back(MakeRoutine<T>("_kor" + letter + "Threading_2_1_1", 2,
                             [r211](int32_t n, int32_t len, int z, T* a, T*, T* d1, T*, T e) {
                               return r211(&Record2_1_1<T>, n, NullIf(z == 0, a), e,
                                           NullIf(z == 1, d1), len);
                             }));
}

const std::vector<Routine>& Routines() {
  static const std::vector<Routine> v = [] {
    std::vector<Routine> r;
    AddRoutines<qmt32f>(r, "s", qmt::_korsThreading_1_1, qmt::_korsThreading_2_1,
                        qmt::_korsThreading_1_2, qmt::_korsThreading_2_1_1);
    AddRoutines<qmt64f>(r, "d", qmt::_kordThreading_1_1, qmt::_kordThreading_2_1,
                        qmt::_kordThreading_1_2, qmt::_kordThreading_2_1_1);
    AddRoutines<qmt32fc>(r, "c", qmt::_korcThreading_1_1, qmt::_korcThreading_2_1, nullptr,
                         qmt::_korcThreading_2_1_1);
    AddRoutines<qmt64fc>(r, "z", qmt::_korzThreading_1_1, qmt::_korzThreading_2_1, nullptr,
                         qmt::_korzThreading_2_1_1);
    return r;
  }();
  return v;
}

struct LayoutCase {
  int32_t len, n;
  std::vector<std::pair<int64_t, int32_t>> chunks;  // (start, length)
};

const std::vector<LayoutCase> kLayouts = {
    {1001, 4, {{0, 248}, {248, 248}, {496, 248}, {744, 257}}},
    {401, 4, {{0, 100}, {100, 100}, {200, 100}, {300, 101}}},
    {1000, 3, {{0, 332}, {332, 332}, {664, 336}}},
    {2047, 5, {{0, 408}, {408, 408}, {816, 408}, {1224, 408}, {1632, 415}}},
    {777, 1, {{0, 777}}},
    // A chunk count below 1 leaves nothing to divide by: one chunk.
    {777, 0, {{0, 777}}},
    {777, -3, {{0, 777}}},
};

// Every routine cuts the arrays alike, advances every pointer by whole
// elements of its type and hands every chunk the same exponent, whatever
// the team size the runtime gives.
TEST(Dispatch, ChunkLayout) {
  for (int32_t team : {4, 2, 1, 16}) {
    ThreadCountScope threads(team);
    for (const Routine& r : Routines()) {
      for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(r.name + " len " + std::to_string(c.len) + " n " + std::to_string(c.n) +
                     " team " + std::to_string(team));
        EXPECT_EQ(r.run(c.n, c.len, -1, {}, nullptr), qmt::StatusOk);
        auto records = ChunkRecorder::Get().records();
        std::sort(records.begin(), records.end(),
                  [](const ChunkRecord& x, const ChunkRecord& y) { return x.offset < y.offset; });
        std::vector<std::pair<int64_t, int32_t>> got;
        for (const ChunkRecord& rec : records) {
          got.emplace_back(rec.offset, rec.len);
          for (int64_t o : rec.offsets)
            if (o != -1) {
              EXPECT_EQ(o, rec.offset) << "pointers advanced unequally";
            }
          EXPECT_TRUE(rec.sameExponent);
          EXPECT_LT(rec.thread, std::max(team, 1)) << "team larger than asked";
        }
        EXPECT_EQ(got, c.chunks);
      }
    }
  }
}

TEST(Dispatch, NullArrayPointerReturnsMinus8BeforeAnyChunk) {
  for (const Routine& r : Routines()) {
    for (int nullAt = 0; nullAt < r.pointers; ++nullAt) {
      SCOPED_TRACE(r.name + " null pointer " + std::to_string(nullAt));
      bool untouched = false;
      EXPECT_EQ(r.run(4, 1001, nullAt, {}, &untouched), qmt::StatusNullPointerError);
      EXPECT_TRUE(ChunkRecorder::Get().records().empty()) << "a kernel ran";
      EXPECT_TRUE(untouched) << "a destination was written";
    }
  }
}

// Chunk statuses meet in one status: with a fork, any of the non-zero ones;
// with the fork refused, the chunks run in order on the calling thread and
// the last non-zero one stays.
TEST(Dispatch, StatusOfTheChunks) {
  struct Case {
    std::map<int64_t, Status> statusByOffset;  // chunks of 1001 over 4 start at 0, 248, 496, 744
    Status serialized;
  };
  const Case cases[] = {
      {{}, qmt::StatusOk},
      {{{248, 12}}, 12},
      {{{0, 12}, {496, 17}}, 17},
      {{{0, 19}, {248, 18}, {496, 12}, {744, 17}}, 17},
      {{{0, 17}, {744, 12}}, 12},
      {{{0, 17}, {248, 12}, {496, 0}, {744, 0}}, 12},
  };
  ThreadCountScope threads(4);
  const int level = omp_get_max_active_levels();
  for (const Routine& r : Routines()) {
    for (const Case& c : cases) {
      std::set<Status> nonZero;
      for (const auto& [offset, s] : c.statusByOffset)
        if (s != 0) nonZero.insert(s);
      SCOPED_TRACE(r.name + " serialized status " + std::to_string(c.serialized));

      const auto before = qmt::threading::ReadDispatchCounts();
      const Status forked = r.run(4, 1001, -1, c.statusByOffset, nullptr);
      EXPECT_EQ(qmt::threading::ReadDispatchCounts().forked, before.forked + 1);
      if (nonZero.empty())
        EXPECT_EQ(forked, qmt::StatusOk);
      else
        EXPECT_TRUE(nonZero.count(forked)) << forked;

      {
        NoForkScope noFork;
        const Status serialized = r.run(4, 1001, -1, c.statusByOffset, nullptr);
        EXPECT_EQ(serialized, c.serialized);
        EXPECT_EQ(qmt::threading::ReadDispatchCounts().serialized, before.serialized + 1);
        const auto records = ChunkRecorder::Get().records();
        ASSERT_EQ(records.size(), 4u);
        for (size_t i = 0; i < records.size(); ++i) {
          EXPECT_EQ(records[i].offset, static_cast<int64_t>(248 * i)) << "chunks out of order";
          EXPECT_EQ(records[i].thread, 0);
        }
      }
      EXPECT_EQ(omp_get_max_active_levels(), level);
    }
  }
}

// From inside an active parallel region at the runtime's nesting limit the
// dispatch does not fork: the chunks run in order on the calling thread.
TEST(Dispatch, SerializedInsideAParallelRegion) {
  const int saved = omp_get_max_active_levels();
  omp_set_max_active_levels(1);
  ThreadCountScope threads(4);
  const Routine& r = Routines().front();
  Status status = -1;
  bool inParallel = false;
  const auto before = qmt::threading::ReadDispatchCounts();
#pragma omp parallel num_threads(2)
  {
#pragma omp single
    {
      inParallel = omp_in_parallel() && omp_get_num_threads() == 2;
      status = r.run(4, 1001, -1, {{0, 19}, {496, 12}}, nullptr);
    }
  }
  omp_set_max_active_levels(saved);
  if (!inParallel) GTEST_SKIP() << "the runtime gave no team of two";
  EXPECT_EQ(status, 12);
  EXPECT_EQ(qmt::threading::ReadDispatchCounts().serialized, before.serialized + 1);
  const auto records = ChunkRecorder::Get().records();
  ASSERT_EQ(records.size(), 4u);
  for (size_t i = 0; i < records.size(); ++i)
    EXPECT_EQ(records[i].offset, static_cast<int64_t>(248 * i));
}

// ---- the front ends ---------------------------------------------------------------------

int32_t AccuracyIndexOf(const std::string& cls) {
  if (cls == "A24" || cls == "A53") return 0;
  if (cls == "A21" || cls == "A50") return 1;
  return 2;
}

std::vector<const qmtvm::ExportInfo*> ClassExports() {
  std::vector<const qmtvm::ExportInfo*> v;
  for (const auto& e : qmtvm::Exports())
    if (e.cls[0] != '\0') v.push_back(&e);
  return v;
}

// The kernel behind every export with a class, from the export table.
struct KernelEntry {
  const char* name;
  void (*kernel)();
};
const KernelEntry kKernels[] = {
#define QMT_EXPORT(fn, ty, cls, shape, guard, kernel) \
  {"qmts" #fn "_" #ty "_" #cls, reinterpret_cast<void (*)()>(&qmt::kernels::kernel)},
#include "qmtvm_exports.h"
    {nullptr, nullptr},
};

// An ExportInfo that calls the export's kernel instead of its front end.
qmtvm::ExportInfo KernelOf(const qmtvm::ExportInfo& e) {
  qmtvm::ExportInfo k = e;
  for (const KernelEntry* p = kKernels; p->name; ++p)
    if (std::strcmp(p->name, e.name) == 0) k.address = p->kernel;
  return k;
}

// Eight packages without the multi-threading flag: baseEstimate 9000, room
// for up to nine threads, short thresholds (a few thousand elements).
FakeMachine SplitFriendlyMachine() { return FakeMachine(Logicals(8, 1, 1, false)); }

// The published cost of an export's row and class (accuracy index 0 or 1).
double PublishedCost(const qmtvm::ExportInfo& e, int32_t accuracyIndex) {
  using qmtvm::test::kComplexCosts;
  using qmtvm::test::kRealCosts;
  const bool full = accuracyIndex == 0;
  switch (e.type) {
    case qmtvm::Type::F32: return full ? kRealCosts[e.functionId].f32Full : kRealCosts[e.functionId].f32Reduced;
    case qmtvm::Type::F64: return full ? kRealCosts[e.functionId].f64Full : kRealCosts[e.functionId].f64Reduced;
    case qmtvm::Type::C32: return full ? kComplexCosts[e.functionId].c32Full : kComplexCosts[e.functionId].c32Reduced;
    case qmtvm::Type::C64: return full ? kComplexCosts[e.functionId].c64Full : kComplexCosts[e.functionId].c64Reduced;
  }
  return 0;
}

// On eight packages without the multi-threading flag baseEstimate is 9000,
// and with T = 3 one more thread adds 9000: E = 18000, and the threshold is
// E (1/cost) in extended precision, truncated, with the published cost of
// the export's row and class; the A11 class never splits.
TEST(FrontEnd, EveryExportCachesTheThresholdOfItsRow) {
  FakeMachine machine = SplitFriendlyMachine();
  FakeTopologyScope scope(machine);
  ThreadCountScope threads(3);
  std::vector<unsigned char> buffer(4 * 16 * 8);
  for (const qmtvm::ExportInfo* e : ClassExports()) {
    SCOPED_TRACE(e->name);
    EXPECT_EQ(qmt::binding::CachedThreshold(e->name), -1);
    // A length-1 call computes the threshold without splitting.
    qmtvm::Call(*e, buffer.data(), buffer.data(), buffer.data() + 256, buffer.data() + 384,
                buffer.data(), 1);
    const int32_t index = AccuracyIndexOf(e->cls);
    const int32_t want =
        index == 2 ? kNeverSplit
                   : static_cast<int32_t>(18000.0L * (1.0L / PublishedCost(*e, index)));
    EXPECT_EQ(qmt::binding::CachedThreshold(e->name), want);
  }
  EXPECT_EQ(qmt::binding::CachedThreshold("qmtsNoSuch_32f_A24"), -2);
}

// Which path a call takes: the threshold of qmtsExp_32f_A24 is computed at
// the first call with T = 2 (1274 on the machine above) and kept when T
// changes; a call splits only above both the threshold and 100 T.
TEST(FrontEnd, SplitsOnlyAboveTheThresholdAndAbove100T) {
  FakeMachine machine = SplitFriendlyMachine();
  FakeTopologyScope scope(machine);
  struct Case {
    int32_t threads, len;
    bool splits;
  };
  const Case cases[] = {
      {2, 1, false},    {2, 1274, false}, {2, 1275, true},  {2, 5000, true},
      {20, 1275, false}, {20, 2000, false}, {20, 2001, true}, {1, 1275, true},
      {0, 1275, true},  // a count below 1 runs as one chunk
  };
  {
    ThreadCountScope first(2);
    float x = 1.0f, y;
    ASSERT_EQ(qmtsExp_32f_A24(&x, &y, 1), qmt::StatusOk);
  }
  ASSERT_EQ(qmt::binding::CachedThreshold("qmtsExp_32f_A24"), 1274);
  std::vector<float> src(5000), got(5000), want(5000);
  for (size_t i = 0; i < src.size(); ++i) src[i] = -80.0f + 0.0321f * i;
  ASSERT_EQ(qmt::kernels::Exp_32f(src.data(), want.data(), 5000), qmt::StatusOk);
  for (const Case& c : cases) {
    SCOPED_TRACE("T " + std::to_string(c.threads) + " len " + std::to_string(c.len));
    ThreadCountScope threads(c.threads);
    std::fill(got.begin(), got.end(), 0.0f);
    const uint64_t before = DispatchTotal();
    EXPECT_EQ(qmtsExp_32f_A24(src.data(), got.data(), c.len), qmt::StatusOk);
    EXPECT_EQ(DispatchTotal() - before, c.splits ? 1u : 0u);
    EXPECT_EQ(std::memcmp(got.data(), want.data(), c.len * sizeof(float)), 0);
    EXPECT_EQ(qmt::binding::CachedThreshold("qmtsExp_32f_A24"), 1274);
  }
  // Argument errors reach the kernel on either path.
  ThreadCountScope threads(2);
  EXPECT_EQ(qmtsExp_32f_A24(src.data(), got.data(), 0), qmt::StatusSizeError);
  EXPECT_EQ(qmtsExp_32f_A24(src.data(), got.data(), -5000), qmt::StatusSizeError);
  EXPECT_EQ(qmtsExp_32f_A24(nullptr, got.data(), 5000), qmt::StatusNullPointerError);
  EXPECT_EQ(qmtsExp_32f_A24(src.data(), nullptr, 5000), qmt::StatusNullPointerError);
}

TEST(FrontEnd, A11NeverSplits) {
  FakeMachine machine = SplitFriendlyMachine();
  FakeTopologyScope scope(machine);
  ThreadCountScope threads(8);
  for (const qmtvm::ExportInfo* e : ClassExports()) {
    if (std::strcmp(e->cls, "A11") != 0) continue;
    SCOPED_TRACE(e->name);
    const int32_t len = 1 << 20;
    std::vector<unsigned char> a(len * e->elementSize()), b(a.size()), d1(a.size()), d2(a.size());
    const uint64_t before = DispatchTotal();
    qmtvm::Call(*e, a.data(), b.data(), d1.data(), d2.data(), b.data(), len);
    EXPECT_EQ(DispatchTotal(), before);
    EXPECT_EQ(qmt::binding::CachedThreshold(e->name), kNeverSplit);
  }
}

// ---- long calls against short ones ------------------------------------------------------

// Bit patterns sprinkled into the inputs: zeros, infinities, NaNs (quiet
// and signalling), subnormals, extremes and values that overflow or
// underflow most functions.
const uint32_t kSpecial32[] = {0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x7FC00000,
                               0xFFC12345, 0x7FA00001, 0x00000001, 0x807FFFFF, 0x00800000,
                               0x7F7FFFFF, 0xFF7FFFFF, 0x42C80000, 0xC2F00000, 0x3F800000,
                               0xBF800000, 0x4479C000, 0xC479C000};
const uint64_t kSpecial64[] = {0x0000000000000000, 0x8000000000000000, 0x7FF0000000000000,
                               0xFFF0000000000000, 0x7FF8000000000000, 0xFFF8000000012345,
                               0x7FF4000000000001, 0x0000000000000001, 0x800FFFFFFFFFFFFF,
                               0x0010000000000000, 0x7FEFFFFFFFFFFFFF, 0xFFEFFFFFFFFFFFFF,
                               0x4086340000000000, 0xC087700000000000, 0x3FF0000000000000,
                               0xBFF0000000000000, 0x40F86A0000000000, 0xC0F86A0000000000};

// Fills n elements of an export's type (complex: two parts each) with
// values of its function's range and a special value every so often.
void FillInputs(const qmtvm::ExportInfo& e, std::vector<unsigned char>& out, int32_t n,
                uint64_t seed) {
  const int parts = e.complex() ? 2 : 1;
  const bool single = e.single();
  const qmtvm::Reference* ref = qmtvm::FindReference(e.function);
  double lo = -10, hi = 10;
  if (ref && !e.complex()) {
    lo = single ? ref->lo32 : ref->lo64;
    hi = single ? ref->hi32 : ref->hi64;
  }
  out.assign(static_cast<size_t>(n) * e.elementSize(), 0);
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> uniform(lo, hi);
  for (int64_t i = 0; i < static_cast<int64_t>(n) * parts; ++i) {
    const bool special = rng() % 211 == 0;
    if (single) {
      float v = static_cast<float>(uniform(rng));
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      if (special) bits = kSpecial32[rng() % (sizeof kSpecial32 / 4)];
      std::memcpy(out.data() + 4 * i, &bits, 4);
    } else {
      double v = uniform(rng);
      uint64_t bits;
      std::memcpy(&bits, &v, 8);
      if (special) bits = kSpecial64[rng() % (sizeof kSpecial64 / 8)];
      std::memcpy(out.data() + 8 * i, &bits, 8);
    }
  }
}

struct CallArrays {
  std::vector<unsigned char> a, b, d1, d2, exponent;
};

CallArrays MakeArrays(const qmtvm::ExportInfo& e, int32_t n, uint64_t seed) {
  CallArrays c;
  FillInputs(e, c.a, n, seed);
  FillInputs(e, c.b, n, seed + 1);
  c.d1.assign(c.a.size(), 0);
  c.d2.assign(c.a.size(), 0);
  c.exponent.assign(e.elementSize(), 0);
  const double two5[2] = {2.5, -0.75};
  const float two5f[2] = {2.5f, -0.75f};
  if (e.single())
    std::memcpy(c.exponent.data(), two5f, e.elementSize());
  else
    std::memcpy(c.exponent.data(), two5, e.elementSize());
  return c;
}

// Calls e on elements [start, start + len) of the arrays.
Status CallRange(const qmtvm::ExportInfo& e, CallArrays& c, int64_t start, int32_t len) {
  const size_t off = static_cast<size_t>(start) * e.elementSize();
  return qmtvm::Call(e, c.a.data() + off, c.b.data() + off, c.d1.data() + off, c.d2.data() + off,
                     c.exponent.data(), len);
}

// Runs one long call of e (which must split), then the same elements in
// short calls, in the chunks of the split through the kernel, and with the
// fork refused; checks results and statuses.
void CheckLongCall(const qmtvm::ExportInfo& e, CallArrays& arrays, int32_t len, int32_t threads) {
  SCOPED_TRACE(std::string(e.name) + " len " + std::to_string(len) + " T " +
               std::to_string(threads));
  ThreadCountScope count(threads);
  const auto before = qmt::threading::ReadDispatchCounts();
  const Status parallel = CallRange(e, arrays, 0, len);
  ASSERT_EQ(qmt::threading::ReadDispatchCounts().forked, before.forked + 1) << "did not split";
  const std::vector<unsigned char> got1 = arrays.d1, got2 = arrays.d2;

  // Short calls: 400 elements (a multiple of 4, at most 100 T) each.
  std::fill(arrays.d1.begin(), arrays.d1.end(), 0);
  std::fill(arrays.d2.begin(), arrays.d2.end(), 0);
  const uint64_t dispatches = DispatchTotal();
  for (int64_t start = 0; start < len; start += 400)
    CallRange(e, arrays, start, static_cast<int32_t>(std::min<int64_t>(400, len - start)));
  ASSERT_EQ(DispatchTotal(), dispatches) << "a short call split";
  EXPECT_TRUE(got1 == arrays.d1) << "results differ from short calls";
  if (e.destinations() == 2) {
    EXPECT_TRUE(got2 == arrays.d2) << "second results differ";
  }

  // The chunks' own statuses, through the kernel.
  const qmtvm::ExportInfo kernel = KernelOf(e);
  const int32_t chunk = qmt::threading::ChunkLength(len, threads);
  std::set<Status> nonZero;
  Status lastNonZero = qmt::StatusOk;
  for (int32_t i = 0; i < threads; ++i) {
    const int32_t count = i + 1 < threads ? chunk : len - i * chunk;
    const Status s = CallRange(kernel, arrays, static_cast<int64_t>(i) * chunk, count);
    if (s != qmt::StatusOk) {
      nonZero.insert(s);
      lastNonZero = s;
    }
  }
  if (nonZero.empty())
    EXPECT_EQ(parallel, qmt::StatusOk);
  else
    EXPECT_TRUE(nonZero.count(parallel)) << "status " << parallel << " of no chunk";

  // The fork refused: the same results, the last non-zero chunk status.
  std::fill(arrays.d1.begin(), arrays.d1.end(), 0);
  std::fill(arrays.d2.begin(), arrays.d2.end(), 0);
  NoForkScope noFork;
  const Status serialized = CallRange(e, arrays, 0, len);
  EXPECT_EQ(qmt::threading::ReadDispatchCounts().serialized, before.serialized + 1);
  EXPECT_EQ(serialized, lastNonZero);
  EXPECT_TRUE(got1 == arrays.d1) << "serialized results differ";
  if (e.destinations() == 2) {
    EXPECT_TRUE(got2 == arrays.d2);
  }
}

TEST(LongCall, ExpThreeMillionElements) {
  FakeMachine machine = SplitFriendlyMachine();
  FakeTopologyScope scope(machine);
  for (const char* name : {"qmtsExp_32f_A24", "qmtsExp_64f_A53"}) {
    const qmtvm::ExportInfo* e = qmtvm::FindExport(name);
    ASSERT_NE(e, nullptr);
    CallArrays arrays = MakeArrays(*e, 3000000, 42);
    CheckLongCall(*e, arrays, 3000000, 7);
  }
}

// Chunks that report different codes: overflow in the first chunk and
// underflow in the second of four, then the other way round.
TEST(LongCall, ExpChunksWithDifferentWarnings) {
  FakeMachine machine = SplitFriendlyMachine();
  FakeTopologyScope scope(machine);
  const qmtvm::ExportInfo* e = qmtvm::FindExport("qmtsExp_32f_A24");
  ASSERT_NE(e, nullptr);
  const int32_t len = 400000;  // chunks of 100000 over T = 4
  for (const auto& [first, second] : {std::pair<float, float>{100.0f, -120.0f}, {-120.0f, 100.0f}}) {
    CallArrays arrays = MakeArrays(*e, len, 7);
    std::vector<float> x(len);
    for (int32_t i = 0; i < len; ++i) x[i] = std::sin(0.001f * i);
    x[12345] = first;
    x[100000 + 777] = second;
    std::memcpy(arrays.a.data(), x.data(), len * sizeof(float));
    CheckLongCall(*e, arrays, len, 4);
  }
}

// Every export with a class: one split call agrees with short calls. The
// chunks of 60021 elements over 5 threads are 12004 long, a multiple of 4
// but not of 8, so a kernel that blocks by more than four elements meets a
// chunk boundary inside one of its blocks.
TEST(LongCall, EveryExportAgreesWithShortCalls) {
  FakeMachine machine = SplitFriendlyMachine();
  FakeTopologyScope scope(machine);
  uint64_t seed = 1;
  constexpr int32_t kLen = 60021;
  static_assert(qmt::threading::ChunkLength(kLen, 5) % 8 == 4, "a chunk boundary off the eights");
  for (const qmtvm::ExportInfo* e : ClassExports()) {
    if (AccuracyIndexOf(e->cls) == 2) continue;  // never splits
    CallArrays arrays = MakeArrays(*e, kLen, seed++);
    CheckLongCall(*e, arrays, kLen, 5);
  }
}

// Many threads make the first calls of several exports at the same moment
// on long arrays: one probe, and every result is that of short calls.
TEST(Concurrency, FirstCallsOfManyThreadsAtOnce) {
  const auto exports = [] {
    std::vector<const qmtvm::ExportInfo*> v;
    for (const qmtvm::ExportInfo* e : ClassExports())
      if (AccuracyIndexOf(e->cls) != 2) v.push_back(e);
    return v;
  }();
  ASSERT_FALSE(exports.empty());
  constexpr int kThreads = 24;
  constexpr int32_t kLen = 50000;
  ThreadCountScope count(3);
  std::vector<CallArrays> arrays;
  std::vector<std::vector<unsigned char>> want;
  for (int i = 0; i < kThreads; ++i) {
    const qmtvm::ExportInfo& e = *exports[i % exports.size()];
    arrays.push_back(MakeArrays(e, kLen, 100 + i));
    const qmtvm::ExportInfo kernel = KernelOf(e);
    CallRange(kernel, arrays.back(), 0, kLen);
    want.push_back(arrays.back().d1);
    std::fill(arrays.back().d1.begin(), arrays.back().d1.end(), 0);
  }

  for (int round = 0; round < 5; ++round) {
    FakeMachine machine = SplitFriendlyMachine();
    FakeTopologyScope scope(machine);
    const uint32_t runs = qmt::threading::ProbeRunCount();
    const auto before = qmt::threading::ReadDispatchCounts();
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        ready.fetch_add(1);
        while (!go.load()) std::this_thread::yield();
        CallRange(*exports[i % exports.size()], arrays[i], 0, kLen);
      });
    while (ready.load() < kThreads) std::this_thread::yield();
    go.store(true);
    for (auto& t : threads) t.join();
    EXPECT_EQ(qmt::threading::ProbeRunCount(), runs + 1);
    EXPECT_EQ(machine.maskReads(), 1);
    EXPECT_EQ(qmt::threading::ReadDispatchCounts().forked, before.forked + kThreads);
    for (int i = 0; i < kThreads; ++i) {
      EXPECT_TRUE(arrays[i].d1 == want[i]) << exports[i % exports.size()]->name << " thread " << i;
      std::fill(arrays[i].d1.begin(), arrays[i].d1.end(), 0);
    }
  }
}

}  // namespace
