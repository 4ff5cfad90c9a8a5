/*
 * Turns what the two walks of a simulation run report into rows of the listing. The master side
 * reads the backup counterpart, classifies the pair and writes a row when that class is chosen;
 * the backup side writes rows of one fixed class. The entry data reaches the row writer through
 * run.MasterInfo and run.BackupInfo, so both sides depend on those fields being set before the
 * write. The action classes only forward the walk's calls.
 */
#include "simulation/simulate_master_entry.h"

#include "core/path_text.h"
#include "core/run.h"
#include "engine/decide_master_entry.h"
#include "engine/entry_names.h"
#include "simulation/simulation_class.h"
#include "simulation/simulation_listing.h"

namespace tarn {

int SimulateMasterEntry(Run& run, const std::string& masterFolder, const std::string& backupFolder,
                        std::string_view name, const FileInfo& master, std::string_view backupName)
{
    if (hasLostCharacter(joinPath(masterFolder, name), run.program.Platform) ||
        master.Kind == EntryKind::Special)
        return 0;
    if (master.isFolder())
        return 0;
    // A counterpart spelled differently is looked up under its own name, while the row still
    // carries the master's.
    const FileInfo backup =
        ReadBackupEntry(run, joinPath(backupFolder, backupName.empty() ? name : backupName));
    const SimulationClass value = ClassifyEntry(master, backup, backupTimesOf(run));
    if (!run.program.SimulationClasses.has(value))
        return 0;
    // WriteSimulationListing takes no entry data as arguments, so this pair must be stored before
    // the call.
    run.MasterInfo = master;
    run.BackupInfo = backup;
    WriteSimulationListing(run, value, masterFolder, backupFolder, name);
    return 0;
}

void SimulateBackupOnlyEntry(Run& run, const std::string& masterFolder,
                             const std::string& backupFolder, std::string_view name)
{
    if (!run.BackupInfo.exists())
        return;
    WriteSimulationListing(run, SimulationClass::BackupOnly, masterFolder, backupFolder, name);
}

int SimulationMasterAction::onMasterEntry(Run& run, const std::string& masterFolder,
                                          const std::string& backupFolder, std::string_view name,
                                          std::string_view backupName, const FileInfo& master)
{
    return SimulateMasterEntry(run, masterFolder, backupFolder, name, master, backupName);
}

void SimulationBackupOnlyAction::onBackupOnlyEntry(Run& run, const std::string& masterFolder,
                                                   const std::string& backupFolder,
                                                   std::string_view name)
{
    SimulateBackupOnlyEntry(run, masterFolder, backupFolder, name);
}

} // namespace tarn
