// Callers that make a library's life hard: calls from inside the caller's
// own OpenMP regions, many first calls at once, threads started under a
// 53-bit x87 control word, a forked child, the thread count changed between
// and during calls; and the chunk layout of lengths near INT32_MAX.
#include <gtest/gtest.h>
#include <omp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <pthread.h>
#include <thread>
#include <vector>

#include "binding/threshold_caches.h"
#include "frame/fpenv.h"
#include "frame/kernels.h"
#include "qmtcore.h"
#include "qmtvm.h"
#include "registry.h"
#include "threading/dispatch.h"
#include "threading/topology.h"

namespace {

using qmt::Status;

// Arguments for the float and double calls below: ordinary values with a few
// specials (overflow, underflow, NaN, -0) among them, so that the status and
// the reports are exercised too.
std::vector<float> FloatArgs(int32_t len) {
  std::vector<float> v(len);
  for (int32_t i = 0; i < len; ++i) v[i] = -80.0f + 170.0f * static_cast<float>((i * 7919) % len) / len;
  if (len > 10) {
    v[3] = 100.0f;  // overflows
    v[len / 2] = -0.0f;
    v[len - 2] = std::numeric_limits<float>::quiet_NaN();
  }
  return v;
}

std::vector<double> DoubleArgs(int32_t len) {
  std::vector<double> v(len);
  for (int32_t i = 0; i < len; ++i) v[i] = -1.0e4 + 2.0e4 * static_cast<double>((i * 7919) % len) / len;
  if (len > 10) {
    v[1] = -0.0;
    v[len - 3] = std::numeric_limits<double>::infinity();  // domain error
  }
  return v;
}

template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// The results of a long call as short calls (one block of 64 at a time)
// give them: what any split of it must give.
std::vector<float> ExpInShortCalls(const std::vector<float>& x) {
  std::vector<float> y(x.size());
  for (size_t i = 0; i < x.size(); i += 64)
    qmtsExp_32f_A24(x.data() + i, y.data() + i, static_cast<int32_t>(std::min<size_t>(64, x.size() - i)));
  return y;
}

// The kernel through the dispatch with n chunks, whatever the threshold of
// this machine.
Status ExpSplit(const std::vector<float>& x, std::vector<float>& y, int32_t n) {
  return qmt::Dispatch(&qmt::kernels::Exp_32f, n, x.data(), y.data(), static_cast<int32_t>(x.size()));
}

class ThreadCountScope {
 public:
  explicit ThreadCountScope(int32_t n) : saved_(qmtcoreSetNumThreads(n)) {}
  ~ThreadCountScope() { qmtcoreSetNumThreads(saved_); }

