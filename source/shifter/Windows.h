#pragma once

#include <cstddef>

namespace wyvel::linear
{
/** Window families of the STFT. Any value other than `kaiser` selects the confined Gaussian. */
enum class WindowShape : int
{
    approximateConfinedGaussian = 1,
    kaiser = 2,
};

/** The Kaiser series I(y) = Σ tₖ, t₀ = 1, tₖ = tₖ₋₁·y/(4k²), stopped before the first term ≤ 1e-4. */
double kaiserSeries(double y) noexcept;

/** Kaiser window of `length` samples for overlap ratio r = length/hop (β from r). */
void kaiserWindow(float* window, std::size_t length, double overlap) noexcept;

/** Approximate confined Gaussian window (σ = 0.3/√r) of `length` samples. */
void confinedGaussianWindow(float* window, std::size_t length, double overlap) noexcept;

/** Scales the window so that, summed over all frames `hop` apart, its squares add up to 1. */
void normaliseWindow(float* window, std::size_t length, std::size_t hop) noexcept;
} // namespace wyvel::linear
