/* qmtvm export table: one row per export.
 *
 * Every consumer expands these rows with its own definition of the row
 * macros: the public declarations (qmtvm.h), the extern "C" front ends,
 * the exported-symbol list of the shared object, the registry that the
 * tests, benchmarks and the qmtvm tool walk.
 *
 *   QMT_EXPORT(Function, type, class, shape, guard, kernel)
 *     an export with an accuracy class: qmts<Function>_<type>_<class>,
 *     a front end over `kernel` (a routine in namespace qmt::kernels). Its
 *     FunctionId is the enumerator named Function in the id group of its
 *     type (src/frame/function_ids.h: real or complex).
 *   QMT_EXPORT_NOCLASS(Function, type, shape, kernel)
 *     an export without class (the rounding family): qmts<Function>_<type>,
 *     which is its kernel.
 *
 * type:  32f 64f 32fc 64fc
 * shape: 1_1 (src, dst, n), 2_1 (a, b, dst, n), 1_2 (src, d1, d2, n),
 *        2_1_1 (src, scalar exponent, dst, n), split (src, int, frac, n)
 * guard: the floating-point state the kernel sets (X87_53, X87_64, SSE,
 *        SSE_X87_53, SSE_X87_64, NONE).
 *
 * Rows are grouped by family; keep each family's rows together.
 */
#ifndef QMT_EXPORT
#define QMT_EXPORT(fn, ty, cls, shape, guard, kernel)
#endif
#ifndef QMT_EXPORT_NOCLASS
/* The empty default lets a consumer define just the macro it needs, and rows of the other kind
   then expand to nothing. The front-end aliases define only QMT_EXPORT, so the fourteen rounding
   rows vanish there; the no-class count in the table checks defines only this macro, so its 0 is
   followed by fourteen +1 terms. Both macros are undefined after the last row and there is no
   include guard, so one source file can expand the table several times, but it must define its
   macros again before each include. A new parameter must be added here, in the rows and in every
   consumer's definition. */
#define QMT_EXPORT_NOCLASS(fn, ty, shape, kernel)
#endif

/* --- Exp ---------------------------------------------------------------- */
QMT_EXPORT(Exp, 32f, A11, 1_1, X87_53, Exp_32f)
QMT_EXPORT(Exp, 32f, A21, 1_1, X87_53, Exp_32f)
QMT_EXPORT(Exp, 32f, A24, 1_1, X87_53, Exp_32f)
QMT_EXPORT(Exp, 64f, A50, 1_1, X87_64, Exp_64f)
QMT_EXPORT(Exp, 64f, A53, 1_1, X87_64, Exp_64f)

/* --- Ln, Log10 ---------------------------------------------------------- */
QMT_EXPORT(Ln, 32f, A11, 1_1, X87_53, Ln_32f)
QMT_EXPORT(Ln, 32f, A21, 1_1, X87_53, Ln_32f)
QMT_EXPORT(Ln, 32f, A24, 1_1, X87_53, Ln_32f)
QMT_EXPORT(Ln, 64f, A50, 1_1, X87_64, Ln_64f)
QMT_EXPORT(Ln, 64f, A53, 1_1, X87_64, Ln_64f)
QMT_EXPORT(Log10, 32f, A11, 1_1, X87_53, Log10_32f)
QMT_EXPORT(Log10, 32f, A21, 1_1, X87_53, Log10_32f)
QMT_EXPORT(Log10, 32f, A24, 1_1, X87_53, Log10_32f)
QMT_EXPORT(Log10, 64f, A50, 1_1, X87_64, Log10_64f)
QMT_EXPORT(Log10, 64f, A53, 1_1, X87_64, Log10_64f)