 private:
  int32_t saved_;
};

// ---- inside the caller's parallel region --------------------------------------------

// With the runtime's default nesting limit (one active level) a long call
// from inside the caller's region forks no team of its own: its chunks run
// in order on the calling thread, so the library adds no thread to the
// caller's team and every thread's result is the undivided one. With nesting
// allowed by the caller (max active levels 2), every caller thread forks its
// own team of qmtcoreGetNumThreads() threads, as the caller asked; the
// results are the same.
TEST(HostileCallers, InsideTheCallersParallelRegion) {
  ThreadCountScope threads(4);
  const std::vector<float> x = FloatArgs(20000);
  const std::vector<float> want = ExpInShortCalls(x);
  std::vector<float> scratch(x.size());
  const Status wantStatus = qmt::kernels::Exp_32f(x.data(), scratch.data(), static_cast<int32_t>(x.size()));
  ASSERT_NE(wantStatus, qmt::StatusOk);
  const int savedLevels = omp_get_max_active_levels();
  for (int levels : {1, 2}) {
    omp_set_max_active_levels(levels);
    constexpr int kOuter = 4;
    std::vector<std::vector<float>> got(kOuter, std::vector<float>(x.size()));
    std::vector<Status> status(kOuter, -1);
    std::atomic<int> teamSize{0};
    const auto before = qmt::threading::ReadDispatchCounts();
#pragma omp parallel num_threads(kOuter)
    {
      const int t = omp_get_thread_num();
      if (t == 0) teamSize = omp_get_num_threads();
      status[t] = ExpSplit(x, got[t], 4);
    }
    const auto after = qmt::threading::ReadDispatchCounts();
    omp_set_max_active_levels(savedLevels);
    if (teamSize != kOuter) GTEST_SKIP() << "the runtime gave no team of " << kOuter;
    for (int t = 0; t < kOuter; ++t) {
      EXPECT_TRUE(SameBits(got[t], want)) << "levels " << levels << ", thread " << t;
      EXPECT_EQ(status[t], wantStatus) << "levels " << levels;
    }
    if (levels == 1) {
      EXPECT_EQ(after.serialized - before.serialized, static_cast<uint64_t>(kOuter));
      EXPECT_EQ(after.forked, before.forked);
    } else {
      EXPECT_EQ(after.forked - before.forked, static_cast<uint64_t>(kOuter));
    }
  }
}

// ---- many first calls at once ---------------------------------------------------------

// 64 threads make the first calls of the process's exports at the same
// moment (the topology and every cached threshold forgotten first): the
// probe runs once and every export ends with the threshold that one thread
// alone computes.
TEST(HostileCallers, SixtyFourFirstCallsAtOnce) {
  std::vector<const qmtvm::ExportInfo*> exports;
  for (const auto& e : qmtvm::Exports())
    if (e.cls[0] != '\0') exports.push_back(&e);
  ASSERT_FALSE(exports.empty());
  // The thresholds one thread computes, one first call after another.
  qmt::threading::ResetTopologyForTesting(nullptr);
  qmt::binding::ResetCachedThresholdsForTesting();
  std::vector<int32_t> alone;
  alignas(16) unsigned char in[64] = {}, out1[64], out2[64];
  for (const auto* e : exports) {
    qmtvm::Call(*e, in, in, out1, out2, in, 1);
    alone.push_back(qmt::binding::CachedThreshold(e->name));
  }

  qmt::threading::ResetTopologyForTesting(nullptr);
  qmt::binding::ResetCachedThresholdsForTesting();
  const uint32_t probes = qmt::threading::ProbeRunCount();
  constexpr int kThreads = 64;
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t)
    pool.emplace_back([&, t] {
      alignas(16) unsigned char a[64] = {}, b[64], c[64];
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      // Each thread starts at its own export and goes round all of them.
      for (size_t k = 0; k < exports.size(); ++k)
        qmtvm::Call(*exports[(t + k) % exports.size()], a, a, b, c, a, 1);
    });
  while (ready.load() < kThreads) std::this_thread::yield();
  go.store(true);
  for (auto& th : pool) th.join();
  EXPECT_EQ(qmt::threading::ProbeRunCount(), probes + 1);
  for (size_t k = 0; k < exports.size(); ++k)
    EXPECT_EQ(qmt::binding::CachedThreshold(exports[k]->name), alone[k]) << exports[k]->name;
}

// ---- a thread started under a 53-bit control word ---------------------------------------

// A thread inherits its creator's x87 control word. Every export called
// from a thread started under precision control 2 gives what it gives on
// this thread under the same word, leaves the word as it was, and a long
// call split across the team gives the results of short calls on that
// thread (the team's threads run the chunks under the caller's word).
TEST(HostileCallers, ThreadStartedUnderA53BitControlWord) {
  constexpr uint16_t kCw53 = 0x027f;
  const std::vector<float> x = FloatArgs(9000);
  std::vector<float> longOnThread(x.size()), shortOnThread(x.size());
  std::vector<std::vector<unsigned char>> onThread, here;
  std::vector<uint16_t> cwAfter;
  const auto& exports = qmtvm::Exports();
  auto callAll = [&](std::vector<std::vector<unsigned char>>& out) {
    const std::vector<double> d = DoubleArgs(24);
    for (const auto& e : exports) {
      std::vector<unsigned char> src(24 * 16), dst(2 * 24 * 16, 0);
      for (size_t i = 0; i < src.size(); ++i)
        src[i] = reinterpret_cast<const unsigned char*>(d.data())[i % (24 * 8)];
      qmtvm::Call(e, src.data(), src.data(), dst.data(), dst.data() + 24 * 16, src.data(), 24);
      out.push_back(dst);
      cwAfter.push_back(qmt::ReadX87ControlWord());
    }
  };
  const uint16_t saved = qmt::ReadX87ControlWord();
  qmt::WriteX87ControlWord(kCw53);
  std::thread worker([&] {
    EXPECT_EQ(qmt::ReadX87ControlWord(), kCw53) << "the thread did not start under its creator's word";
    callAll(onThread);
    ExpSplit(x, longOnThread, 4);
    for (size_t i = 0; i < x.size(); i += 64)
      qmt::kernels::Exp_32f(x.data() + i, shortOnThread.data() + i,
                            static_cast<int32_t>(std::min<size_t>(64, x.size() - i)));
  });
  worker.join();
  callAll(here);
  qmt::WriteX87ControlWord(saved);
  for (size_t k = 0; k < exports.size(); ++k) {
    EXPECT_EQ(onThread[k], here[k]) << exports[k].name;
    EXPECT_EQ(cwAfter[k], kCw53) << exports[k].name << " on the thread";
    EXPECT_EQ(cwAfter[exports.size() + k], kCw53) << exports[k].name;
  }
  EXPECT_TRUE(SameBits(longOnThread, shortOnThread));
}

