#pragma once

namespace korvella {

// Caps the allocator's arenas (each worker thread that parses a long list would otherwise keep an arena of its own
// holding that parse's peak) and gives large blocks pages of their own. Call before any thread starts.
void tuneAllocator();

// A while after the last call, gives the pages the allocator holds free (in every arena) back to the system, on
// a worker. Called after a burst of large short-lived allocations (a long answer, a long cache file); UI thread.
void releaseFreedMemorySoon();

} // namespace korvella
