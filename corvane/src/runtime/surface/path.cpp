/*
 * Prints the corrupted inline length and capacity of a short id list, with source file and line,
 * to stderr, then aborts.
 */
#include "runtime/surface/path.h"

#include <cstdio>
#include <cstdlib>

namespace corvane::runtime::surface {

void inline_path_fault(std::size_t length, std::size_t capacity) {
  std::fprintf(stderr, "internal fault in %s:%d (runtime::surface::path): inline length %zu exceeds capacity %zu\n",
               __FILE__, __LINE__, length, capacity);
  // The declaration is noreturn, so this call must end the process rather than return to
  // segments().
  std::abort();
}

}  // namespace corvane::runtime::surface
