/*
 * Checks the text format that holds a job's conditions, first on plain strings and then through a
 * file in the program folder. Reading cases are tables: parseConditionFile takes each text,
 * describe() flattens the outcome into one line, and that line is compared with the expected one.
 * Writing cases start from writtenConditions() and inspect what conditionFileText returns. The job
 * tests then save and load a file, with the fixture's file system told to fail at chosen calls.
 * The last part resolves a named folder to one that opens; it changes TMPDIR for the whole
 * process, so its fixture saves and restores that variable.
 */
#include "conditions/condition_file.h"

#include "support/job_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <sstream>

namespace tarn {
namespace {

using test::JobFixture;

// A switch as the file stores it.
int stored(bool on)
{
    return on ? -1 : 0;
}

// Every field a condition file sets, in one line, with the values the file stores for them, so
// a case states the whole outcome. The "UpDate" number is the one the read kept where it read one.
std::string describe(const MirrorConditions& c, std::optional<std::int16_t> upDate = std::nullopt)
{
    std::ostringstream out;
    // Switches appear as -1 or 0, while Timer and DateMode appear as 1 or 0. AllFiles prefers the
    // number from the parse, because the enum has no room for it: "UpDate=2" leaves AllFiles
    // unselected in the conditions but still shows here as 2.
    out << "Mirror=" << stored(c.MirrorMode == JobMode::Mirroring)
        << " AllFiles=" << upDate.value_or(c.AllFiles == Selection::AllFiles ? 1 : 0)
        << " Trash=" << stored(c.UseTrashBox) << " Size=" << stored(c.CheckSize)
        << " Match=" << stored(c.MatchCase) << " Report=" << stored(c.WriteReport)
        << " Child=" << stored(c.ChildDir) << " Timer=" << (c.TimerOn ? 1 : 0)
        << " DateMode=" << (c.DateMode == Schedule::Interval ? 1 : 0) << " Once=" << stored(c.OnceForAll)
        << " Time=" << c.Time;
    return out.str();
}

// Keeps the order in which the folder lines were read and marks the picker of each, so "DriveB=/b"
// before "DriveA=/a" gives "B:/b|A:/a|". A swapped order or a lost line therefore changes the
// text.
std::string describe(const std::vector<FolderSelection>& selections)
{
    std::string text;
    for (const FolderSelection& s : selections)
        text += std::string(s.picker == FolderPicker::From ? "A:" : "B:") + s.value + "|";
    return text;
}

// What describe() gives when no line has changed anything: the reset conditions plus the 12:00
// that expectRead() sets. Report and ChildDir are on by default, so a case that turns them off has
// to show 0 for both.
constexpr const char* kDefaults = "Mirror=0 AllFiles=0 Trash=0 Size=0 Match=0 Report=-1 Child=-1 Timer=0 "
                                  "DateMode=0 Once=0 Time=12:00";

// ---- reading: the cases of a hand-edited file ----

struct ReadCase {
    // Also becomes the test's name in the suite, so it must be unique within its table and made of
    // letters, digits and underscores.
    const char* name;
    std::string text;
    ConditionFileStatus status;
    std::string conditions;      // describe() after the read
    // Used by the whole-file cases. The line cases leave it empty, because their test works out
    // the expected folders from the status.
    std::string selections = {};
    // Stays 0 for a malformed line; a ReadError case gives the number the parse must report.
    int errorNumber = 0;
    // Counted from 1, and 0 when the read succeeds. When a folder is not named at all, the line
    // reported is the one after the last: a file of two lines without DriveB gives 3, and an empty
    // file gives 1.
    int lineNumber = 0;
};

// GoogleTest finds this overload by the argument's type and prints the case's name on a failure
// instead of the bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

// kDefaults with the one field "Key=value" changed.
std::string with(const std::string& field)
{
    // The "=" stays in the key so that one field cannot match another that begins alike: "Time="
    // does not match "Timer=0", whereas "Time" would replace both.
    const std::string key = field.substr(0, field.find('=') + 1);
    std::istringstream in(kDefaults);
    std::string text;
    // Splitting at blanks works because no field of kDefaults contains one. The same holds for a
    // field passed in, which has to be a single "Key=value".
    for (std::string part; in >> part;)
        text += (text.empty() ? "" : " ") + (part.rfind(key, 0) == 0 ? field : part);
    return text;
}

// Runs one read and checks every part of its result. The text and the folders are passed apart
// from the case, since the line cases add two folder lines of their own.
void expectRead(const ReadCase& c, std::string_view text, const std::string& selections)
{
    MirrorConditions conditions;
    // The parse changes the fields its lines name and leaves the others, so the starting values
    // have to be known before it runs.
    ResetConditions(conditions);
    conditions.Time = "12:00";   // kept unless a Time line changes it
    const ConditionFileParse parse = parseConditionFile(text, conditions);
    EXPECT_EQ(parse.status, c.status);
    EXPECT_EQ(parse.errorNumber, c.errorNumber);
    EXPECT_EQ(parse.lineNumber, c.lineNumber);
    EXPECT_EQ(describe(conditions, parse.upDate), c.conditions);
    // Only the number 1 selects All Files.
    EXPECT_EQ(conditions.AllFiles == Selection::AllFiles, parse.upDate.value_or(0) == 1);
    EXPECT_EQ(describe(parse.selections), selections);
}

// Lines of a file that names its folders after them (the test adds the two folder lines).
const ReadCase kLineCases[] = {
    {"NoLinesOfItsOwn", "", ConditionFileStatus::Read, kDefaults},
    {"OnlyComments", "** title\r\n; note\r\n   * indented\r\n*DateMode=1 Time=03:15\r\n", ConditionFileStatus::Read, kDefaults},
    {"UpperCaseValue", "NomalMode=YES\r\n", ConditionFileStatus::Read, with("Mirror=-1")},
    {"BlanksAroundEquals", "  NomalMode  =  yes  \r\n", ConditionFileStatus::Read, with("Mirror=-1")},
    {"KeyInWrongCaseIgnored", "nomalmode=yes\r\nTIMER=yes\r\n", ConditionFileStatus::Read, kDefaults},
    {"UnknownKeyAndEmptyKeyIgnored", "XOption=yes\r\n=yes\r\n", ConditionFileStatus::Read, kDefaults},
    {"SwitchesReadAsMinusOne", "Size=yes\nMatchCase=yes\nOnce=yes\nTrashBox=yes\n", ConditionFileStatus::Read,
     "Mirror=0 AllFiles=0 Trash=-1 Size=-1 Match=-1 Report=-1 Child=-1 Timer=0 DateMode=0 Once=-1 Time=12:00"},
    {"AnythingButYesIsOff", "Report=no\r\nChildDir=true\r\n", ConditionFileStatus::Read,
     "Mirror=0 AllFiles=0 Trash=0 Size=0 Match=0 Report=0 Child=0 Timer=0 DateMode=0 Once=0 Time=12:00"},
    {"LastOfTwiceWins", "NomalMode=yes\r\nNomalMode=no\r\n", ConditionFileStatus::Read, kDefaults},
    // UpDate: the leading number, halves to even.
    {"UpDateOne", "UpDate=1\r\n", ConditionFileStatus::Read, with("AllFiles=1")},
    {"UpDateAsWritten", "UpDate= 1 \r\n", ConditionFileStatus::Read, with("AllFiles=1")},
    {"UpDateYesIsZero", "UpDate=yes\r\n", ConditionFileStatus::Read, kDefaults},
    {"UpDateTwoIsReadAsIs", "UpDate=2\r\n", ConditionFileStatus::Read, with("AllFiles=2")},
    {"UpDateHalfToEvenUp", "UpDate=1.5\r\n", ConditionFileStatus::Read, with("AllFiles=2")},
    {"UpDateHalfToEvenDown", "UpDate=2.5\r\n", ConditionFileStatus::Read, with("AllFiles=2")},
    {"UpDateAboveHalf", "UpDate=0.51\r\n", ConditionFileStatus::Read, with("AllFiles=1")},
    {"UpDateNumberThenText", "UpDate=1abc\r\n", ConditionFileStatus::Read, with("AllFiles=1")},
    {"UpDateNegative", "UpDate=-1 \r\n", ConditionFileStatus::Read, with("AllFiles=-1")},
    {"UpDateOverflow", "UpDate=40000\r\n", ConditionFileStatus::ReadError, kDefaults, "", kReadErrorOverflow, 1},
    {"UpDateManyDigits", "UpDate=0000000000000000000001\r\n", ConditionFileStatus::Read, with("AllFiles=1")},
    // Timer, DateMode, Time.
    {"TimerYesUpperCase", "Timer=YES\r\n", ConditionFileStatus::Read, with("Timer=1")},
    {"DateModeTwo", "DateMode=2\r\n", ConditionFileStatus::Read, with("DateMode=1")},
    {"DateModeEmpty", "DateMode=\r\n", ConditionFileStatus::Read, with("DateMode=1")},
    {"DateModeZero", "DateMode=1\r\nDateMode=0\r\n", ConditionFileStatus::Read, kDefaults},
    {"TimeShortParts", "Time=7:5\r\n", ConditionFileStatus::Read, with("Time=07:05")},
    {"TimeWithSeconds", "Time=14:20:59\r\n", ConditionFileStatus::Read, with("Time=14:20")},
    {"TimeHourTooLarge", "NomalMode=yes\r\nTime=25:00\r\nSize=yes\r\n", ConditionFileStatus::ReadError,
     with("Mirror=-1"), "", kReadErrorInvalidTime, 2},
    {"TimeEmpty", "Time=\r\n", ConditionFileStatus::ReadError, kDefaults, "", kReadErrorInvalidTime, 1},
    {"TimeNoColon", "Time=1420\r\n", ConditionFileStatus::ReadError, kDefaults, "", kReadErrorInvalidTime, 1},
    // Lines.
    {"EmptyLineIsMalformed", "NomalMode=yes\r\n\r\nSize=yes\r\n", ConditionFileStatus::MalformedLine,
     with("Mirror=-1"), "", 0, 2},
    {"BlanksOnlyLineIsMalformed", "NomalMode=yes\r\n   \r\n", ConditionFileStatus::MalformedLine, with("Mirror=-1"), "", 0, 2},
    {"LineWithoutEquals", "NomalMode yes\r\n", ConditionFileStatus::MalformedLine, kDefaults, "", 0, 1},
    {"OnlyALineEnd", "\r\n", ConditionFileStatus::MalformedLine, kDefaults, "", 0, 1},
    {"LfOnlyLines", "NomalMode=yes\nTimer=yes\nTime=03:15\n", ConditionFileStatus::Read,
     "Mirror=-1 AllFiles=0 Trash=0 Size=0 Match=0 Report=-1 Child=-1 Timer=1 DateMode=0 Once=0 Time=03:15"},
};

class ConditionFileLineCases : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ConditionFileLineCases, AppliesTheLinesInFileOrder)
{
    const ReadCase& c = GetParam();
    // The folder lines go after the case's own text so that its line numbers count from its first
    // line. A read that stops at a fault never reaches them, which is why the expected folders are
    // then empty. Without them, even a good case would end as MalformedLine for want of both
    // folders.
    expectRead(c, c.text + "DriveA=/m\r\nDriveB=/b\r\n",
               c.status == ConditionFileStatus::Read ? "A:/m|B:/b|" : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ConditionFileLineCases, ::testing::ValuesIn(kLineCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Whole files: how they end, and the folders they name.
const ReadCase kFileCases[] = {
    {"NoLineEndAfterLast", "DriveA=/m\r\nDriveB=/b\r\nSize=yes\r\nNomalMode=yes", ConditionFileStatus::Read,
     "Mirror=-1 AllFiles=0 Trash=0 Size=-1 Match=0 Report=-1 Child=-1 Timer=0 DateMode=0 Once=0 Time=12:00",
     "A:/m|B:/b|"},
    {"LoneCrBeforeTheEnd", "DriveA=/m\r\nDriveB=/b\r\nNomalMode=yes\r", ConditionFileStatus::Read,
     with("Mirror=-1"), "A:/m|B:/b|"},
    {"ByteOrderMarkPassedOver", "\xEF\xBB\xBF** File Mirroring Conditions **\r\nNomalMode=yes\r\nDriveA=/m\r\nDriveB=/b\r\n",
     ConditionFileStatus::Read, with("Mirror=-1"), "A:/m|B:/b|"},
    // Folders: letter case and every byte kept, split at the first "=", commas are part of the value.
    {"FolderKeepsLetterCase", "DriveA= /home/Ann/My Data \r\nDriveB=/media/USB\r\n", ConditionFileStatus::Read,
     kDefaults, "A:/home/Ann/My Data|B:/media/USB|"},
    {"FolderWithEquals", "DriveA=/srv/a=b\r\nDriveB=/b\r\n", ConditionFileStatus::Read, kDefaults, "A:/srv/a=b|B:/b|"},
    {"FolderWithComma", "DriveB=/srv/x,y\r\nDriveA=/a\r\n", ConditionFileStatus::Read, kDefaults, "B:/srv/x,y|A:/a|"},
    {"FolderNotUtf8", "DriveA=/m\r\nDriveB=/media/backup\xE9\r\n", ConditionFileStatus::Read, kDefaults,
     "A:/m|B:/media/backup\xE9|"},
    {"EveryFolderLineInOrder", "DriveA=/a\r\nDriveB=/b\r\nDriveA=/c\r\n", ConditionFileStatus::Read, kDefaults,
     "A:/a|B:/b|A:/c|"},
    // A file that does not name both folders leaves the run nothing but a picker's folder.
    {"Empty", "", ConditionFileStatus::MalformedLine, kDefaults, "", 0, 1},
    {"OnlyCommentsNameNoFolder", "** title\r\n; DriveA=/m\r\n", ConditionFileStatus::MalformedLine, kDefaults,
     "", 0, 3},
    {"NoDriveA", "NomalMode=yes\r\nDriveB=/b\r\n", ConditionFileStatus::MalformedLine, with("Mirror=-1"), "B:/b|",
     0, 3},
    {"NoDriveB", "DriveA=/a\r\nNomalMode=yes", ConditionFileStatus::MalformedLine, with("Mirror=-1"), "A:/a|", 0, 3},
    {"DriveAKeyInWrongCase", "drivea=/a\r\nDriveB=/b\r\n", ConditionFileStatus::MalformedLine, kDefaults, "B:/b|",
     0, 3},
    {"EmptyDriveA", "DriveA=\r\nDriveB=/b\r\n", ConditionFileStatus::MalformedLine, kDefaults, "", 0, 1},
    {"BlanksOnlyDriveB", "DriveA=/a\r\nDriveB=   \r\n", ConditionFileStatus::MalformedLine, kDefaults, "A:/a|", 0, 2},
    {"EmptyAfterAGoodOne", "DriveA=/a\r\nDriveB=/b\r\nDriveA=\r\n", ConditionFileStatus::MalformedLine, kDefaults,
     "A:/a|B:/b|", 0, 3},
};

class ConditionFileFileCases : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ConditionFileFileCases, NamesBothFoldersOrIsMalformed)
{
    // The text goes in unchanged, so a missing or empty folder line is part of what is tested.
    // Folders read before the fault are still reported: a good DriveA followed by a blank DriveB
    // leaves "A:/a|".
    expectRead(GetParam(), GetParam().text, GetParam().selections);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConditionFileFileCases, ::testing::ValuesIn(kFileCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Any other number can be read from a file, but the two options have no way to display it, so it
// must be told apart from 0 and 1.
TEST(ConditionFileValues, OnlyZeroAndOneCanBeShownByTheOptions)
{
    ConditionFileParse parse;
    EXPECT_TRUE(allFilesShowable(parse));   // no "UpDate" line
    // The comma expression stores the number first and then hands over the same parse, so each
    // round replaces the number of the round before.
    for (const std::int16_t value : {0, 1})
        EXPECT_TRUE(allFilesShowable((parse.upDate = value, parse))) << value;
    for (const std::int16_t value : {-1, 2, 32767})
        EXPECT_FALSE(allFilesShowable((parse.upDate = value, parse))) << value;
}

// ---- writing ----

// A file as this system writes it, byte for byte.
const std::string kWritten =
    "** File Mirroring Conditions **\r\n"
    "NomalMode=yes\r\n"
    "UpDate= 1 \r\n"
    "TrashBox=no\r\n"
    "Size=yes\r\n"
    "MatchCase=no\r\n"
    "Report=yes\r\n"
    "ChildDir=no\r\n"
    "DriveA=/home/Ann/My Data\r\n"
    "DriveB=/media/Backup\r\n"
    "** Timer ** (example)\r\n"
    "*  毎日の場合は、指定時間に実行する場合は、DateMode=0 とする\r\n"
    "*    exp. 毎日14:20に実行する場合  DateMode=0  Time=14:20\r\n"
    "*  指定時間毎に実行する場合は、DateMode=1 とする\r\n"
    "*    exp. 3時間15分毎に実行する場合  DateMode=1  Time=03:15\r\n"
    "Timer=yes\r\n"
    "DateMode=1\r\n"
    "Once=yes\r\n"
    "Time=07:05\r\n";

// Differs from the reset conditions in several fields, so a writer that ignored its input would
// not produce kWritten.
MirrorConditions writtenConditions()
{
    MirrorConditions c;
    c.MirrorMode = JobMode::Mirroring;
    c.AllFiles = Selection::AllFiles;
    c.UseTrashBox = false;
    c.CheckSize = true;
    c.MatchCase = false;
    c.WriteReport = true;
    c.ChildDir = false;
    c.TimerOn = true;
    c.DateMode = Schedule::Interval;
    c.OnceForAll = true;
    // Short on purpose: the writer has to pad it to the "Time=07:05" of kWritten.
    c.Time = "7:5";
    return c;
}

TEST(ConditionFileWrite, NineteenLinesByteForByte)
{
    // The blanks around both folders are dropped on writing, while the blank inside "My Data"
    // stays. The comparison is by bytes, so CR LF line ends and the blanks around the number in
    // "UpDate= 1 " count as well.
    EXPECT_EQ(conditionFileText(writtenConditions(), "  /home/Ann/My Data  ", " /media/Backup"), kWritten);
}

// One field changed from writtenConditions(): the line it gives.
struct WriteCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(MirrorConditions&);
    // The whole line without its line end, including any blanks at its end, as in "UpDate= 0 ".
    const char* line;
};

void PrintTo(const WriteCase& c, std::ostream* out)
{
    *out << c.name;
}

const WriteCase kWriteCases[] = {
    {"UpDateZero", [](MirrorConditions& c) { c.AllFiles = Selection::NewerOnly; }, "UpDate= 0 "},
    {"TimerOff", [](MirrorConditions& c) { c.TimerOn = false; }, "Timer=no"},
    {"DateModeZero", [](MirrorConditions& c) { c.DateMode = Schedule::EveryDay; }, "DateMode=0"},
    {"TimeUnset", [](MirrorConditions& c) { c.Time.clear(); }, "Time=00:00"},
    {"TimeInvalid", [](MirrorConditions& c) { c.Time = "25:00"; }, "Time=00:00"},
    {"TimeWithSeconds", [](MirrorConditions& c) { c.Time = "14:20:33"; }, "Time=14:20"},
    {"SwitchOff", [](MirrorConditions& c) { c.MirrorMode = JobMode::BackUp; }, "NomalMode=no"},
};

class ConditionFileWriteLine : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ConditionFileWriteLine, FieldGivesItsLine)
{
    MirrorConditions conditions = writtenConditions();
    GetParam().change(conditions);
    const std::string text = conditionFileText(conditions, "/a", "/b");
    // The line ends on both sides make this a match of a whole line. Without the leading one,
    // "Time=14:20" would be found at the end of the comment line that gives 14:20 as an example,
    // whatever the real Time line held. The title comes first in the file, so each sought line has
    // a line end before it.
    EXPECT_NE(text.find(std::string("\r\n") + GetParam().line + "\r\n"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConditionFileWriteLine, ::testing::ValuesIn(kWriteCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- the job's current file ----

class ConditionFileJob : public JobFixture {
protected:
    std::string file = app + "/daily.twc";
    void SetUp() override { job.state.ConditionFileName = "daily.twc"; }
};

TEST_F(ConditionFileJob, WriteThenReadGivesTheSameConditionsAndFolders)
{
    // Holds what could break the format: an "=" after the one that ends the key, a comma, a blank
    // and characters outside ASCII.
    const std::string from = "/home/Ann/Daten=alt, neu/日本語";
    const std::string to = "/media/Ann/BACKUP";
    job.conditions = writtenConditions();
    job.conditions.CheckSize = true;
    // Replaces the "7:5" of writtenConditions(). The file stores the padded form, so the short one
    // would come back different and the comparison below would fail.
    job.conditions.Time = "07:05";
    const MirrorConditions saved = job.conditions;
    ASSERT_TRUE(writeConditionFile(fs, program.AppFolder, job, from, to).ok());
    // The title is 31 characters long and its line end adds 2, which makes the 33 bytes taken
    // here.
    EXPECT_EQ(test::readFile(file).substr(0, 33), "** File Mirroring Conditions **\r\n");

    const ConditionFileRead read = readJob(fs, program.AppFolder, "daily.twc");
    ASSERT_EQ(read.status, ConditionFileStatus::Read);
    EXPECT_EQ(read.message, "");
    EXPECT_EQ(describe(read.job.conditions), describe(saved));
    EXPECT_TRUE(read.timeRead);
    EXPECT_EQ(read.selections, (std::vector<FolderSelection>{{FolderPicker::From, from}, {FolderPicker::To, to}}));
    EXPECT_EQ(read.job.state.ConditionFileName, "daily.twc");
    EXPECT_FALSE(read.job.state.ConditionPathMissing);
    EXPECT_FALSE(read.job.state.ConditionsLoaded);   // the window sets it once it has applied them
}

TEST_F(ConditionFileJob, NoFileGivesTheDefaultsWithoutMessage)
{
    // Each call expects the same outcome: NoFile with an empty message and the reset conditions,
    // recognisable by WriteReport on and TimerOn off. No Time line was read, so timeRead stays
    // false.
    const auto readWith = [this](const std::string& appFolder, const std::string& name) {
        program.AppFolder = appFolder;
        job.state.ConditionFileName = name;
        const ConditionFileRead read = readJob(fs, program.AppFolder, job.state.ConditionFileName);
        EXPECT_EQ(read.status, ConditionFileStatus::NoFile) << appFolder << " " << name;
        EXPECT_EQ(read.message, "");
        EXPECT_TRUE(read.job.conditions.WriteReport);
        EXPECT_FALSE(read.job.conditions.TimerOn);
        EXPECT_FALSE(read.job.state.ConditionPathMissing);
        EXPECT_FALSE(read.timeRead);
    };
    readWith(app, "none.twc");
    readWith(app, "");
    // A missing program folder counts as a missing file, not as a read error.
    readWith(dir / "no-such-folder", "daily.twc");
}

TEST_F(ConditionFileJob, FailuresGiveTheirMessages)
{
    // Takes the place of the function of the same name inside this test. It returns the error
    // number so that a caller can check it apart from the message text.
    const auto expectRead = [this](const std::string& name, ConditionFileStatus status, const std::string& message) {
        const ConditionFileRead read = readJob(fs, program.AppFolder, name);
        EXPECT_EQ(read.status, status) << message;
        EXPECT_EQ(read.message, message);
        return read.errorNumber;
    };
    test::writeFile(file, "NomalMode=yes\r\n\r\n");
    expectRead("daily.twc", ConditionFileStatus::MalformedLine, "daily.twcの記述内容に誤りがあります。");

    // Each line is well formed, but DriveB is not named, and that gives the same message as a
    // faulty line.
    test::writeFile(file, "NomalMode=yes\r\nDriveA=/srv/From\r\n");
    expectRead("daily.twc", ConditionFileStatus::MalformedLine, "daily.twcの記述内容に誤りがあります。");

    test::writeFile(file, "Time=25:00\r\n");
    expectRead("daily.twc", ConditionFileStatus::ReadError, "twc File Read Error (Error Code=13)");

    // Here the fault comes from the file system and not from the text: EIO has to arrive as error
    // number 57, both in the message and in errorNumber.
    fs.failCall(FsOperation::ReadTextFile, file, 1, errorFromErrno(EIO));
    EXPECT_EQ(expectRead("daily.twc", ConditionFileStatus::ReadError, "twc File Read Error (Error Code=57)"), 57);

    // A folder that bears the name of a condition file is there but cannot be read as text, so the
    // outcome is ReadError with 75 rather than NoFile.
    test::makeFolder(app + "/folder.twc");
    expectRead("folder.twc", ConditionFileStatus::ReadError, "twc File Read Error (Error Code=75)");
}

TEST_F(ConditionFileJob, FailedSaveLeavesTheEarlierFileWholeAndNamesIt)
{
    job.conditions = writtenConditions();
    ASSERT_TRUE(writeConditionFile(fs, program.AppFolder, job, "/home/Ann/My Data", "/media/Backup").ok());
    // The failure is set after the first save has succeeded, so there is an earlier file that the
    // second save could damage.
    fs.failCall(FsOperation::ReplaceTextFile, file, 1, errorFromErrno(ENOSPC));
    job.conditions.MirrorMode = JobMode::BackUp;
    const Status saved = writeConditionFile(fs, program.AppFolder, job, "/elsewhere", "/other");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(test::readFile(file), kWritten);
    // The file must be the only entry left, which shows that a failed save leaves no partly
    // written file beside it.
    EXPECT_EQ(test::folderNames(app), std::vector<std::string>{"daily.twc"});

    const std::string message = saveFailedMessage(file, saved.error());
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message opens with the full path on a line of its own.
    EXPECT_EQ(message.rfind(file + "\n", 0), 0U) << message;
    EXPECT_NE(message.find("Error Code : 112  No space left on device"), std::string::npos) << message;

    // Without a file name there is nothing to write to, and the save reports that as an invalid
    // name.
    job.state.ConditionFileName.clear();
    EXPECT_EQ(writeConditionFile(fs, program.AppFolder, job, "/a", "/b").error().code, ErrorInvalidName);
}

// A folder that the format cannot carry on one line, or no folder at all, is never written: the
// file would read back as other folders, or not at all.
TEST_F(ConditionFileJob, FoldersTheFormatCannotCarryAreNotSaved)
{
    job.conditions = writtenConditions();
    // A good save comes first, so that each refused save below can be shown to leave its bytes
    // untouched.
    ASSERT_TRUE(writeConditionFile(fs, program.AppFolder, job, "/home/Ann/My Data", "/media/Backup").ok());
    struct Case {
        std::string from;
        std::string to;
        std::string reason;
    };
    // The picker's name and a blank stand before this text in the expected reason. LF and CR are
    // both refused, in the middle of a name or at its end: "/srv/a\nDriveA=/etc" would otherwise
    // be read back as two folder lines.
    const std::string lineEnd = "のフォルダ名に改行が含まれているため、ｔｗｃファイルに保存できません。";
    const std::string none = "のフォルダが指定されていないため、ｔｗｃファイルに保存できません。";
    for (const Case& c : {Case{"/srv/a\nDriveA=/etc", "/b", "From " + lineEnd},
                          Case{"/a", "/srv/b\r", "To " + lineEnd},
                          Case{"/a", "/srv/x\ry", "To " + lineEnd},
                          Case{"", "/b", "From " + none},
                          Case{"/a", "   ", "To " + none}}) {
        EXPECT_EQ(unsavableFoldersReason(c.from, c.to), c.reason) << c.from << "|" << c.to;
        // The save applies the same rule as unsavableFoldersReason and refuses with
        // ErrorInvalidName, even if its caller did not ask for the reason first.
        EXPECT_EQ(writeConditionFile(fs, program.AppFolder, job, c.from, c.to).error().code, ErrorInvalidName) << c.from << "|" << c.to;
        EXPECT_EQ(test::readFile(file), kWritten);
    }
    // An empty reason means the folders can be saved. Blanks and bytes that are not UTF-8 are no
    // obstacle, since neither ends a line.
    EXPECT_EQ(unsavableFoldersReason(" /a b/ ", "/media/backup\xE9"), "");
}

// ---- the folders a file names ----

class FolderSelectionTest : public JobFixture {
protected:
    void SetUp() override
    {
        const char* previous = std::getenv("TMPDIR");
        // Copied into a string because the pointer from getenv may no longer be valid once a test
        // calls setenv.
        if (previous != nullptr)
            m_previous = previous;
        test::makeFolder(dir / "tmp");
    }
    void TearDown() override
    {
        // A variable that was not set before is removed again; setting it to an empty text would
        // leave later tests in a different environment.
        if (m_previous)
            ::setenv("TMPDIR", m_previous->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    // Empty when TMPDIR was not set at all, which is not the same as being set to an empty value.
    std::optional<std::string> m_previous;
};

TEST_F(FolderSelectionTest, MissingFolderGivesTheTemporaryFolderAndMarksTheConditions)
{
    ::setenv("TMPDIR", (dir / "tmp/").c_str(), 1);
    // A folder that opens is returned as it is, and the conditions are not marked.
    EXPECT_EQ(folderForSelection(fs, job, master), master);
    EXPECT_FALSE(job.state.ConditionPathMissing);

    // The last name continues an existing folder's path with a zero byte. A system call would stop
    // reading at that byte and find the existing folder, so the name has to be rejected as a
    // whole.
    for (const std::string& missing : {dir / "Master", dir / "gone/deeper", std::string(), master + std::string(1, '\0') + "x"}) {
        // Cleared in each round, because a mark left by the round before would satisfy the check
        // below.
        job.state.ConditionPathMissing = false;
        // TMPDIR was set with a slash at its end, and the result comes back without it.
        EXPECT_EQ(folderForSelection(fs, job, missing), dir / "tmp");
        EXPECT_TRUE(job.state.ConditionPathMissing);
    }

    // Not even the temporary folder: the root, and no further tries.
    ::setenv("TMPDIR", (dir / "no-tmp").c_str(), 1);
    EXPECT_EQ(folderForSelection(fs, job, dir / "gone"), "/");
    EXPECT_EQ(fs.callCount(FsOperation::OpenFolder, dir / "no-tmp"), 1);
    // Now no folder can be opened, not even one that exists, and the root is still returned
    // without being tested first.
    fs.failCall(FsOperation::OpenFolder, "", 0, errorFromCode(ErrorNotReady));
    EXPECT_EQ(folderForSelection(fs, job, master), "/");
}

} // namespace
} // namespace tarn
