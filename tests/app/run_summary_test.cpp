// The line an unattended run that did not end with 0 leaves on standard error.
#include "app/run_summary.h"

#include "run/run_mirror_job.h"
#include "support/job_fixture.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <filesystem>
#include <optional>

namespace tarn::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Optional;

// Runs real jobs on the fixture's folders and compares the line with what their report says. The
// condition file name set here opens the expected lines.
class UnattendedEnd : public JobFixture {
protected:
    UnattendedEnd()
    {
        job.conditions.MirrorMode = JobMode::Mirroring;
        job.state.ConditionFileName = "daily.twc";
    }

    // The first Error or Scan Error line of the report's last block.
    std::string firstErrorLine()
    {
        // Reading the line back from the report spares the tests from assuming an order in which
        // the folder is listed.
        for (const std::string& line : reportEvents()) {
            if (line.starts_with("Error : ") || line.starts_with("Scan Error : "))
                return line;
        }
        // Empty when the block has no such line, so a caller must check for that before using it
        // in an expectation.
        return {};
    }
};

TEST_F(UnattendedEnd, NamesTheCountsTheFirstLineAsTheReportHasItAndTheReport)
{
    // The escape byte in this name must come out as <1B> in the line.
    const std::string odd = "a\x1b[2J.txt";
    writeTree(master, TreeFolder{{{odd, TreeFile{"a"}}, {"sub", TreeFolder{}}, {"z.txt", TreeFile{"z"}}}});
    // Two failed copies and one failed listing make the 2 errors and 1 scan error expected below.
    // The failures stay in force for the later runs, which is why the test deletes files to get
    // rid of them.
    fs.failCall(FsOperation::CopyFile, master + "/" + odd, 0, errorFromErrno(EACCES));
    fs.failCall(FsOperation::CopyFile, master + "/z.txt", 0, errorFromErrno(EACCES));
    fs.failCall(FsOperation::ListFolder, master + "/sub", 0, errorFromErrno(EIO));
    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, -1);
    ASSERT_EQ(exitStatusOf(outcome), 1);
    // The first in the report's order, which is the listing's.
    const std::string first = firstErrorLine();
    // An empty first line would make the expectation below meaningless, so the test stops here.
    ASSERT_FALSE(first.empty());
    EXPECT_THAT(unattendedEndLine(program.AppFolder, job, outcome),
                Optional("daily.twc: the run ended with 2 errors and 1 scan error; the first: " + first + "; see "
                         + app + "/report.twr"));

    // The next run counts its own block only, and writes a name's control bytes as the report
    // does.
    std::filesystem::remove_all(master + "/sub");
    // Only the file with the odd name is left to fail, so the counts drop to 1 and 0.
    std::filesystem::remove_all(master + "/z.txt");
    const RunOutcome next = RunMirrorJob(program, job, master, backup, -1);
    const std::optional<std::string> line = unattendedEndLine(program.AppFolder, job, next);
    ASSERT_TRUE(line);
    EXPECT_THAT(*line, ::testing::StartsWith("daily.twc: the run ended with 1 error and 0 scan errors; the first: Error : "
                                             + backup + "/a<1B>[2J.txt(Code:5 "));

    // One without errors says nothing.
    std::filesystem::remove_all(master + "/" + odd);
    // With the last failing file gone the run ends with 0, and there must be no line at all, not
    // an empty one.
    const RunOutcome quiet = RunMirrorJob(program, job, master, backup, -1);
    ASSERT_EQ(exitStatusOf(quiet), 0);
    EXPECT_EQ(unattendedEndLine(program.AppFolder, job, quiet), std::nullopt);
}

TEST_F(UnattendedEnd, WithoutAReportTheErrorsAreStillCountedAndNamed)
{
    // There is no report to look in, so the count and the first error have to come from the
    // outcome itself.
    job.conditions.WriteReport = false;
    writeFile(master + "/a.txt", "a");
    fs.failCall(FsOperation::CopyFile, master + "/a.txt", 1, errorFromErrno(EACCES));
    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, -1);
    const std::optional<std::string> line = unattendedEndLine(program.AppFolder, job, outcome);
    ASSERT_TRUE(line);
    EXPECT_THAT(*line, HasSubstr("the run ended with 1 error and 0 scan errors; the first: Error : " + backup
                                 + "/a.txt(Code:5 "));
    EXPECT_THAT(*line, ::testing::EndsWith("; no report was written (Report=NotWrite)"));
}

