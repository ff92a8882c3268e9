#include "differential.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "binding/threshold_caches.h"
#include "frame/fpenv.h"
#include "qmtcore.h"
#include "registry.h"
#include "threading/dispatch.h"
#include "threading/threshold.h"

namespace qmtvm::differential {
namespace {

// Reads the input as a stream of little-endian numbers; past its end it
// goes on with a generator seeded by what it read, so that long calls get
// varied elements from short inputs.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() {
    if (pos_ < size_) {
      const uint8_t b = data_[pos_++];
      state_ = state_ * 0x100000001b3ull ^ b;
      return b;
    }
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint8_t>(state_ >> 24);
  }
  uint64_t bits(int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(byte()) << (8 * i);
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  uint64_t state_ = 0xcbf29ce484222325ull;
};

// Bit patterns that most functions treat apart: zeros, infinities, quiet and
// signalling NaNs, subnormals, the extremes, one, and values near where the
// functions overflow, underflow or change method.
const uint32_t kSpecial32[] = {
    0x00000000, 0x80000000, 0x7f800000, 0xff800000, 0x7fc00000, 0xffc00000, 0x7fa00000,
    0xff800001, 0x00000001, 0x80000001, 0x007fffff, 0x807fffff, 0x00800000, 0x80800000,
    0x7f7fffff, 0xff7fffff, 0x3f800000, 0xbf800000, 0x3f000000, 0x40000000, 0x42b17218,
    0xc2aeac50, 0xc2cff1b5, 0x42c80000, 0x3f7fffff, 0x3f800001, 0x4b000000, 0x4b800000,
    0x3fc90fdb, 0x40490fdb, 0x49742400, 0x5f000000, 0x33800000, 0x39800000, 0xbf7fffff};
const uint64_t kSpecial64[] = {
    0x0000000000000000, 0x8000000000000000, 0x7ff0000000000000, 0xfff0000000000000,
    0x7ff8000000000000, 0xfff8000000000000, 0x7ff4000000000000, 0xfff0000000000001,
    0x0000000000000001, 0x8000000000000001, 0x000fffffffffffff, 0x800fffffffffffff,
    0x0010000000000000, 0x8010000000000000, 0x7fefffffffffffff, 0xffefffffffffffff,
    0x3ff0000000000000, 0xbff0000000000000, 0x3fe0000000000000, 0x4000000000000000,
    0x40862e42fefa39ef, 0xc086232bdd7abcd2, 0xc0874910d52d3051, 0x4059000000000000,
    0x3fefffffffffffff, 0x3ff0000000000001, 0x4330000000000000, 0x4340000000000000,
    0x3ff921fb54442d18, 0x400921fb54442d18, 0x41d0000000000000, 0x43e0000000000000,
    0x3e50000000000000, 0x3cb0000000000000, 0xbfefffffffffffff};

// One real part of an element: a special pattern (about three in eight),
// the special pattern's neighbour, or raw bits.
uint64_t PartBits(Reader& in, bool single) {
  const uint8_t pick = in.byte();
  if (pick < 96) {
    const uint8_t k = in.byte();
    if (single) {
      uint32_t v = kSpecial32[k % (sizeof kSpecial32 / sizeof kSpecial32[0])];
      if (pick & 1) v += (pick & 2) ? 1 : -1;
      return v;
    }
    uint64_t v = kSpecial64[k % (sizeof kSpecial64 / sizeof kSpecial64[0])];
    if (pick & 1) v += (pick & 2) ? 1 : -1;
    return v;
  }
  return in.bits(single ? 4 : 8);
}

void FillElements(Reader& in, const ExportInfo& e, uint8_t* out, int32_t count) {
  const bool single = e.single();
  const int parts = e.complex() ? 2 : 1;
  const size_t part = single ? 4 : 8;
  for (int32_t i = 0; i < count; ++i)
    for (int p = 0; p < parts; ++p) {
      const uint64_t v = PartBits(in, single);
      std::memcpy(out + (static_cast<size_t>(i) * parts + p) * part, &v, part);
    }
}

// The caller's floating-point state: every exception masked, any precision
// and rounding on the x87 unit, any rounding, flush-to-zero and
// denormals-are-zero in MXCSR.
struct CallerState {
  uint16_t cw;
  uint32_t mxcsr;
};

CallerState PickState(Reader& in) {
  const uint8_t a = in.byte();
  const uint8_t b = in.byte();
  // Most calls in the usual state, so that the elements' own paths get
  // their share.
  if ((a & 3) == 0) return {0x037f, 0x1f80};
  const uint16_t pc = (a >> 2) & 3;  // 1 is reserved; it runs as 64 bits
  const uint16_t rc = (a >> 4) & 3;
  const uint32_t mrc = b & 3;
  const uint32_t ftz = (b >> 2) & 1;
  const uint32_t daz = (b >> 3) & 1;
  return {static_cast<uint16_t>(0x007f | pc << 8 | rc << 10),
          0x1f80 | mrc << 13 | ftz << 15 | daz << 6};
}

constexpr uint16_t kDefaultCw = 0x037f;
constexpr uint32_t kDefaultMxcsr = 0x1f80;
constexpr uint32_t kMxcsrControl = 0xffc0;  // everything but the six flags

// The x87 tag word: 0xffff when every register is empty.
uint16_t X87TagWord() {
  uint8_t env[28];
  asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(env) : : "memory");
  uint16_t tag;
  std::memcpy(&tag, env + 8, 2);
  return tag;
}