/* --- Pow, Powx ---------------------------------------------------------- */
QMT_EXPORT(Pow, 32f, A11, 2_1, X87_53, PowFast_32f)
QMT_EXPORT(Pow, 32f, A21, 2_1, X87_53, PowFast_32f)
QMT_EXPORT(Pow, 32f, A24, 2_1, X87_53, Pow_32f)
QMT_EXPORT(Powx, 32f, A11, 2_1_1, X87_53, Powx_32f)
QMT_EXPORT(Powx, 32f, A21, 2_1_1, X87_53, Powx_32f)
QMT_EXPORT(Powx, 32f, A24, 2_1_1, X87_53, Powx_32f)
QMT_EXPORT(Pow, 64f, A50, 2_1, X87_64, PowExt_64f)
QMT_EXPORT(Pow, 64f, A53, 2_1, X87_53, Pow_64f)
QMT_EXPORT(Powx, 64f, A50, 2_1_1, X87_53, Powx_64f)
QMT_EXPORT(Powx, 64f, A53, 2_1_1, X87_53, Powx_64f)

/* --- Sin, Cos, SinCos, Tan ---------------------------------------------- */
QMT_EXPORT(Cos, 32f, A11, 1_1, SSE_X87_64, Cos_32f)
QMT_EXPORT(Cos, 32f, A21, 1_1, SSE_X87_64, Cos_32f)
QMT_EXPORT(Cos, 32f, A24, 1_1, SSE_X87_53, Cos_32f_A24)
QMT_EXPORT(Cos, 64f, A50, 1_1, SSE_X87_64, Cos_64f)
QMT_EXPORT(Cos, 64f, A53, 1_1, SSE_X87_64, Cos_64f)
QMT_EXPORT(Sin, 32f, A11, 1_1, SSE_X87_64, Sin_32f)
QMT_EXPORT(Sin, 32f, A21, 1_1, SSE_X87_64, Sin_32f)
QMT_EXPORT(Sin, 32f, A24, 1_1, SSE_X87_53, Sin_32f_A24)
QMT_EXPORT(Sin, 64f, A50, 1_1, SSE_X87_64, Sin_64f)
QMT_EXPORT(Sin, 64f, A53, 1_1, SSE_X87_64, Sin_64f)
QMT_EXPORT(SinCos, 32f, A11, 1_2, SSE_X87_64, SinCos_32f)
QMT_EXPORT(SinCos, 32f, A21, 1_2, SSE_X87_64, SinCos_32f)
QMT_EXPORT(SinCos, 32f, A24, 1_2, SSE_X87_53, SinCos_32f_A24)
QMT_EXPORT(SinCos, 64f, A50, 1_2, SSE_X87_64, SinCos_64f)
QMT_EXPORT(SinCos, 64f, A53, 1_2, SSE_X87_64, SinCos_64f)
QMT_EXPORT(Tan, 32f, A11, 1_1, SSE_X87_64, Tan_32f)
QMT_EXPORT(Tan, 32f, A21, 1_1, SSE_X87_64, Tan_32f)
QMT_EXPORT(Tan, 32f, A24, 1_1, SSE_X87_53, Tan_32f_A24)
QMT_EXPORT(Tan, 64f, A50, 1_1, SSE_X87_64, Tan_64f_A50)
QMT_EXPORT(Tan, 64f, A53, 1_1, SSE_X87_64, Tan_64f_A53)

/* --- Inv, Div, Sqrt, InvSqrt -------------------------------------------- */
QMT_EXPORT(Inv, 32f, A11, 1_1, SSE, Inv_32f)
QMT_EXPORT(Inv, 32f, A21, 1_1, SSE, Inv_32f)
QMT_EXPORT(Inv, 32f, A24, 1_1, SSE, Inv_32f)
QMT_EXPORT(Inv, 64f, A50, 1_1, X87_64, Inv_64f)
QMT_EXPORT(Inv, 64f, A53, 1_1, X87_64, Inv_64f)
QMT_EXPORT(Div, 32f, A11, 2_1, SSE, Div_32f)
QMT_EXPORT(Div, 32f, A21, 2_1, SSE, Div_32f)
QMT_EXPORT(Div, 32f, A24, 2_1, SSE, Div_32f)
QMT_EXPORT(Div, 64f, A50, 2_1, X87_64, Div_64f)
QMT_EXPORT(Div, 64f, A53, 2_1, X87_64, Div_64f)
QMT_EXPORT(Sqrt, 32f, A11, 1_1, SSE, Sqrt_32f)
QMT_EXPORT(Sqrt, 32f, A21, 1_1, SSE, Sqrt_32f)
QMT_EXPORT(Sqrt, 32f, A24, 1_1, SSE, Sqrt_32f)
QMT_EXPORT(Sqrt, 64f, A50, 1_1, SSE_X87_64, Sqrt_64f)
QMT_EXPORT(Sqrt, 64f, A53, 1_1, SSE_X87_64, Sqrt_64f)
QMT_EXPORT(InvSqrt, 32f, A11, 1_1, SSE, InvSqrt_32f)
QMT_EXPORT(InvSqrt, 32f, A21, 1_1, SSE, InvSqrt_32f)
QMT_EXPORT(InvSqrt, 32f, A24, 1_1, SSE, InvSqrt_32f)
QMT_EXPORT(InvSqrt, 64f, A50, 1_1, SSE_X87_64, InvSqrt_64f)
QMT_EXPORT(InvSqrt, 64f, A53, 1_1, SSE_X87_64, InvSqrt_64f)

