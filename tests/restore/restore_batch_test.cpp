// Restore-batch runs over a fixture tree with fixed times and modes: the batch file compared
// whole with its expected text for each kind of file, and each way the run can go wrong.
#include "restore/restore_batch_writer.h"
#include "restore/run_restore_batch.h"

#include "support/fat_times_file_system.h"
#include "support/job_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include <gmock/gmock.h>

namespace tarn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Drives the restore-batch code over a master and a backup folder and compares the batch file it
// leaves with text built here. Most tests enter through RunRestoreBatch, which walks the folders,
// or MakeRestoreBatch, which adds the question before it and the message after it; one calls the
// line writer directly. The fixture puts an earlier batch in place first, so a test can tell a
// file left alone from one written anew. Faults and stops are hooked into fs and host before the
// run starts, and afterwards the tests look at the batch, the recorded messages and job.state.
constexpr std::int64_t kT0 = 1'700'000'000;   // the fixture's clock: 2023-11-15 07:13:20 in Tokyo
constexpr const char* kEarlierBatch = "REM an earlier batch\r\n";

// The five lines that open a batch. The arguments are the folders of the first file that gets
// lines, which need not be the top folders of the run.
std::vector<std::string> header(const std::string& from, const std::string& to)
{
    // The stamp is a literal that follows from kT0 with the seconds dropped: 07:13:20 becomes
    // 07:13. Changing kT0 or the time zone of the tests means changing it here too.
    return {"REM " + from + " -> " + to + "   23/11/15 07:13",
            "REM Ｗｉｎｄｏｗｓのリストア用のバッチファイルです。",
            "REM 以下のファイルは、ＴＷＫ３２で書き換えることができませんでした。",
            "REM ＤＯＳモードで再起動し、このバッチファイルを実行してください。", "REM"};
}

// The last line gets its CRLF as well, so a batch whose final line is left unended fails the
// comparison. An empty list gives an empty string, which is why the caller has to treat "no batch
// expected" separately.
std::string crlfText(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

class RestoreBatch : public JobFixture {
protected:
    // The member batch already has its value when this body runs, because default member
    // initializers are applied before it.
    RestoreBatch() { writeFile(batch, kEarlierBatch); }

    void run() { RunRestoreBatch(program, job, master, backup); }
    [[nodiscard]] std::string batchText() const { return readFile(batch); }
    [[nodiscard]] int copyLines() const
    {
        const std::string text = batchText();
        int count = 0;
        for (std::size_t at = text.find("\r\ncopy "); at != std::string::npos;
             at = text.find("\r\ncopy ", at + 1))
            ++count;
        return count;
    }

    // Built from app, which the base class has set up by the time this initializer runs.
    std::string batch = app + "/TWKDOS.BAT";
};

// ---- The lines of each kind of file ---------------------------------------------------------

struct BatchCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ from the other cases.
    const char* name;
    TreeFolder master;
    // Written as {} where the backup starts out empty.
    TreeFolder backup;
    // Applied to the job's conditions after both trees are written and before the run.
    std::function<void(MirrorConditions&)> conditions;
    // The whole expected batch file from the master and backup folders; empty: no batch file is
    // written and the earlier one stays as it was.
    std::function<std::vector<std::string>(const std::string& m, const std::string& b)> expected;
};

// Puts the header before a case's own lines. A case that expects no batch returns an empty vector
// instead of calling this, since a header alone would count as an expected file.
std::vector<std::string> withHeader(const std::string& from, const std::string& to,
                                    std::vector<std::string> lines)
{
    std::vector<std::string> all = header(from, to);
    all.insert(all.end(), lines.begin(), lines.end());
    return all;
}

void everyFileCondition(MirrorConditions& conditions)
{
    conditions.ChildDir = true;
}

// With neither AllFiles nor CheckSize on: the conditions of the run play no part.
void noCopyingConditions(MirrorConditions& conditions)
{
    conditions.ChildDir = true;
    conditions.AllFiles = Selection::NewerOnly;
    conditions.CheckSize = false;
}

