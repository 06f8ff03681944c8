#pragma once
// Large arrays filled once from the start (a recording's points and
// figures): on Linux, the memory reserved for them is asked to come in
// large pages, so that filling it takes one page fault per 2 MiB instead of
// one per 4 KiB. On a virtual machine a small page's first touch costs
// microseconds, more than writing the page; this is what let the points of
// a million records take longer to store than to compute. Elsewhere, and
// where the system declines, nothing changes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace orvik {

// Advises the whole large pages inside `bytes` bytes from `data`.
inline void AdviseLargePages([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kLarge - 1) & ~(kLarge - 1);
    const std::uintptr_t end = (begin + bytes) & ~(kLarge - 1);
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

// An allocator that leaves a value made without arguments as it finds it
// (default-initialised): growing a vector of plain values to a size then
// writes no zeros that are overwritten anyway, and its pages are first
// touched by whoever fills them.
template <class T>
struct FillLaterAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = FillLaterAllocator<U>;
    };
    FillLaterAllocator() = default;
    template <class U>
    FillLaterAllocator(const FillLaterAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// A large array of plain values whose growth to a size writes nothing.
template <class T>
using FillLaterVector = std::vector<T, FillLaterAllocator<T>>;

// Reserves room for `n` values in `v` and advises its large pages.
template <class T, class A>
void ReserveLarge(std::vector<T, A>& v, std::size_t n) {
    v.reserve(n);
    AdviseLargePages(v.data(), v.capacity() * sizeof(T));
}

}  // namespace orvik
