// A whole simulation run: it changes nothing, a real run then does what it listed, and each way
// a run can go wrong ends it in order.
#include "simulation/run_simulation.h"
#include "simulation/simulation_class.h"

#include "run/run_mirror_job.h"
#include "simulation_fixture.h"
#include "support/fat_times_file_system.h"
#include "support/job_fixture.h"

#include <unistd.h>

#include <cerrno>
#include <set>

#include <gmock/gmock.h>

namespace tarn::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

class Simulation : public SimulationFixture {
protected:
    void simulate(SimulationClassSet classes)
    {
        program.SimulationClasses = classes;
        RunSimulation(program, job, master, backup);
    }
    [[nodiscard]] std::vector<std::string> rows() const
    {
        std::vector<std::string> found;
        for (const std::string& line : listingLines()) {
            if (line.size() > 2 && line[0] == ' ' && line[2] == ',')
                found.push_back(line);
        }
        return found;
    }
    void expectRealRunAgain() const { EXPECT_TRUE(program.SimulationClasses.empty()); }
    [[nodiscard]] std::string lastFooterLine() const
    {
        const std::vector<std::string> lines = listingLines();
        return lines.size() >= 3 ? lines[lines.size() - 3] : std::string();
    }
};

TEST_F(Simulation, ChangesNothingOnDisk)
{
    writeFixtureTree();
    job.conditions.CheckSize = true;
    job.conditions.AllFiles = Selection::AllFiles;
    job.conditions.UseTrashBox = true;
    const std::vector<std::string> masterBefore = describeTree(master);
    const std::vector<std::string> backupBefore = describeTree(backup);
    simulate(SimulationClassSet::all());
    EXPECT_EQ(describeTree(master), masterBefore);
    EXPECT_EQ(describeTree(backup), backupBefore);
    // The program folder holds the listing and nothing else: no report was written.
    EXPECT_THAT(folderNames(app), ElementsAre("simulate.csv"));
    EXPECT_EQ(fs.callCount(FsOperation::CopyFile, ""), 0);
    EXPECT_EQ(fs.callCount(FsOperation::CreateFolder, ""), 0);
    EXPECT_EQ(fs.callCount(FsOperation::RemoveTree, ""), 0);
    EXPECT_EQ(fs.callCount(FsOperation::MoveToTrash, ""), 0);
    EXPECT_EQ(fs.callCount(FsOperation::SetMode, ""), 0);
}

// What each class makes a real run do when every copying condition is on, Mirroring without
// the trash: the report label of the event, and the path it names.
std::string expectedEvent(const std::vector<std::string>& row)
{
    // The class field still has its leading blank, which stoi skips.
    const int number = std::stoi(row[0]);
    // Field 6 is the backup folder and field 1 the name. The path is built on the backup side
    // because that is where the real run acts.
    const std::string backupPath = row[6] + "/" + row[1];
    switch (number) {
    case 1:
        return "UpDate File : " + backupPath;
    case 2:
        return "All Files : " + backupPath;
    case 3:
        return "Size : " + backupPath;
    case 4:
        return "New File : " + backupPath;
    case 6:
        // Field 9 holds the backup entry's attributes and tells a folder from a file. It is
        // converted in this case alone: in a row for a new file it is empty, and stoul would
        // throw.
        return ((std::stoul(row[9]) & AttributeDirectory) != 0 ? "Remove Directory: " : "Delete File : ")
               + backupPath;
    default:
        return {};   // class 5: nothing to do
    }
}

