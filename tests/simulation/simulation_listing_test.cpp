// The classification and the listing's format: golden listings of a fixture tree, the rows'
// fields, and the writer's failures.
#include "simulation/run_simulation.h"
#include "simulation/simulate_master_entry.h"
#include "simulation/simulation_class.h"
#include "simulation/simulation_listing.h"

#include "simulation_fixture.h"

#include <cerrno>

#include <gmock/gmock.h>

#include <unistd.h>

namespace tarn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// ---- ClassifyEntry ----------------------------------------------------------------------------

struct ClassCase {
    // Ends up in the test's name through the lambda below, so it must be unique among the cases
    // and consist of letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::int64_t masterSeconds;
    std::int64_t masterSize;
    std::int64_t backupSeconds;
    std::int64_t backupSize;   // -1: no counterpart
    // Step in seconds in which the backup keeps its times. A difference smaller than the step
    // counts as equal: with 2, 101 against 100 is the same time and 102 against 100 is newer; with
    // 1, a single second already decides.
    int granularity;
    SimulationClass expected;
};

class Classify : public ::testing::TestWithParam<ClassCase> {};

// The time decides before the size: 200 against 100 is Newer although the sizes 5 and 6 differ
// too, and SizeDiffers comes out only when the times count as equal. A missing counterpart
// outranks both, even when its time field is the later one.
TEST_P(Classify, GivesTheClassOfThePair)
{
    const ClassCase& c = GetParam();
    FileInfo master;
    master.ModifiedSeconds = c.masterSeconds;
    master.Size = c.masterSize;
    master.Attributes = AttributeArchive;
    FileInfo backup;
    backup.ModifiedSeconds = c.backupSeconds;
    backup.Size = c.backupSize;
    EXPECT_EQ(ClassifyEntry(master, backup, BackupTimes{c.granularity, std::nullopt}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, Classify,
    ::testing::Values(
        ClassCase{"NoCounterpartWhateverItsTime", 100, 5, 900, -1, 1, SimulationClass::SourceOnly},
        ClassCase{"EmptyCounterpartIsACounterpart", 100, 0, 100, 0, 1, SimulationClass::Same},
        ClassCase{"OneSecondNewerHasNoTolerance", 101, 5, 100, 5, 1, SimulationClass::Newer},
        ClassCase{"OneSecondOlder", 99, 5, 100, 5, 1, SimulationClass::Older},
        ClassCase{"SameTimeSameSize", 100, 5, 100, 5, 1, SimulationClass::Same},
        ClassCase{"SameTimeOtherSize", 100, 5, 100, 6, 1, SimulationClass::SizeDiffers},
        ClassCase{"NewerWithAnotherSizeIsNewer", 200, 5, 100, 6, 1, SimulationClass::Newer},
        // A FAT backup keeps times in steps of two seconds: as the real run, one second is equal.
        ClassCase{"WithinTheBackupsStepIsSame", 101, 5, 100, 5, 2, SimulationClass::Same},
        ClassCase{"WithinTheBackupsStepSizeDiffers", 99, 5, 100, 4, 2, SimulationClass::SizeDiffers},
        ClassCase{"TwoSecondsOnFatIsNewer", 102, 5, 100, 5, 2, SimulationClass::Newer}),
    [](const auto& param) { return std::string(param.param.name); });

// Number n goes with the code 1 << (n - 1), a single bit: class 4 has code 8, class 6 has code 32.
// 3 has two bits set and 0 has none, so neither may give a class.
TEST(SimulationClassCodes, NumberIsTheLogarithmOfTheCodePlusOne)
{
    for (const SimulationClass value : kSimulationClasses) {
        EXPECT_EQ(1 << (classNumber(value) - 1), classCode(value));
        EXPECT_EQ(classOfCode(classCode(value)), value);
        EXPECT_TRUE(legendLine(value).starts_with(std::to_string(classNumber(value)) + ","));
    }
    EXPECT_FALSE(classOfCode(3).has_value());
    EXPECT_FALSE(classOfCode(0).has_value());
}

// ---- Fields that could break a row --------------------------------------------------------------

struct FieldCase {
    const char* name;
    const char* text;
    const char* written;
};

class Field : public ::testing::TestWithParam<FieldCase> {};

// Checks both directions: the exact text written, and that reading it gives one field equal to the
// name. A comma left unquoted would read back as two fields.
TEST_P(Field, IsWrittenSoThatItReadsBackWhole)
{
    const FieldCase& c = GetParam();
    EXPECT_EQ(csvField(c.text), c.written);
    EXPECT_THAT(csvFields(csvField(c.text)), ElementsAre(c.text));
}

// Quotes appear only where a comma, a double quote, CR or LF calls for them. Blanks and Japanese
// text stay bare, and an empty name is written as nothing, not as a pair of quotes.
INSTANTIATE_TEST_SUITE_P(
    Names, Field,
    ::testing::Values(FieldCase{"Plain", "README.TXT", "README.TXT"},
                      FieldCase{"BlanksAndJapanese", "写真 2023.jpg", "写真 2023.jpg"},
                      FieldCase{"Comma", "a,b.txt", "\"a,b.txt\""},
                      FieldCase{"Quote", "say \"hi\".txt", "\"say \"\"hi\"\".txt\""},
                      FieldCase{"LineFeed", "two\nlines", "\"two\nlines\""},
                      FieldCase{"CarriageReturn", "cr\rname", "\"cr\rname\""},
                      FieldCase{"Empty", "", ""}),
    [](const auto& param) { return std::string(param.param.name); });

// ---- Golden listings --------------------------------------------------------------------------

class Listing : public SimulationFixture {
protected:
    // The classes are set anew for each run, because RunSimulation leaves the set empty when it
    // ends; a second run without this would have no class chosen.
    void simulate(SimulationClassSet classes)
    {
        program.SimulationClasses = classes;
        RunSimulation(program, job, master, backup);
    }
};

TEST_F(Listing, EveryClassOfTheFixtureTree)
{
    writeFixtureTree();
    simulate(SimulationClassSet::all());
    EXPECT_EQ(withRowsSorted(listingLines()), withRowsSorted(goldenLines("every_class.csv")));
    EXPECT_THAT(host.opened, ElementsAre(listing));
    EXPECT_THAT(host.messages, IsEmpty());
    EXPECT_TRUE(program.SimulationClasses.empty());
}

// The exact count of lookups at the end holds because calls from the read-ahead's thread are
// recorded as ReadAhead, not as Lookup.
TEST_F(Listing, OnlyBackupOnlyChosenSkipsTheMasterWalk)
{
    writeFixtureTree();
    simulate(SimulationClassSet::of({SimulationClass::BackupOnly}));
    EXPECT_EQ(withRowsSorted(listingLines()), withRowsSorted(goldenLines("backup_only.csv")));
    // The master tree was never walked: the only backup entries looked up are the three that
    // the backup-side walk lists.
    EXPECT_EQ(fs.callCount(FsOperation::Lookup, backup), 3);
}

TEST_F(Listing, EachClassAloneListsOnlyItsRows)
{
    writeFixtureTree();
    const std::vector<std::string> every = goldenLines("every_class.csv");
    for (const SimulationClass value : kSimulationClasses) {
        SCOPED_TRACE(classNumber(value));
        simulate(SimulationClassSet::of({value}));
        const std::vector<std::string> lines = listingLines();
        std::vector<std::string> rows;
        std::vector<std::string> expected;
        const std::string prefix = " " + std::to_string(classNumber(value)) + ",";
        for (const std::string& line : lines) {
            // Takes rows of whatever class, not just the chosen one, so that a row which should
            // have been left out makes the comparison fail. The length is tested first because a
            // shorter line has no character at index 2.
            if (line.size() > 2 && line[0] == ' ' && line[2] == ',')
                rows.push_back(line);
        }
        for (const std::string& line : every) {
            if (line.starts_with(prefix))
                expected.push_back(line);
        }
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rows, expected);
        // The full golden listing holds 13 rows, and the number of lines around them does not
        // depend on the classes chosen. A class with 2 rows thus gives a listing 11 lines shorter.
        // The 13 has to follow a change in the fixture tree's rows.
        EXPECT_EQ(lines.size(), every.size() - 13 + expected.size());
    }
}

// Drives the writer directly, in the order header, rows, footer, with no walk: /data and /backup
// are only names here, and run.MasterInfo and run.BackupInfo must be filled before the row that
// reads them.
TEST_F(Listing, HeaderWithLabelsConditionsAndRowsOfEachShape)
{
    labelled.labels = {{"/data", "WORK"}, {"/backup", "SAVE"}};
    clock.set(863'412'720);   // 1997-05-12 13:52:00
    program.Platform = PlatformFamily::WindowsNT;
    program.IsWindows95 = false;
    program.OsVersion = 3.51F;
    job.conditions.AllFiles = Selection::AllFiles;
    job.conditions.CheckSize = true;
    job.conditions.UseTrashBox = true;
    job.conditions.TimerOn = true;
    job.conditions.OnceForAll = true;
    job.conditions.MatchCase = true;
    run.StartTime = dateTimeFromCivil({1997, 5, 12, 13, 45, 10});
    run.FinishTime = dateTimeFromCivil({1997, 5, 12, 13, 46, 3});

    WriteSimulationListingHeader(run, "/data", "/backup");
    FileInfo file;
    file.Attributes = AttributeArchive;
    run.MasterInfo = file;
    run.MasterInfo.Size = 1234;
    run.MasterInfo.Modified = dateTimeFromCivil({1997, 5, 12, 11, 2, 40});
    run.BackupInfo = file;
    run.BackupInfo.Size = 1200;
    run.BackupInfo.Modified = dateTimeFromCivil({1997, 5, 10, 9, 12, 0});
    WriteSimulationListing(run, SimulationClass::Newer, "/data", "/backup", "README.TXT");
    run.MasterInfo.Size = 20480;
    run.MasterInfo.Modified = dateTimeFromCivil({1997, 5, 12, 13, 50, 2});
    run.BackupInfo = FileInfo{}; // not read for class 4
    WriteSimulationListing(run, SimulationClass::SourceOnly, "/data", "/backup", "NEW.DOC");
    run.MasterInfo = FileInfo{}; // not read for class 6
    run.BackupInfo = file;
    run.BackupInfo.Attributes = AttributeArchive | AttributeReadOnly;
    run.BackupInfo.Size = 512;
    run.BackupInfo.Modified = dateTimeFromCivil({1997, 4, 1, 8, 0, 0});
    WriteSimulationListing(run, SimulationClass::BackupOnly, "/data", "/backup", "OLD.TXT");
    WriteSimulationListingFooter(run);

    // Compared without sorting: the rows come from three calls in a fixed order, so their order is
    // checked too.
    EXPECT_EQ(listingLines(), goldenLines("labelled_header.csv"));
    EXPECT_EQ(run.ReportFileNo, nullptr);
}

TEST_F(Listing, AnExistingListingIsEmptiedFirst)
{
    writeFile(listing, "an earlier listing that is much longer than this one will be\r\n");
    simulate(SimulationClassSet::all());
    const std::string text = readFile(listing);
    EXPECT_TRUE(text.starts_with("** File Mirroring Simulate **"));
    EXPECT_EQ(text.find("an earlier listing"), std::string::npos);
}

TEST_F(Listing, AListingThatIsALinkIsRefusedAndWhatItNamesIsUntouched)
{
    writeFixtureTree();
    writeFile(dir / "elsewhere", "not the program's\n");
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), listing.c_str()), 0);
    simulate(SimulationClassSet::all());
    EXPECT_EQ(readFile(dir / "elsewhere"), "not the program's\n");
    // Asked of the POSIX layer itself. A regular file written in place of the link would give true
    // here.
    EXPECT_FALSE(posix.isOrdinaryFile(listing)) << "the link is left as it was";
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_TRUE(host.messages[0].text.starts_with("継続しますか？  Error Code : 1921  ")) << host.messages[0].text;
}

