#pragma once

namespace tarn {

// A low limit of open files (`ulimit -n 16`, a service's LimitNOFILE) must make a run slower,
// never fail its copies: what opens descriptors side by side with the walk (the threads that
// read the trees, the copies in flight, the read-ahead) is sized to what the process may still
// open, after the walk's own thread has what it needs.

// Descriptors this process may still open: its soft limit of open files less those open now.
[[nodiscard]] int descriptorsToSpare();

// What the walk's thread keeps for itself whatever else runs: a listing, a lookup, one copy
// (the folders on both sides, the file and its temporary), a removal into the trash, the report
// rotated, the settings and the mount table read.
inline constexpr int kDescriptorsForTheWalk = 10;
// What one copy made on a thread of its own holds at most.
inline constexpr int kDescriptorsPerCopy = 4;
// What one thread that reads a tree holds at most: the folder it lists and a lookup in it.
inline constexpr int kDescriptorsPerListingThread = 2;
// The most copies ever made at once.
inline constexpr int kMostCopiesInFlight = 4;

// What the flushes beside the copying need spare when they begin. They only make a run faster,
// so they run only where the limit leaves room beyond all that the walk, the copies in flight, the
// tree's readers and the read-ahead may hold at once.
inline constexpr int kDescriptorsSpareForFlushes = 64;

// How many copies `spare` descriptors allow at once beside the walk (0 or 1: none beside it).
[[nodiscard]] int copiesInFlightFor(int spare);

// How many threads `spare` descriptors allow to read a tree at once: 1 (the calling thread
// alone) at least.
[[nodiscard]] int listingThreadsFor(int spare);

// How deep below the master's top the read-ahead may go with `spare` descriptors, leaving the
// walk and the most copies in flight theirs: it holds two descriptors a level (master and
// backup) and a file it asks to be read in. Below 0 when there is no room for it at all.
[[nodiscard]] int readAheadDepthFor(int spare);

} // namespace tarn
