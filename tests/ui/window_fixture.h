#pragma once

#include "core/job.h"
#include "core/program.h"
#include "platform/posix_file_system.h"
#include "support/fault_injecting_file_system.h"
#include "support/fixed_clock.h"
#include "support/memory_settings.h"
#include "support/temp_tree.h"
#include "ui/qt_run_host.h"
#include "ui/tarnwk_window.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarn::test {

// Records every message and answers from a script; questions left unscripted get the safe answer.
class ScriptedPresenter final : public MessagePresenter {
public:
    std::vector<Message> messages;
    std::deque<MessageAnswer> answers;
    // Runs while the message is up, as a modal box would let events run.
    std::function<void()> whileShown;
    MessageAnswer present(const Message& message) override
    {
        messages.push_back(message);
        if (whileShown)
            whileShown();
        if (answers.empty())
            return safeAnswer(message.buttons);
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// The main window over a real temporary tree, with its program folder app/, the real POSIX
// layer behind the fault wrapper, remembered settings in memory and a clock that stands still.
class WindowFixture : public ::testing::Test {
protected:
    WindowFixture();
    ~WindowFixture() override;

    // Creates the window and runs its start-up with the command line.
    void start(const std::string& commandLine = {});
    // Writes a condition file into the program folder (lines joined with CR LF).
    void writeConditions(const std::string& name, const std::vector<std::string>& lines);

    TempDir dir;
    std::string master = dir / "master";
    std::string backup = dir / "backup";
    std::string app = dir / "app";
    PosixFileSystem posix;
    FaultInjectingFileSystem fs{posix};
    FixedClock clock{1'700'000'000};   // 2023-11-15 07:13:20 in Tokyo
    MemorySettings settings;
    ScriptedPresenter presenter;
    QtRunHost host{settings, presenter};
    Program program{fs, host, clock};
    Job job;
    std::unique_ptr<TarnWk> window;
};

} // namespace tarn::test
