#include "simulation/simulate_master_entry.h"

#include "core/job.h"
#include "core/path_text.h"
#include "engine/decide_master_entry.h"
#include "engine/entry_names.h"
#include "simulation/simulation_class.h"
#include "simulation/simulation_listing.h"

namespace tarn {

int SimulateMasterEntry(Job& job, const std::string& masterFolder, const std::string& backupFolder,
                        std::string_view name, const FileInfo& master, std::string_view backupName)
{
    if (hasLostCharacter(joinPath(masterFolder, name), job.state.Platform)
        || master.Kind == EntryKind::Special)
        return 0;
    if (master.isFolder())
        return 0;
    const FileInfo backup = ReadBackupEntry(job, joinPath(backupFolder, backupName.empty() ? name : backupName));
    const SimulationClass value = ClassifyEntry(master, backup, job.backupTimeGranularity);
    if (!job.state.SimulationClasses.has(value))
        return 0;
    job.state.MasterInfo = master;
    job.state.BackupInfo = backup;
    WriteSimulationListing(job, classCode(value), masterFolder, backupFolder, name);
    return 0;
}

void SimulateBackupOnlyEntry(Job& job, const std::string& masterFolder,
                             const std::string& backupFolder, std::string_view name)
{
    if (!job.state.BackupInfo.exists())
        return;
    WriteSimulationListing(job, classCode(SimulationClass::BackupOnly), masterFolder, backupFolder,
                           name);
}

int SimulationMasterAction::onMasterEntry(Job& job, const std::string& masterFolder,
                                          const std::string& backupFolder, std::string_view name,
                                          std::string_view backupName, const FileInfo& master)
{
    return SimulateMasterEntry(job, masterFolder, backupFolder, name, master, backupName);
}

void SimulationBackupOnlyAction::onBackupOnlyEntry(Job& job, const std::string& masterFolder,
                                                   const std::string& backupFolder,
                                                   std::string_view name)
{
    SimulateBackupOnlyEntry(job, masterFolder, backupFolder, name);
}

} // namespace tarn
