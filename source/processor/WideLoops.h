#pragma once

// Where the engine's loops take wider or better-encoded instructions, chosen
// at run time in one place. On x86-64 the four-lane loops (shifter/Lanes.h)
// are compiled a second time for AVX, whose three-operand forms of the same
// SSE operations need no register copies: the results are the same bit for
// bit. The tracker's difference sums also have an AVX2 loop of their own
// (WideLagDifferences.h). Everywhere else only the portable loops exist.
// They exist exactly where the shifter's wide kernels do: one switch decides
// for the whole plug-in.

#include "shifter/WideSwitch.h"

#if WYVEL_WIDE_KERNELS
#define LUME_WIDE_LOOPS 1
/** Marks the AVX copy of a loop; its body must be an always-inline function
    written with the portable lanes. */
#define LUME_AVX_TARGET __attribute__((target("avx")))
#else
#define LUME_WIDE_LOOPS 0
#endif

namespace lume::wide
{
/** True when the AVX copies are compiled in and the processor runs AVX. */
inline bool avx() noexcept
{
#if LUME_WIDE_LOOPS
    static const bool supported = __builtin_cpu_supports("avx");
    return supported;
#else
    return false;
#endif
}

/** True when the AVX2 loops are compiled in and the processor runs AVX2. */
inline bool avx2() noexcept
{
#if LUME_WIDE_LOOPS
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
#else
    return false;
#endif
}
} // namespace lume::wide
