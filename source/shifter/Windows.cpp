/*
 * Fills caller-owned float arrays with one of two bell-shaped windows that peak at 1, and rescales
 * such an array in place for overlap-add. The functions share no state and allocate nothing.
 * Normalising has to come after shaping, because both shape functions overwrite the array.
 */
#include "Windows.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wyvel::linear
{
double kaiserSeries(double y) noexcept
{
    double sum = 0.0, term = 1.0;
    for (int k = 1; k < 100000; ++k)
    {
        sum += term;
        term *= y / (4.0 * static_cast<double>(k) * static_cast<double>(k));
        // Written as a negation so that a NaN term also ends the loop. For y = 4 the sum is 1 + 1
        // + 0.25 + 0.0278 + 0.0017, and 0.00007 stops it.
        if (!(term > 1e-4))
            break;
    }
    return sum;
}

void kaiserWindow(float* window, std::size_t length, double overlap) noexcept
{
    double b = std::max(3.0 - overlap, 0.0) * 0.25 + 8.0 / ((overlap + 3.0) * (overlap + 3.0)) + overlap;
    // Keeps b / 2 at 1 or more, so the square root below never sees a negative number.
    b = std::max(b, 2.0);
    const double beta = std::numbers::pi * std::sqrt((b / 2.0) * (b / 2.0) - 1.0);
    const double beta2 = beta * beta;
    const double norm = kaiserSeries(beta2);
    const auto l = static_cast<double>(length);
    for (std::size_t i = 0; i < length; ++i)
    {
        const double x = static_cast<double>(2 * i + length % 2) / l - 1.0;
        window[i] = static_cast<float>(kaiserSeries(beta2 * (1.0 - x * x)) / norm);
    }
}

void confinedGaussianWindow(float* window, std::size_t length, double overlap) noexcept
{
    const double sigma = 0.3 / std::sqrt(overlap);
    const double kappa = 0.0625 / (sigma * sigma);
    const auto g = [kappa](double x) { return std::exp(-kappa * x * x); };
    // This choice of a brings the window to zero at x = -1 and x = 1, and gain then brings it to 1
    // at x = 0.
    const double a = g(1.0) / (g(1.0) + g(3.0));
    const double gain = 1.0 / (g(0.0) - 2.0 * a * g(2.0));
    const auto l = static_cast<double>(length);
    for (std::size_t i = 0; i < length; ++i)
    {
        // For length 4, x runs -0.5, 0, 0.5, 1, so the peak is at index 1; kaiserWindow runs -1 to
        // 0.5 and peaks at index 2. Odd lengths agree.
        const double x = static_cast<double>(2 * i + 2 - length % 2) / l - 1.0;
        window[i] = static_cast<float>(gain * (g(x) - a * (g(x - 2.0) + g(x + 2.0))));
    }
}

void normaliseWindow(float* window, std::size_t length, std::size_t hop) noexcept
{
    for (std::size_t i = 0; i < hop && i < length; ++i)
    {
        double sum = 0.0;
        for (std::size_t j = i; j < length; j += hop)
            sum += static_cast<double>(window[j] * window[j]);
        // The tiny addend keeps the scale finite when all samples of this phase are zero; they
        // then stay zero.
        const double scale = 1.0 / std::sqrt(sum + 1e-30);
        for (std::size_t j = i; j < length; j += hop)
            window[j] = static_cast<float>(static_cast<double>(window[j]) * scale);
    }
}
} // namespace wyvel::linear