// A dry run is given no action that writes into the backup or removes from it: a killed run's
// temporaries, which a real run clears away in either mode, stay, and so does a backup-only
// folder on the legacy platform (removed entry by entry in a real run).
TEST_F(Simulation, LeavesAKilledRunsTemporariesInEitherMode)
{
    writeFixtureTree();
    writeTree(backup, TreeFolder{{{".tw32~2147483001-3", TreeFile{"half a copy"}},
                                  {"only", TreeFolder{{{".tw32~2147483002-1", TreeFile{"half"}},
                                                       {"x", TreeFile{"x"}}}}}}});
    program.LegacyCopy = true;
    const std::vector<std::string> backupBefore = describeTree(backup);
    for (const JobMode mirror : {JobMode::Mirroring, JobMode::BackUp}) {
        SCOPED_TRACE(static_cast<int>(mirror));
        job.conditions.MirrorMode = mirror;
        simulate(SimulationClassSet::all());
        EXPECT_EQ(describeTree(backup), backupBefore);
        for (const FsOperation write : {FsOperation::RemoveFile, FsOperation::RemoveTree, FsOperation::RemoveFolder,
                                        FsOperation::MoveToTrash, FsOperation::SetMode, FsOperation::CopyFile,
                                        FsOperation::CreateFolder, FsOperation::LinkFile,
                                        FsOperation::SetFolderModified})
            EXPECT_EQ(fs.callCount(write, backup), 0) << static_cast<int>(write);
    }
}

TEST_F(Simulation, RealRunAfterwardsDoesExactlyWhatTheListingSaid)
{
    writeFixtureTree();
    job.conditions.CheckSize = true;
    job.conditions.AllFiles = Selection::AllFiles;
    job.conditions.WriteReport = true;
    simulate(SimulationClassSet::all());

    std::set<std::string> predicted;
    for (const std::string& row : rows()) {
        const std::vector<std::string> fields = csvFields(row);
        ASSERT_EQ(fields.size(), 10U) << row;
        if (const std::string event = expectedEvent(fields); !event.empty())
            predicted.insert(event);
    }
    ASSERT_FALSE(predicted.empty());

    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, 0);
    ASSERT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.errors, 0);
    std::set<std::string> done;
    const std::string text = readFile(app + "/report.twr");
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos;
         start = end + 2, end = text.find("\r\n", start)) {
        std::string line = text.substr(start, end - start);
        // The times or sizes after the path are the listing's other columns.
        if (const std::size_t gap = line.find("  ", line.find(" : ") + 3); gap != std::string::npos)
            line.resize(gap);
        for (const char* label : {"UpDate File : ", "All Files : ", "Size : ", "New File : ",
                                  "Delete File : ", "Remove Directory: "}) {
            if (line.starts_with(label))
                done.insert(line);
        }
    }
    EXPECT_EQ(done, predicted);
}

// ---- A FAT backup ------------------------------------------------------------------------------

// The report's copy lines, each cut after its path.
std::set<std::string> copiesReported(const std::string& report)
{
    std::set<std::string> done;
    for (std::size_t start = 0, end = report.find("\r\n"); end != std::string::npos;
         start = end + 2, end = report.find("\r\n", start)) {
        std::string line = report.substr(start, end - start);
        if (const std::size_t gap = line.find("  ", line.find(" : ") + 3); gap != std::string::npos)
            line.resize(gap);
        for (const char* label : {"UpDate File : ", "All Files : ", "Size : ", "New File : "}) {
            if (line.starts_with(label))
                done.insert(line);
        }
    }
    return done;
}

