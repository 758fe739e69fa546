#include "memory_release.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvella::server {

// Requests run under one database lock, so a few arenas serve the workers without waiting on each other much.
constexpr int kAllocatorArenas = 4;

void limitAllocatorArenas() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kAllocatorArenas);
#endif
}

void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace korvella::server
