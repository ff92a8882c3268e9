// The export table against the shared object and the argument errors of
// every export.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "registry.h"

namespace qmtvm {
// Test names and failure messages show the export's name.
void PrintTo(const ExportInfo& e, std::ostream* os) { *os << e.name; }
}  // namespace qmtvm

namespace {

using qmtvm::ExportInfo;
using qmtvm::Exports;

#if defined(_WIN32)
// The names in the DLL's export directory, read from the loaded image. Every
// export has a name: an export reachable by ordinal only is reported as "#n".
std::set<std::string> ExportedNames() {
  std::set<std::string> names;
  HMODULE module = LoadLibraryA(QMTVM_LIBRARY_PATH);
  if (!module) return names;
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (dir.Size != 0) {
    const auto* exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* nameRvas = reinterpret_cast<const DWORD*>(base + exp->AddressOfNames);
    const auto* nameOrdinals = reinterpret_cast<const WORD*>(base + exp->AddressOfNameOrdinals);
    std::vector<bool> named(exp->NumberOfFunctions, false);
    for (DWORD i = 0; i < exp->NumberOfNames; ++i) {
      names.insert(reinterpret_cast<const char*>(base + nameRvas[i]));
      if (nameOrdinals[i] < named.size()) named[nameOrdinals[i]] = true;
    }
    const auto* functions = reinterpret_cast<const DWORD*>(base + exp->AddressOfFunctions);
    for (DWORD i = 0; i < exp->NumberOfFunctions; ++i)
      if (!named[i] && functions[i] != 0) names.insert("#" + std::to_string(exp->Base + i));
  }
  FreeLibrary(module);
  return names;
}
#else
std::set<std::string> DynamicSymbols(const std::string& flags) {
  const std::string cmd = "nm -D " + flags + " --format=posix '" QMTVM_LIBRARY_PATH "'";
  std::set<std::string> names;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return names;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    char name[400], type[8];
    if (std::sscanf(line, "%399s %7s", name, type) != 2) continue;
    std::string n = name;
    const size_t at = n.find('@');
    if (at != std::string::npos) n.resize(at);
    if (std::string(type) == "A") continue;  // the version node
    names.insert(n);
  }
  pclose(p);
  return names;
}
std::set<std::string> ExportedNames() { return DynamicSymbols("--defined-only"); }
#endif

TEST(ExportedSymbols, EqualTheTable) {
  std::set<std::string> want = {"qmtvmGetLibVersion"};
  for (const ExportInfo& e : Exports()) want.insert(e.name);
  EXPECT_EQ(want.size(), Exports().size() + 1) << "an export is listed twice";
  EXPECT_EQ(ExportedNames(), want);
}

// Guard bytes around every buffer: an argument error must leave all of
// them, and the buffers, untouched.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t bytes) : bytes_(bytes), data_(bytes + 2 * kPad, kFill) {}
  void* get() { return data_.data() + kPad; }
  bool untouched() const {
    for (unsigned char c : data_)
      if (c != kFill) return false;
    return true;
  }

 private:
  static constexpr size_t kPad = 64;
  static constexpr unsigned char kFill = 0xA5;
  size_t bytes_;
  std::vector<unsigned char> data_;
};

struct Buffers {
  explicit Buffers(size_t bytes) : s1(bytes), s2(bytes), d1(bytes), d2(bytes), scalar(16) {}
  GuardedBuffer s1, s2, d1, d2, scalar;
  bool untouched() const {
    return s1.untouched() && s2.untouched() && d1.untouched() && d2.untouched();
  }
};

// The pointers an export takes, in argument order.
enum class Ptr { Src1, Src2, Dst1, Dst2 };
std::vector<Ptr> PointersOf(const ExportInfo& e) {
  switch (e.shape) {
    case qmtvm::Shape::S1_1: return {Ptr::Src1, Ptr::Dst1};
    case qmtvm::Shape::S2_1: return {Ptr::Src1, Ptr::Src2, Ptr::Dst1};
    case qmtvm::Shape::S1_2:
    case qmtvm::Shape::Split: return {Ptr::Src1, Ptr::Dst1, Ptr::Dst2};
    case qmtvm::Shape::S2_1_1: return {Ptr::Src1, Ptr::Dst1};
  }
  return {};
}

int32_t CallWith(const ExportInfo& e, Buffers& b, std::vector<Ptr> nulls, int32_t len) {
  auto pick = [&](Ptr p, GuardedBuffer& g) -> void* {
    for (Ptr n : nulls)
      if (n == p) return nullptr;
    return g.get();
  };
  return qmtvm::Call(e, pick(Ptr::Src1, b.s1), pick(Ptr::Src2, b.s2), pick(Ptr::Dst1, b.d1),
                     pick(Ptr::Dst2, b.d2), b.scalar.get(), len);
}

