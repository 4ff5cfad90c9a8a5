// "Simulation" on the main window.
#include "ui/tarnwk_window.h"

#include "core/job.h"
#include "core/program.h"
#include "simulation/run_simulation.h"
#include "ui/qt_run_host.h"
#include "ui/simulate_dialog.h"

namespace tarn {

void TarnWk::Command3_Click()
{
    if (m_runInProgress)
        return;
    const std::optional<std::pair<std::string, std::string>> folders = preparedFolders();
    if (!folders)
        return;
    // From the dialog on, the scheduler's ticks are ignored: a scheduled run must not start under
    // the modal dialog or between the dialog and the run it chose.
    m_runInProgress = true;
    {
        Simulate dialog(m_program, m_settings, {}, this);
        if (showSimulate)
            showSimulate(dialog);
        else
            dialog.exec();
    }
    RunSimulation(m_program, m_job, folders->first, folders->second);
    m_host.unloadProgressWindow();
    m_runInProgress = false;
    if (m_host.endRequested() || m_endWhenRunEnds)
        endInOrder();
}

} // namespace tarn
