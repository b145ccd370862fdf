#pragma once

// The one switch deciding whether the AVX2 + FMA kernels (Kernels.h's eight-lane table and the
// engine's) exist in this build. When it is 0 their entry points are
// neither compiled nor declared, so portable code that calls one without checking the
// switch fails to compile instead of failing to link on the machines that lack them.
// Whether a processor that has them runs them is decided at run time, separately.
//
// The build may set it to 0 (never to 1 where the target has no AVX2 to offer); the scalar
// lane build turns it off, so that build runs only portable code.

#if !defined(WYVEL_WIDE_KERNELS)
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(WYVEL_SCALAR_LANES)
#define WYVEL_WIDE_KERNELS 1
#else
#define WYVEL_WIDE_KERNELS 0
#endif
#endif

#if WYVEL_WIDE_KERNELS && !defined(__x86_64__)
#error "the wide kernels are AVX2 code: only x86-64 builds can have them"
#endif
