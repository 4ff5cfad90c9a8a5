#pragma once

#include <cstdint>
#include <string>

namespace tarn {

struct Job;

enum SurveyMode : std::int16_t {
    SurveyMirroring = -1,
    SurveyBackUp = 0,
    SurveySimulation = 1,
    SurveyRestoreBatch = 2,
};

// Opens the progress window, counts both trees, checks the backup volume's free space (asking
// when it is short), sizes the progress bar and records StartTime. Returns -1 to go on, 0 when
// the run does not take place (FinishRun has been called).
std::int16_t SurveyRun(Job& job, const std::string& masterPath, const std::string& backupPath,
                       std::int16_t mode);

// Free and total bytes of the volume that holds the path; false when they cannot be read.
bool GetDriveSpace(Job& job, const std::string& path, double& freeBytes, double& totalBytes);
[[nodiscard]] double DriveFreeBytes(Job& job, const std::string& path);

} // namespace tarn
