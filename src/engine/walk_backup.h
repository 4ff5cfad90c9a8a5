#pragma once

#include "engine/backup_pass_result.h"
#include "platform/system_error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

struct Run;
class BackupOnlyAction;

// Lists the backup tree and removes every entry whose master counterpart positively does not
// exist, as RemovalPolicy decides. Nothing is removed below a master folder that
// cannot be opened as a folder, nor for a counterpart whose lookup fails other than "not found".
// The counterpart has the same name; with MatchCase off, a master name that differs only in letter
// case stands for the backup name as CaseTwins tells. Returns the number of errors.
BackupPassResult WalkBackup(Run& run, const std::string& masterFolder,
                            const std::string& backupFolder);

// The same walk for a simulation run: each entry the master lacks goes to `action` instead, and
// nothing is removed, a killed run's temporaries included.
int ListBackupOnly(Run& run, const std::string& masterFolder, const std::string& backupFolder,
                   BackupOnlyAction& action);

// Removes one backup entry, into the trash when `useTrashBox` is on; on the legacy platform entry
// by entry. No failure when the entry is gone, else the failure as the file system gave it.
[[nodiscard]] SystemError removeBackupEntryWithCause(Run& run, const std::string& path,
                                                     bool useTrashBox, bool legacy);

// Writes the Error line of a removal of `path` that ended at another volume (170): one for each
// mount point at or below it that the removal left, naming it; gives the errors counted.
int reportVolumesLeft(Run& run, const std::string& path, const SystemError& failure);

// Legacy removal of a folder with everything in it; the number of listing errors it reported.
// A delete that fails ends the removal: `failure` then holds it.
[[nodiscard]] std::uint32_t RemoveBackupTree(Run& run, const std::string& folder,
                                             std::uint32_t& failure);

// Removes one temporary of the program's own naming that a killed run left in the backup folder,
// with a "Delete File" line (an Error line when it cannot be removed); gives the errors counted.
int RemoveLeftoverTemporary(Run& run, std::string& backupFolder, std::string_view name);

// The same for every such temporary of one backup folder, which a Back Up run lists for them
// alone; a folder that cannot be listed is left for the run's own lookups to report.
int RemoveLeftoverTemporaries(Run& run, std::string& backupFolder);

// Clears the read-only bit of the entries of one folder (not of its subfolders).
void ClearReadOnly(Run& run, const std::string& folder);

} // namespace tarn
