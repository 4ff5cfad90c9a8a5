#pragma once

#include <cstdint>

namespace tarn {

enum class EntryKind : std::uint8_t {
    File,     // a regular file
    Folder,
    Link,     // a symbolic link: never followed, copied as a link
    Special,  // FIFO, socket or device: never opened
};

// What one lookup or one listed entry tells about an entry, taken without following links.
struct EntryStat {
    EntryKind kind = EntryKind::File;
    std::uint32_t mode = 0;          // permission bits (07777) of the entry itself
    std::int64_t size = 0;           // bytes; 0 for folders
    std::int64_t allocatedBytes = -1;  // what it takes on its volume (st_blocks x 512); -1 unknown
    std::int64_t modifiedSeconds = 0;  // last-write time, seconds since the epoch
    std::uint32_t modifiedNanos = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t links = 0;         // names of the entry (st_nlink); 0 where not looked up
};

} // namespace tarn
