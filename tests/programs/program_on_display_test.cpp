// The built program on a real display with a window manager (Xvfb and openbox), as a user or a
// scheduler with DISPLAY set meets it. Skipped where the machine has neither.
#include "support/temp_tree.h"

#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#ifdef TARN_PROGRAM_PATH

namespace tarn::test {
namespace {

bool executable(const char* path)
{
    return ::access(path, X_OK) == 0;
}

// Starts a shell command in the background; its process id.
pid_t spawn(const std::string& command)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

// Waits up to the given tenths of a second; the exit status, or -1 when it is still running.
int waitFor(pid_t child, int tenths)
{
    int status = 0;
    for (int tenth = 0; tenth < tenths; ++tenth) {
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ::usleep(100'000);
    }
    return -1;
}

void stop(pid_t& child)
{
    if (child <= 0)
        return;
    ::kill(-child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    child = 0;
}

class ProgramOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xwininfo"}) {
            if (!executable(tool))
                GTEST_SKIP() << tool << " is not installed: no display with a window manager to test on";
        }
        makeFolder(program);
        std::filesystem::copy_file(TARN_PROGRAM_PATH, program + "/tarnwick32");
        std::filesystem::copy_file(TARN_WINDOWS_PROGRAM_PATH, program + "/tarnwick32-windows");
        // On a display Qt opens the session bus, whose library keeps a buffer to the end: under
        // the leak checker that would turn every exit status into 1.
        writeFile(dir / "lsan.supp", "leak:libdbus-1.so\n");
        // Xvfb picks a free display and writes its number down once it accepts clients.
        const std::string numberFile = dir / "display";
        m_xvfb = spawn("exec /usr/bin/Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>" + numberFile
                       + " 2>/dev/null");
        for (int tenth = 0; tenth < 100 && display.empty(); ++tenth) {
            ::usleep(100'000);
            std::string number = readFile(numberFile);
            while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
                number.pop_back();
            if (!number.empty())
                display = ":" + number;
        }
        if (display.empty())
            GTEST_SKIP() << "Xvfb did not start";
        m_windowManager = spawn("exec env DISPLAY=" + display + " /usr/bin/openbox >/dev/null 2>&1");
        // openbox owns the screen once it answers for the window-manager selection.
        for (int tenth = 0; tenth < 50; ++tenth) {
            ::usleep(100'000);
            if (std::system(("DISPLAY=" + display + " xwininfo -root -children 2>/dev/null | grep -q Openbox").c_str()) == 0)
                break;
        }
    }

    void TearDown() override
    {
        stop(m_program);
        stop(m_windowManager);
        stop(m_xvfb);
    }

    std::string environment() const
    {
        return "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=" + display + " HOME=" + dir / "home"
               + " XDG_CONFIG_HOME=" + dir / "config" + " LSAN_OPTIONS=suppressions=" + dir / "lsan.supp" + " ";
    }

    void startProgram(const std::string& arguments = {})
    {
        m_program = spawn("cd '" + std::string(dir.path()) + "' && exec " + environment() + program
                          + "/tarnwick32 " + arguments + " 2>" + dir / "stderr.txt");
    }

    // True once the main window is on the screen, framed by the window manager.
    bool waitForMainWindow()
    {
        for (int tenth = 0; tenth < 100; ++tenth) {
            // Framed: the window stands below the frame's title bar, not at the top of its parent.
            const std::string framed = "DISPLAY=" + display
                                       + " xwininfo -name 'Tarnwick 32' 2>/dev/null | grep -Eq 'Relative upper-left Y: +[1-9]'";
            if (std::system(framed.c_str()) == 0) {
                // The program learns of its frame from the events that framing sends; a busy
                // machine may take a moment to deliver them.
                ::usleep(1'500'000);
                return true;
            }
            ::usleep(100'000);
        }
        return false;
    }

    // Ends the program as a logout does; its exit status.
    int endProgram()
    {
        ::kill(m_program, SIGTERM);
        const int status = waitFor(m_program, 100);
        if (status >= 0)
            m_program = 0;
        return status;
    }

    std::map<std::string, std::string> mainFormSettings() const
    {
        std::map<std::string, std::string> values;
        std::istringstream lines(readFile(dir / "config/TarnWk32/TarnWk32.ini"));
        std::string line;
        for (std::string group; std::getline(lines, line);) {
            if (!line.empty() && line.front() == '[')
                group = line;
            else if (group == "[MainForm]" && line.find('=') != std::string::npos)
                values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
        return values;
    }

    TempDir dir;
    std::string program = dir / "portable";
    std::string display;
    pid_t m_xvfb = 0;
    pid_t m_windowManager = 0;
    pid_t m_program = 0;
};

TEST_F(ProgramOnDisplay, TheMainWindowStartsWhereItWasLeft)
{
    makeFolder(dir / "config/TarnWk32");
    writeFile(dir / "config/TarnWk32/TarnWk32.ini", "[MainForm]\nTop=1500\nLeft=1995\n");
    std::vector<std::map<std::string, std::string>> seen;
    for (int start = 0; start < 3; ++start) {
        startProgram();
        ASSERT_TRUE(waitForMainWindow()) << readFile(dir / "stderr.txt");
        ASSERT_GE(endProgram(), 0) << "the program did not end";
        seen.push_back(mainFormSettings());
    }
    // The first start learns the frame; from then on the place stays put.
    EXPECT_EQ(seen[1]["Top"], seen[0]["Top"]);
    EXPECT_EQ(seen[2]["Top"], seen[0]["Top"]);
    EXPECT_EQ(seen[2]["Left"], seen[0]["Left"]);
    EXPECT_NE(seen[2]["FrameMarginTop"], "0") << "no frame seen: is the window manager running?";
}

TEST_F(ProgramOnDisplay, APlaceOffTheScreenFallsBackToTheDefault)
{
    makeFolder(dir / "config/TarnWk32");
    writeFile(dir / "config/TarnWk32/TarnWk32.ini",
              "[MainForm]\nTop=-600\nLeft=90000\nFrameMarginTop=300\nFrameMarginLeft=15\n");
    startProgram();
    ASSERT_TRUE(waitForMainWindow());
    ASSERT_GE(endProgram(), 0) << "the program did not end";
    EXPECT_EQ(mainFormSettings()["Top"], "300");
    EXPECT_EQ(mainFormSettings()["Left"], "1005");   // 1000 twips is 66.7 pixels, kept as 67
}

TEST_F(ProgramOnDisplay, UnattendedAMissingConditionFileWaitsOnNoBox)
{
    startProgram("nosuch /X");
    const int status = waitFor(m_program, 200);
    ASSERT_GE(status, 0) << "the program still runs: a box waits for an answer";
    m_program = 0;
    EXPECT_EQ(status, 2);
    EXPECT_THAT(readFile(dir / "stderr.txt"),
                ::testing::HasSubstr("The condition file " + program + "/nosuch.twc does not exist. Nothing was run."));
}

TEST_F(ProgramOnDisplay, UnattendedTheSameFolderTwiceEndsAsWithoutADisplay)
{
    makeFolder(dir / "m");
    writeFile(program + "/same.twc", "DriveA=" + dir / "m" + "\r\nDriveB=" + dir / "m" + "\r\nTimer=no\r\n");
    startProgram("same /X");
    const int status = waitFor(m_program, 200);
    ASSERT_GE(status, 0) << "the program still runs: a box waits for an answer";
    m_program = 0;
    EXPECT_EQ(status, 2);
    EXPECT_THAT(readFile(dir / "stderr.txt"), ::testing::HasSubstr("Can't do it.  Check your setting file!"));
}

TEST_F(ProgramOnDisplay, AnInterruptAnswersTheQuestionThatWaitsWithItsSafeAnswer)
{
    // A logout while the run started from the command line asks whether to copy.
    makeFolder(dir / "m");
    makeFolder(dir / "b");
    writeFile(dir / "m/a.txt", "a");
    writeFile(program + "/daily.twc", "DriveA=" + dir / "m" + "\r\nDriveB=" + dir / "b" + "\r\nTimer=no\r\n");
    startProgram("daily");
    ASSERT_TRUE(waitForMainWindow()) << "the question did not come up";
    const int status = endProgram();
    ASSERT_GE(status, 0) << "the program still waits on the question";
    EXPECT_EQ(status, 2);
    EXPECT_FALSE(entryExists(dir / "b/a.txt"));
}

} // namespace
} // namespace tarn::test

#endif
