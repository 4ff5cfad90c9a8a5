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

// The values the passes of a run share. One instance for the life of the program.
struct JobState {
    std::string AppFolder;
    std::string WindowsFolder;
    std::string ConditionFileName;
    std::string VersionText;
    std::int16_t StopRequested = 0;      // -1 once Stop was pressed
    RunKind Kind = RunKind::Real;
    SimulationClassSet SimulationClasses{};  // chosen in the Simulation dialog
    std::unique_ptr<OutputFile> ReportFileNo;  // the run's open report or listing; null when none
    std::unique_ptr<OutputFile> BatchFileNo;
    std::string EditorPath;
    float ReportSizeLimitKB = 512;
    std::string SimulationFile;
    DateTime StartTime{};
    DateTime FinishTime{};
    std::int64_t StartSeconds = 0;       // StartTime as an instant, for the estimate
    std::int64_t FinishSeconds = 0;      // FinishTime as an instant: the time taken is measured
                                         // on instants, so a change of the clocks cannot skew it
    FileInfo MasterInfo{};
    FileInfo BackupInfo{};
    std::int16_t ConditionPathMissing = 0;
    std::int16_t ConditionsLoaded = 0;

    // What the last survey counted; the driver uses it to tell an empty master.
    TreeCounts SurveyMaster{};
    TreeCounts SurveyBackup{};
    // Of the last real run, from its header on.
    ErrorLineTally ErrorLines{};

    PlatformFamily Platform = PlatformFamily::Linux;
    std::string PlatformVersionText;     // "6.1" on Linux; the header shows it
    // Set when the program has been asked to end in order (a "No" to the report writer's
    // question, an unreadable volume label): the run does no further step.
    bool EndRequested = false;
};

} // namespace tarn
