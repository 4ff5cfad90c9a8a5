#pragma once

#include <string>

namespace tarn {

struct Job;
struct Program;
struct Run;

// "Make BAT File" from the master folder to the backup folder (both prepared with
// preparePathText): asks whether to write the restore batch file, writes it on Yes
// (RunRestoreBatch), closes the progress window, tells the user how to run the batch file
// (whatever the answer was), and ends the program in order (Program::EndRequested and the
// host's endProgram). Changes nothing in either tree. When the batch file could not be written
// the user has been told so instead, and the program ends all the same.
void MakeRestoreBatch(Program& program, Job& job, const std::string& masterFolder,
                      const std::string& backupFolder);

// Surveys the master in restore-batch mode, walks it as a restore-batch run so that every file that
// differs from its backup counterpart gets its lines in the batch file, finishes the run and
// closes the batch file. A Stop ends the walk; the lines written so far make the batch file.
// The run and what it held are gone on every way out.
void RunRestoreBatch(Program& program, Job& job, const std::string& masterFolder,
                     const std::string& backupFolder);
// The same in a real run that the caller has just made for it, and can watch while it works.
void RunRestoreBatch(Run& run, const std::string& masterFolder, const std::string& backupFolder);

// The texts of the two messages.
[[nodiscard]] std::string makeBatchQuestionText(const std::string& appFolder,
                                                const std::string& masterFolder,
                                                const std::string& backupFolder);
[[nodiscard]] std::string howToRestoreText(const std::string& appFolder);

} // namespace tarn
