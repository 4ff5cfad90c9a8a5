#pragma once

#include "core/walk_actions.h"

#include <string>
#include <string_view>

namespace tarn {

struct Run;
struct FileInfo;

// The step of the master-side walk in a simulation run: looks up the entry's backup counterpart,
// classifies the pair and lists it when its class is chosen in SimulationClasses. Folders never get a row
// from the master side; neither do entries that a real run passes over with a "Skipped" line
// (a name with a character the code page lost, a FIFO, socket or device), since a real run
// would do nothing with them. The folders are the walk's current folders; the counterpart is
// `backupName` in the backup folder, the master's name when empty. Always 0.
int SimulateMasterEntry(Run& run, const std::string& masterFolder, const std::string& backupFolder,
                        std::string_view name, const FileInfo& master,
                        std::string_view backupName = {});

// A backup entry the master lacks (BackupInfo already read by the backup-side walk): a class 6
// row. An entry that vanished before its row was built gets none: there is nothing left to list.
void SimulateBackupOnlyEntry(Run& run, const std::string& masterFolder,
                             const std::string& backupFolder, std::string_view name);

// The two as the walk actions of a simulation run.
class SimulationMasterAction final : public MasterEntryAction {
public:
  int onMasterEntry(Run& run, const std::string& masterFolder, const std::string& backupFolder,
                    std::string_view name, std::string_view backupName,
                    const FileInfo& master) override;
};

class SimulationBackupOnlyAction final : public BackupOnlyAction {
public:
  void onBackupOnlyEntry(Run& run, const std::string& masterFolder, const std::string& backupFolder,
                         std::string_view name) override;
};

} // namespace tarn