const BatchCase kCases[] = {
    {"Newer", {{{"a.txt", TreeFile{"new", kT0 + 60}}}}, {{{"a.txt", TreeFile{"old", kT0}}}},
     noCopyingConditions,
     [](const std::string& m, const std::string& b) {
         return withHeader(m, b, {"copy " + m + "/a.txt " + b + "/a.txt"});
     }},
    {"OlderWithoutAllFiles", {{{"a.txt", TreeFile{"old", kT0 - 60}}}},
     {{{"a.txt", TreeFile{"new", kT0}}}}, noCopyingConditions,
     [](const std::string& m, const std::string& b) {
         return withHeader(m, b, {"copy " + m + "/a.txt " + b + "/a.txt"});
     }},
    {"SameTimeOtherSizeWithoutCheckSize", {{{"a.txt", TreeFile{"longer", kT0}}}},
     {{{"a.txt", TreeFile{"short", kT0}}}}, noCopyingConditions,
     [](const std::string& m, const std::string& b) {
         return withHeader(m, b, {"copy " + m + "/a.txt " + b + "/a.txt"});
     }},
    {"SameTimeAndSizeGetsNothing", {{{"a.txt", TreeFile{"same", kT0}}}},
     {{{"a.txt", TreeFile{"same", kT0}}}},
     [](MirrorConditions& conditions) {
         everyFileCondition(conditions);
         conditions.AllFiles = Selection::AllFiles;
         conditions.CheckSize = true;
     },
     [](const std::string&, const std::string&) { return std::vector<std::string>{}; }},
    {"OnlyOnTheMaster", {{{"a.txt", TreeFile{"a", kT0}}}}, {}, everyFileCondition,
     [](const std::string& m, const std::string& b) {
         return withHeader(m, b, {"copy " + m + "/a.txt " + b + "/a.txt"});
     }},
    // No folder gets a line and none is made; the header names the first file's folders.
    {"InAFolderTheBackupLacks", {{{"sub", TreeFolder{{{"a.txt", TreeFile{"a", kT0}}}}}}}, {},
     everyFileCondition,
     [](const std::string& m, const std::string& b) {
         return withHeader(m + "/sub", b + "/sub", {"copy " + m + "/sub/a.txt " + b + "/sub/a.txt"});
     }},
    // Swap files by their own name are left out; a folder whose name holds ".tmp" is data.
    {"SwapFilesLeftOutATmplFolderKept",
     {{{"WIN386.SWP", TreeFile{"s", kT0}},
       {"PageFile.Sys", TreeFile{"p", kT0}},
       {".tmpl", TreeFolder{{{"x", TreeFile{"x", kT0}}}}}}},
     {}, everyFileCondition,
     [](const std::string& m, const std::string& b) {
         return withHeader(m + "/.tmpl", b + "/.tmpl", {"copy " + m + "/.tmpl/x " + b + "/.tmpl/x"});
     }},
    {"ReadOnlyOnBothSides", {{{"a.txt", TreeFile{"new", kT0 + 60, 0444}}}},
     {{{"a.txt", TreeFile{"old", kT0, 0444}}}}, everyFileCondition,
     [](const std::string& m, const std::string& b) {
         // Mode 0444 appears as the read-only flag. It is cleared on both files before the copy,
         // because copy cannot overwrite a read-only target, and set on both again afterwards.
         return withHeader(m, b,
                           {"attrib -r " + m + "/a.txt", "attrib -r " + b + "/a.txt",
                            "copy " + m + "/a.txt " + b + "/a.txt", "attrib +r " + m + "/a.txt",
                            "attrib +r " + b + "/a.txt"});
     }},
    // The flags come from the From file, whatever the To file's are.
    {"ReadOnlyOnTheMasterOnly", {{{"a.txt", TreeFile{"a", kT0, 0444}}}}, {}, everyFileCondition,
     [](const std::string& m, const std::string& b) {
         // The backup has no a.txt yet, so attrib names the master file alone, before the copy and
         // after it.
         return withHeader(m, b,
                           {"attrib -r " + m + "/a.txt", "copy " + m + "/a.txt " + b + "/a.txt",
                            "attrib +r " + m + "/a.txt"});
     }},
    {"WritableOnTheMasterReadOnlyOnTheBackup", {{{"a.txt", TreeFile{"new", kT0 + 60}}}},
     {{{"a.txt", TreeFile{"old", kT0, 0444}}}}, everyFileCondition,
     [](const std::string& m, const std::string& b) {
         return withHeader(m, b, {"copy " + m + "/a.txt " + b + "/a.txt"});
     }},
    {"ANameTheInterpreterReadsSpecially", {{{"a b&c%d.txt", TreeFile{"a", kT0}}}}, {},
     everyFileCondition,
     [](const std::string& m, const std::string& b) {
         // The blank and the & call for quotes round the path. The percent sign is doubled because
         // a batch file reads % as the start of a variable even between quotes, and %% yields one.
         return withHeader(m, b,
                           {"copy \"" + m + "/a b&c%%d.txt\" \"" + b + "/a b&c%%d.txt\""});
     }},
    {"NamesNoLineCanCarryGetNothing",
     {{{"x\r\ndel y", TreeFile{"a", kT0}}, {"*", TreeFile{"a", kT0}}, {"a?b", TreeFile{"a", kT0}},
       {"say \"hi\"", TreeFile{"a", kT0}}}},
     {},
     everyFileCondition,
     [](const std::string&, const std::string&) { return std::vector<std::string>{}; }},
    {"ChildDirOffTakesTheTopFolderOnly",
     {{{"top.txt", TreeFile{"t", kT0}}, {"sub", TreeFolder{{{"deep.txt", TreeFile{"d", kT0}}}}}}},
     {},
     [](MirrorConditions& conditions) { conditions.ChildDir = false; },
     [](const std::string& m, const std::string& b) {
         // The file in sub is missing on the backup too, so ChildDir being 0 is what keeps
         // deep.txt out.
         return withHeader(m, b, {"copy " + m + "/top.txt " + b + "/top.txt"});
     }},
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one the fixture already has.
class BatchLines : public RestoreBatch, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchLines, WritesTheExpectedBatchFile)
{
    const BatchCase& batchCase = GetParam();
    writeTree(master, batchCase.master);
    writeTree(backup, batchCase.backup);
    batchCase.conditions(job.conditions);
    run();
    const std::vector<std::string> expected = batchCase.expected(master, backup);
    EXPECT_EQ(batchText(), expected.empty() ? std::string(kEarlierBatch) : crlfText(expected));
    EXPECT_TRUE(host.messages.empty());
}

