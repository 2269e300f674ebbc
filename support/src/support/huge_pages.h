// A large buffer that is filled once by read(2) (file contents, a cache
// file's levels) pays mostly for the first touch of each page. Asking for
// transparent huge pages before that first touch makes those faults 512
// times fewer where the kernel offers them on request. Measured here, it
// does not pay for buffers built while much memory was just freed (the
// summary levels of a cold load): there the kernel's compaction costs more.
#pragma once

#include <cstddef>
#include <vector>

namespace support {

// Advises the whole 2 MiB pages inside [data, data + bytes) as huge-page
// candidates; ignores small ranges and every failure.
void advise_huge_pages(const void* data, std::size_t bytes);

// v.reserve(n) with the new storage advised before anything touches it.
template <class T>
void reserve_huge(std::vector<T>& v, std::size_t n) {
  if (n <= v.capacity()) return;
  v.reserve(n);
  advise_huge_pages(v.data(), v.capacity() * sizeof(T));
}

}  // namespace support