/* --- Cbrt, InvCbrt, Hypot ----------------------------------------------- */
QMT_EXPORT(Cbrt, 32f, A11, 1_1, X87_53, Cbrt_32f)
QMT_EXPORT(Cbrt, 32f, A21, 1_1, X87_53, Cbrt_32f)
QMT_EXPORT(Cbrt, 32f, A24, 1_1, X87_53, Cbrt_32f)
QMT_EXPORT(Cbrt, 64f, A50, 1_1, X87_64, Cbrt_64f)
QMT_EXPORT(Cbrt, 64f, A53, 1_1, X87_64, Cbrt_64f)
QMT_EXPORT(InvCbrt, 32f, A11, 1_1, X87_53, InvCbrt_32f)
QMT_EXPORT(InvCbrt, 32f, A21, 1_1, X87_53, InvCbrt_32f)
QMT_EXPORT(InvCbrt, 32f, A24, 1_1, X87_53, InvCbrt_32f)
QMT_EXPORT(InvCbrt, 64f, A50, 1_1, X87_64, InvCbrt_64f)
QMT_EXPORT(InvCbrt, 64f, A53, 1_1, X87_64, InvCbrt_64f)
QMT_EXPORT(Hypot, 32f, A11, 2_1, X87_53, Hypot_32f)
QMT_EXPORT(Hypot, 32f, A21, 2_1, X87_53, Hypot_32f)
QMT_EXPORT(Hypot, 32f, A24, 2_1, X87_53, Hypot_32f)
QMT_EXPORT(Hypot, 64f, A50, 2_1, X87_53, Hypot_64f)
QMT_EXPORT(Hypot, 64f, A53, 2_1, X87_53, Hypot_64f)

/* --- Asin, Acos, Atan, Atan2 -------------------------------------------- */
QMT_EXPORT(Acos, 32f, A11, 1_1, SSE, Acos_32f)
QMT_EXPORT(Acos, 32f, A21, 1_1, SSE, Acos_32f)
QMT_EXPORT(Acos, 32f, A24, 1_1, SSE, Acos_32f_A24)
QMT_EXPORT(Acos, 64f, A50, 1_1, X87_64, Acos_64f)
QMT_EXPORT(Acos, 64f, A53, 1_1, X87_64, Acos_64f)
QMT_EXPORT(Asin, 32f, A11, 1_1, SSE, Asin_32f)
QMT_EXPORT(Asin, 32f, A21, 1_1, SSE, Asin_32f)
QMT_EXPORT(Asin, 32f, A24, 1_1, SSE, Asin_32f_A24)
QMT_EXPORT(Asin, 64f, A50, 1_1, X87_64, Asin_64f)
QMT_EXPORT(Asin, 64f, A53, 1_1, X87_64, Asin_64f)
QMT_EXPORT(Atan, 32f, A11, 1_1, SSE, Atan_32f)
QMT_EXPORT(Atan, 32f, A21, 1_1, SSE, Atan_32f)
QMT_EXPORT(Atan, 32f, A24, 1_1, SSE, Atan_32f_A24)
QMT_EXPORT(Atan, 64f, A50, 1_1, SSE_X87_53, Atan_64f)
QMT_EXPORT(Atan, 64f, A53, 1_1, SSE_X87_53, Atan_64f)
QMT_EXPORT(Atan2, 32f, A11, 2_1, X87_53, Atan2_32f)
QMT_EXPORT(Atan2, 32f, A21, 2_1, X87_53, Atan2_32f)
QMT_EXPORT(Atan2, 32f, A24, 2_1, SSE_X87_53, Atan2_32f_A24)
QMT_EXPORT(Atan2, 64f, A50, 2_1, X87_64, Atan2_64f)
QMT_EXPORT(Atan2, 64f, A53, 2_1, X87_64, Atan2_64f)

