#pragma once

#include "support/forwarding_file_system.h"

#include <map>
#include <string>

namespace tarn::test {

// The real file system, except that volume labels are the ones a test chooses (none unless
// given), so that the header of a report or a listing does not depend on the disks of the machine.
class ChosenLabels final : public ForwardingFileSystem {
public:
    explicit ChosenLabels(FileSystem& inner) : ForwardingFileSystem(inner) {}

    // Keyed by the path exactly as the caller passes it: an entry for "/mnt/a" does not answer for
    // "/mnt/a/" or "/mnt/a/sub".
    std::map<std::string, std::string> labels;

    Result<std::string> volumeLabel(const std::string& path) override
    {
        // Uses find because operator[] would add an empty entry for each path asked about. A path
        // without an entry yields an empty label, not an error, and the inner file system is not
        // consulted.
        const auto found = labels.find(path);
        return found == labels.end() ? std::string() : found->second;
    }
};

} // namespace tarn::test
