#pragma once

#include "core/file_info.h"
#include "core/mirror_conditions.h"
#include "core/report_kind.h"
#include "engine/up_to_date.h"
#include "platform/file_system.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

namespace tarn {

struct Run;

// What a walk already knows of a backup entry from a listing read before, where it knows it.
struct KnownBackupEntry {
    bool known = false;               // false: the entry is looked up now
    const EntryStat* stat = nullptr;  // when known: null where the backup holds no such entry
};

// Looks up the master entry's counterpart (unless `known`), decides, and copies the file or creates the folder,
// writing one report line for what it did. Returns 1 when the copy or the folder failed, else 0.
// `backupFolder`, when given, is the open backup folder that holds `backupPath`; the lookup is
// then made relative to it. A backup entry of another kind (a link or file where the master has a
// folder, ...) is not the master's entry: nothing is written to it or below it, an Error line says
// so, and `mayDescend` (when given) is set false; otherwise true. A backup folder that another
// run made since the survey goes into `changedFolders` (when given): what the survey read of it
// no longer holds.
int DecideMasterEntry(Run& run, const std::string& masterPath, const std::string& backupPath,
                      const FileInfo& master, FolderHandle* backupFolder = nullptr,
                      bool* mayDescend = nullptr, KnownBackupEntry known = {},
                      std::unordered_set<std::string>* changedFolders = nullptr);

// The entry at `path` as a FileInfo; Size -1, Attributes 0 and the zero date-time when there is
// none. A time that cannot be converted gets an Error line (not counted) and the zero date-time.
[[nodiscard]] FileInfo ReadBackupEntry(Run& run, const std::string& path,
                                       FolderHandle* folder = nullptr, KnownBackupEntry known = {});

// The report line of a master file that a real run writes over its backup entry `backup` (Size -1
// where there is none) other than by a copy of its own (a further name of a file copied once):
// the line its copy would give, and an UpDate File line where time and size are the master's
// (`upToDate` is then set: only the name changes, where it can). Empty where DecideMasterEntry
// would write nothing (a backup file the conditions keep, as a newer one with All Files off) or
// leave the entry to a Skipped or Error line (a name with a lost character, a swap file, a
// backup entry of another kind).
struct ChangeLine {
    ReportKind kind = ReportKind::NewFile;
    std::string text;
    bool upToDate = false;
};
[[nodiscard]] std::optional<ChangeLine>
lineOfWrittenFile(const Run& run, const std::string& masterPath, const std::string& backupPath,
                  const FileInfo& master, const FileInfo& backup);

// `masterKind`, when known from the listing, spares the copy a lookup of the master file.
[[nodiscard]] SystemError
copyMasterFileWithCause(Run& run, const std::string& masterPath, const std::string& backupPath,
                        bool legacyCopy, std::optional<EntryKind> masterKind = std::nullopt);

} // namespace tarn
