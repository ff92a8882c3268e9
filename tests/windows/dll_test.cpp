// The DLL pair as a Windows program meets it: the math DLL's import of the
// thread count is the core DLL's variable, the version record read through
// the DLL, every export called with the stack aligned to 4 bytes only (all
// that the 32-bit Windows ABI promises), and the topology probe's use of the
// affinity masks.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qmtcore.h"
#include "qmtvm.h"
#include "registry.h"
#include "threading/topology.h"

namespace {

constexpr char kMathDll[] = "qmtvma6-5.2.dll";
constexpr char kCoreDll[] = "qmtcore-5.2.dll";

// The math DLL, loaded for the life of the test program.
HMODULE MathDll() {
  static const HMODULE module = LoadLibraryA(kMathDll);
  return module;
}

template <class T>
const T* At(HMODULE module, DWORD rva) {
  return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(module) + rva);
}

// The import address table slots that `module` fills from `dll`, by name.
struct Import {
  std::string name;
  const void* const* slot;
};
std::vector<Import> ImportsFrom(HMODULE module, const char* dll) {
  std::vector<Import> imports;
  const auto* dos = At<IMAGE_DOS_HEADER>(module, 0);
  const auto* nt = At<IMAGE_NT_HEADERS>(module, dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.Size == 0) return imports;
  for (const auto* d = At<IMAGE_IMPORT_DESCRIPTOR>(module, dir.VirtualAddress); d->Name != 0; ++d) {
    if (lstrcmpiA(At<char>(module, d->Name), dll) != 0) continue;
    const auto* names = At<IMAGE_THUNK_DATA>(module, d->OriginalFirstThunk);
    const auto* slots = At<IMAGE_THUNK_DATA>(module, d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
        imports.push_back({"#" + std::to_string(IMAGE_ORDINAL(names->u1.Ordinal)),
                           reinterpret_cast<const void* const*>(&slots->u1.Function)});
      } else {
        const auto* byName = At<IMAGE_IMPORT_BY_NAME>(module, names->u1.AddressOfData);
        imports.push_back({reinterpret_cast<const char*>(byName->Name),
                           reinterpret_cast<const void* const*>(&slots->u1.Function)});
      }
    }
  }
  return imports;
}

// ---- the thread count across the DLL boundary ---------------------------------

// The math DLL reads the count through its import slot: the slot holds the
// core DLL's own variable (the one its setter writes), so a count set
// through the core DLL is the count the math DLL reads.
TEST(ThreadCountAcrossDlls, MathDllReadsTheCoreDllsVariable) {
  ASSERT_NE(MathDll(), nullptr) << GetLastError();
  const HMODULE core = GetModuleHandleA(kCoreDll);
  ASSERT_NE(core, nullptr);
  const std::vector<Import> imports = ImportsFrom(MathDll(), kCoreDll);
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_EQ(imports[0].name, "threads_omp_of_n_qmt");
  const auto* seen = static_cast<const volatile int32_t*>(*imports[0].slot);
  EXPECT_EQ(seen, reinterpret_cast<const int32_t*>(GetProcAddress(core, "threads_omp_of_n_qmt")));
  EXPECT_EQ(seen, &threads_omp_of_n_qmt);

  const int32_t before = qmtcoreGetNumThreads();
  EXPECT_GE(before, 1);
  EXPECT_EQ(*seen, before);
  for (int32_t n : {3, 1, 7}) {
    qmtcoreSetNumThreads(n);
    EXPECT_EQ(*seen, n);
  }
  qmtcoreSetNumThreads(0);
  EXPECT_EQ(*seen, 1) << "a count below 1 is taken as 1";
  qmtcoreSetNumThreads(before);
  EXPECT_EQ(*seen, before);
}

// The default count is the number of processors in the process's affinity
// mask.
TEST(ThreadCountAcrossDlls, DefaultIsTheProcessorsOfTheProcessMask) {
  DWORD_PTR process = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  int32_t n = 0;
  for (DWORD_PTR m = process; m != 0; m &= m - 1) ++n;
  EXPECT_EQ(qmtcoreGetNumThreads(), n);
}

// ---- the version record through the DLL ------------------------------------------