class EveryExport : public ::testing::TestWithParam<ExportInfo> {};

// Rint and NearbyInt test nothing: a length below 1 computes nothing and
// returns StatusOk. Every other export reports StatusSizeError.
int32_t StatusOfLengthBelowOne(const ExportInfo& e) {
  const std::string f = e.function;
  return f == "Rint" || f == "NearbyInt" ? 0 : -6;
}

TEST_P(EveryExport, LengthBelowOneIsASizeErrorWhateverThePointers) {
  const ExportInfo& e = GetParam();
  const int32_t want = StatusOfLengthBelowOne(e);
  for (int32_t len : {0, -1, -2147483647 - 1}) {
    Buffers b(4 * e.elementSize());
    EXPECT_EQ(CallWith(e, b, {}, len), want) << e.name << " len " << len;
    EXPECT_EQ(CallWith(e, b, PointersOf(e), len), want) << e.name << " len " << len << " nulls";
    EXPECT_TRUE(b.untouched()) << e.name;
  }
}

TEST_P(EveryExport, EachNullPointerIsANullPointerError) {
  const ExportInfo& e = GetParam();
  const std::vector<Ptr> ptrs = PointersOf(e);
  for (size_t k = 0; k < ptrs.size(); ++k) {
    for (int32_t len : {1, 5}) {
      Buffers b(8 * e.elementSize());
      EXPECT_EQ(CallWith(e, b, {ptrs[k]}, len), -8) << e.name << " null argument " << k;
      EXPECT_TRUE(b.untouched()) << e.name << " null argument " << k;
    }
    // Several nulls: still -8, nothing written.
    Buffers b(8 * e.elementSize());
    std::vector<Ptr> tail(ptrs.begin() + k, ptrs.end());
    EXPECT_EQ(CallWith(e, b, tail, 3), -8) << e.name;
    EXPECT_TRUE(b.untouched()) << e.name;
  }
}

// A successful call writes exactly its elements of each destination: all
// of them, and nothing around them. The call runs twice over destinations
// filled with two different bytes; an element that the call writes holds
// the same result both times, one that it skips keeps the two fillings.
TEST_P(EveryExport, WritesOnlyItsElements) {
  const ExportInfo& e = GetParam();
  constexpr int32_t kLen = 5;
  constexpr size_t kPad = 32;
  const size_t sz = e.elementSize();
  std::vector<unsigned char> src1(kLen * sz, 0), src2(kLen * sz, 0), scalar(16, 0);
  // Sources of small positive values (1.0 in every slot of the type).
  for (int32_t i = 0; i < kLen * static_cast<int32_t>(sz / (e.single() ? 4 : 8)); ++i) {
    if (e.single()) {
      const float one = 1.0f;
      std::memcpy(&src1[i * 4], &one, 4);
      std::memcpy(&src2[i * 4], &one, 4);
    } else {
      const double one = 1.0;
      std::memcpy(&src1[i * 8], &one, 8);
      std::memcpy(&src2[i * 8], &one, 8);
    }
  }
  struct Run {
    std::vector<unsigned char> d1, d2;
  };
  auto run = [&](unsigned char fill) {
    Run r{std::vector<unsigned char>(kLen * sz + 2 * kPad, fill),
          std::vector<unsigned char>(kLen * sz + 2 * kPad, fill)};
    qmtvm::Call(e, src1.data(), src2.data(), r.d1.data() + kPad, r.d2.data() + kPad, scalar.data(),
                kLen);
    for (auto* d : {&r.d1, &r.d2}) {
      for (size_t i = 0; i < kPad; ++i) {
        EXPECT_EQ((*d)[i], fill) << e.name << " wrote before its destination";
        EXPECT_EQ((*d)[kPad + kLen * sz + i], fill) << e.name << " wrote past its destination";
      }
    }
    if (e.destinations() == 1) {
      for (size_t i = 0; i < r.d2.size(); ++i)
        EXPECT_EQ(r.d2[i], fill) << e.name << " wrote an unused pointer";
    }
    return r;
  };
  const Run a = run(0x5A), b = run(0xA5);
  for (int d = 0; d < e.destinations(); ++d) {
    const std::vector<unsigned char>& da = d ? a.d2 : a.d1;
    const std::vector<unsigned char>& db = d ? b.d2 : b.d1;
    for (int32_t i = 0; i < kLen; ++i)
      EXPECT_EQ(std::memcmp(&da[kPad + i * sz], &db[kPad + i * sz], sz), 0)
          << e.name << " left element " << i << " of destination " << d + 1 << " unwritten";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EveryExport, ::testing::ValuesIn(Exports()),
                         [](const ::testing::TestParamInfo<ExportInfo>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
