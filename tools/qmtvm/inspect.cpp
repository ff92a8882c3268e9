// qmtvm list, info and version: what the library holds and knows.
#include <algorithm>
#include <charconv>
#include <vector>
#include <cstring>

#include "binding/threshold_caches.h"
#include "commands.h"
#include "qmtcore.h"
#include "threading/threading_info.h"

namespace qmtvm::tool {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Shortest(float x) {
  char buf[32];
  // to_chars writes the shortest digits that read back as the same float and adds no terminator,
  // so the string is built from the end pointer it returns.
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
}

template <class T>
void Fill(unsigned char* p, size_t bytes, T value) {
  // Copies whole values only; a remainder shorter than T would stay unset. The 64-byte and 16-byte
  // buffers of CallOnce divide evenly by both 4 and 8. memcpy also spares p any alignment
  // requirement.
  for (size_t o = 0; o + sizeof(T) <= bytes; o += sizeof(T)) std::memcpy(p + o, &value, sizeof(T));
}

// One tiny call (every component 0.5) so that the export's front end
// computes and caches its threshold, as the first call of an export does.
void CallOnce(const ExportInfo& e) {
  constexpr int32_t kLen = 4;
  // Sixteen bytes hold the largest element, a complex double, so the buffers suit every type of
  // export.
  unsigned char src1[kLen * 16], src2[kLen * 16], scalar[16], dst1[kLen * 16], dst2[kLen * 16];
  for (unsigned char* p : {src1, src2, scalar}) {
    // The loop turns the arrays into plain pointers, whose sizeof is no longer the array's size;
    // the size is therefore picked by comparing addresses.
    const size_t bytes = p == scalar ? sizeof scalar : sizeof src1;
    if (e.single())
      Fill(p, bytes, 0.5f);
    else
      Fill(p, bytes, 0.5);
  }
  // Passes every buffer whatever the shape, and drops the results and the status, because only the
  // side effect on the cached threshold matters.
  Call(e, src1, src2, dst1, dst2, scalar, kLen);
}

}  // namespace

namespace {

// The functions of the table, one row each in the order of the table, with
// the classes of each type: the README's list of what exists.
void PrintMarkdown() {
  struct Row {
    std::string function, shape;
    // Indexed by the numeric value of the export's type, so this order must stay in step with the
    // Type enumeration and with the heading printed below.
    std::string classes[4];  // 32f, 64f, 32fc, 64fc
  };
  std::vector<Row> rows;
  for (const ExportInfo& e : Exports()) {
    // A function's row is created at its first export, which also supplies the shape; later
    // exports of the function only add to its cells.
    auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.function == e.function; });
    if (it == rows.end()) {
      rows.push_back({e.function, ShapeName(e.shape), {}});
      // push_back may move the rows, which invalidates the old iterator, so it is taken again.
      it = rows.end() - 1;
    }
    std::string& cell = it->classes[static_cast<int>(e.type)];
    // Several classes of one type are joined by blanks in table order; an export without a class
    // is marked yes, so that its cell differs from a missing type.
    cell += (cell.empty() ? "" : " ") + std::string(*e.cls ? e.cls : "yes");
  }
  std::printf("| function | shape | 32f | 64f | 32fc | 64fc |\n|---|---|---|---|---|---|\n");
  for (const Row& r : rows) {
    std::printf("| %s | %s |", r.function.c_str(), r.shape.c_str());
    for (const std::string& c : r.classes) std::printf(" %s |", c.empty() ? "-" : c.c_str());
    std::printf("\n");
  }
  std::printf("\n%zu functions, %zu exports.\n", rows.size(), Exports().size());
}

}  // namespace