// On a FAT backup a copy keeps the nearest time the volume can: the listing takes the master's
// times as the backup keeps them, as the real run does, and so predicts exactly what it copies.
TEST_F(Simulation, OnAFatBackupTheListingPredictsTheCopiesOfTheRun)
{
    constexpr std::int64_t kDay = 86'400;
    constexpr std::int64_t kYear1970 = 2 * kDay;
    constexpr std::int64_t kYear2200 = 7'258'118'400LL;
    writeTree(master, TreeFolder{{
        {"before1980.txt", TreeFile{"old", kYear1970}},
        {"before1980older.txt", TreeFile{"old", kYear1970}},
        {"after2107.txt", TreeFile{"far", kYear2200}},
        {"oddsecond.txt", TreeFile{"odd", kT0 + 1}},
        {"newer.txt", TreeFile{"newer", kT0 + 10}},
        {"size.txt", TreeFile{"four", kT0}},
        {"new.txt", TreeFile{"new", kT0}},
    }});
    writeTree(backup, TreeFolder{{
        // As FAT stored the copies of a run before: at its first and its last time.
        {"before1980.txt", TreeFile{"old", FatTimes::kRange.earliest}},
        {"before1980older.txt", TreeFile{"old", FatTimes::kRange.earliest + 3 * kDay}},
        {"after2107.txt", TreeFile{"far", FatTimes::kRange.latest}},
        {"oddsecond.txt", TreeFile{"odd", kT0}},
        {"newer.txt", TreeFile{"newer", kT0}},
        {"size.txt", TreeFile{"five!", kT0}},
    }});
    FatTimes fat(fs);
    Program onFatProgram(fat, host, clock);
    Job onFat;
    onFat.conditions = job.conditions;
    onFat.conditions.CheckSize = true;
    onFat.conditions.AllFiles = Selection::AllFiles;
    onFat.conditions.WriteReport = true;
    onFat.state = std::move(job.state);
    takeProgramSettings(onFatProgram, program);
    onFatProgram.SimulationFile = program.SimulationFile;
    onFatProgram.SimulationClasses = SimulationClassSet::all();
    RunSimulation(onFatProgram, onFat, master, backup);

    std::set<std::string> predicted;
    for (const std::string& row : rows()) {
        if (const std::string event = expectedEvent(csvFields(row)); !event.empty())
            predicted.insert(event);
    }
    EXPECT_THAT(predicted, ElementsAre("All Files : " + backup + "/before1980older.txt",
                                       "New File : " + backup + "/new.txt",
                                       "Size : " + backup + "/size.txt",
                                       "UpDate File : " + backup + "/newer.txt"));
    ASSERT_TRUE(RunMirrorJob(onFatProgram, onFat, master, backup, 0).ran);
    EXPECT_EQ(copiesReported(readFile(app + "/report.twr")), predicted);
}

// ---- Letter case ---------------------------------------------------------------------------------

// The listing pairs a master name with the backup entry that a real run takes for it: two
// spellings are two entries where both volumes tell letter case, whatever Match case says; where
// the master's ignores it, Match case off lets the backup's spelling stand for the master's.
struct CaseListing {
    const char* name;
    bool masterIgnoresCase;
    std::int16_t matchCase;
    std::vector<std::string> rows;     // class and file name
    std::vector<std::string> events;   // of the real run afterwards: label and backup name
};

void PrintTo(const CaseListing& c, std::ostream* out)
{
    *out << c.name;
}

class CaseListings : public Simulation, public ::testing::WithParamInterface<CaseListing> {};

TEST_P(CaseListings, PairNamesAsTheRealRunDoes)
{
    const CaseListing& c = GetParam();
    if (c.masterIgnoresCase)
        fs.ignoringCase = {master};
    job.conditions.MatchCase = c.matchCase;
    job.conditions.WriteReport = true;
    writeFile(master + "/README.txt", "new", kT0 + 60);
    writeFile(master + "/keep.txt", "k", kT0);
    writeFile(backup + "/Readme.txt", "old", kT0);
    writeFile(backup + "/keep.txt", "k", kT0);
    simulate(SimulationClassSet::all());
    std::vector<std::string> listed;
    for (const std::string& row : rows()) {
        const std::vector<std::string> fields = csvFields(row);
        if (fields[1] != "keep.txt")
            listed.push_back(fields[0].substr(1) + "," + fields[1]);
    }
    EXPECT_THAT(listed, ::testing::UnorderedElementsAreArray(c.rows));

    ASSERT_TRUE(RunMirrorJob(program, job, master, backup, 0).ran);
    std::vector<std::string> events;
    const std::string text = readFile(app + "/report.twr");
    for (std::size_t start = 0, end = text.find("\r\n"); end != std::string::npos;
         start = end + 2, end = text.find("\r\n", start)) {
        const std::string line = text.substr(start, end - start);
        for (const std::string label : {"UpDate File : ", "New File : ", "Delete File : "}) {
            const std::string prefix = label + backup + "/";
            if (line.starts_with(prefix))
                events.push_back(label + line.substr(prefix.size(), line.find("  ") - prefix.size()));
        }
    }
    EXPECT_THAT(events, ::testing::UnorderedElementsAreArray(c.events));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaseListings,
    ::testing::Values(
        CaseListing{"BothTellCaseMatchCaseOff", false, 0, {"4,README.txt", "6,Readme.txt"},
                    {"New File : README.txt", "Delete File : Readme.txt"}},
        CaseListing{"BothTellCaseMatchCaseOn", false, -1, {"4,README.txt", "6,Readme.txt"},
                    {"New File : README.txt", "Delete File : Readme.txt"}},
        CaseListing{"MasterIgnoresCaseMatchCaseOff", true, 0, {"1,README.txt"}, {"UpDate File : Readme.txt"}},
        CaseListing{"MasterIgnoresCaseMatchCaseOn", true, -1, {"4,README.txt", "6,Readme.txt"},
                    {"New File : README.txt", "Delete File : Readme.txt"}}),
    [](const ::testing::TestParamInfo<CaseListing>& param) { return std::string(param.param.name); });

