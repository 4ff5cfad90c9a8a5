/*
 * Runs the report writer against real files in a temporary folder and compares the bytes it leaves
 * there. A block is a header, any number of entries and a footer; run.ReportFileNo holds the open
 * file between header and footer and is null otherwise. Program reaches the disk through a chain
 * of file systems that can supply volume labels and inject failures, while the recording host
 * collects questions and hands out queued answers. Tests set conditions, labels and faults before
 * header(), since that call may already rotate, open, ask or end the run.
 */
#include <cmath>
#include "report/report_writer.h"

#include "report/report_lines.h"

#include "core/run.h"
#include "platform/posix_file_system.h"
#include "support/fault_injecting_file_system.h"
#include "support/fixed_clock.h"
#include "support/labelled_file_system.h"
#include "support/pinned_zone.h"
#include "support/recording_host.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarn {
namespace {

using test::entryExists;
using test::folderNames;
using test::readFile;
using test::writeFile;

using test::ChosenLabels;
using test::PinnedZone;

// Ends every line with CR LF, the last one included, so an empty string in the list stands for a
// blank line in the report.
std::string crlf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Gives a local civil time as a DateTime, whose days field counts in days with the time of day as
// a fraction.
DateTime at(int year, int month, int day, int hour, int minute, int second)
{
    return dateTimeFromCivil({year, month, day, hour, minute, second});
}

// 1997-05-12 13:52:00 in Japan.
constexpr std::int64_t kNow = 863'412'720;

// The condition lines that follow from the fixture's defaults; a changed default in the
// constructor needs the matching word changed here.
const std::vector<std::string> kConditionLines = {
    "  Conditions  *Mode=Mirroring *UpDate=UpDate *Size=NotCheck *Report=Write",
    "              *ChildDir=Include *TrashBox=Use *XOption=No",
    "              *Timer=No *OnceForAll=No *MatchCase=NotCheck",
};
const std::string kRule(63, '-');
const std::string kTitle = "** File Mirroring Report **   Ver.2.60    DAILY.twc   Linux Ver.6.1";

// Sets up a fixed mirroring run with reporting on, so that the expected text can be written out
// literally. Everything is deterministic: zone, clock, start, finish and formats are all pinned.
struct ReportFixture : testing::Test {
    // The finishing instant that goes with a finishing local time, the clocks not changing.
    void finishAt(DateTime finish)
    {
        // The difference in days is a binary fraction, so it is rounded to whole seconds: 13:45:10
        // to 13:51:59 gives 409, where plain truncation could give 408.
        run.FinishSeconds =
            run.StartSeconds + std::llround((finish.days - run.StartTime.days) * 86400.0);
    }
    ReportFixture()
    {
        program.AppFolder = app.path();
        program.VersionText = "2.60";
        job.state.ConditionFileName = "DAILY.twc";
        program.Platform = PlatformFamily::Linux;
        program.PlatformVersionText = "6.1";
        run.StartTime = at(1997, 5, 12, 13, 45, 10);
        run.FinishTime = at(1997, 5, 12, 13, 51, 59);
        run.StartSeconds = 1'000'000;
        // Needs StartTime, StartSeconds and FinishTime set already, as the finishing second is
        // worked out from them.
        finishAt(run.FinishTime);
        program.formats = LocaleFormats{"yy/MM/dd", "H:mm:ss", '.', "AM", "PM"};
        job.conditions.MirrorMode = JobMode::Mirroring;
        job.conditions.WriteReport = true;
        job.conditions.ChildDir = true;
        job.conditions.UseTrashBox = true;
    }

    void write(ReportKind kind, const std::string& text = {})
    {
        // Passes the WriteReport condition on each call, so a test can switch reporting off by
        // changing job.conditions alone.
        WriteReportEntry(run, kind, text, job.conditions.WriteReport);
    }
    void header(const std::string& master = "/data", const std::string& backup = "/backup")
    {
        WriteReportHeader(run, job.conditions.WriteReport, master, backup);
    }
    void footer() { WriteReportFooter(run, job.conditions.WriteReport); }

    // Reads the file from disk each time, so it shows what has really been written, even while the
    // report is still open.
    [[nodiscard]] std::string report() const { return readFile(app / "report.twr"); }