struct AfterCall {
  int32_t status;
  uint16_t cw;
  uint32_t mxcsr;
  uint16_t tag;
};

// Calls the export under the caller state and reads the state back at once.
AfterCall CallUnder(const CallerState& st, const ExportInfo& e, const void* s1, const void* s2,
                    void* d1, void* d2, const void* scalar, int32_t len) {
  asm volatile("fnclex" ::: "memory");
  qmt::WriteX87ControlWord(st.cw);
  qmt::WriteMxcsr(st.mxcsr);
  AfterCall r;
  r.status = qmtvm::Call(e, s1, s2, d1, d2, scalar, len);
  r.cw = qmt::ReadX87ControlWord();
  r.mxcsr = qmt::ReadMxcsr();
  qmt::WriteX87ControlWord(kDefaultCw);
  qmt::WriteMxcsr(kDefaultMxcsr);
  r.tag = X87TagWord();
  return r;
}

constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xa5;
constexpr uint8_t kUnwrittenByte = 0x5b;

// One array with guard bytes on either side, its start moved by offset
// bytes (a multiple of 4) from a 64-byte boundary.
class GuardedArray {
 public:
  GuardedArray(size_t bytes, size_t offset)
      : bytes_(bytes), store_(2 * kGuard + 64 + bytes + 64, kGuardByte) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(store_.data()) + kGuard;
    start_ = ((base + 63) & ~uintptr_t{63}) + offset - reinterpret_cast<uintptr_t>(store_.data());
    std::memset(data(), kUnwrittenByte, bytes_);
  }
  uint8_t* data() { return store_.data() + start_; }
  size_t bytes() const { return bytes_; }
  // The first byte outside the array that changed, or -1.
  long touchedOutside() const {
    for (size_t i = 0; i < store_.size(); ++i) {
      if (i >= start_ && i < start_ + bytes_) continue;
      if (store_[i] != kGuardByte) return static_cast<long>(i) - static_cast<long>(start_);
    }
    return -1;
  }

 private:
  size_t bytes_;
  std::vector<uint8_t> store_;
  size_t start_ = 0;
};

std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char buf[4];
  for (size_t i = n; i-- > 0;) {
    std::snprintf(buf, sizeof buf, "%02x", p[i]);
    s += buf;
  }
  return s;
}

std::string StateText(const CallerState& st) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "cw %04x mxcsr %04x", st.cw, st.mxcsr);
  return buf;
}

// The length above which the export splits a call for the current thread
// count, or -1 when it never does.
int32_t SplitLength(const ExportInfo& e) {
  if (e.cls[0] == '\0') return -1;
  const int32_t threshold = qmt::binding::CachedThreshold(e.name);
  if (threshold < 0 || threshold == qmt::threading::kNeverSplit) return -1;
  return std::max<int64_t>(threshold, 100 * static_cast<int64_t>(qmtcoreGetNumThreads()));
}

}  // namespace

