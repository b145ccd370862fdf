#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace lume::test
{
/** Whether the n floats at a and at b are the same bit patterns: what == cannot tell, a NaN
    from a NaN or -0 from +0, counts here. */
inline bool sameBits(const float* a, const float* b, std::size_t n)
{
    // An empty range's pointers may be null, which memcmp must not see.
    return n == 0 || std::memcmp(a, b, n * sizeof(float)) == 0;
}

inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && sameBits(a.data(), b.data(), a.size());
}
} // namespace lume::test