int List(const Args& args) {
  // Recognised only as the sole argument, and tested before the filter so that it is not searched
  // for as a name.
  if (args.size() == 1 && args[0] == "--markdown") {
    PrintMarkdown();
    return 0;
  }
  if (args.size() > 1) UsageError("list takes at most one filter, got " + std::to_string(args.size()));
  const std::string filter = args.empty() ? "" : Lower(args[0]);
  Table t;
  t.add({"export", "function", "type", "class", "shape", "FunctionId", "guard"});
  size_t shown = 0;
  for (const ExportInfo& e : Exports()) {
    // The filter is a substring match anywhere in the export name, with both sides in lower case.
    if (Lower(e.name).find(filter) == std::string::npos) continue;
    // A negative functionId means there is none to show and prints as a dash.
    t.add({e.name, e.function, e.typeName, *e.cls ? e.cls : "-", ShapeName(e.shape),
           e.functionId < 0 ? "-" : std::to_string(e.functionId), e.guard});
    ++shown;
  }
  if (shown == 0) Failure("no export matches '" + args[0] + "'");
  t.print(stdout, "");
  std::printf("%zu of %zu exports\n", shown, Exports().size());
  return 0;
}

int Info(const Args& args) {
  if (args.size() > 1) UsageError("info takes at most one export");
  // Without an argument e stays null: no call is made and only the process-wide rows are printed.
  const ExportInfo* e = args.empty() ? nullptr : &ResolveExport(args[0]);
  // The export's first call computes its threshold (and, for the first
  // export of the process, probes the topology), so it comes first.
  if (e) CallOnce(*e);
  const qmt::threading::TopologyInfo topo = qmt::threading::QueryTopology();
  const int32_t threads = qmtcoreGetNumThreads();

  Table t;
  // A package count of zero is taken as having no probe result, so the other counts are not shown
  // either.
  if (topo.packageCount > 0)
    t.add({"topology", std::to_string(topo.packageCount) + " package(s), " +
                           std::to_string(topo.coreCount) + " core(s), " +
                           std::to_string(topo.logicalCount) + " logical processor(s)"});
  else
    t.add({"topology", "not known (no probe result)"});
  std::string base = Shortest(topo.baseEstimate);
  // Exact float comparison is intended: -1 and 0 are marker values here, not results of
  // arithmetic.
  if (topo.baseEstimate == -1.0f) base += " (calls are never split)";
  if (topo.baseEstimate == 0.0f) base += " (not probed yet)";
  t.add({"baseEstimate", base});
  t.add({"threads", std::to_string(threads) + " (the core module's count)"});
  if (e) {
    // Reads the cache that CallOnce filled above; asked before that call, it could still give the
    // -1 of a threshold not computed.
    const int32_t th = qmt::binding::CachedThreshold(e->name);
    std::string text;
    // The markers are sorted out before the number is explained. 2147483647 is the largest
    // int32_t, which no length can exceed, hence never split. For an ordinary threshold both
    // limits must be passed: with 8 threads the second is 100 x 8 = 800, so a threshold of 500
    // still leaves a length of 700 unsplit. The product uses 100LL so that it cannot overflow int.
    if (th == -2)
      text = "none: the export has no front end and always runs on the calling thread";
    else if (th == -1)
      text = "-1 (not computed yet)";
    else if (th == 2147483647)
      text = "2147483647 (never split)";
    else
      text = std::to_string(th) + " (split when the length exceeds both it and 100 x " +
             std::to_string(threads) + " = " + std::to_string(100LL * threads) + ")";
    t.add({"threshold", text});
    // The empty first cell makes this row a continuation of the threshold row.
    t.add({"", std::string("cached after one call of ") + e->name + " on 4 elements"});
  }
  t.print(stdout, "");
  return 0;
}

int Version(const Args& args) {
  if (!args.empty()) UsageError("version takes no arguments");
  const QmtLibraryVersion* v = qmtvmGetLibVersion();
  Table t;
  t.add({"major", std::to_string(v->major)});
  t.add({"minor", std::to_string(v->minor)});
  t.add({"buildMajor", std::to_string(v->buildMajor)});
  t.add({"buildMinor", std::to_string(v->buildMinor)});
  // Reads at most 4 characters, so the field needs no terminator when all four are in use.
  t.add({"cpuVariant", "\"" + std::string(v->cpuVariant, strnlen(v->cpuVariant, 4)) + "\""});
  t.add({"libraryName", std::string("\"") + v->libraryName + "\""});
  t.add({"versionText", std::string("\"") + v->versionText + "\""});
  t.add({"buildDate", std::string("\"") + v->buildDate + "\""});
  t.print(stdout, "");
  return 0;
}

}  // namespace qmtvm::tool
