// qmtvm_same OLD.so NEW.so [options] EXPORT-PATTERN...
//
// Compares two builds of the library export by export: the same inputs go
// to both, and every result bit (NaN payloads included), every status and
// the IEEE exception flags that each call leaves must agree. It is the proof
// that a faster kernel computes what the old one did.
//
// Inputs: every one of the 2^32 float bit patterns for a 32f export with one
// source (shapes 1_1, 1_2 and split); for every other export a set of
// special values crossed with each other and `--random N` drawn inputs
// (random bit patterns, ordinary magnitudes, integers and halves, values
// next to the specials); the 32f one-source exports take those too, since
// the sweep's neighbours are all alike. Calls go by chunks of up to 1024 elements, a chunk
// in sixteen cut at random lengths 1..17, so that block tails are exercised
// too. Flags are compared per call; a chunk that differs is called again
// element by element to name the inputs. Both libraries are opened with
// RTLD_DEEPBIND, so that each binds its own symbols.
#include <dlfcn.h>
#include <fenv.h>
#include <fnmatch.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qmtvm.h"

namespace {

enum Type { T_32f, T_64f, T_32fc, T_64fc };
enum Shape { S_1_1, S_2_1, S_1_2, S_2_1_1, S_split };

struct Row {
  const char* name;
  Type type;
  Shape shape;
};

#define STR(x) #x
#define QMT_EXPORT(fn, ty, cls, shape, guard, kernel) {STR(qmts##fn##_##ty##_##cls), T_##ty, S_##shape},
#define QMT_EXPORT_NOCLASS(fn, ty, shape, kernel) {STR(qmts##fn##_##ty), T_##ty, S_##shape},
const Row kRows[] = {
#include "qmtvm_exports.h"
};
#undef QMT_EXPORT
#undef QMT_EXPORT_NOCLASS

constexpr int kFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INEXACT;
constexpr int32_t kChunk = 1024;

// One element as raw words: a real export uses the first word (the low 32
// bits for floats), a complex one both.
struct Elem {
  uint64_t w[2];
};

size_t PartBytes(Type t) { return t == T_32f || t == T_32fc ? 4 : 8; }
int Parts(Type t) { return t == T_32fc || t == T_64fc ? 2 : 1; }
size_t ElemBytes(Type t) { return PartBytes(t) * Parts(t); }

// Packs elements into the export's array layout and back.
void Pack(Type t, const Elem* e, int32_t n, unsigned char* out) {
  const size_t pb = PartBytes(t);
  const int parts = Parts(t);
  for (int32_t i = 0; i < n; ++i)
    for (int p = 0; p < parts; ++p) {
      if (pb == 4) {
        const uint32_t v = static_cast<uint32_t>(e[i].w[p]);
        std::memcpy(out + (i * parts + p) * pb, &v, 4);
      } else {
        std::memcpy(out + (i * parts + p) * pb, &e[i].w[p], 8);
      }
    }
}

std::string Hex(Type t, const unsigned char* p) {
  char buf[64];
  const size_t pb = PartBytes(t);
  std::string s;
  for (int k = 0; k < Parts(t); ++k) {
    if (k) s += ",";
    if (pb == 4) {
      uint32_t v;
      std::memcpy(&v, p + 4 * k, 4);
      std::snprintf(buf, sizeof buf, "0x%08" PRIx32, v);
    } else {
      uint64_t v;
      std::memcpy(&v, p + 8 * k, 8);
      std::snprintf(buf, sizeof buf, "0x%016" PRIx64, v);
    }
    s += buf;
  }
  return s;
}

std::string FlagText(int f) {
  std::string s;
  if (f & FE_INVALID) s += "I";
  if (f & FE_DIVBYZERO) s += "Z";
  if (f & FE_OVERFLOW) s += "O";
  if (f & FE_UNDERFLOW) s += "U";
  if (f & FE_INEXACT) s += "P";
  return s.empty() ? "-" : s;
}

// The result of one call: output bytes, status, flags.
struct Outcome {
  std::vector<unsigned char> d1, d2;
  int32_t status = 0;
  int flags = 0;
  bool operator==(const Outcome& o) const {
    return status == o.status && flags == o.flags && d1 == o.d1 && d2 == o.d2;
  }
};

class Library {
 public:
  Library(const char* path) {
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!handle_) {
      std::fprintf(stderr, "qmtvm_same: cannot open %s: %s\n", path, dlerror());
      std::exit(2);
    }
    // Every call runs on the calling thread: the thread count is the core's,
    // which both libraries share by its soname.
    if (auto set = reinterpret_cast<int32_t (*)(int32_t)>(dlsym(handle_, "qmtcoreSetNumThreads")))
      set(1);
  }
  void* find(const char* name) const { return dlsym(handle_, name); }