TEST(VersionRecordThroughTheDll, TextsAndNumbers) {
  ASSERT_NE(MathDll(), nullptr);
  using Query = const QmtLibraryVersion* (*)();
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void (*)()>(GetProcAddress(MathDll(), "qmtvmGetLibVersion")));
  ASSERT_NE(query, nullptr);
  const QmtLibraryVersion* v = query();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v, query()) << "the same record on every call";
  EXPECT_EQ(v->major, 5);
  EXPECT_EQ(v->minor, 2);
  EXPECT_EQ(v->buildMajor, 108);
  EXPECT_EQ(v->buildMinor, 346);
  EXPECT_EQ(std::memcmp(v->cpuVariant, "a6\0\0", 4), 0);
  EXPECT_STREQ(v->libraryName, "qmtvma6-5.2.dll");
  EXPECT_STREQ(v->versionText, "5.2");
  EXPECT_STREQ(v->buildDate, "Apr  4 2007");

  // The name is that of the DLL the loader found.
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(MathDll(), path, sizeof path);
  ASSERT_GT(length, 0u);
  const std::string file(path, length);
  EXPECT_EQ(file.substr(file.find_last_of("\\/") + 1), v->libraryName);

  // The record and its texts lie in the DLL's read-only data.
  for (const void* p : {static_cast<const void*>(v), static_cast<const void*>(v->libraryName),
                        static_cast<const void*>(v->versionText),
                        static_cast<const void*>(v->buildDate)}) {
    MEMORY_BASIC_INFORMATION info;
    ASSERT_NE(VirtualQuery(p, &info, sizeof info), 0u);
    EXPECT_EQ(info.AllocationBase, static_cast<void*>(MathDll()));
    EXPECT_EQ(info.Protect & 0xFF, static_cast<DWORD>(PAGE_READONLY)) << std::hex << info.Protect;
  }
}

// ---- the stack aligned to 4 bytes --------------------------------------------------

// Calls fn with the `count` 32-bit argument words at args, which start
// `offset` bytes below a 16-byte boundary: offset 0 is the alignment that
// GCC's i386 code keeps (16 bytes at the call), 4, 8 and 12 the others that
// a 32-bit Windows caller may give. Returns EAX.
extern "C" int32_t CallWithStackOffset(void (*fn)(), const uint32_t* args, uint32_t count,
                                       uint32_t offset) asm("qmt_call_with_stack_offset");
asm(R"(
  .text
  .globl qmt_call_with_stack_offset
qmt_call_with_stack_offset:
  pushl %ebp
  movl %esp, %ebp
  pushl %esi
  pushl %edi
  movl 16(%ebp), %ecx      # count
  movl 12(%ebp), %esi      # args
  leal (,%ecx,4), %eax
  subl %eax, %esp
  andl $-16, %esp
  subl 20(%ebp), %esp      # offset
  movl %esp, %edi
  cld
  rep movsl
  call *8(%ebp)
  leal -8(%ebp), %esp
  popl %edi
  popl %esi
  popl %ebp
  ret
)");

// The argument words of an export's call, in the order of its shape.
std::vector<uint32_t> ArgumentWords(const qmtvm::ExportInfo& e, const void* src1, const void* src2,
                                    void* dst1, void* dst2, const void* scalar, int32_t len) {
  auto word = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
  std::vector<uint32_t> w;
  switch (e.shape) {
    case qmtvm::Shape::S1_1: w = {word(src1), word(dst1)}; break;
    case qmtvm::Shape::S2_1: w = {word(src1), word(src2), word(dst1)}; break;
    case qmtvm::Shape::S1_2:
    case qmtvm::Shape::Split: w = {word(src1), word(dst1), word(dst2)}; break;
    case qmtvm::Shape::S2_1_1: {
      // The exponent by value: one element of the export's type.
      w = {word(src1)};
      uint32_t parts[4];
      std::memcpy(parts, scalar, e.elementSize());
      for (size_t i = 0; i < e.elementSize() / 4; ++i) w.push_back(parts[i]);
      w.push_back(word(dst1));
      break;
    }
  }
  w.push_back(static_cast<uint32_t>(len));
  return w;
}

// Ordinary values and special ones, in every slot of the element type.
template <class T>
void Fill(std::vector<unsigned char>& bytes, T first) {
  const T values[] = {first, T(0.75), T(-1.5), T(2.0), T(1e-3), T(-0.0), T(30.0), T(0.125), T(-7.0),
                      T(1e30), T(0.3)};
  const size_t n = bytes.size() / sizeof(T);
  for (size_t i = 0; i < n; ++i) {
    const T v = values[i % (sizeof values / sizeof values[0])];
    std::memcpy(&bytes[i * sizeof(T)], &v, sizeof(T));
  }
}