// The outcomes are built by hand, so ends that are hard to bring about in a real run can be tested
// too.
struct EndLineCase {
    const char* name;
    RunOutcome outcome;
    ErrorLineTally tally;
    // A reason that only a message box has shown. Without one, the line says that the reason
    // stands above.
    std::string unsaidReason;
    std::optional<std::string> line;   // after "daily.twc: "; none for no line at all
};

class EndLines : public UnattendedEnd, public ::testing::WithParamInterface<EndLineCase> {};

TEST_P(EndLines, SayWhatTheExitStatusAloneDoesNot)
{
    const EndLineCase& c = GetParam();
    RunOutcome outcome = c.outcome;
    // The tally is kept apart in the table because ended() does not fill it in.
    outcome.errorLines = c.tally;
    const std::optional<std::string> line = unattendedEndLine(program.AppFolder, job, outcome, c.unsaidReason);
    if (!c.line) {
        EXPECT_EQ(line, std::nullopt);
        return;
    }
    std::string expected = "daily.twc: " + *c.line;
    // REPORT, six characters long, stands for the report's path, which is known only when the
    // fixture has its folder. Only the first one in a row is replaced.
    if (const std::size_t at = expected.find("REPORT"); at != std::string::npos)
        expected.replace(at, 6, app + "/report.twr");
    EXPECT_THAT(line, Optional(expected));
}

// The ran flag decides what a stopped run leaves: without it there is no line, with it the counts
// up to the stop are given.
RunOutcome ended(RunEnd end, bool ran, int errors = 0, bool reportLost = false)
{
    RunOutcome outcome;
    outcome.end = end;
    outcome.ran = ran;
    outcome.errors = errors;
    outcome.reportLost = reportLost;
    return outcome;
}

// A run without errors that held back removals: it must still leave a line.
RunOutcome held(const std::string& line)
{
    RunOutcome outcome = ended(RunEnd::Walked, true);
    outcome.heldRemovals = line;
    return outcome;
}

// The counts of errors and scan errors, then the first line. A row that uses it also passes 2 to
// ended(), so that both agree.
const ErrorLineTally kTwoErrors{2, 0, "Error : /b/x(Code:5 Permission denied)"};

// In the box row the line break turns into a blank and the byte 07 into <07>, which keeps the
// reason on one line. The case names become test names, so they must be unique and free of blanks
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, EndLines,
    ::testing::Values(
        EndLineCase{"WalkedWithoutErrors", ended(RunEnd::Walked, true), {}, {}, std::nullopt},
        EndLineCase{"ReportIncomplete", ended(RunEnd::Walked, true, 0, true), {}, {},
                    "the run ended with 0 errors and 0 scan errors; see REPORT (incomplete)"},
        EndLineCase{"RemovalsHeldWithoutAnError", held("Not Removed : /b(25 of 30 entries ...)"), {}, {},
                    "the run ended with 0 errors and 0 scan errors; removals held: Not Removed : /b(25 of 30 "
                    "entries ...); see REPORT"},
        EndLineCase{"NotRunTheReasonSaidAbove", ended(RunEnd::NotRun, false), {}, {},
                    "no run took place (the reason is above); nothing was copied or removed"},
        EndLineCase{"NotRunTheReasonShownOnlyInABox", ended(RunEnd::NotRun, false), {}, "first\nsecond\x07",
                    "no run took place: first second<07>; nothing was copied or removed"},
        // "Stopped before the end." is said already; a run stopped before its walks has no more.
        EndLineCase{"StoppedBeforeTheWalks", ended(RunEnd::Stopped, false), {}, {}, std::nullopt},
        EndLineCase{"StoppedInTheWalks", ended(RunEnd::Stopped, true, 2), kTwoErrors, {},
                    "until then the run had 2 errors and 0 scan errors; the first: Error : /b/x(Code:5 "
                    "Permission denied); see REPORT"}),
    [](const ::testing::TestParamInfo<EndLineCase>& param) { return std::string(param.param.name); });

TEST_F(UnattendedEnd, AConditionFileNameIsWrittenWithTheReportsEscapes)
{
    // The name opens the line, so its control bytes must be escaped even when no run took place
    // and no report line is quoted.
    job.state.ConditionFileName = "job\x1b[2J.twc";
    EXPECT_THAT(unattendedEndLine(program.AppFolder, job, ended(RunEnd::NotRun, false)),
                Optional(::testing::StartsWith("job<1B>[2J.twc: no run took place")));
}

} // namespace
} // namespace tarn::test
