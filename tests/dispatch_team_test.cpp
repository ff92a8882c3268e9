// A forked call runs its chunks on a team of several threads: with four
// chunks and a thread count of 4, the chunks must meet more than one thread
// whenever the runtime can give a team of more than one (a dispatch that
// always ran a team of one would compute the same results, one chunk after
// another, and pass every test of the results).
#include <gtest/gtest.h>
#include <omp.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "threading/dispatch.h"
#include "qmtcore.h"

namespace {

using qmt::Status;

class ThreadCountScope {
 public:
  explicit ThreadCountScope(int32_t n) : saved_(threads_omp_of_n_qmt) { threads_omp_of_n_qmt = n; }
  ~ThreadCountScope() { threads_omp_of_n_qmt = saved_; }

 private:
  int32_t saved_;
};

// The threads that ran a chunk, and how many chunks ran.
struct Seen {
  std::mutex mutex;
  std::set<std::thread::id> threads;
  int chunks = 0;
  // Each chunk holds the thread a moment, so that one fast thread cannot
  // take every chunk of a team before the others start.
  void note() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
      ++chunks;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  void reset() {
    std::lock_guard<std::mutex> lock(mutex);
    threads.clear();
    chunks = 0;
  }
};
Seen gSeen;

template <class T>
Status Note1_1(const T*, T*, int32_t) { gSeen.note(); return qmt::StatusOk; }
template <class T>
Status Note2_1(const T*, const T*, T*, int32_t) { gSeen.note(); return qmt::StatusOk; }
template <class T>
Status Note1_2(const T*, T*, T*, int32_t) { gSeen.note(); return qmt::StatusOk; }
template <class T>
Status Note2_1_1(const T*, T, T*, int32_t) { gSeen.note(); return qmt::StatusOk; }

struct Routine {
  std::string name;
  std::function<Status(int32_t n, int32_t len)> run;
};

template <class T>
void Add(std::vector<Routine>& v, const std::string& letter,
         Status (*r11)(qmt::Kernel1_1<T>, int32_t, const T*, T*, int32_t),
         Status (*r21)(qmt::Kernel2_1<T>, int32_t, const T*, const T*, T*, int32_t),
         Status (*r12)(qmt::Kernel1_2<T>, int32_t, const T*, T*, T*, int32_t),
         Status (*r211)(qmt::Kernel2_1_1<T>, int32_t, const T*, T, T*, int32_t)) {
  static std::vector<T> a(4096), b(4096), d1(4096), d2(4096);
  v.push_back({"_kor" + letter + "Threading_1_1", [r11](int32_t n, int32_t len) {
                 return r11(&Note1_1<T>, n, a.data(), d1.data(), len);
               }});
  v.push_back({"_kor" + letter + "Threading_2_1", [r21](int32_t n, int32_t len) {
                 return r21(&Note2_1<T>, n, a.data(), b.data(), d1.data(), len);
               }});
  if (r12)
    v.push_back({"_kor" + letter + "Threading_1_2", [r12](int32_t n, int32_t len) {
                   return r12(&Note1_2<T>, n, a.data(), d1.data(), d2.data(), len);
                 }});
  v.push_back({"_kor" + letter + "Threading_2_1_1", [r211](int32_t n, int32_t len) {
                 return r211(&Note2_1_1<T>, n, a.data(), T{}, d1.data(), len);
               }});
}

std::vector<Routine> AllRoutines() {
  std::vector<Routine> r;
  Add<qmt32f>(r, "s", qmt::_korsThreading_1_1, qmt::_korsThreading_2_1, qmt::_korsThreading_1_2,
              qmt::_korsThreading_2_1_1);
  Add<qmt64f>(r, "d", qmt::_kordThreading_1_1, qmt::_kordThreading_2_1, qmt::_kordThreading_1_2,
              qmt::_kordThreading_2_1_1);
  Add<qmt32fc>(r, "c", qmt::_korcThreading_1_1, qmt::_korcThreading_2_1, nullptr,
               qmt::_korcThreading_2_1_1);
  Add<qmt64fc>(r, "z", qmt::_korzThreading_1_1, qmt::_korzThreading_2_1, nullptr,
               qmt::_korzThreading_2_1_1);
  return r;
}

// Whether this runtime gives a team of more than one thread to a region
// that asks for four, from where the dispatch is called.
bool RuntimeGivesATeam() {
  int team = 1;
#pragma omp parallel num_threads(4)
  {
#pragma omp single
    team = omp_get_num_threads();
  }
  return team > 1;
}

TEST(DispatchTeam, EveryRoutineRunsItsChunksOnSeveralThreads) {
  if (!RuntimeGivesATeam()) GTEST_SKIP() << "the OpenMP runtime gives no team of more than one thread";
  ThreadCountScope threads(4);
  for (const Routine& r : AllRoutines()) {
    SCOPED_TRACE(r.name);
    gSeen.reset();
    EXPECT_EQ(r.run(4, 4000), qmt::StatusOk);
    EXPECT_EQ(gSeen.chunks, 4);
    EXPECT_GT(gSeen.threads.size(), 1u);
  }
}

// The team size follows the thread count read at the fork: a count of 1
// keeps every chunk on the calling thread, even with four chunks.
TEST(DispatchTeam, ThreadCountOfOneKeepsTheCallingThread) {
  ThreadCountScope threads(1);
  for (const Routine& r : AllRoutines()) {
    SCOPED_TRACE(r.name);
    gSeen.reset();
    EXPECT_EQ(r.run(4, 4000), qmt::StatusOk);
    EXPECT_EQ(gSeen.chunks, 4);
    ASSERT_EQ(gSeen.threads.size(), 1u);
    EXPECT_EQ(*gSeen.threads.begin(), std::this_thread::get_id());
  }
}

}  // namespace
