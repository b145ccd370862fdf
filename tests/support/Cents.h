#pragma once

#include <cmath>

namespace lume::test
{
/** How far a measured frequency (or ratio) lies from the expected one, in cents. */
inline double cents(double measured, double expected)
{
    return 1200.0 * std::log2(measured / expected);
}
} // namespace lume::test
