#include "simulation/run_simulation.h"

#include "core/job.h"
#include "engine/walk_backup.h"
#include "engine/walk_master.h"
#include "run/run_mirror_job.h"
#include "run/survey.h"
#include "simulation/simulate_master_entry.h"
#include "simulation/simulation_class.h"
#include "simulation/simulation_listing.h"

namespace tarn {

namespace {

// The simulation's walk actions for the run; the run is a real one again, with no class
// chosen, on every way out.
class SimulationScope {
public:
    explicit SimulationScope(Job& job) : m_job(job) { job.state.Kind = RunKind::Simulation; }
    ~SimulationScope() { endSimulation(m_job); }
    SimulationScope(const SimulationScope&) = delete;
    SimulationScope& operator=(const SimulationScope&) = delete;

    SimulationMasterAction masterAction;
    SimulationBackupOnlyAction backupOnlyAction;

    static void endSimulation(Job& job)
    {
        job.state.Kind = RunKind::Real;
        job.state.SimulationClasses = {};
    }

private:
    Job& m_job;
};

void openListingForUser(Job& job, bool written)
{
    // A listing this run could not write is not opened: what lies at its path, if anything, is
    // an earlier run's and would be taken for this one's.
    if (written && job.host.openWithAssociatedProgram(job.state.SimulationFile))
        return;
    Message message;
    message.text = listingNotOpenedText(job.state.SimulationFile);
    message.icon = MessageIcon::None;
    message.buttons = MessageButtons::Ok;
    message.title = kProgramTitle;
    (void)job.host.showMessage(message);
}

} // namespace

std::string listingNotOpenedText(const std::string& listingPath)
{
    return listingPath + " を開くことができませんでした。";
}

void RunSimulation(Job& job, const std::string& masterFolder, const std::string& backupFolder)
{
    if (job.state.SimulationClasses.empty()) {
        SimulationScope::endSimulation(job);
        return;
    }
    SimulationScope scope(job);
    // A Stop left over from an earlier run must not end this one before it starts.
    job.state.StopRequested = 0;
    job.backupTimeGranularity = job.fs.timeGranularitySeconds(backupFolder);
    if (SurveyRun(job, masterFolder, backupFolder, SurveySimulation) == 0)
        return;

    WriteSimulationListing(job, ListingHeader, masterFolder, backupFolder, {});
    const bool opened = job.state.ReportFileNo != nullptr;
    const SimulationClassSet chosen = job.state.SimulationClasses;
    if (chosen.hasMasterSide() && !job.stopping())
        (void)WalkMasterDry(job, masterFolder, backupFolder, scope.masterAction);
    if (chosen.has(SimulationClass::BackupOnly) && !job.stopping())
        (void)ListBackupOnly(job, masterFolder, backupFolder, scope.backupOnlyAction);
    if (job.state.EndRequested)
        return;

    FinishRun(job);
    if (job.state.ReportFileNo)
        WriteSimulationListing(job, ListingFooter, {}, {}, {});
    if (job.state.EndRequested)
        return;
    SimulationScope::endSimulation(job);
    openListingForUser(job, opened);
}

} // namespace tarn