Outcome Check(const uint8_t* data, size_t size, bool onePerElement) {
  Outcome out;
  const auto& exports = Exports();
  if (size < 4 || exports.empty()) return out;
  Reader in(data, size);
  const ExportInfo& e = exports[in.bits(2) % exports.size()];
  out.exportName = e.name;
  const size_t es = e.elementSize();
  const CallerState state = PickState(in);

  // The first call of the export caches its threshold, which tells the
  // lengths that split.
  if (qmt::binding::CachedThreshold(e.name) == -1) {
    std::vector<uint8_t> one(2 * es + 64, 0);
    qmtvm::Call(e, one.data(), one.data(), one.data() + 32, one.data() + 32, one.data(), 1);
  }
  const uint8_t mode = in.byte();
  int32_t len;
  const int32_t split = SplitLength(e);
  if ((mode & 7) == 7 && split > 0 && split < (1 << 17)) {
    len = split + 1 + static_cast<int32_t>(in.bits(2) % 1000);
  } else if ((mode & 7) >= 4) {
    len = static_cast<int32_t>(in.bits(2) % 3001);
  } else {
    len = static_cast<int32_t>(in.byte() % 65);
  }
  out.length = len;
  const bool inPlace = (mode >> 3) & 1;
  const int inPlaceWhich = (mode >> 4) & 1;  // which source, or which destination

  const int sources = e.sources();
  const int dests = e.destinations();
  const size_t bytes = static_cast<size_t>(len) * es;
  std::vector<uint8_t> src[2];
  for (int k = 0; k < sources; ++k) {
    src[k].resize(bytes + 1);
    FillElements(in, e, src[k].data(), len);
  }
  std::vector<uint8_t> scalar(es + 1, 0);
  if (e.shape == Shape::S2_1_1) FillElements(in, e, scalar.data(), 1);
  size_t offsets[4];
  for (auto& o : offsets) o = 4 * (in.byte() % 16);

  char head[256];
  std::snprintf(head, sizeof head, "%s len %d %s", e.name, len, StateText(state).c_str());
  auto fail = [&](const std::string& what) {
    out.failure = std::string(head) + ": " + what;
    return out;
  };

  // ---- the call out of place, over guarded arrays ----
  std::vector<GuardedArray> arrays;
  arrays.reserve(4);
  for (int k = 0; k < sources; ++k) {
    arrays.emplace_back(bytes, offsets[k]);
    std::memcpy(arrays.back().data(), src[k].data(), bytes);
  }
  for (int k = 0; k < dests; ++k) arrays.emplace_back(bytes, offsets[2 + k]);
  uint8_t* s1 = arrays[0].data();
  uint8_t* s2 = sources == 2 ? arrays[1].data() : nullptr;
  uint8_t* d1 = arrays[sources].data();
  uint8_t* d2 = dests == 2 ? arrays[sources + 1].data() : nullptr;
  const AfterCall main = CallUnder(state, e, s1, s2, d1, d2, scalar.data(), len);
  out.ran = true;

  auto stateBack = [&](const AfterCall& r, const char* which) -> std::string {
    char buf[160];
    if (r.cw != state.cw) {
      std::snprintf(buf, sizeof buf, "%s: control word %04x after the call", which, r.cw);
      return buf;
    }
    if ((r.mxcsr & kMxcsrControl) != (state.mxcsr & kMxcsrControl)) {
      std::snprintf(buf, sizeof buf, "%s: MXCSR %04x after the call", which, r.mxcsr);
      return buf;
    }
    if (r.tag != 0xffff) {
      std::snprintf(buf, sizeof buf, "%s: x87 tag word %04x after the call", which, r.tag);
      return buf;
    }
    return "";
  };
  if (std::string s = stateBack(main, "out of place"); !s.empty()) return fail(s);
  for (size_t a = 0; a < arrays.size(); ++a) {
    const long at = arrays[a].touchedOutside();
    if (at != -1) return fail("byte " + std::to_string(at) + " outside array " + std::to_string(a) +
                              " written");
  }
  for (int k = 0; k < sources; ++k)
    if (std::memcmp(arrays[k].data(), src[k].data(), bytes) != 0)
      return fail("source " + std::to_string(k) + " changed");

  if (len < 1) {
    // Refused (an error), or accepted with nothing done; never a warning.
    if (main.status > 0) return fail("status " + std::to_string(main.status) + " for length 0");
    return out;
  }

  // ---- the same elements in calls of their own, under the same state ----
  // A kernel takes its elements in blocks of up to eight (SSE or AVX lanes;
  // in some a block with a special lane goes by another path as a whole) and
  // the rest one by one. A call that splits runs the kernel on each chunk,
  // its blocks counted from the chunk's start. So each group of eight, from
  // the start of the call or of its chunk, and each chunk's tail after its
  // last whole group is called alone; with onePerElement, every element.
  const bool splits = split > 0 && len > split;
  const int32_t n = splits ? qmtcoreGetNumThreads() : 1;
  const int32_t chunk = splits ? qmt::threading::ChunkLength(len, n) : len;
  const int32_t group = onePerElement ? 1 : 8;
  std::vector<int32_t> allowed;  // each chunk's last non-zero code
  for (int32_t c = 0; c < n; ++c) {
    const int32_t chunkStart = c * chunk;
    const int32_t chunkEnd = c + 1 < n ? chunkStart + chunk : len;
    int32_t last = 0;
    for (int32_t first = chunkStart; first < chunkEnd; first += group) {
      const int32_t count = chunkEnd - first >= group ? group : chunkEnd - first;
      const size_t gb = static_cast<size_t>(count) * es;
      alignas(64) uint8_t a[128], b[128], x[128], y[128];
      std::memcpy(a, src[0].data() + first * es, gb);
      if (sources == 2) std::memcpy(b, src[1].data() + first * es, gb);
      const AfterCall r = CallUnder(state, e, a, b, x, y, scalar.data(), count);
      if (r.status != 0) last = r.status;
      for (int32_t j = 0; j < count; ++j) {
        const int32_t i = first + j;
        const bool bad1 = std::memcmp(x + j * es, d1 + i * es, es) != 0;
        const bool bad2 = d2 && std::memcmp(y + j * es, d2 + i * es, es) != 0;
        if (!bad1 && !bad2) continue;
        const uint8_t* got = bad1 ? d1 + i * es : d2 + i * es;
        const uint8_t* want = bad1 ? x + j * es : y + j * es;
        return fail("element " + std::to_string(i) + " (" + Hex(src[0].data() + i * es, es) +
                    (sources == 2 ? ", " + Hex(src[1].data() + i * es, es) : std::string()) +
                    (e.shape == Shape::S2_1_1 ? " ^ " + Hex(scalar.data(), es) : std::string()) +
                    "): " + Hex(got, es) + " in the array, " + Hex(want, es) + " alone" +
                    (bad1 ? "" : " (second destination)"));
      }
    }
    if (last != 0) allowed.push_back(last);
  }

  // ---- the status rule ----
  // Unsplit: the last non-zero code. Split: each chunk's status is its last
  // non-zero code, and the call returns one of them.
  if (allowed.empty() ? main.status != 0
                      : (splits ? std::find(allowed.begin(), allowed.end(), main.status) ==
                                      allowed.end()
                                : main.status != allowed.back()))
    return fail("status " + std::to_string(main.status) + ", expected " +
                (allowed.empty() ? std::string("0") : std::to_string(allowed.back())));

  // ---- the same call in place ----
  if (inPlace) {
    GuardedArray shared(bytes, offsets[0]);
    GuardedArray other(bytes, offsets[1]);
    GuardedArray other2(bytes, offsets[2]);
    const uint8_t* p1 = nullptr;
    const uint8_t* p2 = nullptr;
    uint8_t* q1 = nullptr;
    uint8_t* q2 = nullptr;
    const uint8_t* want = d1;
    if (sources == 2) {
      // The destination over the first or the second source.
      std::memcpy(shared.data(), src[inPlaceWhich].data(), bytes);
      std::memcpy(other.data(), src[1 - inPlaceWhich].data(), bytes);
      p1 = inPlaceWhich == 0 ? shared.data() : other.data();
      p2 = inPlaceWhich == 0 ? other.data() : shared.data();
      q1 = shared.data();
    } else {
      std::memcpy(shared.data(), src[0].data(), bytes);
      p1 = shared.data();
      if (dests == 2) {
        // The first or the second destination over the source.
        q1 = inPlaceWhich == 0 ? shared.data() : other.data();
        q2 = inPlaceWhich == 0 ? other2.data() : shared.data();
      } else {
        q1 = shared.data();
      }
    }
    const AfterCall r = CallUnder(state, e, p1, p2, q1, q2, scalar.data(), len);
    if (std::string s = stateBack(r, "in place"); !s.empty()) return fail(s);
    if (r.status != main.status && !splits)
      return fail("in place: status " + std::to_string(r.status) + ", out of place " +
                  std::to_string(main.status));
    for (int32_t i = 0; i < len; ++i) {
      const bool bad1 = std::memcmp(q1 + i * es, want + i * es, es) != 0;
      const bool bad2 = q2 && std::memcmp(q2 + i * es, d2 + i * es, es) != 0;
      if (!bad1 && !bad2) continue;
      return fail(std::string("in place (") + (inPlaceWhich ? "second" : "first") +
                  "): element " + std::to_string(i) + " (" + Hex(src[0].data() + i * es, es) +
                  "): " + Hex(bad1 ? q1 + i * es : q2 + i * es, es) + ", out of place " +
                  Hex(bad1 ? want + i * es : d2 + i * es, es));
    }
    for (GuardedArray* g : {&shared, &other, &other2})
      if (g->touchedOutside() != -1) return fail("in place: byte outside an array written");
  }
  return out;
}

}  // namespace qmtvm::differential
