#pragma once

#include "core/date_time.h"
#include "core/run_host.h"
#include "core/run_kind.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/locale_formats.h"
#include "platform/platform_version.h"
#include "platform/settings_store.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarn {

// The program: the services every run uses and the program's own settings and folders, built once
// by each program's main and living as long as it. Nothing of it is global.
struct Program {
    Program(FileSystem& fileSystem, RunHost& runHost, Clock& runClock)
        : fs(fileSystem), host(runHost), clock(runClock)
    {
    }

    FileSystem& fs;
    RunHost& host;
    Clock& clock;
    LocaleFormats formats;
    // Where the memory of each condition file's last complete run is kept; none in some tests.
    SettingsStore* settings = nullptr;
    // The largest share of the backup's entries, in percent, that a backup pass removes without
    // a user's yes (100: no limit). From the settings store.
    int removalLimitPercent = 50;
    // Folders the survey reads at once (0: as many as the cores, at most 8; 1: one after another).
    // From the settings store.
    int listingThreads = 0;
    // Small files copied at once, each into a folder of its own, on a backup volume that does
    // not rotate (1: one at a time, at most 4). From the settings store.
    int copiesAtOnce = 4;
    // What each tree's kept listings may take of memory; past it the passes read every folder
    // again as they come to it.
    std::size_t keptBytesPerTree = std::size_t{128} << 20;

    std::string AppFolder;
    std::string WindowsFolder;
    std::string VersionText;
    std::string EditorPath;
    float ReportSizeLimitKB = 512;
    SimulationClassSet SimulationClasses{}; // chosen in the Simulation dialog
    std::string SimulationFile;
    PlatformFamily Platform = PlatformFamily::Linux;
    std::string PlatformVersionText; // "6.1" on Linux; the header shows it
    // Of the platform's version (applyPlatformVersion): the header's family and number, and
    // whether copies and removals go the legacy way.
    bool IsWindows95 = false;
    float OsVersion = 0;
    bool LegacyCopy = false;
    // With "/X" on the command line: unattended, the program ends after the start-up run.
    bool ExitAfterRun = false;

    bool StopRequested = false; // once Stop was pressed
    // Set when the program has been asked to end in order (a "No" to the report writer's
    // question, an unreadable volume label): the run does no further step.
    bool EndRequested = false;
    [[nodiscard]] DateTime now() const;
    // True once the run must take no further entry: Stop pressed, or the program is ending.
    [[nodiscard]] bool stopping() const { return StopRequested || EndRequested; }
};

// Gives OsVersion (major + minor / 100) and returns whether the version is of the Windows 95
// family.
[[nodiscard]] bool ReadOsVersion(std::uint32_t versionValue, float& osVersion);

// Fills IsWindows95, OsVersion and LegacyCopy from the platform's version.
void applyPlatformVersion(Program& program, const PlatformVersion& version);

} // namespace tarn
