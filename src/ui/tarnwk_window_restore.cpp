// File > Make BAT File on the main window.
#include "ui/tarnwk_window.h"

#include "restore/run_restore_batch.h"
#include "ui/qt_run_host.h"

namespace tarn {

void TarnWk::mnuMakeBatFile_Click()
{
    if (m_runInProgress)
        return;
    const std::optional<std::pair<std::string, std::string>> folders = preparedFolders();
    if (!folders)
        return;
    // The scheduler's ticks that fall meanwhile are ignored.
    m_runInProgress = true;
    MakeRestoreBatch(m_program, m_job, folders->first, folders->second);
    m_host.unloadProgressWindow();
    m_runInProgress = false;
    // The program ends whatever the answer was.
    Quit();
}

} // namespace tarn
