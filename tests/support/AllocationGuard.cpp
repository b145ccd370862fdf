#include "AllocationGuard.h"

#include <cerrno>
#include <cstdlib>

// The test executable interposes the C allocator: operator new, JUCE's
// HeapBlock and anything a loaded plug-in does all end in these, so a guard
// sees every heap allocation on its thread, whoever makes it.
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
}

namespace
{
// TLS of the executable itself is static TLS: reading it never allocates.
thread_local int guardDepth = 0;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t allocationBytes = 0;

inline void noteAllocation(std::size_t size) noexcept
{
    if (guardDepth > 0)
    {
        ++allocationCount;
        allocationBytes += size;
    }
}
} // namespace

extern "C"
{
    void* malloc(std::size_t size)
    {
        noteAllocation(size);
        return __libc_malloc(size);
    }

    void* calloc(std::size_t count, std::size_t size)
    {
        noteAllocation(count * size);
        return __libc_calloc(count, size);
    }

    void* realloc(void* p, std::size_t size)
    {
        noteAllocation(size);
        return __libc_realloc(p, size);
    }

    void* memalign(std::size_t alignment, std::size_t size)
    {
        noteAllocation(size);
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        noteAllocation(size);
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** out, std::size_t alignment, std::size_t size)
    {
        noteAllocation(size);
        if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
}

namespace lume::test
{
AllocationGuard::AllocationGuard() noexcept : startCount(allocationCount), startBytes(allocationBytes)
{
    ++guardDepth;
}

AllocationGuard::~AllocationGuard() noexcept
{
    --guardDepth;
}

std::size_t AllocationGuard::count() const noexcept
{
    return allocationCount - startCount;
}

std::size_t AllocationGuard::bytes() const noexcept
{
    return allocationBytes - startBytes;
}
} // namespace lume::test
