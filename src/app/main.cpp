#include "app/console_host.h"
#include "job/job.h"
#include "job/path_text.h"
#include "job/run_mirror_job.h"
#include "platform/locale_formats.h"
#include "platform/platform_version.h"
#include "platform/posix_file_system.h"
#include "platform/program_folder.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Usage: tarnwick32 --run FROM TO [options]\n"
    "Keeps a backup copy of the folder FROM in the folder TO, unattended.\n"
    "\n"
    "  --backup       Back Up: copy only, remove nothing (default: Mirroring, which first\n"
    "                 removes from TO what FROM no longer has)\n"
    "  --all-files    also copy master files older than their backup copy\n"
    "  --check-size   also copy files of equal time and another size\n"
    "  --top-only     do not include child folders\n"
    "  --trash        move removed entries to the trash instead of deleting them\n"
    "  --no-report    write no block to report.twr\n"
    "  --help, --version\n"
    "\n"
    "The run report is report.twr in the program folder. Exit status: 0 finished without\n"
    "errors, 1 finished with errors (see the report), 2 no run took place.\n";

std::string versionText()
{
    return std::to_string(TARN_VERSION_MAJOR) + "." + std::to_string(TARN_VERSION_MINOR);
}

struct Options {
    std::string from;
    std::string to;
    tarn::MirrorConditions conditions;
};

// Fills the options; false with a message on standard error when the arguments make no run.
bool parseArguments(const std::vector<std::string>& arguments, Options& options)
{
    options.conditions.MirrorMode = -1;
    std::vector<std::string> folders;
    bool run = false;
    for (const std::string& argument : arguments) {
        if (argument == "--run")
            run = true;
        else if (argument == "--backup")
            options.conditions.MirrorMode = 0;
        else if (argument == "--all-files")
            options.conditions.AllFiles = 1;
        else if (argument == "--check-size")
            options.conditions.CheckSize = -1;
        else if (argument == "--top-only")
            options.conditions.ChildDir = 0;
        else if (argument == "--trash")
            options.conditions.UseTrashBox = -1;
        else if (argument == "--no-report")
            options.conditions.WriteReport = 0;
        else if (argument.rfind("--", 0) == 0) {
            std::cerr << "tarnwick32: unknown option " << argument << "\n" << kUsage;
            return false;
        } else
            folders.push_back(argument);
    }
    if (!run || folders.size() != 2) {
        std::cerr << kUsage;
        return false;
    }
    options.from = tarn::preparePathText(folders[0]);
    options.to = tarn::preparePathText(folders[1]);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const std::string& argument : arguments) {
        if (argument == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (argument == "--version") {
            std::cout << "Tarnwick 32  Ver." << versionText() << '\n';
            return 0;
        }
    }
    Options options;
    if (!parseArguments(arguments, options))
        return 2;

    tarn::PosixFileSystem fileSystem;
    tarn::SystemClock clock;
    tarn::ConsoleHost host;
    tarn::Job job(fileSystem, host, clock);
    tarn::JobState* state = &job.state;
    host.setStopFlag(&state->StopRequested);
    job.conditions = options.conditions;
    job.conditions.ExitAfterRun = 1;
    tarn::applyPlatformVersion(job.conditions, tarn::GetVersion());
    job.formats = tarn::readLocaleFormats();
    state->AppFolder = tarn::programFolder();
    state->VersionText = versionText();
    state->PlatformVersionText = tarn::kernelVersionText();

    const tarn::RunOutcome outcome = tarn::RunMirrorJob(job, options.from, options.to, 1);
    if (!outcome.ran)
        return 2;
    std::cerr << "Report: " << state->AppFolder << "/report.twr\n";
    return outcome.errors > 0 ? 1 : 0;
}