// The generator turns each row's name into the test name; without it gtest would number the cases.
INSTANTIATE_TEST_SUITE_P(Cases, BatchLines, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BatchCase>& param) {
                             return std::string(param.param.name);
                         });

// Names that begin with "." are the only hidden ones here, and the walk passes over them: the
// lines of a hidden file are checked where they are written.
TEST_F(RestoreBatch, HiddenFilesGetTheirFlagsClearedAndSetAgain)
{
    writeFile(master + "/.conf", "new", kT0 + 60, 0444);
    writeFile(backup + "/.conf", "old", kT0);
    writeFile(master + "/.only", "o", kT0);
    WriteRestoreBatchLines(JobFixture::run, master + "/.conf", backup + "/.conf");
    WriteRestoreBatchLines(JobFixture::run, master + "/.only", backup + "/.only");
    CloseRestoreBatch(JobFixture::run);
    EXPECT_EQ(batchText(),
              crlfText(withHeader(master, backup,
                                  {"attrib -r -h " + master + "/.conf", "attrib -r -h " + backup + "/.conf",
                                   "copy " + master + "/.conf " + backup + "/.conf",
                                   "attrib +r +h " + master + "/.conf", "attrib +r +h " + backup + "/.conf",
                                   "attrib -h " + master + "/.only",
                                   "copy " + master + "/.only " + backup + "/.only",
                                   "attrib +h " + master + "/.only"})));
}

