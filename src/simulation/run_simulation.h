#pragma once

#include <string>

namespace tarn {

struct Job;
struct Program;

// A simulation run of the classes chosen in SimulationClasses into the listing at
// SimulationFile, both set by the Simulate dialog, from the master folder to the backup folder
// (prepared with preparePathText). Surveys in simulation mode, writes the listing while the walks
// hand it their entries, changes nothing in either tree, and opens the listing with the desktop's
// associated program without waiting on it. No class is chosen on every way out; with none chosen
// (the dialog was cancelled) nothing happens.
void RunSimulation(Program& program, Job& job, const std::string& masterFolder,
                   const std::string& backupFolder);

// " を開くことができませんでした。" after the listing's path.
[[nodiscard]] std::string listingNotOpenedText(const std::string& listingPath);

} // namespace tarn
