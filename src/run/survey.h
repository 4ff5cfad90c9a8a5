#pragma once

#include <cstdint>
#include <string>

namespace tarn {

struct Program;
struct Run;

// What the survey is made for.
enum class SurveyMode {
    Mirroring,
    BackUp,
    Simulation,
    RestoreBatch,
};

// Opens the progress window, counts both trees, checks the backup volume's free space (asking
// when it is short), sizes the progress bar and records StartTime. True to go on, false when
// the run does not take place (FinishRun has been called).
[[nodiscard]] bool SurveyRun(Run& run, const std::string& masterPath, const std::string& backupPath,
                             SurveyMode mode);

// Free and total bytes of the volume that holds the path; false when they cannot be read.
bool GetDriveSpace(Program& program, const std::string& path, double& freeBytes, double& totalBytes);
[[nodiscard]] double DriveFreeBytes(Program& program, const std::string& path);

} // namespace tarn