 private:
  void* handle_;
};

// Calls `fn` of the row's shape on packed sources.
Outcome Call(const Row& r, void* fn, const unsigned char* s1, const unsigned char* s2,
             const unsigned char* scalar, int32_t n) {
  Outcome o;
  const size_t bytes = ElemBytes(r.type) * n;
  o.d1.assign(bytes, 0xA5);
  if (r.shape == S_1_2 || r.shape == S_split) o.d2.assign(bytes, 0x5A);
  std::feclearexcept(kFlags);
  using V = void;
  switch (r.shape) {
    case S_1_1:
      o.status = reinterpret_cast<int32_t (*)(const V*, V*, int32_t)>(fn)(s1, o.d1.data(), n);
      break;
    case S_2_1:
      o.status = reinterpret_cast<int32_t (*)(const V*, const V*, V*, int32_t)>(fn)(
          s1, s2, o.d1.data(), n);
      break;
    case S_1_2:
    case S_split:
      o.status = reinterpret_cast<int32_t (*)(const V*, V*, V*, int32_t)>(fn)(
          s1, o.d1.data(), o.d2.data(), n);
      break;
    case S_2_1_1:
      // The exponent goes by value: call through the element type.
      switch (r.type) {
        case T_32f: {
          float e;
          std::memcpy(&e, scalar, 4);
          o.status = reinterpret_cast<int32_t (*)(const V*, float, V*, int32_t)>(fn)(
              s1, e, o.d1.data(), n);
          break;
        }
        case T_64f: {
          double e;
          std::memcpy(&e, scalar, 8);
          o.status = reinterpret_cast<int32_t (*)(const V*, double, V*, int32_t)>(fn)(
              s1, e, o.d1.data(), n);
          break;
        }
        case T_32fc: {
          qmt32fc e;
          std::memcpy(&e, scalar, sizeof e);
          o.status = reinterpret_cast<int32_t (*)(const V*, qmt32fc, V*, int32_t)>(fn)(
              s1, e, o.d1.data(), n);
          break;
        }
        case T_64fc: {
          qmt64fc e;
          std::memcpy(&e, scalar, sizeof e);
          o.status = reinterpret_cast<int32_t (*)(const V*, qmt64fc, V*, int32_t)>(fn)(
              s1, e, o.d1.data(), n);
          break;
        }
      }
      break;
  }
  o.flags = std::fetestexcept(kFlags);
  std::feclearexcept(kFlags);
  return o;
}

// ---- inputs -----------------------------------------------------------------

std::vector<uint64_t> Specials(bool single) {
  std::vector<double> v = {0.0, 1.0, 0.5, 2.0, 3.0, 10.0, 0.1, 100.5, 1e10, 1e-10, 1e300, 1e-300,
                            std::numeric_limits<double>::infinity()};
  std::vector<uint64_t> out;
  auto add = [&](uint64_t b) {
    out.push_back(b);
    out.push_back(b ^ (single ? 0x80000000ull : 0x8000000000000000ull));
  };
  for (double d : v) {
    if (single) {
      const float f = static_cast<float>(d);
      uint32_t b;
      std::memcpy(&b, &f, 4);
      add(b);
    } else {
      uint64_t b;
      std::memcpy(&b, &d, 8);
      add(b);
    }
  }
  if (single) {
    for (uint32_t b : {0x7FC00000u, 0x7FA00000u, 0x7FC12345u, 0x00800000u, 0x00000001u, 0x007FFFFFu,
                       0x7F7FFFFFu, 0x34000000u, 0x3F7FFFFFu, 0x3F800001u, 0x4B000000u, 0x4B7FFFFFu,
                       0x3EFFFFFFu, 0x42B17218u, 0xC2CFF1B5u})
      add(b);
  } else {
    for (uint64_t b : {0x7FF8000000000000ull, 0x7FF4000000000000ull, 0x7FF8000000012345ull,
                       0x0010000000000000ull, 0x0000000000000001ull, 0x000FFFFFFFFFFFFFull,
                       0x7FEFFFFFFFFFFFFFull, 0x3CB0000000000000ull, 0x3FEFFFFFFFFFFFFFull,
                       0x3FF0000000000001ull, 0x4330000000000000ull, 0x433FFFFFFFFFFFFFull,
                       0x3FDFFFFFFFFFFFFFull, 0x40862E42FEFA39EFull, 0xC086232BDD7ABCD2ull})
      add(b);
  }
  return out;
}

