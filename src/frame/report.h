// Per-element reports of special cases.
//
// A kernel that meets a special element stores its result, sets its status
// to the element's code and calls ReportError with the code, the element's
// index and the start addresses of its arrays (a one-source kernel passes its
// source twice, a one-destination kernel its destination twice). ReportError
// builds an ErrorRecord on its stack and hands it to ErrorHook, which makes
// the matching IEEE exception visible in the x87 status flags.
#pragma once
#include <atomic>
#include <cstdint>

#include "frame/status.h"

namespace qmt {

struct ErrorRecord {
  int32_t code;
  int32_t index;
  double firstArg;
  double secondArg;
  double firstResult;
  double secondResult;
  char kernelTag;
  char terminator;  // always 0
};

// Raises on the x87 unit the exception that matches the record's code and
// returns the code.
int32_t ErrorHook(const ErrorRecord* record);

int32_t ReportError(int32_t code, int32_t index, const float* arg1, const float* arg2,
                    const float* res1, const float* res2, const char* tag);
int32_t ReportError(int32_t code, int32_t index, const double* arg1, const double* arg2,
                    const double* res1, const double* res2, const char* tag);

// The zero tag byte that most kernels pass.
extern const char kZeroTag;

// Observation seam: when set, every record is passed to the observer just
// before it reaches ErrorHook (the hook's work is unchanged). The observer
// may be called from several threads at once.
using ReportObserver = void (*)(const ErrorRecord& record, void* context);
void SetReportObserver(ReportObserver observer, void* context);

// The kernel-side half of the frame: the running status and the arrays that
// reports name. report() replaces the status by the code, so the kernel
// returns the code of the element it reported last.
template <class T>
class Reporter {
 public:
  Reporter(const T* arg1, const T* arg2, const T* res1, const T* res2,
           const char* tag = &kZeroTag)
      : a1_(arg1), a2_(arg2), r1_(res1), r2_(res2), tag_(tag) {}

  void report(int32_t code, int32_t index) {
    status_ = code;
    ReportError(code, index, a1_, a2_, r1_, r2_, tag_);
  }
  // Sets the status without a report, where a function does so.
  void setStatus(int32_t code) { status_ = code; }
  Status status() const { return status_; }
  // The status word itself, for routines that set it directly (the
  // large-argument entry points of the trigonometric kernels).
  Status* statusSlot() { return &status_; }

 private:
  const T* a1_;
  const T* a2_;
  const T* r1_;
  const T* r2_;
  const char* tag_;
  Status status_ = StatusOk;
};

// Argument checks, in order: the length first, then every array pointer in
// argument order. Neither touches the floating-point state or an array.
template <class... P>
inline Status CheckArgs(int32_t len, const P*... pointers) {
  if (len < 1) return StatusSizeError;
  const bool anyNull = ((pointers == nullptr) || ...);
  return anyNull ? StatusNullPointerError : StatusOk;
}

}  // namespace qmt
