// File > Make BAT File on the main window.
#include "app/tarnwk_window.h"

#include "app/qt_run_host.h"
#include "restore/run_restore_batch.h"

namespace tarn {

void TarnWk::mnuMakeBatFile_Click()
{
    if (m_runInProgress)
        return;
    const auto [master, backup] = preparedFolders();
    // The scheduler's ticks that fall meanwhile are ignored.
    m_runInProgress = true;
    MakeRestoreBatch(m_job, master, backup);
    m_host.unloadProgressWindow();
    m_runInProgress = false;
    // The program ends whatever the answer was.
    Quit();
}

} // namespace tarn