TEST_F(RestoreBatch, ChangesNothingButTheBatchFileAndWritesNoReport)
{
    writeTree(master, {{{"a.txt", TreeFile{"new", kT0 + 60, 0444}},
                        {"sub", TreeFolder{{{"b.txt", TreeFile{"b", kT0}}}}}}});
    writeTree(backup, {{{"a.txt", TreeFile{"old", kT0}}, {"gone.txt", TreeFile{"g", kT0}}}});
    // A FIFO is never opened and gets no line, as a real run passes over it.
    ASSERT_EQ(::mkfifo((master + "/pipe").c_str(), 0644), 0);
    job.conditions.ChildDir = true;
    job.conditions.MirrorMode = JobMode::Mirroring;
    job.conditions.WriteReport = true;
    const std::vector<std::string> masterBefore = describeTree(master);
    const std::vector<std::string> backupBefore = describeTree(backup);
    run();
    EXPECT_EQ(describeTree(master), masterBefore);
    EXPECT_EQ(describeTree(backup), backupBefore);
    EXPECT_THAT(folderNames(app), ElementsAre("TWKDOS.BAT"));
    EXPECT_EQ(copyLines(), 2);
    EXPECT_EQ(host.progressPaths, "");
    EXPECT_THAT(host.phases, ::testing::Contains("TWKDOS.BAT File　作成中!!"));
    EXPECT_EQ(host.phases.back(), "Finished!!");
    EXPECT_TRUE(host.mainWindowEnabled);
}

// Back Up's master pass clears away a killed run's temporaries in a real run; the batch's walk
// has no way to.
TEST_F(RestoreBatch, LeavesAKilledRunsTemporaries)
{
    writeTree(master, {{{"a.txt", TreeFile{"new", kT0 + 60}}}});
    writeTree(backup, {{{"a.txt", TreeFile{"old", kT0}}, {".tw32~2147483001-3", TreeFile{"half a copy"}}}});
    job.conditions.MirrorMode = JobMode::BackUp;
    const std::vector<std::string> backupBefore = describeTree(backup);
    run();
    EXPECT_EQ(describeTree(backup), backupBefore);
    EXPECT_EQ(copyLines(), 1);
}

// The To file is the backup entry a real run takes for the From file: the exact name where both
// volumes tell letter case, the other spelling where the From folder's volume ignores case and
// Match case is off.
TEST_F(RestoreBatch, TakesTheToFileAsARealRunDoesByLetterCase)
{
    writeFile(master + "/README.txt", "new", kT0 + 60);
    writeFile(backup + "/Readme.txt", "old", kT0);
    job.conditions.MatchCase = false;
    run();
    EXPECT_EQ(batchText(), crlfText(withHeader(master, backup,
                                               {"copy " + master + "/README.txt " + backup + "/README.txt"})));

    fs.ignoringCase = {master};
    run();
    EXPECT_EQ(batchText(), crlfText(withHeader(master, backup,
                                               {"copy " + master + "/README.txt " + backup + "/Readme.txt"})));
}

// On a FAT backup a file differs only where a real run would copy it: its time as the volume
// keeps it (in 2-second steps, a time before 1980 as 1980) is the backup's.
TEST_F(RestoreBatch, OnAFatBackupListsOnlyWhatTheRunWouldCopy)
{
    constexpr std::int64_t kYear1970 = 2 * 86'400;
    writeTree(master, {{{"before1980.txt", TreeFile{"old", kYear1970}},
                        {"oddsecond.txt", TreeFile{"odd", kT0 + 1}},
                        {"newer.txt", TreeFile{"new", kT0 + 10}}}});
    writeTree(backup, {{{"before1980.txt", TreeFile{"old", FatTimes::kRange.earliest}},
                        {"oddsecond.txt", TreeFile{"odd", kT0}},
                        {"newer.txt", TreeFile{"new", kT0}}}});
    FatTimes fat(fs);
    Program onFatProgram(fat, host, clock);
    setUpLikeTheFixture(onFatProgram);
    RunRestoreBatch(onFatProgram, job, master, backup);
    EXPECT_EQ(batchText(), crlfText(withHeader(master, backup,
                                               {"copy " + master + "/newer.txt " + backup + "/newer.txt"})));
}