// The team's threads run a chunk under the caller's x87 control word and
// MXCSR control bits (precision, rounding, flush-to-zero,
// denormals-are-zero), and have their own back after it.
struct StateSeen {
  std::atomic<uint16_t> cw{0};
  std::atomic<uint32_t> mxcsr{0};
  std::atomic<int> chunks{0};
  std::atomic<int> mismatches{0};
};
StateSeen gSeen;
uint16_t gWantCw;
uint32_t gWantMxcsr;
Status RecordState(const float*, float*, int32_t) {
  gSeen.chunks.fetch_add(1);
  if (qmt::ReadX87ControlWord() != gWantCw || (qmt::ReadMxcsr() & ~0x3Fu) != gWantMxcsr)
    gSeen.mismatches.fetch_add(1);
  return qmt::StatusOk;
}

TEST(HostileCallers, ChunksRunUnderTheCallersControlState) {
  struct Case {
    uint16_t cw;
    uint32_t mxcsr;
  };
  const Case kCases[] = {
      {0x027f, 0x1f80},  // 53 bits
      {0x007f, 0x9fc0},  // 24 bits, FTZ and DAZ
      {0x0e7f, 0x7f80},  // 53 bits toward zero, SSE toward zero
      {0x077f, 0x3fc0},  // 64 bits downward, SSE downward, DAZ
  };
  // The team exists before, started under the usual state.
#pragma omp parallel num_threads(4)
  { asm volatile("" ::: "memory"); }
  std::vector<float> x(4000, 1.0f), y(4000);
  for (const Case& c : kCases) {
    gSeen.chunks = 0;
    gSeen.mismatches = 0;
    gWantCw = c.cw;
    gWantMxcsr = c.mxcsr;
    const uint16_t savedCw = qmt::ReadX87ControlWord();
    const uint32_t savedMxcsr = qmt::ReadMxcsr();
    qmt::WriteX87ControlWord(c.cw);
    qmt::WriteMxcsr(c.mxcsr);
    ThreadCountScope threads(4);
    qmt::Dispatch(&RecordState, 4, x.data(), y.data(), 4000);
    const uint16_t cwAfter = qmt::ReadX87ControlWord();
    const uint32_t mxcsrAfter = qmt::ReadMxcsr();
    qmt::WriteX87ControlWord(savedCw);
    qmt::WriteMxcsr(savedMxcsr);
    EXPECT_EQ(gSeen.chunks.load(), 4);
    EXPECT_EQ(gSeen.mismatches.load(), 0) << std::hex << c.cw << " " << c.mxcsr;
    EXPECT_EQ(cwAfter, c.cw);
    EXPECT_EQ(mxcsrAfter & ~0x3Fu, c.mxcsr);
    // The team's threads have their own state back.
    std::atomic<int> changed{0};
#pragma omp parallel num_threads(4)
    {
      if (qmt::ReadX87ControlWord() != savedCw || (qmt::ReadMxcsr() & ~0x3Fu) != (savedMxcsr & ~0x3Fu))
        changed.fetch_add(1);
    }
    EXPECT_EQ(changed.load(), 0) << std::hex << c.cw << " " << c.mxcsr;
  }
}

// ---- after fork() ---------------------------------------------------------------------

// The parent has a team; the child (which has only the forking thread) makes
// long split calls and compares them with short calls. A child that hangs is
// stopped by its alarm.
TEST(HostileCallers, LongCallsInAForkedChild) {
  ThreadCountScope threads(4);
  const std::vector<float> x = FloatArgs(40000);
  std::vector<float> y(x.size());
  ExpSplit(x, y, 4);  // the parent's team exists
  const std::vector<float> want = ExpInShortCalls(x);
  ASSERT_TRUE(SameBits(y, want));
  const pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    alarm(60);
    int bad = 0;
    for (int32_t n : {4, 2, 3}) {
      std::vector<float> z(x.size());
      ExpSplit(x, z, n);
      if (!SameBits(z, want)) bad |= 1;
    }
    std::vector<float> z(x.size());
    qmtsExp_32f_A24(x.data(), z.data(), static_cast<int32_t>(x.size()));
    if (!SameBits(z, want)) bad |= 2;
    _exit(bad);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a split call, 2: the export's call differed";
}

