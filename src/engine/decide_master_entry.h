#pragma once

#include "core/file_info.h"
#include "core/mirror_conditions.h"
#include "platform/file_system.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarn {

struct Job;

enum class ChangeClass : std::uint8_t {
    None,        // nothing to copy
    NewFile,     // no counterpart on the backup
    UpDateFile,  // the master is newer
    Size,        // same time, another size (only with CheckSize)
    AllFiles,    // the master is older (only with AllFiles 1)
};

// How the master's time stands against the backup's. Times are compared as instants; within
// `granularitySeconds` (2 on a FAT backup) they count as equal.
enum class TimeOrder : std::uint8_t {
    Earlier,
    Equal,
    Later,
};
[[nodiscard]] TimeOrder compareModified(std::int64_t masterSeconds, std::int64_t backupSeconds,
                                        int granularitySeconds);

// The class of a master entry against its backup counterpart (`backup.Size` -1 when none).
[[nodiscard]] ChangeClass classifyChange(const FileInfo& master, const FileInfo& backup,
                                         const MirrorConditions& conditions, int granularitySeconds);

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
// so, and `mayDescend` (when given) is set false; otherwise true.
int DecideMasterEntry(Job& job, const std::string& masterPath, const std::string& backupPath,
                      const FileInfo& master, FolderHandle* backupFolder = nullptr,
                      bool* mayDescend = nullptr, KnownBackupEntry known = {});

// The entry at `path` as a FileInfo; Size -1, Attributes 0 and the zero date-time when there is
// none. A time that cannot be converted gets an Error line (not counted) and the zero date-time.
[[nodiscard]] FileInfo ReadBackupEntry(Job& job, const std::string& path,
                                       FolderHandle* folder = nullptr, KnownBackupEntry known = {});

// The report line of a master file that a real run writes over its backup entry `backup` (Size -1
// where there is none) other than by a copy of its own (a further name of a file copied once):
// the line its copy would give, and an UpDate File line where time and size are the master's
// (`upToDate` is then set: only the name changes, where it can). Empty where DecideMasterEntry
// would write nothing (a backup file the conditions keep, as a newer one with All Files off) or
// leave the entry to a Skipped or Error line (a name with a lost character, a swap file, a
// backup entry of another kind).
struct ChangeLine {
    std::int16_t kind = 0;
    std::string text;
    bool upToDate = false;
};
[[nodiscard]] std::optional<ChangeLine> lineOfWrittenFile(const Job& job, const std::string& masterPath,
                                                          const std::string& backupPath, const FileInfo& master,
                                                          const FileInfo& backup);

// `masterKind`, when known from the listing, spares the copy a lookup of the master file.
[[nodiscard]] SystemError copyMasterFileWithCause(Job& job, const std::string& masterPath,
                                                  const std::string& backupPath,
                                                  std::int16_t legacyCopy,
                                                  std::optional<EntryKind> masterKind = std::nullopt);

} // namespace tarn
