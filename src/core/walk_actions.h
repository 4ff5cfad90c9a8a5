#pragma once

#include "core/file_info.h"

#include <string>
#include <string_view>

namespace tarn {

struct Run;

// What a restore-batch or simulation run does with each master entry, in place of the
// decision and copy of a real run. `backupName` is the name of the backup entry that stands for
// it, as a real run would take it (the master's name, or its twin in other letters where letter
// case lets one stand for the other). Returns the number of errors it counted.
class MasterEntryAction {
public:
    virtual ~MasterEntryAction() = default;
    virtual int onMasterEntry(Run& run, const std::string& masterFolder,
                              const std::string& backupFolder, std::string_view name,
                              std::string_view backupName, const FileInfo& master) = 0;
};

// What a simulation run does with a backup entry that the master lacks, in place of removing it.
class BackupOnlyAction {
public:
    virtual ~BackupOnlyAction() = default;
    virtual void onBackupOnlyEntry(Run& run, const std::string& masterFolder,
                                   const std::string& backupFolder, std::string_view name) = 0;
};

} // namespace tarn
