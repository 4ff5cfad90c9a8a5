#include "platform/program_folder.h"
#include "platform/settings_store.h"

#include "support/scoped_env.h"
#include "support/scoped_mount.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

namespace tarn {
namespace {

using test::ScopedEnv;

// Where the settings go for each state of the environment; "{program}" is the program folder.
struct SettingsPlaceCase {
    const char* name;
    const char* home;         // null: unset
    const char* configHome;   // XDG_CONFIG_HOME, null: unset
    const char* expected;
};
void PrintTo(const SettingsPlaceCase& c, std::ostream* os) { *os << c.name; }

class SettingsPlace : public ::testing::TestWithParam<SettingsPlaceCase> {};

TEST_P(SettingsPlace, IsThePerUserPlaceOrWithoutAHomeTheProgramFolder)
{
    const SettingsPlaceCase& c = GetParam();
    const ScopedEnv home{"HOME", c.home};
    const ScopedEnv config{"XDG_CONFIG_HOME", c.configHome};
    const ScopedEnv data{"XDG_DATA_HOME", nullptr};
    std::string expected = c.expected;
    if (const std::size_t at = expected.find("{program}"); at != std::string::npos)
        expected.replace(at, 9, programFolder());
    EXPECT_EQ(settingsFilePath(), expected);

    const std::string note = missingHomeNote();
    if (c.home != nullptr && c.home[0] == '/') {
        EXPECT_EQ(note, "");
    } else {
        EXPECT_EQ(note.rfind("TarnWk32: HOME is not set to an absolute folder: the settings are kept in "
                                 + expected + ", and there is no home trash",
                             0),
                  0U)
            << note;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Environments, SettingsPlace,
    ::testing::Values(
        SettingsPlaceCase{"Home", "/home/ann", nullptr, "/home/ann/.config/TarnWk32/TarnWk32.ini"},
        SettingsPlaceCase{"OwnConfigFolder", "/home/ann", "/cfg", "/cfg/TarnWk32/TarnWk32.ini"},
        SettingsPlaceCase{"RelativeConfigFolderIsIgnored", "/home/ann", "cfg",
                          "/home/ann/.config/TarnWk32/TarnWk32.ini"},
        SettingsPlaceCase{"NoHome", nullptr, nullptr, "{program}/TarnWk32.ini"},
        SettingsPlaceCase{"EmptyHome", "", nullptr, "{program}/TarnWk32.ini"},
        SettingsPlaceCase{"RelativeHome", "ann", "cfg", "{program}/TarnWk32.ini"},
        SettingsPlaceCase{"NoHomeButAConfigFolder", nullptr, "/cfg", "/cfg/TarnWk32/TarnWk32.ini"}),
    [](const ::testing::TestParamInfo<SettingsPlaceCase>& param) { return std::string(param.param.name); });

// A program folder that cannot be written, and no home for the per-user data folder: the
// program's folder all the same (its writes then fail and say so), and nothing is made
// elsewhere in its stead.
TEST(ProgramFolder, UnwritableAndWithoutAHomeMakesNoFolderElsewhere)
{
    const ScopedEnv home{"HOME", nullptr};
    const ScopedEnv data{"XDG_DATA_HOME", nullptr};
    const std::string own = programFolder();
    const bool hadTmpLocal = test::entryExists("/tmp/.local");
    const bool hadRootLocal = test::entryExists("/.local");
    const int status = test::runUnprivileged([&own] {
        if (::access(own.c_str(), W_OK) == 0)
            return 77;   // the folder can be written by anybody: nothing to show
        return programFolder() == own ? 0 : 1;
    });
    if (status == -1 || status == 99)
        GTEST_SKIP() << "cannot run a process without root here";
    if (status == 77)
        GTEST_SKIP() << own << " can be written by anybody";
    EXPECT_EQ(status, 0);
    if (!hadTmpLocal) {
        EXPECT_FALSE(test::entryExists("/tmp/.local"));
    }
    if (!hadRootLocal) {
        EXPECT_FALSE(test::entryExists("/.local"));
    }
}

} // namespace
} // namespace tarn

namespace tarn {
namespace {

// A link in the place of the settings file is read, and nothing is written through it.
TEST(SettingsFile, ALinkInItsPlaceIsNeverWrittenThrough)
{
    test::TempDir dir;
    const test::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    test::makeFolder(dir / "config/TarnWk32");
    test::writeFile(dir / "elsewhere.ini", "[MainForm]\nTop=123\n");
    ASSERT_EQ(::symlink((dir / "elsewhere.ini").c_str(), (dir / "config/TarnWk32/TarnWk32.ini").c_str()), 0);
    {
        IniSettingsStore store;
        EXPECT_EQ(store.read("MainForm", "Top", "0"), "123");
        store.write("MainForm", "Top", "999");
        store.write("Evil", "Key", "x");
        store.sync();
    }
    EXPECT_EQ(test::readFile(dir / "elsewhere.ini"), "[MainForm]\nTop=123\n");
}

// A FIFO in its place, or named by a link there, would hold the program in its open for good,
// an interrupt included: it is neither read nor written, and the start goes on.
TEST(SettingsFile, AFifoInItsPlaceHoldsNothingUp)
{
    test::TempDir dir;
    const test::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    test::makeFolder(dir / "config/TarnWk32");
    const std::string file = dir / "config/TarnWk32/TarnWk32.ini";
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "a link to a FIFO" : "a FIFO");
        std::filesystem::remove(file);
        ASSERT_EQ(linked ? ::symlink((dir / "fifo").c_str(), file.c_str()) : ::mkfifo(file.c_str(), 0600), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            IniSettingsStore store;
            const bool asExpected = store.read("MainForm", "Top", "900") == "900";
            store.write("MainForm", "Top", "1");
            ::_exit(asExpected && !store.sync() ? 0 : 1);
        }
        int status = -1;
        for (int tenth = 0; tenth < 100 && ::waitpid(child, &status, WNOHANG) == 0; ++tenth)
            ::usleep(100'000);
        if (::waitpid(child, &status, WNOHANG) == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the store waits on the FIFO";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

} // namespace
} // namespace tarn