/* --- Sinh, Cosh, Tanh --------------------------------------------------- */
QMT_EXPORT(Cosh, 32f, A11, 1_1, SSE_X87_64, Cosh_32f)
QMT_EXPORT(Cosh, 32f, A21, 1_1, SSE_X87_64, Cosh_32f)
QMT_EXPORT(Cosh, 32f, A24, 1_1, SSE_X87_64, Cosh_32f)
QMT_EXPORT(Cosh, 64f, A50, 1_1, X87_64, Cosh_64f)
QMT_EXPORT(Cosh, 64f, A53, 1_1, X87_64, Cosh_64f)
QMT_EXPORT(Sinh, 32f, A11, 1_1, SSE_X87_64, Sinh_32f)
QMT_EXPORT(Sinh, 32f, A21, 1_1, SSE_X87_64, Sinh_32f)
QMT_EXPORT(Sinh, 32f, A24, 1_1, SSE_X87_64, Sinh_32f)
QMT_EXPORT(Sinh, 64f, A50, 1_1, X87_64, Sinh_64f)
QMT_EXPORT(Sinh, 64f, A53, 1_1, X87_64, Sinh_64f)
QMT_EXPORT(Tanh, 32f, A11, 1_1, SSE, Tanh_32f)
QMT_EXPORT(Tanh, 32f, A21, 1_1, SSE, Tanh_32f)
QMT_EXPORT(Tanh, 32f, A24, 1_1, SSE, Tanh_32f)
QMT_EXPORT(Tanh, 64f, A50, 1_1, X87_64, Tanh_64f)
QMT_EXPORT(Tanh, 64f, A53, 1_1, X87_64, Tanh_64f)

/* --- Asinh, Acosh, Atanh ------------------------------------------------ */
QMT_EXPORT(Acosh, 32f, A11, 1_1, SSE_X87_53, Acosh_32f)
QMT_EXPORT(Acosh, 32f, A21, 1_1, SSE_X87_53, Acosh_32f)
QMT_EXPORT(Acosh, 32f, A24, 1_1, SSE_X87_53, Acosh_32f)
QMT_EXPORT(Acosh, 64f, A50, 1_1, X87_64, Acosh_64f)
QMT_EXPORT(Acosh, 64f, A53, 1_1, X87_64, Acosh_64f)
QMT_EXPORT(Asinh, 32f, A11, 1_1, SSE_X87_53, Asinh_32f)
QMT_EXPORT(Asinh, 32f, A21, 1_1, SSE_X87_53, Asinh_32f)
QMT_EXPORT(Asinh, 32f, A24, 1_1, SSE_X87_53, Asinh_32f)
QMT_EXPORT(Asinh, 64f, A50, 1_1, X87_64, Asinh_64f)
QMT_EXPORT(Asinh, 64f, A53, 1_1, X87_64, Asinh_64f)
QMT_EXPORT(Atanh, 32f, A11, 1_1, SSE_X87_53, Atanh_32f)
QMT_EXPORT(Atanh, 32f, A21, 1_1, SSE_X87_53, Atanh_32f)
QMT_EXPORT(Atanh, 32f, A24, 1_1, SSE_X87_53, Atanh_32f)
QMT_EXPORT(Atanh, 64f, A50, 1_1, X87_64, Atanh_64f)
QMT_EXPORT(Atanh, 64f, A53, 1_1, X87_64, Atanh_64f)

