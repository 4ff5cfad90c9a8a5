/*
 * Drives the making of the restore batch file, from the question to the end of the program.
 * MakeRestoreBatch asks first, and on Yes hands over to RunRestoreBatch, which surveys both trees
 * and then walks the master with a BatchMasterAction that adds lines for differing files. Those
 * lines stay in memory until CloseRestoreBatch, so that call must come after the walk.
 * Program::EndRequested carries a failure back to MakeRestoreBatch, which then leaves out its
 * closing message.
 */
#include "restore/run_restore_batch.h"

#include "core/path_text.h"
#include "core/run.h"
#include "core/run_trees.h"
#include "engine/walk_master.h"
#include "restore/restore_batch_text.h"
#include "restore/restore_batch_writer.h"
#include "run/run_mirror_job.h"
#include "run/survey.h"

namespace tarn {

namespace {

bool askToMakeBatch(Program& program, const std::string& masterFolder, const std::string& backupFolder)
{
    Message question;
    question.text = makeBatchQuestionText(program.AppFolder, masterFolder, backupFolder);
    question.icon = MessageIcon::Question;
    question.buttons = MessageButtons::YesNo;
    question.defaultAnswer = MessageAnswer::Yes;
    // Every answer other than Yes counts as a refusal.
    return program.host.showMessage(question) == MessageAnswer::Yes;
}

void tellHowToRestore(Program& program)
{
    Message message;
    message.text = howToRestoreText(program.AppFolder);
    message.icon = MessageIcon::Information;
    message.buttons = MessageButtons::Ok;
    (void)program.host.showMessage(message);
}

} // namespace

// Takes the file name from kBatchFileShownName, as howToRestoreText does, so both messages show
// the same path.
std::string makeBatchQuestionText(const std::string& appFolder, const std::string& masterFolder,
                                  const std::string& backupFolder)
{
    return "以下の条件で、 " + joinPath(appFolder, kBatchFileShownName) + " を作成します。\n"
           + "（上記バッチファイルを作成するだけで、実際のコピー作業はしません。）\n\n" + "   "
           + masterFolder + " -> " + backupFolder + "\n\n"
           + "Windowsのリストア用に上記バッチファイルを作成しますか？\n"
           + "（実行前に、必ず Help 内の「Windowsシステムドライブのリストア」をお読み下さい。";
}

std::string howToRestoreText(const std::string& appFolder)
{
    return "Windowsのリストアをする場合は、MS-DOSモードで再起動し、\n\n  "
           + joinPath(appFolder, kBatchFileShownName) + "\n\nを実行して下さい。\n\n\nTarnwick を終了します。";
}

void RunRestoreBatch(Program& program, Job& job, const std::string& masterFolder,
                     const std::string& backupFolder)
{
    // The run lives only in this call, so its trees are released before the caller shows its next
    // message.
    Run run{program, job};
    RunRestoreBatch(run, masterFolder, backupFolder);
}

void RunRestoreBatch(Run& run, const std::string& masterFolder, const std::string& backupFolder)
{
    BatchMasterAction action;
    // A Stop left over from an earlier run must not end this one before it starts.
    run.program.StopRequested = false;
    run.backupTimeGranularity = run.program.fs.timeGranularitySeconds(backupFolder);
    run.backupTimeLimits = run.program.fs.storableTimes(backupFolder);
    openRunTrees(run, masterFolder, backupFolder);
    // Leaving here skips CloseRestoreBatch: the walk below has not yet added lines.
    if (!SurveyRun(run, masterFolder, backupFolder, SurveyMode::RestoreBatch))
        return;
    run.program.StopRequested = false;
    // The kind covers the walk and FinishRun only; the run goes back to its caller as Real.
    run.Kind = RunKind::RestoreBatch;
    (void)WalkMasterDry(run, masterFolder, backupFolder, action);
    FinishRun(run);
    run.Kind = RunKind::Real;
    CloseRestoreBatch(run);
}

void MakeRestoreBatch(Program& program, Job& job, const std::string& masterFolder,
                      const std::string& backupFolder)
{
    if (askToMakeBatch(program, masterFolder, backupFolder)) {
        RunRestoreBatch(program, job, masterFolder, backupFolder);
        program.host.unloadProgressWindow();
    }
    // After a failure the user has been told that no batch file was made; telling them to run
    // it would send them to a file this run did not write.
    if (program.EndRequested)
        return;
    tellHowToRestore(program);
    // Set before endProgram, so that code the host call reaches already sees the end requested.
    program.EndRequested = true;
    program.host.endProgram();
}

} // namespace tarn