// SimulateMasterEntry is called without RunSimulation, so the test sets the run's kind, the
// classes and the header itself before the first entry. Both calls return 0, row or no row; only
// the listing tells them apart.
TEST_F(Listing, NameWithLostCharacterOnWindowsGetsNoRow)
{
    program.Platform = PlatformFamily::WindowsNT;
    run.Kind = RunKind::Simulation;
    program.SimulationClasses = SimulationClassSet::all();
    WriteSimulationListingHeader(run, master, backup);
    FileInfo file;
    file.Size = 1;
    file.Attributes = AttributeArchive;
    EXPECT_EQ(SimulateMasterEntry(run, master, backup, "lost?.txt", file), 0);
    program.Platform = PlatformFamily::Linux; // on Linux "?" is an ordinary character
    EXPECT_EQ(SimulateMasterEntry(run, master, backup, "kept?.txt", file), 0);
    WriteSimulationListingFooter(run);
    const std::vector<std::string> lines = listingLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with(" 4,kept?.txt,"); }),
              1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("lost?") != std::string::npos; }),
              0);
}

// ---- Failures of the writer -------------------------------------------------------------------

TEST_F(Listing, WriteFailureBecomesAnErrorLineAndTheListingGoesOn)
{
    // The third line (the first condition line) does not fit on the disk.
    writeFixtureTree();
    // Fails just the third write to the listing. One line is one write, so this is the line at
    // index 2 of the golden file; the error line that takes its place is a later write and gets
    // through.
    fs.failCall(FsOperation::Write, listing, 3, errorFromErrno(ENOSPC));
    simulate(SimulationClassSet::of({SimulationClass::BackupOnly}));
    std::vector<std::string> expected = goldenLines("backup_only.csv");
    expected[2] = "Simulate File Error Code : 112  " + describeError(errorFromErrno(ENOSPC));
    EXPECT_EQ(withRowsSorted(listingLines()), withRowsSorted(expected));
    EXPECT_THAT(host.messages, IsEmpty());
    EXPECT_THAT(host.opened, ElementsAre(listing));
}

