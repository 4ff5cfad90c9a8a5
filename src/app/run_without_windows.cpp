#include "app/run_without_windows.h"

#include "app/run_summary.h"
#include "conditions/condition_file.h"
#include "conditions/condition_list.h"
#include "core/job.h"
#include "core/program.h"
#include "core/path_text.h"
#include "run/run_mirror_job.h"

#include <array>
#include <string_view>
#include <utility>

namespace tarn {

namespace {

// A folder text that the window's text box gives back byte for byte, so that the window would
// run on these very bytes. A control character, or a text longer than any path, is left to the
// window and its messages.
bool heldAsIs(std::string_view text)
{
    if (text.size() > 4096)
        return false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

// The condition list as the window builds it has the named file first, spelt as named. A list
// file that cannot be read is written anew from the folder, as the window's start-up does it
// once the named file is there; the windows, should they take over, then find that list and
// build the same one from it.
bool namedFileComesFirst(Program& program, const std::string& named)
{
    if (!program.fs.isOrdinaryFile(joinPath(program.AppFolder, named)))
        return false;
    const ConditionListBuild built = BuildConditionList(program, named);
    return !built.entries.empty() && built.entries.front() == named;
}

} // namespace

std::optional<WindowlessRun> planWindowlessRun(Program& program, const Job& named,
                                               const CommandLine& command)
{
    const std::string& name = named.state.ConditionFileName;
    if (!command.CommandLineFile || !namedFileComesFirst(program, name))
        return std::nullopt;
    ConditionFileRead read = readJob(program.fs, program.AppFolder, name);
    Job& job = read.job;
    if (!read.timeRead)
        job.conditions.Time = named.conditions.Time;
    MirrorConditions& conditions = job.conditions;
    if (read.status != ConditionFileStatus::Read || conditions.TimerOn || !read.allFilesShowable)
        return std::nullopt;
    std::array<std::optional<std::string>, 2> texts;
    for (const FolderSelection& selection : read.selections) {
        if (!heldAsIs(selection.value))
            return std::nullopt;
        texts[selection.picker == FolderPicker::From ? 0 : 1] = selection.value;
    }
    if (!texts[0] || !texts[1])
        return std::nullopt;
    // As the window selects them: in the file's order, each one that cannot be opened marking
    // the condition file's folders missing.
    for (const FolderSelection& selection : read.selections)
        (void)folderForSelection(program.fs, job, selection.value);
    WindowlessRun run{std::move(job), preparePathText(*texts[0]), preparePathText(*texts[1])};
    if (run.master == run.backup)
        return std::nullopt;   // the window says what is wrong with the file
    // What applying the conditions to the window changes with the scheduler off (the time of
    // day matters only to the scheduler).
    run.job.conditions.DateMode = Schedule::EveryDay;
    if (program.LegacyCopy)
        run.job.conditions.UseTrashBox = false;
    run.job.state.ConditionsLoaded = true;
    return run;
}

int runWindowless(Program& program, WindowlessRun& run)
{
    Job& job = run.job;
    const RunOutcome outcome =
        RunMirrorJob(program, job, run.master, run.backup, job.conditions.TimerOn);
    // Every message of this run has gone to standard error.
    tellUnattendedEnd(program.AppFolder, job, outcome);
    return exitStatusOf(outcome);
}

} // namespace tarn