// Every export, called through the DLL with the stack at each 4-byte
// alignment, gives the bits and status of the call at the ABI's 16 bytes. A
// kernel that kept SSE values on a stack it took to be 16-byte aligned would
// fault (or read shifted slots) at the other three.
TEST(StackAlignedToFourBytes, EveryExportGivesTheSameResults) {
  ASSERT_NE(MathDll(), nullptr);
  constexpr int32_t kLen = 11;
  for (const qmtvm::ExportInfo& e : qmtvm::Exports()) {
    const auto fn = reinterpret_cast<void (*)()>(GetProcAddress(MathDll(), e.name));
    ASSERT_NE(fn, nullptr) << e.name;
    const size_t bytes = kLen * e.elementSize();
    std::vector<unsigned char> src1(bytes), src2(bytes), scalar(16);
    if (e.single()) {
      Fill<float>(src1, 0.5f);
      Fill<float>(src2, 1.25f);
      Fill<float>(scalar, 1.5f);
    } else {
      Fill<double>(src1, 0.5);
      Fill<double>(src2, 1.25);
      Fill<double>(scalar, 1.5);
    }
    struct Result {
      int32_t status;
      std::vector<unsigned char> d1, d2;
    };
    auto run = [&](uint32_t offset) {
      Result r{0, std::vector<unsigned char>(bytes, 0xA5), std::vector<unsigned char>(bytes, 0xA5)};
      const std::vector<uint32_t> args =
          ArgumentWords(e, src1.data(), src2.data(), r.d1.data(), r.d2.data(), scalar.data(), kLen);
      r.status = CallWithStackOffset(fn, args.data(), static_cast<uint32_t>(args.size()), offset);
      return r;
    };
    const Result aligned = run(0);
    for (uint32_t offset : {4u, 8u, 12u}) {
      const Result r = run(offset);
      EXPECT_EQ(r.status, aligned.status) << e.name << " offset " << offset;
      EXPECT_TRUE(r.d1 == aligned.d1 && r.d2 == aligned.d2) << e.name << " offset " << offset;
    }
  }
}

// ---- the topology probe and the affinity masks ----------------------------------------

DWORD_PTR ProcessMask() {
  DWORD_PTR process = 0, system = 0;
  EXPECT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  return process;
}

// The probe visits every processor of the process's mask by pinning the
// calling thread alone: afterwards the thread has the mask it had chosen
// before (here one processor), and the process's mask is unchanged.
TEST(TopologyProbeOnWindows, PinsOnlyTheCallingThreadAndRestoresItsMask) {
  const DWORD_PTR process = ProcessMask();
  ASSERT_NE(process, 0u);
  const HANDLE thread = GetCurrentThread();
  // The thread's own choice: the highest processor of the process's mask.
  DWORD_PTR own = DWORD_PTR{1} << (8 * sizeof(DWORD_PTR) - 1);
  while ((own & process) == 0) own >>= 1;
  ASSERT_NE(SetThreadAffinityMask(thread, own), 0u);

  const qmt::threading::Topology t = qmt::threading::RunTopologyProbe(qmt::threading::NativePlatform());

  EXPECT_EQ(SetThreadAffinityMask(thread, process), own) << "the probe left the thread another mask";
  EXPECT_EQ(ProcessMask(), process);
  int processors = 0;
  for (DWORD_PTR m = process; m != 0; m &= m - 1) ++processors;
  int regs[4];
  asm volatile("cpuid" : "=a"(regs[0]), "=b"(regs[1]), "=c"(regs[2]), "=d"(regs[3]) : "a"(0), "c"(0));
  char vendor[13] = {};
  std::memcpy(vendor + 0, &regs[1], 4);
  std::memcpy(vendor + 4, &regs[3], 4);
  std::memcpy(vendor + 8, &regs[2], 4);
  std::printf("expected vendor '%s', found '%s'; %d processors in the process mask; probe: %d "
              "packages, %d cores, %d logical, baseEstimate %.6f\n",
              qmt::threading::ExpectedVendor(), vendor, processors, t.packageCount, t.coreCount,
              t.logicalCount, t.baseEstimate);
  if (std::strcmp(vendor, qmt::threading::ExpectedVendor()) != 0) {
    EXPECT_EQ(t.baseEstimate, -1.0f);
    return;
  }
  EXPECT_EQ(t.logicalCount, processors);
  EXPECT_LE(t.coreCount, t.logicalCount);
  EXPECT_LE(t.packageCount, t.coreCount);
  if (processors > 1)
    EXPECT_GT(t.baseEstimate, 0.0f);
  else
    EXPECT_EQ(t.baseEstimate, -1.0f);
}

}  // namespace
