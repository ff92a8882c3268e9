#include "real/trig/trig_common.h"

namespace qmt::trig {

const double kRintShifter = 0x1.8p63;  // 13835058055282163712 0x43E8000000000000

const TwoPartConstant kHalfPiTwoPart = {
    0x1.921fb54440000p+0,   // 1.5707963267923333 0x3FF921FB54440000, 35 bits
    0x1.68c234c4c6629p-39,  // 2.5633441515945189e-12 0x3D868C234C4C6629
};
const TwoPartConstant kPiTwoPart = {
    0x1.921fb54440000p+1,   // 3.1415926535846666 0x400921FB54440000, 35 bits
    0x1.68c234c4c6629p-38,  // 5.1266883031890378e-12 0x3D968C234C4C6629
};

}  // namespace qmt::trig
