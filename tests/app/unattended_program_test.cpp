// The built program, copied alone into a folder of its own and run with "/X" and no display, as
// cron runs it: the tree, the report and the exit status.
#include "support/temp_tree.h"

#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <array>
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

    // Runs the program with the arguments, without a display, in the working folder; gives the
    // exit status and keeps what it wrote to standard error.
    int run(const std::string& arguments, const std::string& workingFolder = "/")
    {
        const std::string command = "cd '" + workingFolder + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
                                    "XDG_CONFIG_HOME=" + dir / "config" + " timeout 60 " + program
                                    + "/tarnwick32 " + arguments + " 2>" + dir / "stderr.txt";
        const int status = std::system(command.c_str());
        errors = readFile(dir / "stderr.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

    // The report held by another instance: the run is refused, nobody is asked.
    const int held = ::open((program + "/report.twr").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(run("daily /X"), 2);
    EXPECT_THAT(errors, ::testing::HasSubstr("現在、他のＴＷＫ３２が実行中か、レポートファイルに書き込みできません。"));
    ::close(held);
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
        EXPECT_EQ(run("odd /X", working), 2) << c.name;
        EXPECT_THAT(errors, ::testing::HasSubstr("odd.twcの記述内容に誤りがあります。")) << c.name;
        EXPECT_EQ(folderNames(working), std::vector<std::string>{"precious.txt"}) << c.name;
        EXPECT_TRUE(entryExists(backup + "/stale.txt")) << c.name;
    }

    const std::string latin1 = dir / "backup\xE9";
    writeTree(latin1, TreeFolder{{{"stale.txt", TreeFile{"s"}}}});
    writeFile(program + "/latin1.twc", head + "DriveA=" + master + "\r\nDriveB=" + latin1 + "\r\n");
    EXPECT_EQ(run("latin1 /X", working), 0) << errors;
    EXPECT_THAT(describeTree(latin1), ::testing::ElementsAreArray(describeTree(master)));
    EXPECT_EQ(folderNames(working), std::vector<std::string>{"precious.txt"});
}

TEST_F(UnattendedProgram, HelpAndVersion)
{
    EXPECT_EQ(run("--version"), 0);
    EXPECT_EQ(run("--help"), 0);
}

} // namespace
} // namespace tarn::test

#endif
