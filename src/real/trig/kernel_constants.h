// The hand-written constants of the Sin, Cos, SinCos and Tan kernels, one
// namespace per kernel file, as bit patterns with their decimal values: the
// reduction constants, the polynomial and rational coefficients and the
// hand-over thresholds (|x| bits compared as unsigned integers). The
// constants shared by several kernels (pi/2 in two parts, 2/pi and pi/4 in
// single) are in trig_common.h, those of double Tan in tan_64f_constants.h.
#pragma once
#include <cstdint>

namespace qmt::trig {

// Sin and Cos, float: x = (N - 0.5) pi + r (Cos) or N pi + r (Sin), pi in two parts.
namespace sin_cos32 {

// Shared by all classes (double values).
constexpr uint64_t kPiHiBits = 0x400921FB54440000;  // 3.1415926535846666, 35 bits
constexpr uint64_t kPiLoBits = 0x3D968C234C4C6629;  // 5.1266883031890378e-12

// A11, A21: single-precision constants.
constexpr uint32_t kHalfPi32Bits = 0x3FC90FDB;  // 1.57079637
constexpr uint32_t kInvPi32Bits = 0x3EA2F983;   // 0.318309873
constexpr uint32_t kK32Bits[5] = {
    0x3F800000,  // K0 1
    0xBE2AAAA5,  // K1 -0.166666582
    0x3C088773,  // K2 0.00833307486
    0xB94FBAF1,  // K3 -0.000198106995
    0x362F0519,  // K4 2.60799993e-06
};
constexpr uint32_t kCosThreshold32Bits = 0x461D0000;  // 10048.0
constexpr uint32_t kSinThreshold32Bits = 0x49742400;  // 1000000.0

// A24: double constants.
constexpr uint64_t kHalfPi64Bits = 0x3FF921FB54442D18;  // 1.5707963267948966
constexpr uint64_t kInvPi64Bits = 0x3FD45F306DC9C883;   // 0.31830988618379069
constexpr uint64_t kK64Bits[5] = {
    0x3FF000000089705F,  // K0 1.0000000019999999
    0xBFC55554AE8BA1BD,  // K1 -0.166666589
    0x3F8110EE64CD0933,  // K2 0.0083330750000000006
    0xBF29F75E2C166F94,  // K3 -0.00019810699999999999
    0x3EC5E0A329A17541,  // K4 2.6079999999999998e-06
};
constexpr uint32_t kThreshold24Bits = 0x48F42400;  // 500000.0

}  // namespace sin_cos32

// Sin and Cos, double: pi in four parts, 127/pi for the interval number.
namespace sin_cos64 {

constexpr uint64_t kInvPiBits = 0x3FD45F306DC9C883;   // 1/pi 0.31830988618379069
constexpr uint64_t kHalfPiBits = 0x3FF921FB54442D18;  // pi/2 1.5707963267948966
constexpr uint64_t kPiBits[4] = {
    0x400921FB40000000,  // P1 3.1415925025939941
    0x3E84442D00000000,  // P2 1.5099578831723193e-07
    0x3D08469880000000,  // P3 1.078060505991553e-14
    0x3B88CC51701B839A,  // P4 6.5640070857470009e-22
};
constexpr uint64_t kScaleBits = 0x404436720CEE34F2;  // 127/pi 40.425355545341418

}  // namespace sin_cos64

// SinCos, float (pi/2 in two parts: trig_common.h).
namespace sincos32 {

constexpr uint32_t kThresholdBits = 0x49742400;         // 1000000.0 (A11, A21)
constexpr uint32_t kThreshold24Bits = 0x49000000;       // 524288.0 = 2^19 (A24): N HI exact below
constexpr uint32_t kNegativeZeroBits = 0x80000000;

// A11, A21.
constexpr uint32_t kS32Bits[3] = {0xBE2AAAA3, 0x3C08839D, 0xB94CA1F0};  // S1..S3
constexpr uint32_t kC32Bits[5] = {0x3F800000, 0xBF000000, 0x3D2AAAA5, 0xBAB6061A,
                                  0x37CCF5CE};  // C0..C4

// A24.
constexpr uint64_t kTwoOverPi64Bits = 0x3FE45F306DC9C883;  // 0.63661977236758138
constexpr uint64_t kS64Bits[3] = {0xBFC55554527AF340, 0x3F811073AFCE563F,
                                  0xBF29943E0FBEA90A};  // S1..S3
constexpr uint64_t kC64Bits[3] = {0x3FA55554A115B568, 0xBF56C0C33A81BD97,
                                  0x3EF99EB9C49F772E};  // C2..C4

}  // namespace sincos32

// SinCos, double: pi/2 in four parts, 576/pi for the interval number.
namespace sincos64 {

constexpr uint64_t kTwoOverPiBits = 0x3FE45F306DC9C883;  // 2/pi 0.63661977236758138
constexpr uint64_t kHalfPiBits[4] = {
    0x3FF921FB40000000,  // P1 1.5707962512969971
    0x3E74442D00000000,  // P2 7.5497894158615964e-08
    0x3CF8469880000000,  // P3 5.3903025299577648e-15
    0x3B78CC51701B839A,  // P4 3.2820035428735005e-22
};
constexpr uint64_t kScaleBits = 0x4066EB167B830193;  // 576/pi 183.34649444186343

}  // namespace sincos64

// Tan, float: P = r + r w a1, Q = 1 + w (b1 + w b2) (pi/2 in two parts: trig_common.h).
namespace tan32 {

// A11, A21.
constexpr uint32_t kA1_32Bits = 0xBDC433B8;        // a1 -0.0958017707
constexpr uint32_t kB1_32Bits = 0xBEDBB7AF;        // b1 -0.42913577
constexpr uint32_t kB2_32Bits = 0x3C1F3375;        // b2 0.00971685816
constexpr uint32_t kThreshold32Bits = 0x48F42400;  // 500000.0

// A24.
constexpr uint64_t kTwoOverPi64Bits = 0x3FE45F306DC9C883;  // 0.63661977236758138
constexpr uint64_t kA1_64Bits = 0xBFB8867706ED6612;        // a1 -0.095801772300000004
constexpr uint64_t kB1_64Bits = 0xBFDB76F5E7F08C11;        // b1 -0.429135777
constexpr uint64_t kB2_64Bits = 0x3F83E66EA6AA37F2;        // b2 0.0097168583499999996
constexpr uint32_t kThreshold24Bits = 0x47FA0000;          // 128000.0

}  // namespace tan32

}  // namespace qmt::trig
