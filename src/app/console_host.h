#pragma once

#include "job/run_host.h"

#include <csignal>

namespace tarn {

// The host of a run without windows: every message goes to standard error with its exact text,
// every question takes its safe answer (Cancel or No), and an interrupt (Ctrl+C, SIGTERM) acts
// as the Stop button.
class ConsoleHost final : public RunHost {
public:
    ConsoleHost();
    // The flag an interrupt sets: the job's StopRequested.
    void setStopFlag(std::int16_t* stopRequested) { m_stopRequested = stopRequested; }

    MessageAnswer showMessage(const Message& message) override;
    void showProgressWindow() override {}
    void setStopButtonVisible(bool) override {}
    void setProgressPaths(const std::string&) override {}
    void setPhase(const std::string& text, PhaseColour) override;
    void setProgressBarVisible(bool) override {}
    void setProgressBar(std::int64_t, std::int64_t) override {}
    void setEstimateCaptionVisible(bool) override {}
    void setEstimate(const std::string&) override {}
    void setMainWindowEnabled(bool) override {}
    void setBusyPointer(bool) override {}
    void refreshAfterRun() override {}
    void processEvents() override;
    void endProgram() override { m_endRequested = true; }

    [[nodiscard]] bool endRequested() const { return m_endRequested; }

private:
    std::int16_t* m_stopRequested = nullptr;
    bool m_endRequested = false;
};

} // namespace tarn