// ---- A listing that cannot be written ---------------------------------------------------------

struct UnwritableCase {
    const char* name;
    bool missingFolder;           // else the folder refuses writing (a fault: tests may run as root)
    MessageAnswer answer;
};

// Combines the two ways the listing can be unwritable with the two answers to the question.
class UnwritableListing : public Simulation, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableListing, AsksWhetherToGoOnAndOpensNothing)
{
    const UnwritableCase& c = GetParam();
    writeFixtureTree();
    const std::vector<std::string> before = describeTree(dir.path());
    SystemError error = errorFromErrno(EACCES);
    if (c.missingFolder) {
        program.SimulationFile = app + "/missing/simulate.csv";
        error = folderErrorFromErrno(ENOENT);
    } else {
        fs.failCall(FsOperation::OpenAppend, listing, 0, error);
    }
    host.answers = {c.answer};
    simulate(SimulationClassSet::all());

    ASSERT_GE(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].text,
              "継続しますか？  Error Code : " + std::to_string(error.code) + "  " + describeError(error));
    EXPECT_EQ(host.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(host.messages[0].title, "Error");
    EXPECT_EQ(describeTree(dir.path()), before);
    EXPECT_THAT(host.opened, IsEmpty());
    expectRealRunAgain();
    if (c.answer == MessageAnswer::Yes) {
        // The run went on without its listing and says that there is none to show.
        EXPECT_FALSE(program.EndRequested);
        ASSERT_EQ(host.messages.size(), 2U);
        EXPECT_EQ(host.messages[1].text,
                  program.SimulationFile + " を開くことができませんでした。");
        EXPECT_EQ(host.messages[1].icon, MessageIcon::None);
        EXPECT_EQ(host.messages[1].title, "Tarnwick 32");
        EXPECT_THAT(host.phases, Contains("Finished!!"));
    } else {
        EXPECT_TRUE(program.EndRequested);
        EXPECT_TRUE(host.endRequested);
        EXPECT_EQ(host.messages.size(), 1U);
        EXPECT_EQ(fs.callCount(FsOperation::LookupIn, master), 0);   // no walk took place
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UnwritableListing,
    ::testing::Values(UnwritableCase{"MissingFolderGoOn", true, MessageAnswer::Yes},
                      UnwritableCase{"MissingFolderEnd", true, MessageAnswer::No},
                      UnwritableCase{"ReadOnlyFolderGoOn", false, MessageAnswer::Yes},
                      UnwritableCase{"ReadOnlyFolderEnd", false, MessageAnswer::No}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Simulation, ListingHeldByAnotherRunIsNotTakenOver)
{
    writeFile(listing, "");
    Result<std::unique_ptr<OutputFile>> other = posix.openAppendExclusive(listing);
    ASSERT_TRUE(other.ok());
    simulate(SimulationClassSet::all());
    ASSERT_GE(host.messages.size(), 1U);
    EXPECT_THAT(host.messages[0].text, StartsWith("継続しますか？  Error Code : 32  "));
    (void)other.value()->close();
}

// ---- Entries that change under the walk -------------------------------------------------------

TEST_F(Simulation, EntriesThatVanishBeforeTheirRowAreListedAsTheyNowAre)
{
    writeFixtureTree();
    fs.beforeCall = [this](FsOperation operation, const std::string& path) {
        // The backup copy of newer.txt goes just before its counterpart is looked up; so does
        // the backup-only gone.txt just before its row is built.
        if (operation == FsOperation::Lookup
            && (path == backup + "/newer.txt" || path == backup + "/gone.txt"))
            ::unlink(path.c_str());
    };
    simulate(SimulationClassSet::all());
    const std::vector<std::string> found = rows();
    EXPECT_THAT(found, Contains(StartsWith(" 4,newer.txt," + master + ",23/11/15 7:15:00,6,32,"
                                           + backup + ",,,")));
    EXPECT_THAT(found, Not(Contains(::testing::HasSubstr("gone.txt"))));
    EXPECT_THAT(found, Contains(StartsWith(" 6,olddir,")));
    EXPECT_EQ(lastFooterLine(), "Finished Time : 23/11/15 7:13:20");
    EXPECT_THAT(host.messages, IsEmpty());
}

// ---- Stop -------------------------------------------------------------------------------------

TEST_F(Simulation, StopDuringTheSurveyWritesNoListing)
{
    writeFixtureTree();
    host.onProcessEvents = [this](int) { program.StopRequested = true; };
    simulate(SimulationClassSet::all());
    EXPECT_FALSE(entryExists(listing));
    expectRealRunAgain();
    EXPECT_THAT(host.opened, IsEmpty());
    EXPECT_THAT(host.messages, IsEmpty());
    EXPECT_TRUE(host.mainWindowEnabled);
}

TEST_F(Simulation, StopDuringTheMasterWalkSkipsTheBackupWalk)
{
    writeFixtureTree();
    fs.beforeCall = [this](FsOperation operation, const std::string& path) {
        if (operation == FsOperation::Lookup && path.starts_with(backup + "/"))
            program.StopRequested = true;
    };
    simulate(SimulationClassSet::all());
    const std::vector<std::string> found = rows();
    EXPECT_EQ(found.size(), 1U);   // the entry in hand when Stop was pressed
    EXPECT_THAT(found, Not(Contains(StartsWith(" 6,"))));
    EXPECT_EQ(lastFooterLine(), "Stopped in the working : 23/11/15 7:13:20");
    EXPECT_EQ(fs.callCount(FsOperation::LookupIn, master), 0);
    EXPECT_THAT(host.opened, ElementsAre(listing));
    expectRealRunAgain();
}

TEST_F(Simulation, StopDuringTheBackupWalkEndsTheListingStopped)
{
    writeFixtureTree();
    fs.beforeCall = [this](FsOperation operation, const std::string& path) {
        // The first entry that only the backup holds is looked at: the backup walk lists it.
        if (operation == FsOperation::Lookup && path.starts_with(backup + "/")
            && !entryExists(master + path.substr(backup.size())))
            program.StopRequested = true;
    };
    simulate(SimulationClassSet::all());
    const std::vector<std::string> found = rows();
    EXPECT_EQ(std::count_if(found.begin(), found.end(),
                            [](const std::string& row) { return row.starts_with(" 6,"); }),
              static_cast<std::ptrdiff_t>(found.size()) - 10);
    EXPECT_LE(found.size(), 11U);
    EXPECT_EQ(lastFooterLine(), "Stopped in the working : 23/11/15 7:13:20");
    EXPECT_THAT(host.opened, ElementsAre(listing));
}

TEST_F(Simulation, StopLeftOverFromAnEarlierRunDoesNotStopThisOne)
{
    program.StopRequested = true;
    simulate(SimulationClassSet::all());
    EXPECT_EQ(lastFooterLine(), "Finished Time : 23/11/15 7:13:20");
}

// ---- The end of the run -----------------------------------------------------------------------

TEST_F(Simulation, ListingThatCannotBeOpenedIsSaidAndKept)
{
    host.openSucceeds = false;
    simulate(SimulationClassSet::all());
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].text, listing + " を開くことができませんでした。");
    EXPECT_EQ(host.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(host.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(host.messages[0].title, "Tarnwick 32");
    EXPECT_TRUE(entryExists(listing));
}

TEST_F(Simulation, CancelledDialogRunsNothing)
{
    simulate({});
    EXPECT_EQ(host.progressWindowShown, 0);
    EXPECT_FALSE(entryExists(listing));
    EXPECT_THAT(host.opened, IsEmpty());
}

TEST_F(Simulation, TheRunIsARealOneAgainAfterwards)
{
    simulate(SimulationClassSet::all());
    expectRealRunAgain();
}

} // namespace
} // namespace tarn::test
