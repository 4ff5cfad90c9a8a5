#pragma once

#include <string>

namespace tarn {

struct Job;

// Visits every entry of the master tree, depth first in the order the file system lists each
// folder, and hands it to the action of the run (WalkMode): the decision and copy of a real run,
// the restore batch or the simulation. Descends into child folders when ChildDir is on. In a real
// run, with MatchCase off, a backup entry whose name differs only in letter case stands for the
// master entry as CaseTwins tells; on a backup volume that ignores case, a second master entry of
// the same letters is an Error and is neither copied nor walked. Returns the number of errors of
// the whole subtree.
int WalkMaster(Job& job, const std::string& masterFolder, const std::string& backupFolder);

} // namespace tarn