/* --- Erf, Erfc, ErfInv -------------------------------------------------- */
QMT_EXPORT(Erf, 32f, A11, 1_1, SSE_X87_53, Erf_32f)
QMT_EXPORT(Erf, 32f, A21, 1_1, SSE_X87_53, Erf_32f)
QMT_EXPORT(Erf, 32f, A24, 1_1, SSE_X87_53, Erf_32f)
QMT_EXPORT(Erf, 64f, A50, 1_1, SSE_X87_53, Erf_64f)
QMT_EXPORT(Erf, 64f, A53, 1_1, SSE_X87_53, Erf_64f)
QMT_EXPORT(Erfc, 32f, A11, 1_1, SSE_X87_53, Erfc_32f)
QMT_EXPORT(Erfc, 32f, A21, 1_1, SSE_X87_53, Erfc_32f)
QMT_EXPORT(Erfc, 32f, A24, 1_1, SSE_X87_53, Erfc_32f)
QMT_EXPORT(Erfc, 64f, A50, 1_1, SSE_X87_53, Erfc_64f)
QMT_EXPORT(Erfc, 64f, A53, 1_1, SSE_X87_53, Erfc_64f)
QMT_EXPORT(ErfInv, 32f, A11, 1_1, SSE_X87_53, ErfInv_32f)
QMT_EXPORT(ErfInv, 32f, A21, 1_1, SSE_X87_53, ErfInv_32f)
QMT_EXPORT(ErfInv, 32f, A24, 1_1, SSE_X87_53, ErfInv_32f)
QMT_EXPORT(ErfInv, 64f, A50, 1_1, SSE_X87_53, ErfInv_64f)
QMT_EXPORT(ErfInv, 64f, A53, 1_1, SSE_X87_53, ErfInv_64f)

/* --- Complex: Exp, Ln, Log10, Sqrt -------------------------------------- */
QMT_EXPORT(Sqrt, 32fc, A11, 1_1, X87_64, Sqrt_32fc)
QMT_EXPORT(Sqrt, 32fc, A21, 1_1, X87_64, Sqrt_32fc)
QMT_EXPORT(Sqrt, 32fc, A24, 1_1, X87_64, Sqrt_32fc)
QMT_EXPORT(Sqrt, 64fc, A50, 1_1, X87_64, Sqrt_64fc)
QMT_EXPORT(Sqrt, 64fc, A53, 1_1, X87_64, Sqrt_64fc)
QMT_EXPORT(Exp, 32fc, A11, 1_1, X87_64, Exp_32fc)
QMT_EXPORT(Exp, 32fc, A21, 1_1, X87_64, Exp_32fc)
QMT_EXPORT(Exp, 32fc, A24, 1_1, X87_64, Exp_32fc)
QMT_EXPORT(Exp, 64fc, A50, 1_1, X87_64, Exp_64fc)
QMT_EXPORT(Exp, 64fc, A53, 1_1, X87_64, Exp_64fc)
QMT_EXPORT(Ln, 32fc, A11, 1_1, X87_64, Ln_32fc)
QMT_EXPORT(Ln, 32fc, A21, 1_1, X87_64, Ln_32fc)
QMT_EXPORT(Ln, 32fc, A24, 1_1, X87_64, Ln_32fc)
QMT_EXPORT(Ln, 64fc, A50, 1_1, X87_64, Ln_64fc)
QMT_EXPORT(Ln, 64fc, A53, 1_1, X87_64, Ln_64fc)
QMT_EXPORT(Log10, 32fc, A11, 1_1, X87_64, Log10_32fc)
QMT_EXPORT(Log10, 32fc, A21, 1_1, X87_64, Log10_32fc)
QMT_EXPORT(Log10, 32fc, A24, 1_1, X87_64, Log10_32fc)
QMT_EXPORT(Log10, 64fc, A50, 1_1, X87_64, Log10_64fc)
QMT_EXPORT(Log10, 64fc, A53, 1_1, X87_64, Log10_64fc)

