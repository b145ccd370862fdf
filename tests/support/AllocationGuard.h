#pragma once

#include <cstddef>

namespace lume::test
{
/** Counts heap allocations made by the current thread while alive.

    The test executable interposes the C allocator (under AddressSanitizer it
    hooks the sanitizer's allocator instead); while a guard exists on a thread,
    every allocation on that thread is counted (and never refused). Wrap a
    real-time call in one and expect `count() == 0`. Other threads are not
    affected, so a guard can sit around processBlock while the test harness
    itself allocates elsewhere.
*/
class AllocationGuard
{
public:
    AllocationGuard() noexcept;
    ~AllocationGuard() noexcept;

    AllocationGuard(const AllocationGuard&) = delete;
    AllocationGuard& operator=(const AllocationGuard&) = delete;

    /** Allocations on this thread since the guard was made. */
    [[nodiscard]] std::size_t count() const noexcept;

    /** Allocations on this thread since the guard was made, in bytes. */
    [[nodiscard]] std::size_t bytes() const noexcept;

    /** False where the guard cannot see allocations at all (under ThreadSanitizer). */
    [[nodiscard]] static bool counts() noexcept;

private:
    std::size_t startCount;
    std::size_t startBytes;
};
} // namespace lume::test
