// Heap settings for a process that rebuilds its view tree again and again.
#pragma once

namespace corvane::runtime::heap {

// A full view rebuild frees the previous element list and trees (tens of
// megabytes for a long virtualized list) and allocates the next ones at once.
// With glibc's adaptive defaults those blocks are unmapped or trimmed back to
// the kernel on every rebuild, and each rebuild then pays a page fault for
// every page it touches again. This keeps blocks under 32 MiB on the heap and
// up to 64 MiB of free heap mapped, so a rebuild reuses the pages the last one
// released. Call it once at start-up, before the first window; later calls do
// nothing.
void keep_heap_for_rebuilds();

}  // namespace corvane::runtime::heap
