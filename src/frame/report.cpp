#include "frame/report.h"


namespace qmt {

const char kZeroTag = 0;

namespace {
std::atomic<ReportObserver> gObserver{nullptr};
std::atomic<void*> gObserverContext{nullptr};

// The operands are read through volatile locals so that the operation
// happens at run time on the x87 unit, under the caller's control word.
// Each result is stored as a double: for 12 and 17 the store is where the
// exception arises, since the extended exponent range holds the product.
void RaiseOverflow() {
  volatile double big = 1.7976931348623157e+308;  // 0x7FEFFFFFFFFFFFFF
  double v = big, out;
  asm volatile("fldl %1\n\tfmul %%st(0), %%st\n\tfstpl %0" : "=m"(out) : "m"(v));
  volatile double sink = out;
  (void)sink;
}
void RaiseUnderflow() {
  volatile double tiny = 2.2250738585072019e-308;  // 0x0010000000000001
  double v = tiny, out;
  asm volatile("fldl %1\n\tfmul %%st(0), %%st\n\tfstpl %0" : "=m"(out) : "m"(v));
  volatile double sink = out;
  (void)sink;
}
void RaiseDivideByZero() {
  volatile double one = 1.0, zero = 0.0;
  double a = one, b = zero, out;
  asm volatile("fldl %1\n\tfdivl %2\n\tfstpl %0" : "=m"(out) : "m"(a), "m"(b));
  volatile double sink = out;
  (void)sink;
}
void RaiseInvalid() {
  volatile double zero = 0.0;
  double a = zero, out;
  asm volatile("fldl %1\n\tfdivl %1\n\tfstpl %0" : "=m"(out) : "m"(a));
  volatile double sink = out;
  (void)sink;
}

template <class T>
int32_t Report(int32_t code, int32_t index, const T* a1, const T* a2, const T* r1,
               const T* r2, const char* tag) {
  ErrorRecord rec;
  rec.code = code;
  rec.index = index;
  rec.firstArg = static_cast<double>(*a1);
  rec.secondArg = static_cast<double>(*a2);
  rec.firstResult = static_cast<double>(*r1);
  rec.secondResult = static_cast<double>(*r2);
  rec.kernelTag = *tag;
  rec.terminator = 0;
  if (ReportObserver obs = gObserver.load(std::memory_order_acquire))
    obs(rec, gObserverContext.load(std::memory_order_relaxed));
  return ErrorHook(&rec);
}
}  // namespace

int32_t ErrorHook(const ErrorRecord* record) {
  switch (record->code) {
    case StatusOverflow: RaiseOverflow(); break;
    case StatusUnderflow: RaiseUnderflow(); break;
    case StatusSingularity: RaiseDivideByZero(); break;
    case StatusDomain: RaiseInvalid(); break;
    default: break;
  }
  return record->code;
}

int32_t ReportError(int32_t code, int32_t index, const float* a1, const float* a2,
                    const float* r1, const float* r2, const char* tag) {
  return Report(code, index, a1, a2, r1, r2, tag);
}
int32_t ReportError(int32_t code, int32_t index, const double* a1, const double* a2,
                    const double* r1, const double* r2, const char* tag) {
  return Report(code, index, a1, a2, r1, r2, tag);
}

void SetReportObserver(ReportObserver observer, void* context) {
  gObserverContext.store(context, std::memory_order_relaxed);
  gObserver.store(observer, std::memory_order_release);
}

}  // namespace qmt
