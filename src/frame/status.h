// The status codes of the kernels, as the public header defines them.
#pragma once
#include <cstdint>

#include "qmtvm.h"

namespace qmt {

using Status = int32_t;
constexpr Status StatusOk = QmtStatusOk;
constexpr Status StatusSizeError = QmtStatusSizeError;
constexpr Status StatusNullPointerError = QmtStatusNullPointerError;
constexpr Status StatusOverflow = QmtStatusOverflow;
constexpr Status StatusUnderflow = QmtStatusUnderflow;
constexpr Status StatusSingularity = QmtStatusSingularity;
constexpr Status StatusDomain = QmtStatusDomain;

}  // namespace qmt
