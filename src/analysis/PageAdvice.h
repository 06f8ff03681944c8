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

// Reserves room for `n` values in `v` and advises its large pages.
template <class T>
void ReserveLarge(std::vector<T>& v, std::size_t n) {
    v.reserve(n);
    AdviseLargePages(v.data(), v.capacity() * sizeof(T));
}

}  // namespace orvik
