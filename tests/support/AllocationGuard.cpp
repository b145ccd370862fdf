#include "AllocationGuard.h"

#include <cerrno>
#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define LUME_ALLOCATOR_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUME_ALLOCATOR_HOOK 1
#elif __has_feature(thread_sanitizer)
// ThreadSanitizer serves and frees the heap itself, so the allocator cannot be interposed, and its
// runtime (Clang 14) does not call the allocation hook: under it the guard counts nothing. The
// main and AddressSanitizer builds make the allocation checks; this one looks for races.
#define LUME_ALLOCATOR_HOOK 1
#define LUME_ALLOCATIONS_UNCOUNTED 1
#endif
#endif

#if defined(LUME_ALLOCATOR_HOOK)
// The sanitizers' runtime has this in every compiler; GCC ships no header declaring it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
#endif

#if !defined(LUME_ALLOCATOR_HOOK)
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
#endif

namespace
{
// TLS of the executable itself is static TLS: reading it never allocates.
thread_local int guardDepth = 0;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t allocationBytes = 0;

// LUME_ALLOCATION_TRAP=1 prints the stack of the first guarded allocation
// and aborts: the quickest way to find who allocated on the audio path.
const bool trapAllocations = std::getenv("LUME_ALLOCATION_TRAP") != nullptr;

[[noreturn]] void trap() noexcept
{
    guardDepth = 0;
    void* frames[48];
    const int count = backtrace(frames, 48);
    static const char message[] = "guarded allocation; stack:\n";
    [[maybe_unused]] auto written = write(2, message, sizeof(message) - 1);
    backtrace_symbols_fd(frames, count, 2);
    std::abort();
}

inline void noteAllocation(std::size_t size) noexcept
{
    if (guardDepth > 0)
    {
        if (trapAllocations)
            trap();
        ++allocationCount;
        allocationBytes += size;
    }
}
} // namespace

#if defined(LUME_ALLOCATOR_HOOK)
// Under AddressSanitizer or ThreadSanitizer the sanitizer's own allocator serves malloc and
// operator new alike, and frees what it served, so the allocator is not interposed: its hook
// counts instead. The runtime
// refuses a hook pair with either half missing, and a refused hook would leave every guard
// counting nothing, so a refusal stops the test program at once.
namespace
{
void onAllocation(const volatile void*, std::size_t size)
{
    noteAllocation(size);
}
void onFree(const volatile void*) {}
[[maybe_unused]] const int hookInstalled = []
{
    const int installed = __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree);
    if (installed == 0)
    {
        static const char message[] = "AllocationGuard: the sanitizer refused the allocation hook\n";
        [[maybe_unused]] auto written = write(2, message, sizeof(message) - 1);
        std::abort();
    }
    return installed;
}();
} // namespace
#else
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
#endif

namespace lume::test
{
bool AllocationGuard::counts() noexcept
{
#if defined(LUME_ALLOCATIONS_UNCOUNTED)
    return false;
#else
    return true;
#endif
}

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
