#pragma once

#include "core/run.h"
#include "platform/posix_file_system.h"
#include "support/fault_injecting_file_system.h"
#include "support/fixed_clock.h"
#include "support/labelled_file_system.h"
#include "support/recording_host.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarn::test {

// 2023-11-15 07:13:20 in Tokyo: the clock of the fixture and the time of most fixture files.
inline constexpr std::int64_t kT0 = 1'700'000'000;

// A job over a real temporary tree master/, backup/ and the program folder app/: the real POSIX
// layer with chosen volume labels behind the fault wrapper, a recording host, a clock that stands
// still, the time zone and the locale formats pinned. The listing goes to app/simulate.csv.
class SimulationFixture : public ::testing::Test {
protected:
    SimulationFixture();

    // The fixture tree: one or more files of every class, a folder only on each side, a FIFO,
    // a hidden file, a read-only file, a name with a comma and quotes, a file dated midnight.
    void writeFixtureTree();

    // The lines of the listing without their CR LF (which every line must carry).
    [[nodiscard]] std::vector<std::string> listingLines() const;
    // The lines of a golden listing, with {MASTER} and {BACKUP} replaced by the fixture's folders.
    [[nodiscard]] std::vector<std::string> goldenLines(const std::string& name) const;

    TempDir dir;
    std::string master = dir / "master";
    std::string backup = dir / "backup";
    std::string app = dir / "app";
    std::string listing = app + "/simulate.csv";
    PosixFileSystem posix;
    ChosenLabels labelled{posix};
    FaultInjectingFileSystem fs{labelled};
    RecordingHost host;
    FixedClock clock{kT0};
    Program program{fs, host, clock};
    Job job;
    tarn::Run run{program, job};
};

// The rows between the column line and the closing rule are in the order the file system lists
// each folder: sorted here so that listings compare line for line.
[[nodiscard]] std::vector<std::string> withRowsSorted(std::vector<std::string> lines);

// The fields of one CSV line (double quotes as the listing writes them).
[[nodiscard]] std::vector<std::string> csvFields(const std::string& line);

void setModified(const std::string& path, std::int64_t seconds);

} // namespace tarn::test
