#pragma once

// Where the engine's loops take better-encoded instructions. On x86-64 the
// four-lane loops (shifter/Lanes.h) are compiled a second time for AVX,
// whose three-operand forms of the same SSE operations need no register
// copies: the results are the same bit for bit. They run where the shifter's
// one CPU probe chose its eight-lane table (shifter/Kernels.h), so a single
// decision holds for the whole plug-in. Everywhere else only the portable
// loops exist.

#include "shifter/Kernels.h"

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
/** True when the AVX copies are compiled in and the probe chose eight lanes
    (AVX2 and FMA, so AVX too). */
inline bool avx() noexcept
{
    return wyvel::kernels::eightLanes();
}
} // namespace lume::wide
