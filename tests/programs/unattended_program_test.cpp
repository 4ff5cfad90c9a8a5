// The built programs, copied into a folder of their own and run with "/X" and no display, as
// cron runs them: the tree, the report and the exit status.
#include "support/listening_socket.h"
#include "support/temp_tree.h"

#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>

#ifdef TARN_PROGRAM_PATH

namespace tarn::test {
namespace {

class UnattendedProgram : public ::testing::Test {
protected:
    UnattendedProgram()
    {
        makeFolder(program);
        std::filesystem::copy_file(TARN_PROGRAM_PATH, program + "/tarnwick32");
        std::filesystem::copy_file(TARN_WINDOWS_PROGRAM_PATH, program + "/tarnwick32-windows");
        writeTree(master, TreeFolder{{{"docs", TreeFolder{{{"a.txt", TreeFile{"a"}}}}},
                                      {"b.txt", TreeFile{"b"}}}});
        writeTree(backup, TreeFolder{{{"stale.txt", TreeFile{"s"}}}});
        writeFile(program + "/daily.twc",
                  "** File Mirroring Conditions **\r\nNomalMode=yes\r\nUpDate= 0 \r\nDriveA=" + master
                      + "\r\nDriveB=" + backup + "\r\nTimer=no\r\n");
    }

