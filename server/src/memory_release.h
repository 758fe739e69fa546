#pragma once

namespace korvella::server {

// Caps the allocator's arenas for a process of many worker threads: each thread would otherwise get an arena
// of its own that keeps the peak of every request it served. Call before any thread starts.
void limitAllocatorArenas();
// Gives the pages the allocator holds free (in every arena) back to the system.
void releaseFreedMemory();

} // namespace korvella::server