    // The header lines for the given folder line.
    static std::vector<std::string> headerLines(const std::string& folderLine)
    {
        // Seven lines in all: title, folder line, three condition lines, start time and rule.
        // Tests that count lines or writes rely on this number.
        std::vector<std::string> lines = {kTitle, folderLine};
        lines.insert(lines.end(), kConditionLines.begin(), kConditionLines.end());
        lines.push_back("Start Time : 97/05/12 13:45:10");
        lines.push_back(kRule);
        return lines;
    }

    // In a POSIX zone string the sign counts westward, so "JST-9" is nine hours ahead of UTC. It
    // is declared first so that the zone is in place before the other members are built.
    PinnedZone zone{"JST-9"};
    test::TempDir app;
    PosixFileSystem posix;
    ChosenLabels labelled{posix};
    // Each file system wraps the one above it, so the declaration order matters. Program sees only
    // the outermost; a test that goes to posix directly bypasses both the labels and the injected
    // faults.
    FaultInjectingFileSystem faults{labelled};
    test::RecordingHost host;
    test::FixedClock clock{kNow};
    Program program{faults, host, clock};
    Job job;
    tarn::Run run{program, job};
};

// --- the whole block -----------------------------------------------------------------------

struct BlockCase {
    const char* name;
    std::map<std::string, std::string> labels;
    // The second line of the block; a volume label appears in brackets before its folder, and a
    // folder without a label is written bare.
    const char* folderLine;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class ReportBlockTest : public ReportFixture, public testing::WithParamInterface<BlockCase> {};

TEST_P(ReportBlockTest, HeaderEventsAndFooterLineByLine)
{
    labelled.labels = GetParam().labels;
    header();
    // The header leaves the report open for the entries that follow, and the footer below must
    // close it.
    EXPECT_NE(run.ReportFileNo, nullptr);
    write(ReportKind::DeleteFile, "/backup/OLD.TXT");
    write(ReportKind::NewFile, "/backup/NEW.DOC");
    footer();
    EXPECT_EQ(run.ReportFileNo, nullptr);

    // The footer adds four lines to the header and events: a rule, the finishing line and two
    // blank lines that set this block off from the next. The elapsed 0:06:49 is 13:51:59 less
    // 13:45:10.
    std::vector<std::string> expected = headerLines(GetParam().folderLine);
    for (const char* line :
         {"Delete File : /backup/OLD.TXT", "New File : /backup/NEW.DOC", kRule.c_str(),
          "Finished Time : 97/05/12 13:51:59   所要時間 : 0:06:49", "", ""})
        expected.emplace_back(line);
    EXPECT_EQ(report(), crlf(expected));
    EXPECT_TRUE(host.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Labels, ReportBlockTest,
    testing::Values(
        BlockCase{"BothLabelled", {{"/data", "WORK"}, {"/backup", "SAVE"}},
                  "Mirroring from [WORK]/data to [SAVE]/backup on 97/05/12"},
        BlockCase{"NoLabels", {}, "Mirroring from /data to /backup on 97/05/12"},
        BlockCase{"BackupOnlyLabelled", {{"/backup", "SAVE"}},
                  "Mirroring from /data to [SAVE]/backup on 97/05/12"}),
    [](const testing::TestParamInfo<BlockCase>& param) { return std::string(param.param.name); });

TEST_F(ReportFixture, BlocksAppendToTheReport)
{
    writeFile(app / "report.twr", "earlier block\r\n");
    header();
    footer();
    const std::string text = report();
    // rfind with position 0 can match only at the start, which makes it a "starts with" test; the
    // old block must come first and the new title directly after it.
    EXPECT_EQ(text.rfind("earlier block\r\n" + kTitle + "\r\n", 0), 0U) << text;
}

// --- the title line and the conditions -----------------------------------------------------

struct TitleCase {
    const char* name;
    PlatformFamily platform;
    bool isWindows95;
    float osVersion;
    char decimalPoint;
    const char* conditionFile;
    const char* expected;
};
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class ReportTitleTest : public ReportFixture, public testing::WithParamInterface<TitleCase> {};

TEST_P(ReportTitleTest, CarriesVersionConditionFileAndPlatform)
{
    const TitleCase& c = GetParam();
    program.Platform = c.platform;
    program.IsWindows95 = c.isWindows95;
    program.OsVersion = c.osVersion;
    program.formats.decimalPoint = c.decimalPoint;
    job.state.ConditionFileName = c.conditionFile;
    header();
    const std::string text = report();
    // Takes the title alone, up to the first line end. With no condition file the spacing on both
    // sides of the name stays, which leaves seven blanks before the platform.
    EXPECT_EQ(text.substr(0, text.find("\r\n")), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, ReportTitleTest,
    testing::Values(
        TitleCase{"Windows95", PlatformFamily::Windows95, true, 4.0F, '.', "DAILY.twc",
                  "** File Mirroring Report **   Ver.2.60    DAILY.twc   Windows95 Ver.4"},
        TitleCase{"WindowsNT351", PlatformFamily::WindowsNT, false, 3.51F, '.', "DAILY.twc",
                  "** File Mirroring Report **   Ver.2.60    DAILY.twc   WindowsNT Ver.3.51"},
        TitleCase{"DecimalComma", PlatformFamily::WindowsNT, false, 4.1F, ',', "DAILY.twc",
                  "** File Mirroring Report **   Ver.2.60    DAILY.twc   WindowsNT Ver.4,1"},
        TitleCase{"Linux", PlatformFamily::Linux, false, 6.1F, '.', "DAILY.twc", kTitle.c_str()},
        TitleCase{"NoConditionFile", PlatformFamily::Linux, false, 6.1F, '.', "",
                  "** File Mirroring Report **   Ver.2.60       Linux Ver.6.1"}),
    [](const testing::TestParamInfo<TitleCase>& param) { return std::string(param.param.name); });

TEST_F(ReportFixture, ConditionWordsWhenEverythingIsSet)
{
    // Turns each condition away from the fixture's default, so that every word on the three lines
    // differs from kConditionLines except *Report=Write. ExitAfterRun is the setting behind
    // *XOption.
    MirrorConditions& c = job.conditions;
    c.MirrorMode = JobMode::BackUp;
    c.AllFiles = Selection::AllFiles;
    c.CheckSize = true;
    c.ChildDir = false;
    c.UseTrashBox = false;
    program.ExitAfterRun = true;
    c.TimerOn = true;
    c.OnceForAll = true;
    c.MatchCase = true;
    header();
    const std::string text = report();
    EXPECT_NE(text.find(crlf({"  Conditions  *Mode=BackUp *UpDate=AllFiles *Size=Check *Report=Write",
                              "              *ChildDir=NotInclude *TrashBox=NotUse *XOption=Yes",
                              "              *Timer=Yes *OnceForAll=Yes *MatchCase=Check"})),
              std::string::npos)
        << text;
}

// --- event lines ---------------------------------------------------------------------------

TEST_F(ReportFixture, EventLabels)
{
    header();
    const std::string before = report();
    // Walks the enumeration by number from 0 to PlainLine, so the fourteen expected lines must
    // stand in enumerator order. A kind inserted before PlainLine needs its own line at the same
    // place. PlainLine has no label and writes its text as it is.
    for (int kind = 0; kind <= static_cast<int>(ReportKind::PlainLine); ++kind)
        write(static_cast<ReportKind>(kind), "T");
    EXPECT_EQ(report(), before + crlf({"Remove Directory: T", "Delete File : T", "Make Directory : T",
                                       "New File : T", "UpDate File : T", "All Files : T",
                                       "Attribute : T", "Skipped : T", "Disk Full : T", "Error : T",
                                       "Size : T", "Scan Error : T", "Copy Directory : T", "T"}));
}

// No name can begin a line of the report: whatever could break a line is shown as "<XX>".
struct EscapeCase {
    const char* name;
    // A std::string and not a char pointer, because one case holds a NUL byte that would end a C
    // string early; that case gives its length of 7 explicitly.
    std::string text;
    std::string written;
};
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class ReportEscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(ReportEscapeTest, ControlCharactersBecomeVisible)
{
    EXPECT_EQ(visibleReportText(GetParam().text), GetParam().written);
}

// Control bytes turn into their hexadecimal value, and the Unicode line breaks into one mark for
// each UTF-8 byte. A "<" is escaped only when it begins something that looks like such a mark:
// "<0A>" becomes "<3C>0A>", so a name cannot pass for an escaped line feed. "<0a>" stays, since
// marks use capital digits, and in "<<0A>" only the second bracket changes.
INSTANTIATE_TEST_SUITE_P(
    Names, ReportEscapeTest,
    testing::Values(
        EscapeCase{"OrdinaryNamesUnchanged", "/b/a b,c;d'e\"f[g]<h>i/日本.txt (5  Access denied)",
                   "/b/a b,c;d'e\"f[g]<h>i/日本.txt (5  Access denied)"},
        EscapeCase{"UndecodableBytesUnchanged", "/b/caf\xe9 \xff", "/b/caf\xe9 \xff"},
        EscapeCase{"LineFeedsOfAPasswordLine", "/b/x\nevil::0:0:::\ny", "/b/x<0A>evil::0:0:::<0A>y"},
        EscapeCase{"EveryC0ControlAndDel", std::string("\0\x01\t\r\x1b\x1f\x7f", 7),
                   "<00><01><09><0D><1B><1F><7F>"},
        EscapeCase{"UnicodeLineBreaksByteByByte", "a\u0085b\u2028c\u2029d",
                   "a<C2><85>b<E2><80><A8>c<E2><80><A9>d"},
        EscapeCase{"APlainEscapeLookalikeIsEscapedItself", "/b/<0A>.<7F>", "/b/<3C>0A>.<3C>7F>"},
        EscapeCase{"OtherAngleBracketsUnchanged", "<0a> <0A <0G> <> <<", "<0a> <0A <0G> <> <<"},
        EscapeCase{"LookalikeAfterAnotherBracket", "<<0A>", "<<3C>0A>"}),
    [](const testing::TestParamInfo<EscapeCase>& param) { return std::string(param.param.name); });

TEST_F(ReportFixture, NamesInEveryLineAreEscaped)
{
    // Puts a line break into each kind of name the report carries: condition file, source folder
    // and entry text. Each must come out inside its own line.
    job.state.ConditionFileName = "a\nb.twc";
    header("/data/new\nline", "/backup");
    write(ReportKind::NewFile, "/backup/x\nevil::0:0:::\ny");
    write(ReportKind::Error, "/backup/\r (5  Access denied)");
    footer();

    const std::string text = report();
    EXPECT_NE(text.find("Ver.2.60    a<0A>b.twc   Linux"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nMirroring from /data/new<0A>line to /backup on 97/05/12\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nNew File : /backup/x<0A>evil::0:0:::<0A>y\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nError : /backup/<0D> (5  Access denied)\r\n"), std::string::npos);
    // Every line break of the report is one of its own CR LF line ends.
    std::size_t lines = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        EXPECT_EQ(text[at - 1], '\r');
        ++lines;
    }
    // The seven header lines, two events and four footer lines make 13; a line break that slipped
    // through from a name would raise the count.
    EXPECT_EQ(lines, headerLines("").size() + 6);
}

TEST_F(ReportFixture, ErrorWhileClosedOpensTheReportFirst)
{
    writeFile(app / "report.twr", std::string(1025, 'x'));
    // 1 KB is 1024 bytes, so the 1025 bytes already there are one too many and opening the report
    // for the error entry rotates it as header() would.
    program.ReportSizeLimitKB = 1;
    write(ReportKind::Error, "/data/A.TXT (Code:5  Permission denied)");
    write(ReportKind::NewFile, "/backup/B.TXT");

    EXPECT_EQ(readFile(app / "report97051200.twr"), std::string(1025, 'x'));
    // No folders were passed, so both places in the folder line stay empty. The second entry goes
    // into the report that the first one opened, without another header.
    std::vector<std::string> expected = headerLines("Mirroring from  to  on 97/05/12");
    expected.emplace_back("Error : /data/A.TXT (Code:5  Permission denied)");
    expected.emplace_back("New File : /backup/B.TXT");
    EXPECT_EQ(report(), crlf(expected));
    // With no folders there is no volume to ask about.
    EXPECT_EQ(faults.callCount(FsOperation::VolumeLabel, ""), 0);
}

// --- nothing written -----------------------------------------------------------------------

struct SilentCase {
    const char* name;
    bool writeReport;
    RunKind kind;
};
void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class ReportSilentTest : public ReportFixture, public testing::WithParamInterface<SilentCase> {};

TEST_P(ReportSilentTest, NoCallWritesCreatesOrRotates)
{
    job.conditions.WriteReport = GetParam().writeReport;
    run.Kind = GetParam().kind;
    // With a limit of 0 any content would rotate, so a surviving report.twr with its old text
    // shows that rotation was skipped too.
    program.ReportSizeLimitKB = 0;
    const auto everyKind = [this] {
        header();
        for (const ReportKind kind : {ReportKind::Error, ReportKind::NewFile, ReportKind::PlainLine})
            write(kind, "T");
        footer();
        // Ends on a header, not a footer, so the null ReportFileNo checked below means that no
        // file was opened, and not just that a footer closed it.
        header();
    };

    everyKind();
    EXPECT_FALSE(entryExists(app / "report.twr"));

    // The second pass starts with a report in place, since only an existing file could be appended
    // to or renamed.
    writeFile(app / "report.twr", "old");
    everyKind();
    EXPECT_EQ(folderNames(app.path()), std::vector<std::string>{"report.twr"});
    EXPECT_EQ(report(), "old");
    EXPECT_EQ(run.ReportFileNo, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Conditions, ReportSilentTest,
                         testing::Values(SilentCase{"WriteReportOff", false, RunKind::Real},
                                         SilentCase{"RestoreBatchRun", true, RunKind::RestoreBatch},
                                         SilentCase{"SimulationRun", true, RunKind::Simulation}),
                         [](const testing::TestParamInfo<SilentCase>& param) {
                             return std::string(param.param.name);
                         });

// --- rotation ------------------------------------------------------------------------------

struct RotationCase {
    const char* name;
    // Counted in units of 1024 bytes: 512 allows 524,288 bytes, and 524,289 is the first size that
    // rotates.
    float limitKB;
    std::optional<std::size_t> reportBytes;   // none: no report yet
    std::vector<std::string> taken;           // sequence numbers already used today
    std::optional<std::string> rotatedTo;     // none: not rotated
};
void PrintTo(const RotationCase& c, std::ostream* os) { *os << c.name; }

class ReportRotationTest : public ReportFixture, public testing::WithParamInterface<RotationCase> {};

TEST_P(ReportRotationTest, RotatesOnlyPastTheLimit)
{
    const RotationCase& c = GetParam();
    program.ReportSizeLimitKB = c.limitKB;
    // Without a report the old text is the empty string, so the check further down asks only that
    // the new file begins with the title.
    const std::string old = c.reportBytes ? std::string(*c.reportBytes, 'x') : std::string();
    if (c.reportBytes)
        writeFile(app / "report.twr", old);
    // The files already rotated today, named by date and two-digit number. Each holds its own
    // text, so an overwritten one is noticed.
    for (const std::string& n : c.taken)
        writeFile(app / ("report970512" + n + ".twr"), "taken " + n);

    header();

    const std::string text = report();
    if (c.rotatedTo) {
        EXPECT_EQ(readFile(app / ("report970512" + *c.rotatedTo + ".twr")), old);
        EXPECT_EQ(text.rfind(kTitle, 0), 0U) << "a fresh report begins with its header";
    } else {
        EXPECT_EQ(text.rfind(old + kTitle, 0), 0U) << "the header is appended";
    }
    for (const std::string& n : c.taken)
        EXPECT_EQ(readFile(app / ("report970512" + n + ".twr")), "taken " + n);
    const std::size_t rotatedFiles = c.taken.size() + (c.rotatedTo ? 1 : 0);
    // Counts the whole folder: the current report, the names taken before and at most one rotated
    // file, so a stray extra file fails the case.
    EXPECT_EQ(folderNames(app.path()).size(), rotatedFiles + 1);
    EXPECT_TRUE(host.messages.empty());
}

std::vector<std::string> allHundred()
{
    std::vector<std::string> names;
    // Adding 100 and dropping the first character pads to two digits: 7 becomes "107" and then
    // "07".
    for (int n = 0; n < 100; ++n)
        names.push_back(std::to_string(n + 100).substr(1));
    return names;
}

// Size must exceed the limit, not just reach it, and an empty report does not rotate even at 0.
// The lowest free number is taken, so with 00 and 02 in use the next is 01. When all hundred are
// in use the report goes on growing in place, without a question.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ReportRotationTest,
    testing::Values(RotationCase{"ExactlyAtTheLimit", 1, 1024, {}, std::nullopt},
                    RotationCase{"OneBytePast", 1, 1025, {}, "00"},
                    RotationCase{"SecondRotationOfTheDay", 1, 1025, {"00"}, "01"},
                    RotationCase{"LowestFreeNumber", 1, 1025, {"00", "02"}, "01"},
                    RotationCase{"DefaultLimit", 512, 524'289, {}, "00"},
                    RotationCase{"ZeroLimitRotatesAnyContent", 0, 1, {}, "00"},
                    RotationCase{"ZeroLimitLeavesAnEmptyReport", 0, 0, {}, std::nullopt},
                    RotationCase{"NoReportYet", 0, std::nullopt, {}, std::nullopt},
                    RotationCase{"AllHundredTakenKeepsAppending", 1, 1025, allHundred(), std::nullopt}),
    [](const testing::TestParamInfo<RotationCase>& param) { return std::string(param.param.name); });

TEST_F(ReportFixture, RotationNeverReplacesANameTakenMeanwhile)
{
    program.ReportSizeLimitKB = 1;
    writeFile(app / "report.twr", std::string(1025, 'x'));
    // Another instance rotates into 00 between the test of the name and the rename.
    faults.beforeCall = [this](FsOperation operation, const std::string&) {
        // The hook fires before each rename, but writes the rival file only while 00 is still
        // free. The first rename then finds its name taken and must leave that file alone, and the
        // retry goes to 01. A name that is taken leads to the next number, not to a question.
        if (operation == FsOperation::RenameNoReplace && !entryExists(app / "report97051200.twr"))
            writeFile(app / "report97051200.twr", "other instance");
    };
    header();
    EXPECT_EQ(readFile(app / "report97051200.twr"), "other instance");
    EXPECT_EQ(readFile(app / "report97051201.twr"), std::string(1025, 'x'));
    EXPECT_TRUE(host.messages.empty());
}

// --- the footer ----------------------------------------------------------------------------

struct FooterCase {
    const char* name;
    bool stopRequested;
    DateTime finish;
    const char* expected;
};
void PrintTo(const FooterCase& c, std::ostream* os) { *os << c.name; }

class ReportFooterTest : public ReportFixture, public testing::WithParamInterface<FooterCase> {};

TEST_P(ReportFooterTest, FinishingLine)
{
    header();
    program.StopRequested = GetParam().stopRequested;
    run.FinishTime = GetParam().finish;
    // The printed finishing time comes from FinishTime and the elapsed time from FinishSeconds, so
    // both must be moved together.
    finishAt(GetParam().finish);
    footer();
    const std::string text = report();
    // Cuts off the end of the report by length in bytes: the expected line plus six for three CR
    // LF pairs, its own and those of the two blank lines.
    EXPECT_EQ(text.substr(text.size() - (std::string(GetParam().expected).size() + 6)),
              crlf({GetParam().expected, "", ""}));
}

// A stopped run gets no elapsed time. Elapsed time shows hours within a day, so 25 hours read
// 1:00:00. A finish at exactly midnight prints the date alone, and 13:45:10 to midnight gives
// 10:14:50.
INSTANTIATE_TEST_SUITE_P(
    Endings, ReportFooterTest,
    testing::Values(
        FooterCase{"Finished", false, at(1997, 5, 12, 13, 51, 59),
                   "Finished Time : 97/05/12 13:51:59   所要時間 : 0:06:49"},
        FooterCase{"Stopped", true, at(1997, 5, 12, 13, 51, 59),
                   "Stopped in the working : 97/05/12 13:51:59"},
        FooterCase{"TwentyFiveHours", false, at(1997, 5, 13, 14, 45, 10),
                   "Finished Time : 97/05/13 14:45:10   所要時間 : 1:00:00"},
        FooterCase{"FinishedAtMidnight", false, at(1997, 5, 13, 0, 0, 0),
                   "Finished Time : 97/05/13   所要時間 : 10:14:50"}),
    [](const testing::TestParamInfo<FooterCase>& param) { return std::string(param.param.name); });

// --- failures of the report itself ---------------------------------------------------------

TEST_F(ReportFixture, ReportHeldElsewhereAsksAndNoEndsTheRun)
{
    // Opened through posix, outside the fault layer, to play another program that holds the
    // report; header() then meets a real sharing conflict.
    Result<std::unique_ptr<OutputFile>> held = posix.openAppendExclusive(app / "report.twr");
    ASSERT_TRUE(held.ok());

    header();
    ASSERT_EQ(host.messages.size(), 1U);
    const Message& question = host.messages[0];
    EXPECT_EQ(question.text.rfind("継続しますか？  Error Code : 32  ", 0), 0U) << question.text;
    // Asks only that some text follows the code, since the wording of the description depends on
    // the system.
    EXPECT_GT(question.text.size(), std::string("継続しますか？  Error Code : 32  ").size());
    EXPECT_EQ(question.icon, MessageIcon::Critical);
    EXPECT_EQ(question.buttons, MessageButtons::YesNo);
    EXPECT_EQ(question.title, "Error");
    EXPECT_TRUE(program.EndRequested);
    EXPECT_TRUE(host.endRequested);

    // Nothing further: no line, no question, not even for an error entry.
    write(ReportKind::Error, "T");
    footer();
    EXPECT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(report(), "");
    EXPECT_EQ(run.ReportFileNo, nullptr);
}

TEST_F(ReportFixture, ReportThatIsALinkIsNeitherWrittenThroughNorRotated)
{
    // Even a limit of 0, under which any content rotates, leaves the link alone.
    program.ReportSizeLimitKB = 0;
    const test::TempDir elsewhere;
    writeFile(elsewhere / "passwd", "root:x:0:0::/root:/bin/sh\n");
    // The link points outside the program's folder, so writing through it would change a file that
    // has nothing to do with the report.
    ASSERT_EQ(::symlink((elsewhere / "passwd").c_str(), (app / "report.twr").c_str()), 0);

    header();
    write(ReportKind::NewFile, "/backup/NEW.DOC");
    footer();

    EXPECT_EQ(readFile(elsewhere / "passwd"), "root:x:0:0::/root:/bin/sh\n");
    // A rotated link would appear here under a dated name; the link must keep its place and its
    // target its content.
    EXPECT_EQ(folderNames(app.path()), std::vector<std::string>{"report.twr"});
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].text.rfind("継続しますか？  Error Code : 1921  ", 0), 0U) << host.messages[0].text;
    EXPECT_TRUE(program.EndRequested);
}

TEST_F(ReportFixture, ReportHeldElsewhereYesGoesOnWithoutAReport)
{
    Result<std::unique_ptr<OutputFile>> held = posix.openAppendExclusive(app / "report.twr");
    ASSERT_TRUE(held.ok());
    // Answers are queued before the call that asks, as the host replies while header() is still
    // running.
    host.answers.push_back(MessageAnswer::Yes);

    header();
    write(ReportKind::NewFile, "/backup/NEW.DOC");
    footer();
    // After Yes the run goes on with the report closed. The NewFile entry and the footer are
    // dropped without a second question, as they do not try to open it again.
    EXPECT_EQ(host.messages.size(), 1U);
    EXPECT_FALSE(program.EndRequested);
    EXPECT_FALSE(host.endRequested);
    EXPECT_EQ(report(), "");

    // Once the other holder lets go, an error entry opens the report as usual.
    ASSERT_TRUE(held.value()->close().ok());
    write(ReportKind::Error, "T");
    EXPECT_EQ(host.messages.size(), 1U);
    EXPECT_NE(report().find("\r\nError : T\r\n"), std::string::npos);
}

TEST_F(ReportFixture, FailedWriteBecomesAnErrorLine)
{
    // The second line of the header (the folder line) does not fit on the disk.
    faults.failCall(FsOperation::Write, app / "report.twr", 2, errorFromErrno(ENOSPC));
    header();
    write(ReportKind::NewFile, "/backup/NEW.DOC");

    std::vector<std::string> expected = headerLines("Report File Error Code : 112  " + describeError(errorFromErrno(ENOSPC)));
    expected.emplace_back("New File : /backup/NEW.DOC");
    EXPECT_EQ(report(), crlf(expected));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(program.EndRequested);
}

TEST_F(ReportFixture, ErrorLineThatCannotBeWrittenIsDropped)
{
    // The 0 makes every write fail, as the count of 24 below bears out. An error line that fails
    // as well is given up, otherwise each failure would lead to another without end.
    faults.failCall(FsOperation::Write, app / "report.twr", 0, errorFromErrno(ENOSPC));
    header();
    write(ReportKind::NewFile, "/backup/NEW.DOC");
    footer();
    // One failed line, one failed error line, for each of the 7 + 1 + 4 lines: nothing more.
    EXPECT_EQ(faults.callCount(FsOperation::Write, app / "report.twr"), 24);
    EXPECT_EQ(report(), "");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(program.EndRequested);
    EXPECT_EQ(run.ReportFileNo, nullptr);
}

TEST_F(ReportFixture, FailedCloseIsAskedAbout)
{
    faults.failCall(FsOperation::Close, app / "report.twr", 1, errorFromErrno(EIO));
    header();
    footer();
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].text.rfind("継続しますか？  Error Code : 1117  ", 0), 0U);
    // The handle is given up even though closing failed, so nothing later can write to it or close
    // it twice.
    EXPECT_EQ(run.ReportFileNo, nullptr);
    EXPECT_TRUE(program.EndRequested);
}

TEST_F(ReportFixture, FailedVolumeLabelEndsTheRun)
{
    faults.failCall(FsOperation::VolumeLabel, "/backup", 1, errorFromCode(ErrorNotReady));
    header();

    ASSERT_EQ(host.messages.size(), 1U);
    const Message& message = host.messages[0];
    // This message names the folder and offers only Ok, unlike the questions about the report
    // itself: without the label the run cannot go on, so there is nothing to choose.
    EXPECT_EQ(message.text,
              "/backup Error (Code : 21  " + describeError(errorFromCode(ErrorNotReady)) + " )");
    EXPECT_EQ(message.icon, MessageIcon::Critical);
    EXPECT_EQ(message.buttons, MessageButtons::Ok);
    EXPECT_EQ(message.title, "Error");
    EXPECT_TRUE(program.EndRequested);
    EXPECT_TRUE(host.endRequested);
    EXPECT_EQ(run.ReportFileNo, nullptr);

    write(ReportKind::NewFile, "/backup/NEW.DOC");
    footer();
    // The title is written before the labels are asked for, so it is all that remains; the later
    // entry and footer add nothing to it.
    EXPECT_EQ(report(), crlf({kTitle}));
    EXPECT_EQ(host.messages.size(), 1U);
}

TEST_F(ReportFixture, FailedRotationAskedAndYesAppendsToTheOldReport)
{
    program.ReportSizeLimitKB = 1;
    writeFile(app / "report.twr", std::string(1025, 'x'));
    // A refused rename is a true failure, unlike a name already taken, so it is asked about
    // instead of being tried with the next number.
    faults.failCall(FsOperation::RenameNoReplace, app / "report.twr", 1, errorFromErrno(EACCES));
    host.answers.push_back(MessageAnswer::Yes);

    header();
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].text.rfind("継続しますか？  Error Code : 5  ", 0), 0U);
    // After Yes the header goes behind the 1025 old bytes, and the report stays over its limit
    // rather than being lost.
    EXPECT_EQ(report().rfind(std::string(1025, 'x') + kTitle, 0), 0U);
    EXPECT_EQ(folderNames(app.path()), std::vector<std::string>{"report.twr"});
    EXPECT_FALSE(program.EndRequested);
}

} // namespace
} // namespace tarn
