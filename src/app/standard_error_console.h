#pragma once

#include "job/run_host.h"

#include <functional>
#include <string>
#include <vector>

namespace tarn {

// Nobody can answer: the exact text goes to standard error and a question takes its safe
// answer (Cancel or No), which is said after it.
MessageAnswer tellOnStandardError(const Message& message);

// A notice on standard error, under the program's title.
void noticeOnStandardError(const std::string& text);

// The host of a run that no window watches: its messages on standard error, nothing shown,
// nothing started. A run yields to it at every entry, which is where an interrupt is seen.
class StandardErrorConsole final : public RunHost {
  public:
    MessageAnswer showMessage(const Message& message) override { return tellOnStandardError(message); }
    void showProgressWindow() override {}
    void setStopButtonVisible(bool) override {}
    void setProgressPaths(const std::string&) override {}
    void setPhase(const std::string&, PhaseColour) override {}
    void setProgressBarVisible(bool) override {}
    void setProgressBar(std::int64_t, std::int64_t) override {}
    void setEstimateCaptionVisible(bool) override {}
    void setEstimate(const std::string&) override {}
    void setMainWindowEnabled(bool) override {}
    void setBusyPointer(bool) override {}
    void refreshAfterRun() override {}
    void processEvents() override;
    void pauseOneSecond() override;
    void notice(const std::string& text) override { noticeOnStandardError(text); }
    void endProgram() override {}
    bool openWithAssociatedProgram(const std::string&) override { return false; }
    bool startProgram(const std::string&, const std::vector<std::string>&, const std::string&) override
    {
        return false;
    }

    // Runs at every yield, so that an interrupt stops the run at its next entry.
    std::function<void()> onInterruptCheck;
};

} // namespace tarn
