#pragma once

#include "core/KwSanitizers.h"

#include <atomic>
#include <cstddef>

// Records the blocks of memory asked for while a probe lives (by any thread), through the sanitizer's
// allocation hooks: what a decoder asks for, not what the machine happened to give it. Builds without
// AddressSanitizer have no hooks; Available() is then false and tests skip their memory checks.
#if defined(KW_ADDRESS_SANITIZER)
#define TESSARO_ALLOCATION_PROBE 1
#endif

#ifdef TESSARO_ALLOCATION_PROBE
// The sanitizer runtime's hook interface (declared here: not every compiler ships its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

class AllocationProbe
{
public:
    // Blocks of this size or more count as picture-sized.
    static constexpr size_t kLargeBlock = size_t(1) << 20;

    AllocationProbe()
    {
        Install();
        State().largest = 0;
        State().largeBlocks = 0;
        State().active = true;
    }
    ~AllocationProbe() { State().active = false; }
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    static bool Available()
    {
#ifdef TESSARO_ALLOCATION_PROBE
        return true;
#else
        return false;
#endif
    }
    // The largest block asked for.
    size_t Largest() const
    {
        return State().largest;
    }
    // How many blocks of kLargeBlock bytes or more were asked for.
    int LargeBlocks() const
    {
        return State().largeBlocks;
    }

private:
    struct Counters
    {
        std::atomic<bool> active{false};
        std::atomic<size_t> largest{0};
        std::atomic<int> largeBlocks{0};
    };
    static Counters& State()
    {
        static Counters counters;
        return counters;
    }
    static void OnMalloc(const volatile void*, size_t size)
    {
        Counters& counters = State();
        if (!counters.active.load(std::memory_order_relaxed)) return;
        size_t seen = counters.largest.load();
        while (size > seen && !counters.largest.compare_exchange_weak(seen, size)) {}
        if (size >= kLargeBlock) ++counters.largeBlocks;
    }
    static void OnFree(const volatile void*) {}
    static void Install()
    {
#ifdef TESSARO_ALLOCATION_PROBE
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
        (void)installed;
#endif
    }
};