    // Runs the program with the arguments, without a display; gives the exit status and keeps
    // what it wrote to standard error.
    int run(const std::string& arguments, const std::string& programFolder = {},
            const std::string& moreEnvironment = {}, const std::string& workingFolder = "/",
            const std::string& programName = "tarnwick32")
    {
        const std::string command = "cd '" + workingFolder + "' && " + environment() + moreEnvironment
                                    + " timeout 60 " + (programFolder.empty() ? program : programFolder)
                                    + "/" + programName + " " + arguments + " 2>" + dir / "stderr.txt";
        const int status = std::system(command.c_str());
        errors = readFile(dir / "stderr.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The program started in the background, its standard error kept under the name.
    pid_t start(const std::string& arguments, const std::string& name = "stderr")
    {
        // Made before the fork: the child of a process with threads may only exec.
        const std::string command = "cd / && exec " + environment() + program + "/tarnwick32 "
                                    + arguments + " 2>" + dir / (name + ".txt");
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return child;
    }

    // Waits for a program started in the background, a minute at most; its exit status, or
    // 128 + the signal that ended it.
    int finish(pid_t child, const std::string& name = "stderr")
    {
        int status = 0;
        for (int tenth = 0; tenth < 600; ++tenth) {
            if (::waitpid(child, &status, WNOHANG) == child) {
                errors = readFile(dir / (name + ".txt"));
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(100'000);
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        errors = readFile(dir / (name + ".txt"));
        return -1;
    }

    std::string environment() const
    {
        return "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME=" + dir / "config" + " ";
    }

    // Opens and locks a file as a running instance holds it; the descriptor, or -1.
    static int holdFile(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    static TreeFolder manyFiles(int count)
    {
        TreeFolder folder;
        for (int i = 0; i < count; ++i)
            folder.entries.emplace("f" + std::to_string(i), TreeFile{"x"});
        return folder;
    }

    TempDir dir;
    std::string program = dir / "portable";
    std::string master = dir / "master";
    std::string backup = dir / "backup";
    std::string errors;
};

TEST_F(UnattendedProgram, MirrorsAndExitsWithZero)
{
    // A run that went well says nothing: cron mails whatever a job writes. Cron sets no
    // runtime folder either.
    EXPECT_EQ(run("daily /X", {}, "env -u XDG_RUNTIME_DIR"), 0) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_THAT(describeTree(backup), ::testing::ElementsAreArray(describeTree(master)));
    const std::string report = readFile(program + "/report.twr");
    EXPECT_THAT(report, ::testing::StartsWith("** File Mirroring Report **   Ver.2.60    daily.twc   Linux Ver."));
    EXPECT_THAT(report, ::testing::HasSubstr("Delete File : " + backup + "/stale.txt\r\n"));
    EXPECT_THAT(report, ::testing::HasSubstr("New File : " + backup + "/docs/a.txt\r\n"));
    EXPECT_THAT(report, ::testing::HasSubstr("*XOption=Yes\r\n"));
}

TEST_F(UnattendedProgram, KeepsTheWindowPlacesOfTheUsersScreen)
{
    // Places on a large screen, which the made-up screen of a run without a display lacks.
    const std::string settings = dir / "config/TarnWk32/TarnWk32.ini";
    makeFolder(dir / "config/TarnWk32");
    const std::string places = "[MainForm]\nFrameMarginLeft=60\nFrameMarginTop=345\nLeft=22500\nTop=9000\n\n"
                               "[ProcessForm]\nHeight=2235\nLeft=20000\nTop=12000\nWidth=6495\n";
    writeFile(settings, places);
    EXPECT_EQ(run("daily /X"), 0) << errors;
    const std::string after = readFile(settings);
    EXPECT_THAT(after, ::testing::HasSubstr(places.substr(0, places.find("\n\n") + 1)));
    EXPECT_THAT(after, ::testing::HasSubstr(places.substr(places.find("[ProcessForm]"))));
}

TEST_F(UnattendedProgram, ErrorsGiveOne)
{
    // Back Up replaces nothing: a folder where the master has a file is one Error line.
    writeFile(program + "/daily.twc",
              "** File Mirroring Conditions **\r\nNomalMode=no\r\nUpDate= 0 \r\nDriveA=" + master
                  + "\r\nDriveB=" + backup + "\r\nTimer=no\r\n");
    makeFolder(backup + "/b.txt");
    writeFile(backup + "/b.txt/keep", "k");
    const std::string line = "Error : " + backup + "/b.txt(The backup holds a folder here, the master a file";
    // Cron mails what a job writes: one line says that the run did not go well, and where to look.
    const std::string said = "Tarnwick 32: daily.twc: the run ended with 1 error and 0 scan errors; the first: " + line;
    const std::string where = "; see " + program + "/report.twr\n";
    for (const char* programName : {"tarnwick32", "tarnwick32-windows"}) {
        EXPECT_EQ(run("daily /X", {}, {}, "/", programName), 1) << errors;
        EXPECT_THAT(readFile(program + "/report.twr"), ::testing::HasSubstr(line));
        EXPECT_THAT(errors, ::testing::StartsWith(said)) << programName;
        EXPECT_THAT(errors, ::testing::EndsWith(where)) << programName;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_TRUE(entryExists(backup + "/b.txt/keep"));
    }
}

TEST_F(UnattendedProgram, ALowLimitOfOpenFilesCopiesEveryFile)
{
    if (std::system("prlimit --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "prlimit (util-linux) is not installed";
    makeFolder(master + "/many");
    for (int file = 0; file < 1'000; ++file)
        writeFile(master + "/many/f" + std::to_string(file) + ".txt", std::to_string(file));
    // The threads that read the trees, the copies in flight and the read-ahead would each take
    // descriptors the walk's copies then lack.
    EXPECT_EQ(run("daily /X", {}, "prlimit --nofile=16 --"), 0) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_THAT(describeTree(backup), ::testing::ElementsAreArray(describeTree(master)));
}

TEST_F(UnattendedProgram, NoThreadToBeHadRunsOnTheProgramsOwnThread)
{
    if (std::system("prlimit --version >/dev/null 2>&1 && setpriv --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "prlimit and setpriv (util-linux) are needed";
    // Root is not held to a limit of processes: a user of its own is, whom no other process
    // shares. `timeout` and the program are the two processes it allows; a thread would be a third.
    const std::string user = "64917";
    // Enough folders and files for the tree-reading threads, the read-ahead and the copies in flight.
    TreeFolder many;
    for (int folder = 0; folder < 20; ++folder) {
        TreeFolder files;
        for (int file = 0; file < 20; ++file)
            files.entries.emplace("x" + std::to_string(file), TreeFile{"x"});
        many.entries.emplace("f" + std::to_string(folder), files);
    }
    writeTree(master + "/many", many);
    const std::string owned =
        "chmod 755 '" + dir.path() + "' && chown -R " + user + ":" + user + " '" + dir.path() + "'";
    ASSERT_EQ(std::system(owned.c_str()), 0);
    // The leak check of a sanitized build needs a thread of its own at the end.
    const std::string limited = "ASAN_OPTIONS=detect_leaks=0 setpriv --reuid=" + user + " --regid=" + user
                                + " --clear-groups prlimit --nproc=2 --";
    EXPECT_EQ(run("daily /X", {}, limited), 0) << errors;
    EXPECT_THAT(errors, ::testing::Not(::testing::HasSubstr("terminate")));
    EXPECT_THAT(describeTree(backup), ::testing::ElementsAreArray(describeTree(master)));
}

TEST_F(UnattendedProgram, NoConditionFileNamedIsSaidInOneLine)
{
    for (const char* arguments : {"/X", "'' /X"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(run(arguments), 2);
        EXPECT_EQ(errors, "Tarnwick 32: /X needs the name of a condition file: tarnwick32 NAME.twc /X. Nothing was run.\n");
    }
    // A control character of a missing name reaches the terminal as the report writes it.
    EXPECT_EQ(run("\"$(printf 'job\\033[2J')\" /X"), 2);
    EXPECT_EQ(errors, "Tarnwick 32: The condition file " + program + "/job<1B>[2J.twc does not exist. Nothing was run.\n");
    writeFile(program + "/bad\x1b[2J.twc", "** File Mirroring Conditions **\r\nNomalMode=yes\r\n\r\nTimer=no\r\n");
    EXPECT_EQ(run("\"$(printf 'bad\\033[2J')\" /X"), 2);
    EXPECT_THAT(errors, ::testing::HasSubstr("bad<1B>[2J.twc"));
    EXPECT_THAT(errors, ::testing::Not(::testing::HasSubstr("\x1b")));
    EXPECT_FALSE(entryExists(backup + "/b.txt"));
}

TEST_F(UnattendedProgram, NoRunGivesTwoWithTheMessageOnStandardError)
{
    EXPECT_EQ(run("dialy /X"), 2);
    EXPECT_THAT(errors, ::testing::HasSubstr("dialy.twc"));
    EXPECT_FALSE(entryExists(backup + "/b.txt"));

    // The report held by another instance: an attended run is refused at once, nobody is asked.
    const int held = holdFile(program + "/report.twr");
    ASSERT_GE(held, 0);
    EXPECT_EQ(run("daily"), 2);
    EXPECT_THAT(errors, ::testing::HasSubstr("現在、他のＴＷＫ３２が実行中か、レポートファイルに書き込みできません。"));
    // The reason has been said; the last line says what came of it.
    EXPECT_THAT(errors, ::testing::EndsWith("\nTarnwick 32: daily.twc: no run took place (the reason is above); "
                                            "nothing was copied or removed\n"));
    ::close(held);
    EXPECT_FALSE(entryExists(backup + "/b.txt"));
}

TEST_F(UnattendedProgram, WaitsForTheReportAnotherRunHolds)
{
    const int held = holdFile(program + "/report.lock");
    ASSERT_GE(held, 0);
    const pid_t child = start("daily /X");
    ASSERT_GT(child, 0);
    ::sleep(3);
    EXPECT_FALSE(entryExists(backup + "/b.txt"));
    ::close(held);
    EXPECT_EQ(finish(child), 0) << errors;
    EXPECT_THAT(describeTree(backup), ::testing::ElementsAreArray(describeTree(master)));
    const std::string waiting = "waiting up to 10 minutes";
    ASSERT_THAT(errors, ::testing::HasSubstr(waiting));
    EXPECT_EQ(errors.find(waiting), errors.rfind(waiting));
}

TEST_F(UnattendedProgram, TwoJobsStartedTogetherBothRun)
{
    writeTree(master, TreeFolder{{{"many", manyFiles(2000)}}});
    const pid_t first = start("daily /X", "first");
    const pid_t second = start("daily /X", "second");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(finish(first, "first"), 0) << errors;
    EXPECT_EQ(finish(second, "second"), 0) << errors;
    const std::string report = readFile(program + "/report.twr");
    std::size_t blocks = 0;
    for (std::size_t at = report.find("Finished Time : "); at != std::string::npos;
         at = report.find("Finished Time : ", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 2U);
}

// A signal that lands while the master pass copies: the run stops at its next entry.
class SignalledProgram : public UnattendedProgram, public ::testing::WithParamInterface<int> {
protected:
    // One master of 20,000 files for all the cases: the program only reads it.
    static void SetUpTestSuite()
    {
        shared = std::make_unique<TempDir>();
        writeTree(*shared / "master", TreeFolder{{{"many", manyFiles(20000)}}});
    }
    static void TearDownTestSuite() { shared.reset(); }

    SignalledProgram()
    {
        master = *shared / "master";
        writeFile(program + "/daily.twc", "** File Mirroring Conditions **\r\nNomalMode=yes\r\nDriveA=" + master
                                              + "\r\nDriveB=" + backup + "\r\nTimer=no\r\n");
    }

    // Starts the run and signals it once its report block has begun, holding it still meanwhile
    // so that the signal lands mid-walk on any machine.
    int runSignalled(int signal)
    {
        const pid_t child = start("daily /X");
        const std::string rule(63, '-');
        for (int poll = 0; poll < 20000 && readFile(program + "/report.twr").find(rule) == std::string::npos; ++poll)
            ::usleep(500);
        ::kill(child, SIGSTOP);
        ::kill(child, signal);
        ::kill(child, SIGCONT);
        return finish(child);
    }

    static inline std::unique_ptr<TempDir> shared;
};

TEST_P(SignalledProgram, StopsBeforeTheEndWithThree)
{
    EXPECT_EQ(runSignalled(GetParam()), 3) << errors;
    EXPECT_THAT(errors, ::testing::HasSubstr("Stopped before the end."));
    const std::string report = readFile(program + "/report.twr");
    const std::size_t footer = report.rfind("\r\n" + std::string(63, '-') + "\r\n");
    ASSERT_NE(footer, std::string::npos);
    EXPECT_THAT(report.substr(footer + 67), ::testing::StartsWith("Stopped in the working : "));
    EXPECT_LT(describeTree(backup).size(), describeTree(master).size());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledProgram, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(sigabbrev_np(param.param));
                         });

TEST_F(SignalledProgram, KilledRunLeavesNothingThatHoldsUpTheNext)
{
    EXPECT_EQ(runSignalled(SIGKILL), 128 + SIGKILL);
    // The report and its lock were let go with the program: the next run neither waits nor fails.
    EXPECT_EQ(run("daily /X"), 0) << errors;
    EXPECT_THAT(errors, ::testing::Not(::testing::HasSubstr("waiting")));
    EXPECT_THAT(describeTree(backup), ::testing::ElementsAreArray(describeTree(master)));
}

TEST_F(UnattendedProgram, ATimerFileKeepsOneSchedulerPerProgramFolder)
{
    // The first run is due almost a day after the start: these schedulers only wait.
    writeFile(program + "/timer.twc",
              "** File Mirroring Conditions **\r\nNomalMode=yes\r\nDriveA=" + master + "\r\nDriveB="
                  + backup + "\r\nTimer=yes\r\nDateMode=1\r\nTime=23:55\r\n");
    std::array<pid_t, 2> children{start("timer /X", "first"), start("timer /X", "second")};
    std::array<const char*, 2> names{"first", "second"};
    // Whatever the test finds, no scheduler outlives it.
    const std::shared_ptr<void> reaper(nullptr, [&children](void*) {
        for (pid_t& child : children) {
            if (child > 0 && ::kill(child, SIGKILL) == 0)
                ::waitpid(child, nullptr, 0);
        }
    });
    int ended = -1;
    int status = 0;
    for (int tenth = 0; tenth < 300 && ended < 0; ++tenth) {
        for (int i = 0; i < 2 && ended < 0; ++i) {
            if (::waitpid(children[i], &status, WNOHANG) == children[i]) {
                ended = i;
                children[i] = 0;
            }
        }
        ::usleep(100'000);
    }
    ASSERT_GE(ended, 0) << "both stayed: two schedulers of one program folder";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    EXPECT_THAT(readFile(dir / (std::string(names[ended]) + ".txt")),
                ::testing::HasSubstr("already runs in another instance"));

    // The other keeps running as the scheduler until it is told to end.
    const int resident = 1 - ended;
    ::sleep(1);
    EXPECT_EQ(::waitpid(children[resident], &status, WNOHANG), 0);
    ::kill(children[resident], SIGTERM);
    EXPECT_EQ(finish(children[resident], names[resident]), 0) << errors;
    children[resident] = 0;
    EXPECT_TRUE(entryExists(backup + "/stale.txt"));
    // Its window is made where nothing is drawn, and says nothing of it.
    EXPECT_THAT(errors, ::testing::Not(::testing::HasSubstr("This plugin does not support")));
}

// A volume mounted for one test, undone whatever the test did.
class Mount {
public:
    explicit Mount(std::string folder, const std::string& command) : m_folder(std::move(folder))
    {
        m_mounted = std::system((command + " 2>/dev/null").c_str()) == 0;
    }
    ~Mount()
    {
        if (m_mounted)
            (void)std::system(("umount -l " + m_folder).c_str());
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    [[nodiscard]] bool mounted() const { return m_mounted; }

private:
    std::string m_folder;
    bool m_mounted = false;
};

TEST_F(UnattendedProgram, AReportTheFullDiskCannotTakeIsAnError)
{
    // The program in a folder it cannot write keeps its files in the per-user data folder,
    // here on a full volume of 1 MiB.
    const std::string readOnly = dir / "readonly";
    const std::string data = dir / "data";
    makeFolder(readOnly);
    makeFolder(data);
    const Mount bound(readOnly, "mount --bind " + program + " " + readOnly
                                    + " && mount -o remount,ro,bind " + readOnly);
    const Mount small(data, "mount -t tmpfs -o size=1M tmpfs " + data);
    if (!bound.mounted() || !small.mounted())
        GTEST_SKIP() << "cannot mount here (a read-only bind mount and a tmpfs are needed)";
    makeFolder(data + "/TarnWk32");
    writeFile(data + "/TarnWk32/daily.twc", readFile(program + "/daily.twc"));
    {
        std::FILE* filler = std::fopen((data + "/filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
        }
        std::fclose(filler);
    }

    EXPECT_EQ(run("daily /X", readOnly, "XDG_DATA_HOME=" + data), 1) << errors;
    EXPECT_THAT(errors, ::testing::HasSubstr("The report " + data + "/TarnWk32/report.twr could not be written"));
    EXPECT_THAT(describeTree(backup), ::testing::ElementsAreArray(describeTree(master)));
}

TEST_F(UnattendedProgram, AReportThatCannotBeRotatedRunsNothingAndGivesTwo)
{
    // Over the size limit, in a program folder whose entries cannot be renamed (append-only):
    // the writer's question takes its safe answer, and the program ends before it walks.
    writeFile(program + "/report.twr", std::string(600'000, 'x'));
    if (std::system(("chattr +a " + program + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +a is not available on this volume";
    const std::shared_ptr<void> undo(nullptr, [this](void*) {
        (void)std::system(("chattr -a " + program).c_str());
    });
    EXPECT_EQ(run("daily /X"), 2);
    EXPECT_THAT(errors, ::testing::HasSubstr("継続しますか？  Error Code : 5  "));
    EXPECT_THAT(errors, ::testing::HasSubstr("No run took place: the report could not be begun."));
    EXPECT_TRUE(entryExists(backup + "/stale.txt"));
    EXPECT_FALSE(entryExists(backup + "/b.txt"));
}

TEST_F(UnattendedProgram, AnEmptyMasterRemovesNothing)
{
    std::filesystem::remove_all(master);
    makeFolder(master);
    EXPECT_EQ(run("daily /X"), 1);
    EXPECT_TRUE(entryExists(backup + "/stale.txt"));
}

// The folders of a run are the folders the file names, byte for byte, or none at all: never the
// working folder the program was started in.
TEST_F(UnattendedProgram, TheFoldersAreTheOnesNamedOrNone)
{
    const std::string working = dir / "working";
    writeTree(working, TreeFolder{{{"precious.txt", TreeFile{"p"}}}});
    const std::string head = "** File Mirroring Conditions **\r\nNomalMode=yes\r\nUpDate= 0 \r\n";
    struct Case {
        const char* name;
        std::string lines;
    };
    for (const Case& c : {Case{"no DriveB", "DriveA=" + master + "\r\nTimer=no\r\n"},
                          Case{"no DriveA", "DriveB=" + backup + "\r\n"},
                          Case{"empty DriveA", "DriveA=\r\nDriveB=" + backup + "\r\n"},
                          Case{"blank DriveB", "DriveA=" + master + "\r\nDriveB=  \r\n"}}) {
        writeFile(program + "/odd.twc", head + c.lines);
        EXPECT_EQ(run("odd /X", {}, {}, working), 2) << c.name;
        EXPECT_THAT(errors, ::testing::HasSubstr("odd.twcの記述内容に誤りがあります。")) << c.name;
        EXPECT_EQ(folderNames(working), std::vector<std::string>{"precious.txt"}) << c.name;
        EXPECT_TRUE(entryExists(backup + "/stale.txt")) << c.name;
    }

    const std::string latin1 = dir / "backup\xE9";
    writeTree(latin1, TreeFolder{{{"stale.txt", TreeFile{"s"}}}});
    writeFile(program + "/latin1.twc", head + "DriveA=" + master + "\r\nDriveB=" + latin1 + "\r\n");
    EXPECT_EQ(run("latin1 /X", {}, {}, working), 0) << errors;
    EXPECT_THAT(describeTree(latin1), ::testing::ElementsAreArray(describeTree(master)));
    EXPECT_EQ(folderNames(working), std::vector<std::string>{"precious.txt"});
}

// What one start of a program did: its status, what it said, its report and the trees after.
struct StartOutcome {
    int status = 0;
    std::string errors;
    std::string report;
    std::string list;
    std::string settings;
    std::vector<std::string> backup;

    friend bool operator==(const StartOutcome&, const StartOutcome&) = default;
};

void PrintTo(const StartOutcome& outcome, std::ostream* out)
{
    *out << "status " << outcome.status << "\nerrors:\n" << outcome.errors << "list:\n" << outcome.list
         << "report:\n" << outcome.report << "settings:\n" << outcome.settings << "backup:\n";
    for (const std::string& line : outcome.backup)
        *out << line << '\n';
}

TEST_F(UnattendedProgram, APlainRunWithoutWindowsDoesWhatTheWindowsDo)
{
    // The program does a plain run without a display itself and hands every other start-up to
    // its windows: each case, started once through either, must end the same way, byte for byte.
    const std::string head = "** File Mirroring Conditions **\r\nTimer=no\r\n";
    const std::string folders = "DriveA=" + master + "\r\nDriveB=" + backup + "\r\n";
    struct Case {
        const char* name;
        std::string file;
        std::string list = "job.twc\r\n\r\n";
        std::string settings = {};   // the settings file before the start; empty: none yet
        std::string environment = {};
    };
    // Settings as the windows' store writes them, which the program reads without it: the
    // memory of an earlier run that had the master on another volume holds the removals back.
    const std::string settings = "[Editor]\nFileName=\"  my editor \"\n\n[LastCompleteRun]\n"
                                 "job.twc.MasterFolder=" + master + "\njob.twc.MasterVolume=dev:99:99 /\n\n"
                                 "[Mirroring]\nListingThreads=1\n";
    const std::vector<Case> cases = {
        {"mirroring", head + "NomalMode=yes\r\nTrashBox=no\r\n" + folders},
        {"back up, size, no child folders", head + "NomalMode=no\r\nSize=yes\r\nChildDir=no\r\n" + folders},
        {"all files, no report", head + "UpDate=1\r\nReport=no\r\n" + folders},
        {"master missing", head + "DriveA=" + dir / "nowhere" + "\r\nDriveB=" + backup + "\r\n"},
        {"names not UTF-8", head + "NomalMode=yes\r\nDriveA=" + master + "/l\xE9" + "\r\nDriveB=" + backup + "\r\n"},
        {"folders given twice", head + folders + "DriveB=" + dir / "nowhere" + "\r\n" + folders},
        {"relative folder", head + "DriveA=master\r\nDriveB=" + backup + "\r\n"},
        {"an empty master, as an unplugged drive",
         head + "NomalMode=yes\r\nDriveA=" + dir / "empty" + "\r\nDriveB=" + backup + "\r\n"},
        {"blanks and a slash after", head + "DriveA=  " + master + "/  \r\nDriveB=" + backup + "\r\n"},
        {"settings of the windows", head + "NomalMode=yes\r\n" + folders, "job.twc\r\n\r\n", settings},
        {"German dates and decimal point", head + folders, "job.twc\r\n\r\n", "", "LANG=de_DE.UTF-8"},
        // Left to the windows:
        {"the same folder twice", head + "DriveA=" + master + "\r\nDriveB=" + master + "\r\n"},
        {"no To folder", head + "DriveA=" + master + "\r\n"},
        {"a malformed line", head + folders + "Time=25:00\r\n"},
        {"no list file", head + "NomalMode=yes\r\n" + folders, ""},
        {"another spelling first in the list", head + folders, "JOB.twc\r\njob.twc\r\n\r\n"},
        {"a control character in a folder", head + "DriveA=" + master + "\x01\r\nDriveB=" + backup + "\r\n"},
        {"settings with a comment", head + "NomalMode=yes\r\n" + folders, "job.twc\r\n\r\n",
         "; mine\n" + settings},
        {"a locale only Qt knows", head + folders, "job.twc\r\n\r\n", "", "LC_ALL=de_DE.UTF-8@euro"},
    };
    const std::regex times(R"(\d{1,4}[/:]\d{1,2}[/:]\d{1,2})");
    makeFolder(dir / "empty");
    // One master for every start (a run only reads it), so that its link keeps one time.
    writeTree(master, TreeFolder{{{"docs", TreeFolder{{{"a.txt", TreeFile{"a"}}}}},
                                  {"l\xE9", TreeFolder{{{"\xFF.bin", TreeFile{"bytes"}}}}},
                                  {"link", TreeLink{"docs/a.txt"}},
                                  {"b.txt", TreeFile{"new", 1'700'000'100}}}});
    const auto startOnce = [&](const Case& c, const std::string& programName) {
        std::filesystem::remove_all(backup);
        writeTree(backup, TreeFolder{{{"stale.txt", TreeFile{"s"}}, {"b.txt", TreeFile{"old"}}}});
        writeFile(program + "/job.twc", c.file);
        writeFile(program + "/JOB.twc", head + "DriveA=" + dir / "other" + "\r\nDriveB=" + backup + "\r\n");
        std::filesystem::remove(program + "/TwcSet.txt");
        if (!c.list.empty())
            writeFile(program + "/TwcSet.txt", c.list);
        std::filesystem::remove(program + "/report.twr");
        const std::string settingsFile = dir / "config/TarnWk32/TarnWk32.ini";
        std::filesystem::remove_all(dir / "config");
        if (!c.settings.empty()) {
            makeFolder(dir / "config/TarnWk32");
            writeFile(settingsFile, c.settings);
        }
        StartOutcome outcome;
        outcome.status = run("job /X", {}, c.environment, dir.path(), programName);
        outcome.errors = errors;
        outcome.report = std::regex_replace(readFile(program + "/report.twr"), times, "<time>");
        outcome.list = readFile(program + "/TwcSet.txt");
        outcome.settings = entryExists(settingsFile) ? readFile(settingsFile) : "<none>";
        outcome.backup = describeTree(backup);
        return outcome;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StartOutcome windows = startOnce(c, "tarnwick32-windows");
        EXPECT_EQ(startOnce(c, "tarnwick32"), windows);
    }
}

TEST_F(UnattendedProgram, AnInterruptThatCameAtTheStartStopsTheRunWhicheverProgramDoesIt)
{
    // The interrupt is there, held back, before the program starts: it must reach the run as
    // a Stop, whether the program runs the job itself or hands it to its windows (which take a
    // folder name with a control character in it).
    const std::string odd = backup + "\x01";
    makeFolder(odd);
    writeFile(program + "/odd.twc", "DriveA=" + master + "\r\nDriveB=" + odd + "\r\nTimer=no\r\n");
    const std::string config = "XDG_CONFIG_HOME=" + dir / "config";
    const std::string stderrPath = dir / "held.txt";
    const std::string path = program + "/tarnwick32";
    for (const auto& [job, to] : {std::pair{"daily", backup}, std::pair{"odd", odd}}) {
        SCOPED_TRACE(job);
        const pid_t child = ::fork();
        if (child == 0) {
            sigset_t term;
            sigemptyset(&term);
            sigaddset(&term, SIGTERM);
            ::sigprocmask(SIG_BLOCK, &term, nullptr);
            ::kill(::getpid(), SIGTERM);
            const int err = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
            char* const arguments[] = {const_cast<char*>("tarnwick32"), const_cast<char*>(job),
                                       const_cast<char*>("/X"), nullptr};
            char* const environment[] = {const_cast<char*>(config.c_str()), nullptr};
            ::execve(path.c_str(), arguments, environment);
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 3) << readFile(stderrPath);
        EXPECT_THAT(readFile(stderrPath), ::testing::HasSubstr("Stopped before the end."));
        EXPECT_FALSE(entryExists(to + "/b.txt"));
    }
}

TEST_F(UnattendedProgram, CopiedWithoutItsWindowsItStillRunsAndSaysWhatIsMissing)
{
    std::filesystem::remove(program + "/tarnwick32-windows");
    // The run is done, and what it remembers for the next one is saved by the program itself.
    EXPECT_EQ(run("daily /X"), 0) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_THAT(describeTree(backup), ::testing::ElementsAreArray(describeTree(master)));
    EXPECT_THAT(readFile(dir / "config/TarnWk32/TarnWk32.ini"),
                ::testing::HasSubstr("daily.twc\\BackupFolder=" + backup + "\n"));

    // What only the windows do: the program ends with what is missing, and nothing is run.
    writeTree(master, TreeFolder{{{"later.txt", TreeFile{"l"}}}});
    writeFile(program + "/timer.twc", "Timer=yes\r\nDriveA=" + master + "\r\nDriveB=" + backup + "\r\n");
    EXPECT_EQ(run("timer /X"), 2);
    EXPECT_THAT(errors, ::testing::HasSubstr(program + "/tarnwick32-windows: No such file or directory"));
    EXPECT_THAT(errors, ::testing::HasSubstr("Nothing was run."));
    EXPECT_FALSE(entryExists(backup + "/later.txt"));
    // A display that answers wants the windows.
    const AnsweringDisplay display;
    ASSERT_NE(display.name(), "");
    EXPECT_EQ(run("daily /X", {}, "DISPLAY=" + display.name()), 2);
    EXPECT_FALSE(entryExists(backup + "/later.txt"));
}

TEST_F(UnattendedProgram, ADisplayNamedThatDoesNotAnswerRunsAsWithoutOne)
{
    const int number = unusedDisplayNumber();
    if (number < 0)
        GTEST_SKIP() << "every display number of the test's range is in use";
    const std::string dead = "DISPLAY=:" + std::to_string(number);
    const std::string runtime = dir / "runtime";
    makeFolder(runtime, 0700);
    int runs = 0;
    for (const char* programName : {"tarnwick32", "tarnwick32-windows"}) {
        for (const std::string& silent : {dead, dead + " QT_QPA_PLATFORM=xcb",
                                          "XDG_RUNTIME_DIR=" + runtime + " WAYLAND_DISPLAY=wayland-4"}) {
            const std::string name = "/new" + std::to_string(++runs) + ".txt";
            writeFile(master + name, "n");
            EXPECT_EQ(run("daily /X", {}, silent, "/", programName), 0) << programName << " " << silent << ": " << errors;
            EXPECT_EQ(errors, "") << programName << " " << silent;
            EXPECT_TRUE(entryExists(backup + name)) << programName << " " << silent;
        }
        // Started for its windows, it says why there are none; nothing is run without a yes.
        EXPECT_EQ(run("daily", {}, dead, "/", programName), 2) << programName;
        EXPECT_THAT(errors, ::testing::StartsWith("Tarnwick 32: the display " + dead
                                                  + " does not answer; the program goes on without windows.\n"))
            << programName;
    }
}

TEST_F(UnattendedProgram, HelpAndVersion)
{
    EXPECT_EQ(run("--version"), 0);
    EXPECT_EQ(run("--help"), 0);
}

// Outside its two folders the program writes only its own files, never through a link, and
// without a home folder it makes nothing at "/".
class UnattendedWithoutHome : public UnattendedProgram {
protected:
    int runWithoutHome(const std::string& arguments)
    {
        const std::string command = "cd / && env -u HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u DISPLAY "
                                    "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 " + program
                                    + "/tarnwick32 " + arguments + " 2>" + dir / "stderr.txt";
        const int status = std::system(command.c_str());
        errors = readFile(dir / "stderr.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::size_t occurrences(const std::string& text, const std::string& part)
    {
        std::size_t count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
};

TEST_F(UnattendedWithoutHome, WritesOnlyItsOwnFilesAndNoNameBeginsALine)
{
    const bool hadConfig = entryExists("/.config");
    const bool hadLocal = entryExists("/.local");
    writeFile(dir / "passwd", "root:x:0:0::/root:/bin/sh\n");
    ASSERT_EQ(::symlink((dir / "passwd").c_str(), (program + "/report.twr").c_str()), 0);
    writeFile(master + "/x\nevil::0:0:::\ny", "");

    EXPECT_EQ(runWithoutHome("daily /X"), 2) << errors;
    EXPECT_EQ(readFile(dir / "passwd"), "root:x:0:0::/root:/bin/sh\n");
    EXPECT_THAT(errors, ::testing::HasSubstr("現在、他のＴＷＫ３２が実行中か、レポートファイルに書き込みできません。"));
    const std::string note = "TarnWk32: HOME is not set to an absolute folder: the settings are kept in "
                             + program + "/TarnWk32.ini";
    EXPECT_EQ(occurrences(errors, note), 1U) << errors;

    ASSERT_EQ(::unlink((program + "/report.twr").c_str()), 0);
    EXPECT_EQ(runWithoutHome("daily /X"), 0) << errors;
    EXPECT_TRUE(entryExists(backup + "/x\nevil::0:0:::\ny"));
    const std::string report = readFile(program + "/report.twr");
    EXPECT_THAT(report, ::testing::HasSubstr("\r\nNew File : " + backup + "/x<0A>evil::0:0:::<0A>y\r\n"));
    EXPECT_THAT(report, ::testing::Not(::testing::HasSubstr("\nevil")));
    EXPECT_TRUE(entryExists(program + "/TarnWk32.ini"));
    if (!hadConfig) {
        EXPECT_FALSE(entryExists("/.config"));
    }
    if (!hadLocal) {
        EXPECT_FALSE(entryExists("/.local"));
    }
}

} // namespace
} // namespace tarn::test

#endif