// An nth of 0 fails every write to the listing. The file is still created and emptied, so it reads
// as empty text, and it is still handed to the host to open, with no message shown.
TEST_F(Listing, ErrorLineThatCannotBeWrittenEitherIsDroppedAndTheRunEndsNormally)
{
    // The disk is full from the first line on: the error lines cannot be written either.
    fs.failCall(FsOperation::Write, listing, 0, errorFromErrno(ENOSPC));
    simulate(SimulationClassSet::all());
    EXPECT_EQ(readFile(listing), "");
    EXPECT_THAT(host.messages, IsEmpty());
    EXPECT_FALSE(program.EndRequested);
    EXPECT_THAT(host.opened, ElementsAre(listing));
}

TEST_F(Listing, FailedCloseAsksWhetherToGoOn)
{
    // The first close is of the hold taken before the listing is emptied; the second ends it.
    fs.failCall(FsOperation::Close, listing, 2, errorFromErrno(ENOSPC));
    // The answer must be ready before the run starts. With Yes the program goes on, so no end is
    // requested and the listing is still opened.
    host.answers = {MessageAnswer::Yes};
    simulate(SimulationClassSet::all());
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].text,
              "継続しますか？  Error Code : 112  " + describeError(errorFromErrno(ENOSPC)));
    EXPECT_EQ(host.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(host.messages[0].title, "Error");
    EXPECT_FALSE(program.EndRequested);
    EXPECT_THAT(host.opened, ElementsAre(listing));
}

TEST_F(Listing, UnreadableVolumeLabelEndsTheProgram)
{
    writeFixtureTree();
    const std::vector<std::string> before = describeTree(backup);
    // Hits the first label query at or below the backup folder; the query for the master folder
    // lies outside the prefix and is not counted.
    fs.failCall(FsOperation::VolumeLabel, backup, 1, errorFromCode(ErrorNotReady));
    simulate(SimulationClassSet::all());
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].text,
              backup + " Error (Code : 21  " + describeError(errorFromCode(ErrorNotReady)) + " )");
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(host.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(host.messages[0].title, "Error");
    EXPECT_TRUE(program.EndRequested);
    EXPECT_TRUE(host.endRequested);
    EXPECT_TRUE(program.SimulationClasses.empty());
    EXPECT_THAT(host.opened, IsEmpty());
    // The title line was written before the label was asked for; no walk took place.
    EXPECT_THAT(listingLines(), ElementsAre(::testing::StartsWith("** File Mirroring Simulate **")));
    EXPECT_EQ(describeTree(backup), before);
}

} // namespace
} // namespace tarn::test
