#pragma once
// Pixel storage. Large buffers are page-aligned and advised to use transparent huge pages, which
// makes their first touch far cheaper; elements are default-initialised, so a buffer that is about
// to be overwritten is never zeroed first.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace morvane {

void* allocate_pixels(std::size_t bytes);
void release_pixels(void* p, std::size_t bytes) noexcept;

template <class T>
struct PixelAllocator {
  using value_type = T;  // NOLINT(readability-identifier-naming): the allocator interface
  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(allocate_pixels(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { release_pixels(p, n * sizeof(T)); }

  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }

  template <class U>
  bool operator==(const PixelAllocator<U>&) const noexcept {
    return true;
  }
};

using PixelBuffer = std::vector<std::uint8_t, PixelAllocator<std::uint8_t>>;

}  // namespace morvane
