// The math DLL loaded, used on a team of threads, unloaded and loaded again,
// as a host that loads it on demand does. The program does not link the DLL:
// it loads it by name (the core DLL is linked, for the thread count).
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "qmtcore.h"

namespace {

int ThreadsOfThisProcess() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  int n = 0;
  if (Thread32First(snapshot, &entry)) {
    do {
      if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++n;
    } while (Thread32Next(snapshot, &entry));
  }
  CloseHandle(snapshot);
  return n;
}

using Exp = int32_t (*)(const float*, float*, int32_t);

// One long call through a freshly loaded DLL, which is then freed.
std::vector<float> LoadCallFree(const std::vector<float>& src, int* threadsDuring) {
  std::vector<float> dst(src.size());
  const HMODULE dll = LoadLibraryA("qmtvma6-5.2.dll");
  EXPECT_NE(dll, nullptr) << GetLastError();
  if (!dll) return dst;
  const auto exp =
      reinterpret_cast<Exp>(reinterpret_cast<void (*)()>(GetProcAddress(dll, "qmtsExp_32f_A24")));
  EXPECT_NE(exp, nullptr);
  if (exp) {
    EXPECT_EQ(exp(src.data(), dst.data(), static_cast<int32_t>(src.size())), 0);
  }
  *threadsDuring = ThreadsOfThisProcess();
  EXPECT_TRUE(FreeLibrary(dll));
  return dst;
}

// The OpenMP runtime's pool threads outlive the call that started them. A
// DLL freed under them would leave them in unmapped code: the DLL stays
// loaded once it has run a team, and the process goes on (and ends) sound.
TEST(UnloadAfterATeam, TheProcessGoesOnAndTheDllWorksAgain) {
  const int32_t threads = qmtcoreSetNumThreads(2);
  std::vector<float> src(1 << 20);
  for (size_t i = 0; i < src.size(); ++i) src[i] = -20.0f + 40.0f * static_cast<float>(i) / src.size();
  const int before = ThreadsOfThisProcess();
  int during = 0;
  const std::vector<float> first = LoadCallFree(src, &during);
  Sleep(100);  // time for the pool threads to wake and fall idle
  int again = 0;
  const std::vector<float> second = LoadCallFree(src, &again);
  Sleep(100);
  qmtcoreSetNumThreads(threads);
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
  EXPECT_EQ(first[src.size() / 2], 1.0f) << "exp(0)";
  if (during <= before) GTEST_SKIP() << "no call splits on this machine: no team ran";
  EXPECT_EQ(again, during) << "the second load started a second pool";
}

}  // namespace
