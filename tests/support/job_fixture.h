#pragma once

#include "core/run.h"
#include "platform/posix_file_system.h"
#include "support/fault_injecting_file_system.h"
#include "support/fixed_clock.h"
#include "support/recording_host.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarn::test {

// A job over a real temporary tree: master/, backup/ and the program folder app/, the real
// POSIX layer behind a fault-injecting wrapper, a recording host and a clock that stands still.
// The time zone and the locale formats are pinned.
// Gives `to` the formats, folders, version and platform texts and "/X" of `from`: what a test
// that runs on a file system of its own needs of the fixture's program.
void takeProgramSettings(Program& to, const Program& from);

class JobFixture : public ::testing::Test {
protected:
    JobFixture();

    TempDir dir;
    std::string master = dir / "master";
    std::string backup = dir / "backup";
    std::string app = dir / "app";
    PosixFileSystem posix;
    FaultInjectingFileSystem fs{posix};
    RecordingHost host;
    FixedClock clock{1'700'000'000};
    Program program{fs, host, clock};
    Job job;
    // A run of the job, for the tests that call the passes and writers themselves.
    tarn::Run run{program, job};
    // The program on the real file system alone (programOnPosixAlone).
    Program posixProgram{posix, host, clock};

    // The lines of report.twr without their CR LF (which every line must carry).
    [[nodiscard]] std::vector<std::string> reportLines() const;
    // Only the event lines between the two rules of the last block.
    [[nodiscard]] std::vector<std::string> reportEvents() const;
    // Gives another program the fixture's formats and program state.
    void setUpLikeTheFixture(Program& other) const;
    // A program like the fixture's on the real file system alone, whose calls may come from
    // several threads (the wrapper's may not).
    [[nodiscard]] Program& programOnPosixAlone();
};

} // namespace tarn::test
