// "Report File" and File > Editor Settings on the main window.
#include "ui/tarnwk_window.h"

#include "core/job.h"
#include "core/path_text.h"
#include "core/program.h"
#include "report/short_path.h"
#include "ui/editor_settings_dialog.h"

namespace tarn {

namespace {

// The editor must be there as a file; a link counts by what it names (editors are often
// installed as links), a hidden name or a folder does not.
bool editorExists(FileSystem& fs, const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name.front() == '.')
        return false;
    return fs.isOrdinaryFile(fs.resolvePath(path));
}

} // namespace

void TarnWk::Command5_Click()
{
    const Program& program = m_program;
    if (!editorExists(m_program.fs, program.EditorPath)) {
        mnuEditorSettings_Click();
        return;
    }
    // One argument, never through a shell: blanks or shell characters in the program folder's
    // path reach the editor as they are and run nothing. No argument when there is no report.
    const std::string report = ShortPathOf(m_program, joinPath(program.AppFolder, "report.twr"));
    std::vector<std::string> arguments;
    if (!report.empty())
        arguments.push_back(report);
    if (!m_program.host.startProgram(program.EditorPath, arguments, program.AppFolder))
        m_program.host.showMessage(Message{"レポートファイルを開けませんでした。",
                                               MessageIcon::Critical, MessageButtons::Ok,
                                               kErrorTitle});
}

void TarnWk::mnuEditorSettings_Click()
{
    showEditorSettings(this, m_program, m_settings, chooseFile);
}

} // namespace tarn
