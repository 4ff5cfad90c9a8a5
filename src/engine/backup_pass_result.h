#pragma once

#include <set>
#include <string>
#include <unordered_set>

namespace tarn {

// What a real run's backup pass hands the master pass after it, instead of leaving it in the run.
struct BackupPassResult {
    // The Error and Scan Error lines it wrote.
    int errors = 0;
    // The backup folders it removed something from: what the survey read of them no longer holds.
    std::unordered_set<std::string> changedFolders;
    // Master folders whose Scan Error it wrote: the master pass, which cannot read them either,
    // does not write it again.
    std::set<std::string> scanErrorFolders;
    // Master entries whose lookup it reported as failed: one Error line a run.
    std::set<std::string> lookupErrorEntries;
};

} // namespace tarn
