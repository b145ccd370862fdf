// The one CPU probe, and the tables of the targets every build has: the scalar lanes and the
// build's own four lanes (KernelsAvx2.cpp adds the eight-lane one on x86-64).
#include "Kernels.h"

#include "Butterflies.h"
#include "Lanes.h"

#include <bit>
#include <cmath>
#include <cstddef>

namespace wyvel::kernels
{
namespace scalar
{
using namespace linear::lanes::scalar;
using V = linear::lanes::scalar::F4;
namespace one = linear::lanes::one;
constexpr const char* targetName = "scalar";
// The FFT and phase bodies first: the table at the end of KernelBodies.h lists them.
#include "FftBodies.h"
#include "PhaseBodies.h"
#include "RandomPassBody.h"

#include "KernelBodies.h"
} // namespace scalar

namespace four
{
using namespace linear::lanes;
using V = linear::lanes::F4;
namespace one = linear::lanes::one;
constexpr const char* targetName = linear::lanes::backendName;
// The FFT and phase bodies first: the table at the end of KernelBodies.h lists them.
#include "FftBodies.h"
#include "PhaseBodies.h"
#include "RandomPassBody.h"

#include "KernelBodies.h"
} // namespace four

#if WYVEL_WIDE_KERNELS
namespace
{
// The one CPU probe: whether this machine runs the AVX2 + FMA table.
bool eightLanes() noexcept
{
    static const bool runs = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return runs;
}
} // namespace
#endif

const Table& active() noexcept
{
#if WYVEL_WIDE_KERNELS
    if (eightLanes())
        return avx2::table;
#endif
#if defined(WYVEL_LANES_SCALAR)
    return scalar::table;
#else
    return four::table;
#endif
}

std::span<const Table* const> present() noexcept
{
#if WYVEL_WIDE_KERNELS
    static const Table* const all[] = {&scalar::table, &four::table, &avx2::table};
    return {all, eightLanes() ? std::size_t{3} : std::size_t{2}};
#elif defined(WYVEL_LANES_SCALAR)
    static const Table* const all[] = {&scalar::table};
    return all;
#else
    static const Table* const all[] = {&scalar::table, &four::table};
    return all;
#endif
}
} // namespace wyvel::kernels