// One drawn value as the bits of a float (low word) or a double.
class Draw {
 public:
  Draw(bool single, uint64_t seed) : single_(single), rng_(seed), specials_(Specials(single)) {}

  uint64_t next() {
    const uint32_t kind = rng_() % 16;
    if (kind < 5) return bits();  // any pattern, NaNs and subnormals included
    if (kind < 10) return value(Magnitude());
    if (kind < 12) return value(std::ldexp(static_cast<double>(rng_() % 4096), -int(rng_() % 3)) *
                                (rng_() & 1 ? -1 : 1));  // integers, halves, quarters
    if (kind < 14) {  // next to a special: a few ulps away
      const uint64_t s = specials_[rng_() % specials_.size()];
      const int64_t step = static_cast<int64_t>(rng_() % 9) - 4;
      return single_ ? static_cast<uint32_t>(s + step) : s + step;
    }
    return specials_[rng_() % specials_.size()];
  }
  const std::vector<uint64_t>& specials() const { return specials_; }

 private:
  uint64_t bits() { return single_ ? static_cast<uint32_t>(rng_()) : rng_(); }
  // Log-uniform over the ordinary magnitudes 2^-30 .. 2^30, either sign.
  double Magnitude() {
    std::uniform_real_distribution<double> u(-30.0, 30.0);
    const double m = std::exp2(u(rng_));
    return rng_() & 1 ? -m : m;
  }
  uint64_t value(double d) {
    if (single_) {
      const float f = static_cast<float>(d);
      uint32_t b;
      std::memcpy(&b, &f, 4);
      return b;
    }
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
  }
  bool single_;
  std::mt19937_64 rng_;
  std::vector<uint64_t> specials_;
};

// ---- comparison -------------------------------------------------------------

struct Report {
  std::mutex mutex;
  uint64_t compared = 0;
  uint64_t differing = 0;
  int printed = 0;
};

// Compares one chunk; on a difference calls element by element to name it.
void CompareChunk(const Row& r, void* fOld, void* fNew, const std::vector<Elem>& a,
                  const std::vector<Elem>& b, const Elem& scalar, Report& rep) {
  const int32_t n = static_cast<int32_t>(a.size());
  const size_t eb = ElemBytes(r.type);
  std::vector<unsigned char> s1(eb * n), s2(eb * n), sc(eb);
  Pack(r.type, a.data(), n, s1.data());
  if (r.shape == S_2_1) Pack(r.type, b.data(), n, s2.data());
  Pack(r.type, &scalar, 1, sc.data());
  const Outcome oOld = Call(r, fOld, s1.data(), s2.data(), sc.data(), n);
  const Outcome oNew = Call(r, fNew, s1.data(), s2.data(), sc.data(), n);
  uint64_t diffs = 0;
  std::vector<std::string> lines;
  if (!(oOld == oNew)) {
    for (int32_t i = 0; i < n; ++i) {
      const unsigned char* p1 = s1.data() + eb * i;
      const unsigned char* p2 = s2.data() + eb * i;
      const Outcome eOld = Call(r, fOld, p1, p2, sc.data(), 1);
      const Outcome eNew = Call(r, fNew, p1, p2, sc.data(), 1);
      if (eOld == eNew) continue;
      ++diffs;
      if (lines.size() < 4) {
        std::string l = "  input " + Hex(r.type, p1);
        if (r.shape == S_2_1) l += " " + Hex(r.type, p2);
        if (r.shape == S_2_1_1) l += " exponent " + Hex(r.type, sc.data());
        l += ": old " + Hex(r.type, eOld.d1.data());
        if (!eOld.d2.empty()) l += " " + Hex(r.type, eOld.d2.data());
        l += " status " + std::to_string(eOld.status) + " flags " + FlagText(eOld.flags);
        l += " | new " + Hex(r.type, eNew.d1.data());
        if (!eNew.d2.empty()) l += " " + Hex(r.type, eNew.d2.data());
        l += " status " + std::to_string(eNew.status) + " flags " + FlagText(eNew.flags);
        lines.push_back(l);
      }
    }
    if (diffs == 0) {
      // Each element alone agrees: the difference depends on the neighbours
      // in the call (a block rule), or lies in the call's status or flags.
      ++diffs;
      std::string l = "  a call of " + std::to_string(n) + " elements from input " +
                      Hex(r.type, s1.data()) + ", each alone the same:";
      int32_t at = -1;
      for (int32_t i = 0; i < n && at < 0; ++i)
        if (std::memcmp(oOld.d1.data() + eb * i, oNew.d1.data() + eb * i, eb) != 0 ||
            (!oOld.d2.empty() && std::memcmp(oOld.d2.data() + eb * i, oNew.d2.data() + eb * i, eb)))
          at = i;
      if (at >= 0)
        l += " element " + std::to_string(at) + " (input " + Hex(r.type, s1.data() + eb * at) +
             ") old " + Hex(r.type, oOld.d1.data() + eb * at) + " new " +
             Hex(r.type, oNew.d1.data() + eb * at) + ";";
      l += " status " + std::to_string(oOld.status) + "/" + std::to_string(oNew.status) + ", flags " +
           FlagText(oOld.flags) + "/" + FlagText(oNew.flags) + " (old/new)";
      lines.push_back(l);
    }
  }
  std::lock_guard<std::mutex> lock(rep.mutex);
  rep.compared += n;
  rep.differing += diffs;
  for (const std::string& l : lines)
    if (rep.printed < 12) {
      std::printf("%s\n", l.c_str());
      ++rep.printed;
    }
}

