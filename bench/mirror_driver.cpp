// Runs one mirror job through the engine with a host that shows nothing, so that the time of a
// run can be measured against other copy tools.
//
//   tarn_bench_driver [--backup-only] [--no-report] MASTER BACKUP
//
// The report folder is $TARN_BENCH_APPDIR, or a fresh folder under /tmp.

#include "core/job.h"
#include "core/path_text.h"
#include "core/program.h"
#include "platform/clock.h"
#include "platform/locale_formats.h"
#include "platform/platform_version.h"
#include "platform/posix_file_system.h"
#include "run/run_mirror_job.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Answers every message with Ok, so a run goes on past the capacity question, and shows
// nothing else. Message texts go to standard error: a benchmark that hides a failed run
// measures nothing.
class SilentHost final : public tarn::WindowlessRunHost {
public:
    tarn::MessageAnswer showMessage(const tarn::Message& message) override
    {
        std::fprintf(stderr, "tarn_bench_driver: message: %s\n", message.text.c_str());
        return tarn::MessageAnswer::Ok;
    }
    void processEvents() override {}
};

struct Options {
    bool backupOnly = false;
    bool noReport = false;
    std::vector<std::string> folders;
};

void printUsage()
{
    std::fprintf(stderr, "usage: tarn_bench_driver [--backup-only] [--no-report] MASTER BACKUP\n");
}

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--backup-only") {
            options.backupOnly = true;
        } else if (argument == "--no-report") {
            options.noReport = true;
        } else if (argument.starts_with("--")) {
            return false;
        } else {
            options.folders.push_back(argument);
        }
    }
    return options.folders.size() == 2;
}

// The report folder: the one named by the environment, else a new one under /tmp.
bool reportFolder(std::string& folder)
{
    if (const char* named = std::getenv("TARN_BENCH_APPDIR"); named != nullptr && *named != '\0') {
        folder = named;
        return true;
    }
    char pattern[] = "/tmp/tarn-bench-app.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("tarn_bench_driver: mkdtemp");
        return false;
    }
    folder = pattern;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        printUsage();
        return 2;
    }
    std::string appFolder;
    if (!reportFolder(appFolder)) {
        return 1;
    }

    tarn::PosixFileSystem fileSystem;
    SilentHost host;
    tarn::SystemClock clock;
    tarn::Program program(fileSystem, host, clock);
    tarn::Job job;
    program.AppFolder = appFolder;
    program.VersionText = "2.60";
    program.PlatformVersionText = tarn::kernelVersionText();
    tarn::applyPlatformVersion(program, tarn::GetVersion());
    // The default formats: the driver loads no locale data, as a headless tool need not.
    program.formats = tarn::LocaleFormats{};
    job.conditions.MirrorMode = options.backupOnly ? tarn::JobMode::BackUp : tarn::JobMode::Mirroring;
    job.conditions.WriteReport = !options.noReport;
    job.conditions.ChildDir = true;
    program.ExitAfterRun = true;

    const tarn::RunOutcome outcome = tarn::RunMirrorJob(
        program, job, tarn::preparePathText(options.folders[0]), tarn::preparePathText(options.folders[1]), 1);
    // The status stays 0 either way; the benchmark script reads these lines, since a run that
    // did nothing would otherwise pass for a fast one.
    if (!outcome.ran)
        std::fprintf(stderr, "tarn_bench_driver: run did not take place\n");
    else if (outcome.errors > 0)
        std::fprintf(stderr, "tarn_bench_driver: run ended with %d errors (report in %s)\n",
                     outcome.errors, appFolder.c_str());
    return 0;
}
