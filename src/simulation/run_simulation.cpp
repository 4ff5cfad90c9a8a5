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

// Puts the simulation's walk actions in place for the run and the earlier ones back after it,
// and leaves WalkMode at 0 on every way out.
class SimulationScope {
public:
    explicit SimulationScope(Job& job)
        : m_job(job), m_master(job.simulationAction), m_backupOnly(job.backupOnlyAction)
    {
        job.simulationAction = &m_masterAction;
        job.backupOnlyAction = &m_backupOnlyAction;
    }
    ~SimulationScope()
    {
        m_job.simulationAction = m_master;
        m_job.backupOnlyAction = m_backupOnly;
        m_job.state.WalkMode = 0;
    }
    SimulationScope(const SimulationScope&) = delete;
    SimulationScope& operator=(const SimulationScope&) = delete;

private:
    Job& m_job;
    MasterEntryAction* m_master;
    BackupOnlyAction* m_backupOnly;
    SimulationMasterAction m_masterAction;
    SimulationBackupOnlyAction m_backupOnlyAction;
};

bool isSimulationMode(std::int16_t walkMode)
{
    return walkMode >= 1 && walkMode <= 63;
}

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
    if (!isSimulationMode(job.state.WalkMode)) {
        job.state.WalkMode = 0;
        return;
    }
    const SimulationScope scope(job);
    // A Stop left over from an earlier run must not end this one before it starts.
    job.state.StopRequested = 0;
    job.backupTimeGranularity = job.fs.timeGranularitySeconds(backupFolder);
    job.backupTimeLimits = job.fs.storableTimes(backupFolder);
    if (SurveyRun(job, masterFolder, backupFolder, SurveySimulation) == 0)
        return;

    WriteSimulationListing(job, ListingHeader, masterFolder, backupFolder, {});
    const bool opened = job.state.ReportFileNo != nullptr;
    const std::int16_t chosen = job.state.WalkMode;
    if ((chosen & kMasterSideClasses) != 0 && !job.stopping())
        (void)WalkMaster(job, masterFolder, backupFolder);
    if ((chosen & classCode(SimulationClass::BackupOnly)) != 0 && !job.stopping())
        (void)WalkBackup(job, masterFolder, backupFolder);
    if (job.state.EndRequested)
        return;

    FinishRun(job);
    if (job.state.ReportFileNo)
        WriteSimulationListing(job, ListingFooter, {}, {}, {});
    if (job.state.EndRequested)
        return;
    job.state.WalkMode = 0;
    openListingForUser(job, opened);
}

} // namespace tarn