// Splits a chunk at random lengths 1..17 one time in sixteen (b as long as a).
template <class F>
void ByPieces(std::mt19937_64& rng, const std::vector<Elem>& a, const std::vector<Elem>& b, F&& f) {
  if (rng() % 16 != 0) {
    f(a, b);
    return;
  }
  for (size_t i = 0; i < a.size();) {
    const size_t len = std::min<size_t>(a.size() - i, 1 + rng() % 17);
    const std::vector<Elem> pa(a.begin() + i, a.begin() + i + len);
    const std::vector<Elem> pb(b.begin() + i, b.begin() + i + len);
    f(pa, pb);
    i += len;
  }
}

bool OneSource32f(const Row& r) {
  return r.type == T_32f && (r.shape == S_1_1 || r.shape == S_1_2 || r.shape == S_split);
}

struct Options {
  int jobs = 4;
  uint64_t random = 100000000;
  bool exhaustive = true;  // 2^32 inputs for the 32f one-source exports
  uint64_t seed = 1;
};

// Every float bit pattern, in chunks handed out to the threads.
void Exhaustive(const Row& r, void* fOld, void* fNew, const Options& opt, Report& rep) {
  std::atomic<uint64_t> next{0};
  const uint64_t total = uint64_t{1} << 32;
  auto work = [&](int t) {
    std::mt19937_64 rng(opt.seed + t);
    std::vector<Elem> a(kChunk), none;
    for (;;) {
      const uint64_t start = next.fetch_add(uint64_t{1} << 20);
      if (start >= total) break;
      for (uint64_t c = start; c < start + (uint64_t{1} << 20); c += kChunk) {
        for (int32_t i = 0; i < kChunk; ++i) a[i].w[0] = a[i].w[1] = c + i;
        ByPieces(rng, a, a, [&](const std::vector<Elem>& x, const std::vector<Elem>&) {
          CompareChunk(r, fOld, fNew, x, none, Elem{}, rep);
        });
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < opt.jobs; ++t) threads.emplace_back(work, t);
  for (auto& th : threads) th.join();
}

// Specials crossed with each other, then drawn inputs.
void Drawn(const Row& r, void* fOld, void* fNew, const Options& opt, Report& rep) {
  const bool single = PartBytes(r.type) == 4;
  const int parts = Parts(r.type);
  const std::vector<uint64_t> sp = Specials(single);

  // The exponents of 2_1_1: every special and a few drawn values.
  std::vector<Elem> scalars;
  if (r.shape == S_2_1_1) {
    Draw d(single, opt.seed * 7919);
    for (uint64_t s : sp) scalars.push_back(Elem{{s, parts == 2 ? 0 : s}});
    if (parts == 2)
      for (uint64_t s : sp) scalars.push_back(Elem{{sp[2], s}});
    for (int i = 0; i < 32; ++i) scalars.push_back(Elem{{d.next(), d.next()}});
  } else {
    scalars.push_back(Elem{{0, 0}});
  }

  // The cross of the specials: both sources, or both parts, or one value.
  std::vector<Elem> crossA, crossB;
  for (uint64_t x : sp)
    for (uint64_t y : sp) {
      if (r.shape == S_2_1 && parts == 1) {
        crossA.push_back(Elem{{x, 0}});
        crossB.push_back(Elem{{y, 0}});
      } else if (parts == 2) {
        crossA.push_back(Elem{{x, y}});
        crossB.push_back(Elem{{y, x}});
      }
    }
  if (crossA.empty())
    for (uint64_t x : sp) crossA.push_back(Elem{{x, x}}), crossB.push_back(Elem{{x, x}});
  for (const Elem& s : scalars)
    for (size_t i = 0; i < crossA.size(); i += kChunk) {
      const size_t e = std::min(crossA.size(), i + kChunk);
      std::vector<Elem> a(crossA.begin() + i, crossA.begin() + e);
      std::vector<Elem> b(crossB.begin() + i, crossB.begin() + e);
      CompareChunk(r, fOld, fNew, a, b, s, rep);
    }

  const uint64_t perScalar = std::max<uint64_t>(kChunk, opt.random / scalars.size());
  std::atomic<uint64_t> next{0};
  const uint64_t chunks = (perScalar + kChunk - 1) / kChunk * scalars.size();
  auto work = [&](int t) {
    std::mt19937_64 rng(opt.seed * 104729 + t);
    Draw d(single, opt.seed * 1000003 + t);
    std::vector<Elem> a(kChunk), b(kChunk);
    for (;;) {
      const uint64_t c = next.fetch_add(1);
      if (c >= chunks) break;
      const Elem& s = scalars[c % scalars.size()];
      for (int32_t i = 0; i < kChunk; ++i) {
        a[i] = Elem{{d.next(), parts == 2 ? d.next() : 0}};
        b[i] = Elem{{d.next(), parts == 2 ? d.next() : 0}};
      }
      ByPieces(rng, a, b, [&](const std::vector<Elem>& x, const std::vector<Elem>& y) {
        CompareChunk(r, fOld, fNew, x, y, s, rep);
      });
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < opt.jobs; ++t) threads.emplace_back(work, t);
  for (auto& th : threads) th.join();
}

int Usage() {
  std::fprintf(stderr,
               "usage: qmtvm_same OLD.so NEW.so [--jobs N] [--random N] [--no-exhaustive] "
               "[--seed S] EXPORT-PATTERN...\n"
               "  compares every listed export of two builds of the library: result bits,\n"
               "  statuses and IEEE flags. A pattern is a shell pattern (qmtsExp_32f_*).\n"
               "  32f exports with one source take all 2^32 inputs unless --no-exhaustive;\n"
               "  the others the specials crossed and N drawn inputs (default 10^8).\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  Library oldLib(argv[1]), newLib(argv[2]);
  Options opt;
  std::vector<std::string> patterns;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--jobs" && i + 1 < argc) {
      opt.jobs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--random" && i + 1 < argc) {
      opt.random = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--seed" && i + 1 < argc) {
      opt.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--no-exhaustive") {
      opt.exhaustive = false;
    } else if (a == "--help" || a == "-h") {
      return Usage();
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "qmtvm_same: unknown option '%s'\n", a.c_str());
      return Usage();
    } else {
      patterns.push_back(a);
    }
  }
  if (patterns.empty()) return Usage();

  int differing = 0, matched = 0;
  for (const Row& r : kRows) {
    bool wanted = false;
    for (const std::string& p : patterns) wanted |= fnmatch(p.c_str(), r.name, 0) == 0;
    if (!wanted) continue;
    ++matched;
    void* fOld = oldLib.find(r.name);
    void* fNew = newLib.find(r.name);
    if (!fNew) {
      std::printf("%-24s not in the new library\n", r.name);
      ++differing;
      continue;
    }
    if (!fOld) {
      std::printf("%-24s not in the old library: skipped\n", r.name);
      continue;
    }
    // The first call of an export computes its parallel threshold, in which
    // older builds raised inexact on the caller's thread: one call of each
    // library first, outside the comparison.
    {
      const std::vector<unsigned char> one(2 * ElemBytes(r.type), 0);
      Call(r, fOld, one.data(), one.data(), one.data(), 1);
      Call(r, fNew, one.data(), one.data(), one.data(), 1);
    }
    std::fflush(stdout);
    Report rep;
    const auto t0 = std::chrono::steady_clock::now();
    const bool all = opt.exhaustive && OneSource32f(r);
    // The sweep takes its inputs in order, so neighbours are alike; the drawn
    // inputs mix specials with ordinary values within a block.
    if (all) Exhaustive(r, fOld, fNew, opt, rep);
    Drawn(r, fOld, fNew, opt, rep);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-24s %s %" PRIu64 " inputs: %s (%.0f s)\n", r.name,
                all ? "all 2^32, specials crossed, drawn:" : "specials crossed, drawn:", rep.compared,
                rep.differing ? (std::to_string(rep.differing) + " DIFFER").c_str() : "same",
                secs);
    std::fflush(stdout);
    if (rep.differing) ++differing;
  }
  if (matched == 0) {
    std::fprintf(stderr, "qmtvm_same: no export matches\n");
    return 2;
  }
  return differing ? 1 : 0;
}