// ---- the thread count changed ------------------------------------------------------------

// Between calls: every count gives the results of short calls.
TEST(HostileCallers, ThreadCountChangedBetweenCalls) {
  const std::vector<double> x = DoubleArgs(30000);
  std::vector<double> want(x.size());
  for (size_t i = 0; i < x.size(); i += 64)
    qmtsSin_64f_A53(x.data() + i, want.data() + i, static_cast<int32_t>(std::min<size_t>(64, x.size() - i)));
  ThreadCountScope saved(1);
  for (int32_t n : {1, 2, 7, 3, 64, 1, 4, -5, 0, 16}) {
    qmtcoreSetNumThreads(n);
    EXPECT_EQ(qmtcoreGetNumThreads(), n < 1 ? 1 : n);
    std::vector<double> y(x.size());
    qmtsSin_64f_A53(x.data(), y.data(), static_cast<int32_t>(x.size()));
    EXPECT_TRUE(SameBits(y, want)) << "count " << n;
    std::vector<double> z(x.size());
    qmt::Dispatch(&qmt::kernels::Sin_64f, n < 1 ? 1 : n, x.data(), z.data(), static_cast<int32_t>(x.size()));
    EXPECT_TRUE(SameBits(z, want)) << "dispatch over " << n;
  }
}

// During calls: one thread keeps setting the count while four others make
// long calls (through the exports and split through the dispatch with the
// count they read); every call gives the results of short calls.
TEST(HostileCallers, ThreadCountChangedDuringCalls) {
  ThreadCountScope saved(qmtcoreGetNumThreads());
  const std::vector<float> x = FloatArgs(12000);
  const std::vector<float> want = ExpInShortCalls(x);
  std::atomic<bool> stop{false};
  std::thread setter([&] {
    int32_t n = 1;
    while (!stop.load()) {
      qmtcoreSetNumThreads(n);
      n = n % 6 + 1;
      std::this_thread::yield();
    }
  });
  std::atomic<int> bad{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&] {
      for (int round = 0; round < 25; ++round) {
        std::vector<float> y(x.size()), z(x.size());
        qmtsExp_32f_A24(x.data(), y.data(), static_cast<int32_t>(x.size()));
        ExpSplit(x, z, qmtcoreGetNumThreads());
        if (!SameBits(y, want) || !SameBits(z, want)) bad.fetch_add(1);
      }
    });
  for (auto& c : callers) c.join();
  stop = true;
  setter.join();
  EXPECT_EQ(bad.load(), 0);
}

// ---- the chunk layout near INT32_MAX ------------------------------------------------------

// The chunks of any length up to INT32_MAX over any count tile the array
// exactly: every chunk but the last a multiple of 4 elements, each starting
// where the previous one ended, the last ending at len; worked in 64 bits.
TEST(ChunkLayout, LengthsNearInt32Max) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const int32_t lengths[] = {kMax, kMax - 1, kMax - 3, kMax - 4, 1 << 30, (1 << 30) + 3, 2000000001, 401};
  const int32_t counts[] = {1, 2, 3, 4, 5, 7, 15, 16, 64, 100, 1000, 65537};
  for (int32_t len : lengths)
    for (int32_t n : counts) {
      if (static_cast<int64_t>(len) <= 100 * static_cast<int64_t>(n)) continue;  // never split
      const int32_t chunk = qmt::threading::ChunkLength(len, n);
      ASSERT_GE(chunk, 0);
      ASSERT_EQ(chunk % 4, 0);
      ASSERT_LE(static_cast<int64_t>(chunk) * n, static_cast<int64_t>(len));
      ASSERT_GT((static_cast<int64_t>(chunk) + 4) * n, static_cast<int64_t>(len) - 3 * n)
          << "chunk " << chunk << " far below len / n";
      int64_t next = 0;
      for (int32_t i = 0; i < n; ++i) {
        const auto span = qmt::threading::ChunkOf(len, n, chunk, i);
        ASSERT_EQ(span.offset, next) << "len " << len << " n " << n << " chunk " << i;
        ASSERT_GE(span.count, 0);
        if (i + 1 < n) {
          ASSERT_EQ(span.count, chunk);
        }
        next = static_cast<int64_t>(span.offset) + span.count;
      }
      EXPECT_EQ(next, len) << "len " << len << " n " << n;
    }
}

}  // namespace
