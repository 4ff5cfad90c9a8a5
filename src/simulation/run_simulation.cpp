#include "simulation/run_simulation.h"

#include "core/run.h"
#include "core/run_trees.h"
#include "engine/walk_backup.h"
#include "engine/walk_master.h"
#include "run/run_mirror_job.h"
#include "run/survey.h"
#include "simulation/simulate_master_entry.h"
#include "simulation/simulation_class.h"
#include "simulation/simulation_listing.h"

namespace tarn {

namespace {

// The simulation's walk actions for the run; no class is chosen on every way out.
class SimulationScope {
public:
  explicit SimulationScope(Program& program) : m_program(program) {}
  ~SimulationScope() { endSimulation(m_program); }
  SimulationScope(const SimulationScope&) = delete;
  SimulationScope& operator=(const SimulationScope&) = delete;

  SimulationMasterAction masterAction;
  SimulationBackupOnlyAction backupOnlyAction;

  static void endSimulation(Program& program) { program.SimulationClasses = {}; }

private:
    Program& m_program;
};

void openListingForUser(Run& run, bool written)
{
    // A listing this run could not write is not opened: what lies at its path, if anything, is
    // an earlier run's and would be taken for this one's.
    if (written && run.program.host.openWithAssociatedProgram(run.program.SimulationFile))
        return;
    Message message;
    message.text = listingNotOpenedText(run.program.SimulationFile);
    message.icon = MessageIcon::None;
    message.buttons = MessageButtons::Ok;
    message.title = kProgramTitle;
    (void)run.program.host.showMessage(message);
}

} // namespace

std::string listingNotOpenedText(const std::string& listingPath)
{
    return listingPath + " を開くことができませんでした。";
}

void RunSimulation(Program& program, Job& job, const std::string& masterFolder,
                   const std::string& backupFolder)
{
    if (program.SimulationClasses.empty()) {
        SimulationScope::endSimulation(program);
        return;
    }
    SimulationScope scope(program);
    Run run{program, job, RunKind::Simulation};
    // A Stop left over from an earlier run must not end this one before it starts.
    run.program.StopRequested = false;
    run.backupTimeGranularity = run.program.fs.timeGranularitySeconds(backupFolder);
    run.backupTimeLimits = run.program.fs.storableTimes(backupFolder);
    openRunTrees(run, masterFolder, backupFolder);
    if (!SurveyRun(run, masterFolder, backupFolder, SurveyMode::Simulation))
        return;

    WriteSimulationListingHeader(run, masterFolder, backupFolder);
    const bool opened = run.ReportFileNo != nullptr;
    const SimulationClassSet chosen = run.program.SimulationClasses;
    if (chosen.hasMasterSide() && !run.stopping())
        (void)WalkMasterDry(run, masterFolder, backupFolder, scope.masterAction);
    if (chosen.has(SimulationClass::BackupOnly) && !run.stopping())
        (void)ListBackupOnly(run, masterFolder, backupFolder, scope.backupOnlyAction);
    if (run.program.EndRequested)
        return;

    FinishRun(run);
    if (run.ReportFileNo)
        WriteSimulationListingFooter(run);
    if (run.program.EndRequested)
        return;
    SimulationScope::endSimulation(program);
    openListingForUser(run, opened);
}

} // namespace tarn