// ---- The run and its messages ---------------------------------------------------------------

TEST_F(RestoreBatch, YesWritesTheBatchThenTellsHowToRunItAndEnds)
{
    writeFile(master + "/a.txt", "a", kT0);
    host.answers = {MessageAnswer::Yes};
    MakeRestoreBatch(program, job, master, backup);
    ASSERT_EQ(host.messages.size(), 2U);
    const Message& question = host.messages[0];
    EXPECT_EQ(question.text, "以下の条件で、 " + app + "/TWKDOS.BAT を作成します。\n"
                                 "（上記バッチファイルを作成するだけで、実際のコピー作業はしません。）\n\n   "
                                 + master + " -> " + backup
                                 + "\n\nWindowsのリストア用に上記バッチファイルを作成しますか？\n"
                                   "（実行前に、必ず Help 内の「Windowsシステムドライブのリストア」をお読み下さい。");
    EXPECT_EQ(question.icon, MessageIcon::Question);
    EXPECT_EQ(question.buttons, MessageButtons::YesNo);
    EXPECT_EQ(question.title, kProgramTitle);
    const Message& told = host.messages[1];
    EXPECT_EQ(told.text, "Windowsのリストアをする場合は、MS-DOSモードで再起動し、\n\n  " + app
                             + "/TWKDOS.BAT\n\nを実行して下さい。\n\n\nTarnwick を終了します。");
    EXPECT_EQ(told.icon, MessageIcon::Information);
    EXPECT_EQ(told.buttons, MessageButtons::Ok);
    EXPECT_EQ(told.title, kProgramTitle);
    EXPECT_EQ(copyLines(), 1);
    EXPECT_TRUE(host.endRequested);
    EXPECT_TRUE(program.EndRequested);
}

TEST_F(RestoreBatch, NoWritesNothingAndStillTellsAndEnds)
{
    writeFile(master + "/a.txt", "a", kT0);
    host.answers = {MessageAnswer::No};
    MakeRestoreBatch(program, job, master, backup);
    EXPECT_EQ(host.progressWindowShown, 0);
    EXPECT_EQ(batchText(), kEarlierBatch);
    ASSERT_EQ(host.messages.size(), 2U);
    EXPECT_THAT(host.messages[1].text, HasSubstr("を実行して下さい。"));
    EXPECT_TRUE(host.endRequested);
}

TEST_F(RestoreBatch, AStopInTheSurveyWritesNoBatchAndTheRunEndsAsAlways)
{
    writeFile(master + "/a.txt", "a", kT0);
    host.answers = {MessageAnswer::Yes};
    host.onProcessEvents = [this](int) { program.StopRequested = true; };
    MakeRestoreBatch(program, job, master, backup);
    EXPECT_EQ(batchText(), kEarlierBatch);
    ASSERT_EQ(host.messages.size(), 2U);
    EXPECT_EQ(host.messages[1].icon, MessageIcon::Information);
    EXPECT_TRUE(host.endRequested);
}

TEST_F(RestoreBatch, AStopInTheWalkKeepsTheLinesWrittenSoFar)
{
    writeTree(master, {{{"a.txt", TreeFile{"a", kT0}}, {"b.txt", TreeFile{"b", kT0}},
                        {"c.txt", TreeFile{"c", kT0}}}});
    // Pressed as soon as the first file has its lines.
    tarn::Run watched{program, job};
    host.onProcessEvents = [this, &watched](int) {
        if (watched.BatchFileNo)
            program.StopRequested = true;
    };
    RunRestoreBatch(watched, master, backup);
    EXPECT_THAT(batchText(), ::testing::StartsWith(crlfText(header(master, backup))));
    EXPECT_EQ(copyLines(), 1);
    EXPECT_EQ(host.phases.back(), "Finished!!");
}

TEST_F(RestoreBatch, AStopLeftOverFromAnEarlierRunDoesNotEndThisOne)
{
    writeFile(master + "/a.txt", "a", kT0);
    program.StopRequested = true;
    run();
    EXPECT_EQ(copyLines(), 1);
}

