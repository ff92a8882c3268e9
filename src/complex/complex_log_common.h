// The finite case that ComplexLog and ComplexLog10 share.
#pragma once
#include "complex/ext.h"

namespace qmt::cx {

struct ExtPair {
  ext re, im;
};

// ln|z| and arg z for finite x and y, in extended precision (unrounded).
ExtPair LogFinite(double x, double y);

}  // namespace qmt::cx
