#pragma once

#include "platform/folder_identity.h"

#include <string>
#include <vector>

namespace tarn {

// What a real run knows of its two top folders from its start, so that nothing it removes is
// decided against a master that has been unmounted, unplugged or replaced since.
struct RunGuard {
    bool taken = false;
    std::string masterTopPath;
    FolderIdentity masterTop;
    FolderIdentity backupTop;
    bool backupTaken = false;
    // Volumes mounted on the master or below it when the run started, under the master's own
    // spelling.
    std::vector<MountedFolder> masterMounts;
    // Set once the master stopped being itself: the run removes nothing more.
    bool removalsHeld = false;
    // Set by the survey when one tree holds the other's top folder (a bind mount inside it).
    bool overlapFound = false;
    // A user is there to answer the guards' questions.
    bool attended = false;
    // Master folders below which nothing is removed in this run: volumes that are not what the
    // last complete run found (see volume_memory.h).
    std::vector<std::string> heldBelow;
    // The report's line for the removals of a pass that would have removed more than its share,
    // held where nobody could allow them: no error line, yet no success either.
    std::string removalsRefused;
};

} // namespace tarn
