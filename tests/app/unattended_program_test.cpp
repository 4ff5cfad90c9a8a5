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
    // Back Up replaces nothing: a folder where the master has a file is one Error line.
    writeFile(program + "/daily.twc",
              "** File Mirroring Conditions **\r\nNomalMode=no\r\nUpDate= 0 \r\nDriveA=" + master
                  + "\r\nDriveB=" + backup + "\r\nTimer=no\r\n");
    makeFolder(backup + "/b.txt");
    writeFile(backup + "/b.txt/keep", "k");
    EXPECT_EQ(run("daily /X"), 1) << errors;
    EXPECT_THAT(readFile(program + "/report.twr"),
                ::testing::HasSubstr("Error : " + backup + "/b.txt(The backup holds a folder here, the master a file"));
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
