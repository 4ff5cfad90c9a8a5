#pragma once

#include "core/date_time.h"
#include "core/file_info.h"
#include "core/run_kind.h"
#include "platform/file_system.h"
#include "platform/platform_version.h"

#include <cstdint>
#include <memory>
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

// The program's own values beside the conditions, and the stop and end requests that the window,
// an interrupt or the run itself make. One instance for the life of the program.
struct JobState {
    std::string AppFolder;
    std::string WindowsFolder;
    std::string ConditionFileName;
    std::string VersionText;
    bool StopRequested = false;             // once Stop was pressed
    SimulationClassSet SimulationClasses{}; // chosen in the Simulation dialog
    std::string EditorPath;
    float ReportSizeLimitKB = 512;
    std::string SimulationFile;
    bool ConditionPathMissing = false;
    bool ConditionsLoaded = false;

    PlatformFamily Platform = PlatformFamily::Linux;
    std::string PlatformVersionText;     // "6.1" on Linux; the header shows it
    // Set when the program has been asked to end in order (a "No" to the report writer's
    // question, an unreadable volume label): the run does no further step.
    bool EndRequested = false;
};

} // namespace tarn
