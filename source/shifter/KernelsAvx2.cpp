// The eight-lane table. CMake compiles this file alone with -mavx2 -mfma; it includes no
// portable header with inline functions of its own (Butterflies.h and ComplexForms.h hold
// templates, which this file instantiates for its own lane types only, never for float), so no
// AVX2 code can be picked by the linker for the portable callers.
#include "Kernels.h"

#if WYVEL_WIDE_KERNELS

#include "Butterflies.h"
#include "LanesAvx2.h"

#include <bit>
#include <cmath>
#include <cstddef>

namespace wyvel::kernels::avx2
{
using namespace linear::lanes::avx2;
using V = linear::lanes::avx2::F8;
namespace one = linear::lanes::avx2::one;
constexpr const char* targetName = "avx2";
// The FFT and phase bodies first: the table at the end of KernelBodies.h lists them.
#include "FftBodies.h"
#include "PhaseBodies.h"
#include "RandomPassBody.h"

#include "KernelBodies.h"
} // namespace wyvel::kernels::avx2

#endif
