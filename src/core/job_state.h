#pragma once

#include "core/date_time.h"
#include "core/file_info.h"

#include <cstdint>
#include <string>

namespace tarn {

struct TreeCounts {
    std::int32_t folders = 0;
    std::int32_t files = 0;
    std::int64_t bytes = 0;   // 64-bit: trees of more than 2 GiB are counted by their true size
};

// The Error and Scan Error lines of a real run's block, counted as they are written (or would
// be, with the report off): what an unattended run's last word on standard error names.
struct ErrorLineTally {
    std::int32_t errors = 0;
    std::int32_t scanErrors = 0;
    std::string first;   // the first of either, label and text, with the report's escapes
};

// Of the condition file the job's conditions were read from.
struct JobState {
    std::string ConditionFileName;
    bool ConditionPathMissing = false;
    bool ConditionsLoaded = false;
};

} // namespace tarn
