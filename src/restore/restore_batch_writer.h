#pragma once

#include "core/walk_actions.h"

#include <string>
#include <string_view>

namespace tarn {

struct Run;
struct FileInfo;

// The batch file as the run writes it: AppFolder joined with "TWKDOS.BAT".
[[nodiscard]] std::string restoreBatchPath(const Run& run);

// The lines of one master file: the clearing attrib lines (From, then To), the copy line, the
// setting attrib lines (From, then To). The first file to get lines opens the batch file
// (BatchFileNo) and writes the header. The batch file is kept whole in memory while the run
// writes it and reaches the disk only when the run closes it, all at once (CloseRestoreBatch):
// a run that fails never leaves a half-written batch file, and an earlier one stays as it was.
// A From file that can no longer be read (it vanished after the walk listed it) ends the run in
// order: a message that names it and the error, no batch file, JobState::EndRequested.
void WriteRestoreBatchLines(Run& run, const std::string& fromPath, const std::string& toPath);

// The step of the master-side walk in a restore-batch run: a file that differs
// from its backup counterpart (newer, older, another size, or missing there) gets its lines; the
// conditions of the run play no part. Folders, files of the same time and size, and entries that
// a real run passes over (a name with a character the code page lost, a FIFO, socket or device)
// get none. The folders are the walk's current folders; the counterpart is `backupName` in the
// backup folder, the master's name when empty. Always 0.
int BatchMasterEntry(Run& run, const std::string& masterFolder, const std::string& backupFolder,
                     std::string_view name, const FileInfo& master,
                     std::string_view backupName = {});

class BatchMasterAction final : public MasterEntryAction {
public:
  int onMasterEntry(Run& run, const std::string& masterFolder, const std::string& backupFolder,
                    std::string_view name, std::string_view backupName,
                    const FileInfo& master) override;
};

// Writes the open batch file to the disk and closes it; nothing when none is open. A batch file
// that cannot be written (its folder missing or read-only, a full disk) ends the run in order
// with a message that names it and the error; an earlier batch file then stays as it was.
void CloseRestoreBatch(Run& run);

} // namespace tarn