/* --- Complex: trigonometric, hyperbolic, inverse, Pow, Powx ------------- */
QMT_EXPORT(Cos, 32fc, A11, 1_1, X87_64, Cos_32fc)
QMT_EXPORT(Cos, 32fc, A21, 1_1, X87_64, Cos_32fc)
QMT_EXPORT(Cos, 32fc, A24, 1_1, X87_64, Cos_32fc)
QMT_EXPORT(Cos, 64fc, A50, 1_1, X87_64, Cos_64fc)
QMT_EXPORT(Cos, 64fc, A53, 1_1, X87_64, Cos_64fc)
QMT_EXPORT(Sin, 32fc, A11, 1_1, X87_64, Sin_32fc)
QMT_EXPORT(Sin, 32fc, A21, 1_1, X87_64, Sin_32fc)
QMT_EXPORT(Sin, 32fc, A24, 1_1, X87_64, Sin_32fc)
QMT_EXPORT(Sin, 64fc, A50, 1_1, X87_64, Sin_64fc)
QMT_EXPORT(Sin, 64fc, A53, 1_1, X87_64, Sin_64fc)
QMT_EXPORT(Tan, 32fc, A11, 1_1, X87_64, Tan_32fc)
QMT_EXPORT(Tan, 32fc, A21, 1_1, X87_64, Tan_32fc)
QMT_EXPORT(Tan, 32fc, A24, 1_1, X87_64, Tan_32fc)
QMT_EXPORT(Tan, 64fc, A50, 1_1, X87_64, Tan_64fc)
QMT_EXPORT(Tan, 64fc, A53, 1_1, X87_64, Tan_64fc)
QMT_EXPORT(Cosh, 32fc, A11, 1_1, X87_64, Cosh_32fc)
QMT_EXPORT(Cosh, 32fc, A21, 1_1, X87_64, Cosh_32fc)
QMT_EXPORT(Cosh, 32fc, A24, 1_1, X87_64, Cosh_32fc)
QMT_EXPORT(Cosh, 64fc, A50, 1_1, X87_64, Cosh_64fc)
QMT_EXPORT(Cosh, 64fc, A53, 1_1, X87_64, Cosh_64fc)
QMT_EXPORT(Sinh, 32fc, A11, 1_1, X87_64, Sinh_32fc)
QMT_EXPORT(Sinh, 32fc, A21, 1_1, X87_64, Sinh_32fc)
QMT_EXPORT(Sinh, 32fc, A24, 1_1, X87_64, Sinh_32fc)
QMT_EXPORT(Sinh, 64fc, A50, 1_1, X87_64, Sinh_64fc)
QMT_EXPORT(Sinh, 64fc, A53, 1_1, X87_64, Sinh_64fc)
QMT_EXPORT(Tanh, 32fc, A11, 1_1, X87_64, Tanh_32fc)
QMT_EXPORT(Tanh, 32fc, A21, 1_1, X87_64, Tanh_32fc)
QMT_EXPORT(Tanh, 32fc, A24, 1_1, X87_64, Tanh_32fc)
QMT_EXPORT(Tanh, 64fc, A50, 1_1, X87_64, Tanh_64fc)
QMT_EXPORT(Tanh, 64fc, A53, 1_1, X87_64, Tanh_64fc)

/* --- Rounding ----------------------------------------------------------- */
QMT_EXPORT_NOCLASS(Ceil, 32f, 1_1, Ceil_32f)
QMT_EXPORT_NOCLASS(Ceil, 64f, 1_1, Ceil_64f)
QMT_EXPORT_NOCLASS(Floor, 32f, 1_1, Floor_32f)
QMT_EXPORT_NOCLASS(Floor, 64f, 1_1, Floor_64f)
QMT_EXPORT_NOCLASS(Round, 32f, 1_1, Round_32f)
QMT_EXPORT_NOCLASS(Round, 64f, 1_1, Round_64f)
QMT_EXPORT_NOCLASS(Trunc, 32f, 1_1, Trunc_32f)
QMT_EXPORT_NOCLASS(Trunc, 64f, 1_1, Trunc_64f)
QMT_EXPORT_NOCLASS(Rint, 32f, 1_1, Rint_32f)
QMT_EXPORT_NOCLASS(Rint, 64f, 1_1, Rint_64f)
QMT_EXPORT_NOCLASS(NearbyInt, 32f, 1_1, Rint_32f)
QMT_EXPORT_NOCLASS(NearbyInt, 64f, 1_1, Rint_64f)
QMT_EXPORT_NOCLASS(Modf, 32f, split, Modf_32f)
QMT_EXPORT_NOCLASS(Modf, 64f, split, Modf_64f)

#undef QMT_EXPORT
#undef QMT_EXPORT_NOCLASS
