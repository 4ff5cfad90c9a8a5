#pragma once

#include "support/forwarding_file_system.h"

namespace tarn::test {

// The file system beneath with the volume's times as FAT keeps them: in 2-second steps, and only
// from 1980 to 2107.
class FatTimes final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    static constexpr TimeRange kRange{315'532'800LL, 4'354'819'198LL};

    int timeGranularitySeconds(const std::string&) override { return 2; }
    std::optional<TimeRange> storableTimes(const std::string&) override { return kRange; }
};

} // namespace tarn::test
