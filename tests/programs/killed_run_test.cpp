// Both programs, killed as they name their first copy in the backup (strace makes the call a
// SIGKILL): the mark of the run under way must be in the settings file by then, and the next run
// compares sizes, says so and ends the mark. A run with nothing to do leaves the file alone.
#include "support/temp_tree.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <gmock/gmock.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#ifdef TARN_PROGRAM_PATH

namespace tarn::test {
namespace {

using ::testing::HasSubstr;

constexpr const char* kNote =
    "Size compared too: the last run of this job did not reach its end (a power cut, a crash or "
    "a kill), and a copy it made may have the time of its master file but not its contents.\r\n";

class KilledRun : public ::testing::TestWithParam<const char*> {
protected:
    KilledRun()
    {
        makeFolder(program);
        std::filesystem::copy_file(TARN_PROGRAM_PATH, program + "/tarnwick32");
        std::filesystem::copy_file(TARN_WINDOWS_PROGRAM_PATH, program + "/tarnwick32-windows");
        makeFolder(dir / "config/TarnWk32");
        writeTree(master, TreeFolder{{{"b.txt", TreeFile{"bravo"}}}});
        makeFolder(backup);
        writeFile(program + "/daily.twc",
                  "** File Mirroring Conditions **\r\nNomalMode=yes\r\nUpDate= 0 \r\nDriveA=" + master
                      + "\r\nDriveB=" + backup + "\r\nTimer=no\r\n");
    }

    // The program named by the test's parameter, run with "daily /X" and no display, under
    // `prefix`; its exit status, 128 + the signal that ended it.
    int run(const std::string& prefix = {})
    {
        const std::string command = "cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="
                                    + dir / "config" + " timeout 60 " + prefix + " " + program + "/" + GetParam()
                                    + " daily /X 2>" + dir / "stderr.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string settings() const { return readFile(dir / "config/TarnWk32/TarnWk32.ini"); }

    TempDir dir;
    std::string program = dir / "portable";
    std::string master = dir / "master";
    std::string backup = dir / "backup";
};

TEST_P(KilledRun, LeavesItsMarkAndTheNextRunComparesSizes)
{
    if (std::system("command -v strace >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs strace to kill the program at its first copy";
    // Killed as the copy takes its name (linked in, or renamed from a temporary).
    const std::string killAtFirstCopy = "strace -f -o /dev/null -P '" + backup
                                        + "' -e trace=linkat,renameat,renameat2"
                                          " -e inject=linkat,renameat,renameat2:signal=SIGKILL";
    EXPECT_EQ(run(killAtFirstCopy), 128 + SIGKILL);
    EXPECT_FALSE(entryExists(backup + "/b.txt"));
    EXPECT_EQ(readFile(program + "/daily.twc.unended"), "begun, not ended\r\n");

    // What a power cut leaves of a copy: the master's time, none of its contents.
    writeFile(backup + "/b.txt", "", modifiedSeconds(master + "/b.txt"));
    EXPECT_EQ(run(), 0) << readFile(dir / "stderr.txt");
    EXPECT_EQ(readFile(backup + "/b.txt"), "bravo");
    const std::string report = readFile(program + "/report.twr");
    EXPECT_THAT(report, HasSubstr(std::string(63, '-') + "\r\n" + kNote + "Size : " + backup
                                  + "/b.txt  0byte -> 5byte\r\n"));
    EXPECT_FALSE(entryExists(program + "/daily.twc.unended"));

    // Nothing to do: no mark, and the settings file is not written at all.
    struct stat before {};
    struct stat after {};
    ASSERT_EQ(::stat((dir / "config/TarnWk32/TarnWk32.ini").c_str(), &before), 0);
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(::stat((dir / "config/TarnWk32/TarnWk32.ini").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(readFile(program + "/report.twr").rfind(kNote), report.rfind(kNote));
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, KilledRun, ::testing::Values("tarnwick32", "tarnwick32-windows"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             return param.index == 0 ? std::string("WithoutTheWindows")
                                                     : std::string("WithTheWindows");
                         });

} // namespace
} // namespace tarn::test

#endif
