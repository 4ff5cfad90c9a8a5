#pragma once

#include "engine/backup_pass_result.h"

#include <string>

namespace tarn {

struct Run;
class MasterEntryAction;

// Visits every entry of the master tree, depth first in the order the file system lists each
// folder, and makes the real run's decision and copy for it. Descends into child folders when
// ChildDir is on. In a real run, with MatchCase off, a backup entry whose name differs only in
// letter case stands for the master entry as CaseTwins tells; on a backup volume that ignores case,
// a second master entry of the same letters is an Error and is neither copied nor walked. Returns
// the number of errors of the whole subtree. `backupPass` is what Mirroring's backup pass before it
// found (empty for Back Up): the backup folders it changed and the failures it has reported
// already.
int WalkMaster(Run& run, const std::string& masterFolder, const std::string& backupFolder,
               const BackupPassResult& backupPass);

// The same walk for a dry run (the restore batch, the simulation): each entry goes to `action`
// instead, with the backup entry a real run would take for it, and nothing is written into the
// backup.
int WalkMasterDry(Run& run, const std::string& masterFolder, const std::string& backupFolder,
                  MasterEntryAction& action);

} // namespace tarn