// ---- Failures: each ends the run in order with a message that names the file ---------------

class BatchFailure : public RestoreBatch {
protected:
    void makeWithYes()
    {
        host.answers = {MessageAnswer::Yes};
        MakeRestoreBatch(program, job, master, backup);
    }
    // The question and then the failure; the message on how to run the batch is not shown,
    // since no batch file was made.
    void expectFailureMessage(const std::string& names, const std::string& code)
    {
        ASSERT_EQ(host.messages.size(), 2U);
        const Message& failure = host.messages[1];
        EXPECT_THAT(failure.text, HasSubstr(names));
        EXPECT_THAT(failure.text, HasSubstr("Error Code : " + code + " "));
        EXPECT_THAT(failure.text, HasSubstr("Tarnwick を終了します。"));
        EXPECT_EQ(failure.icon, MessageIcon::Critical);
        EXPECT_EQ(failure.title, kErrorTitle);
        EXPECT_TRUE(host.endRequested);
        EXPECT_TRUE(host.mainWindowEnabled);
    }
};

TEST_F(BatchFailure, AProgramFolderThatIsMissing)
{
    program.AppFolder = dir / "gone";
    writeFile(master + "/a.txt", "a", kT0);
    makeWithYes();
    expectFailureMessage(dir / "gone/TWKDOS.BAT", "3");
    EXPECT_FALSE(entryExists(dir / "gone"));
}

TEST_F(BatchFailure, AProgramFolderThatCannotBeWrittenKeepsTheEarlierBatch)
{
    // An injected refusal also works when the tests run as root, whom folder modes do not hold
    // back. EACCES is expected to surface as code 5.
    fs.failCall(FsOperation::ReplaceTextFile, app, 0, errorFromErrno(EACCES));
    writeFile(master + "/a.txt", "a", kT0);
    makeWithYes();
    expectFailureMessage(batch, "5");
    EXPECT_EQ(batchText(), kEarlierBatch);
    // Also shows that the failed replacement left no second file beside the batch.
    EXPECT_THAT(folderNames(app), ElementsAre("TWKDOS.BAT"));
}

TEST_F(BatchFailure, AFullDiskKeepsTheEarlierBatch)
{
    // The same operation fails, this time on the batch's own path and with ENOSPC, expected as
    // code 112.
    fs.failCall(FsOperation::ReplaceTextFile, batch, 1, errorFromErrno(ENOSPC));
    writeFile(master + "/a.txt", "a", kT0);
    makeWithYes();
    expectFailureMessage(batch, "112");
    EXPECT_EQ(batchText(), kEarlierBatch);
}

TEST_F(BatchFailure, AFromFileThatVanishesBeforeItsLinesEndsTheWalk)
{
    writeTree(master, {{{"a.txt", TreeFile{"a", kT0}}, {"b.txt", TreeFile{"b", kT0}}}});
    // The first lookup of a master file is the one that reads it for its lines; the walk had
    // listed it a moment before.
    std::string vanished;
    fs.beforeCall = [&](FsOperation operation, const std::string& path) {
        // The test on vanished lets this happen once, and rfind from position 0 is a starts-with
        // check. Later lookups find vanished filled and delete nothing, so one file remains.
        if (operation == FsOperation::Lookup && vanished.empty() && path.rfind(master + "/", 0) == 0) {
            // Which file goes depends on the order of the walk, so its path is kept for the check
            // of the message.
            vanished = path;
            ASSERT_EQ(::unlink(path.c_str()), 0);
        }
    };
    makeWithYes();
    // Without this, a run that made no lookup under the master would go on to search the message
    // for an empty name, which any text contains.
    ASSERT_FALSE(vanished.empty());
    expectFailureMessage(vanished, "2");
    EXPECT_THAT(host.messages[1].text, HasSubstr(batch));
    EXPECT_EQ(batchText(), kEarlierBatch);
    // The other file was never looked at.
    EXPECT_EQ(fs.callCount(FsOperation::Lookup, master), 1);
}

} // namespace
} // namespace tarn::test
