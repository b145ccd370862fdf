#pragma once

// Whether the AVX2 + FMA kernels (Kernels.h's eight-lane table and the engine's) exist in this
// build, as the build says: source/shifter/CMakeLists.txt decides it, once, for every target,
// and hands the answer to the code as WYVEL_WIDE_KERNELS. When it is 0 their entry points are
// neither compiled nor declared, so portable code that calls one without checking the switch
// fails to compile instead of failing to link on the machines that lack them. Whether a
// processor that has them runs them is decided at run time, separately.

// A target that reads the shifter's headers through a library linking it privately is not
// handed the answer; it declares no wide entry points, and calls none.
#if !defined(WYVEL_WIDE_KERNELS)
#define WYVEL_WIDE_KERNELS 0
#endif

#if WYVEL_WIDE_KERNELS && !defined(__x86_64__)
#error "the wide kernels are AVX2 code: only x86-64 builds can have them"
#endif
