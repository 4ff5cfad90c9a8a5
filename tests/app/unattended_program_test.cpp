// The built program, copied alone into a folder of its own and run with "/X" and no display, as
// cron runs it: the tree, the report and the exit status.
#include "support/temp_tree.h"

#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>

#ifdef TARN_PROGRAM_PATH

namespace tarn::test {
namespace {

class UnattendedProgram : public ::testing::Test {
protected:
    UnattendedProgram()
    {
        makeFolder(program);
        std::filesystem::copy_file(TARN_PROGRAM_PATH, program + "/tarnwick32");
        writeTree(master, TreeFolder{{{"docs", TreeFolder{{{"a.txt", TreeFile{"a"}}}}},
                                      {"b.txt", TreeFile{"b"}}}});
        writeTree(backup, TreeFolder{{{"stale.txt", TreeFile{"s"}}}});
        writeFile(program + "/daily.twc",
                  "** File Mirroring Conditions **\r\nNomalMode=yes\r\nUpDate= 0 \r\nDriveA=" + master
                      + "\r\nDriveB=" + backup + "\r\nTimer=no\r\n");
    }

    // Runs the program with the arguments, without a display; gives the exit status and keeps
    // what it wrote to standard error.
    int run(const std::string& arguments)
    {
        const std::string command = "cd / && " + environment() + "timeout 60 " + program
                                    + "/tarnwick32 " + arguments + " 2>" + dir / "stderr.txt";
        const int status = std::system(command.c_str());
        errors = readFile(dir / "stderr.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The program started in the background, its standard error kept under the name.
    pid_t start(const std::string& arguments, const std::string& name = "stderr")
    {
        const pid_t child = ::fork();
        if (child == 0) {
            const std::string command = "cd / && exec " + environment() + program + "/tarnwick32 "
                                        + arguments + " 2>" + dir / (name + ".txt");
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
    EXPECT_EQ(run("daily /X"), 0) << errors;
    EXPECT_THAT(describeTree(backup), ::testing::ElementsAreArray(describeTree(master)));
    const std::string report = readFile(program + "/report.twr");
    EXPECT_THAT(report, ::testing::StartsWith("** File Mirroring Report **   Ver.2.60    daily.twc   Linux Ver."));
    EXPECT_THAT(report, ::testing::HasSubstr("Delete File : " + backup + "/stale.txt\r\n"));
    EXPECT_THAT(report, ::testing::HasSubstr("New File : " + backup + "/docs/a.txt\r\n"));
    EXPECT_THAT(report, ::testing::HasSubstr("*XOption=Yes\r\n"));
}

TEST_F(UnattendedProgram, ErrorsGiveOne)
{
    makeFolder(backup + "/b.txt");   // a folder where the master has a file: that copy fails
    writeFile(backup + "/b.txt/keep", "k");
    EXPECT_EQ(run("daily /X"), 1) << errors;
    // The backup-side pass cannot look into the master "folder"; the newer backup folder stays.
    EXPECT_THAT(readFile(program + "/report.twr"), ::testing::HasSubstr("Scan Error : " + master + "/b.txt(Scanning Error on Master Disk Code : 3)\r\n"));
    EXPECT_TRUE(entryExists(backup + "/b.txt/keep"));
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

TEST_F(UnattendedProgram, AnEmptyMasterRemovesNothing)
{
    std::filesystem::remove_all(master);
    makeFolder(master);
    EXPECT_EQ(run("daily /X"), 1);
    EXPECT_TRUE(entryExists(backup + "/stale.txt"));
}

TEST_F(UnattendedProgram, HelpAndVersion)
{
    EXPECT_EQ(run("--version"), 0);
    EXPECT_EQ(run("--help"), 0);
}

} // namespace
} // namespace tarn::test

#endif
