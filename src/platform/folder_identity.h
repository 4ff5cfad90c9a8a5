#pragma once

#include <cstdint>
#include <string>

namespace tarn {

// What tells one folder from every other while the system runs: its device and inode. A folder
// reached under two names (a link, "..", a bind mount) has one identity.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

// A volume mounted on a folder, as the mount table lists it.
struct MountedFolder {
    std::string mountPoint;
    std::uint64_t device = 0;

    friend bool operator==(const MountedFolder&, const MountedFolder&) = default;
};

} // namespace tarn
