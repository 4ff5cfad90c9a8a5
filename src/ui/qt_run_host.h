#pragma once

#include "core/run_host.h"
#include "progress/event_pace.h"
#include "progress/ticking_clock.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace tarn {

class Process;
class SettingsStore;

// How messages reach the user: message boxes on a display, standard error without one, a
// script in tests.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual MessageAnswer present(const Message& message) = 0;
    // True when every message also goes to standard error.
    [[nodiscard]] virtual bool saysOnStandardError() const { return true; }
};

// Message boxes with the given icon, buttons, default and title.
class DialogPresenter final : public MessagePresenter {
public:
    MessageAnswer present(const Message& message) override;
    [[nodiscard]] bool saysOnStandardError() const override { return false; }
};

// Nobody can answer: the exact text goes to standard error and every question takes its safe
// answer (Cancel or No).
class StandardErrorPresenter final : public MessagePresenter {
public:
    MessageAnswer present(const Message& message) override;
};

// No one is there to answer, but a display may be ("/X" from a scheduler with DISPLAY set):
// every message goes to standard error as it would without a display, each question takes its
// safe answer, and where a window can be shown the message stays up in a box that waits for no
// one.
class UnattendedPresenter final : public MessagePresenter {
public:
    UnattendedPresenter();
    ~UnattendedPresenter() override;
    UnattendedPresenter(const UnattendedPresenter&) = delete;
    UnattendedPresenter& operator=(const UnattendedPresenter&) = delete;
    MessageAnswer present(const Message& message) override;

private:
    // The boxes still up; those the user closed are gone already.
    std::vector<QPointer<QMessageBox>> m_boxes;
};

// The run's host over the real windows: the progress window Process, the main window (reached
// through the callbacks it registers), the application's event loop.
class QtRunHost final : public RunHost {
public:
    QtRunHost(SettingsStore& settings, MessagePresenter& presenter);
    ~QtRunHost() override;

    MessageAnswer showMessage(const Message& message) override;
    void showProgressWindow() override;
    void setStopButtonVisible(bool visible) override;
    void setProgressPaths(const std::string& text) override;
    void setPhase(const std::string& text, PhaseColour colour) override;
    void setProgressBarVisible(bool visible) override;
    void setProgressBar(std::int64_t value, std::int64_t maximum) override;
    void setEstimateCaptionVisible(bool visible) override;
    void setEstimate(const std::string& text) override;
    void setMainWindowEnabled(bool enabled) override;
    void setBusyPointer(bool busy) override;
    void refreshAfterRun() override;
    void processEvents() override;
    void pauseOneSecond() override;
    void notice(const std::string& text) override;
    void endProgram() override;
    bool openWithAssociatedProgram(const std::string& path) override;
    bool startProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingFolder) override;
    // How long a program handed a file is watched for its failure (see handOverToProgram).
    void setHandOverWait(int milliseconds) { m_handOverWaitMs = milliseconds; }
    // Tests replace the launcher so that nothing is started.
    std::function<bool(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& workingFolder)>
        launcher;

    // Unloads the progress window (its place is remembered); the next run loads it afresh.
    void unloadProgressWindow() override;
    [[nodiscard]] Process* progressWindow() const { return m_process.get(); }
    [[nodiscard]] bool endRequested() const { return m_endRequested; }
    void setPresenter(MessagePresenter& presenter) { m_presenter = &presenter; }
    // The last message shown since the mark that did not go to standard error: a refusal a
    // box showed, for the line an unattended run ends with.
    void markMessages() { m_lastUnsaid.clear(); }
    [[nodiscard]] const std::string& lastUnsaidMessage() const { return m_lastUnsaid; }
    // The flag the progress window's Stop button sets: the job's StopRequested.
    void setStopFlag(bool* stopRequested) { m_stopRequested = stopRequested; }
    // The clock that paces the window's events during a run; tests give one that they move.
    void setEventClock(MillisecondClock& clock) { m_eventPace.setClock(clock); }

    std::function<void(bool)> onMainWindowEnabled;
    std::function<void()> onRefreshAfterRun;
    std::function<void()> onEndProgram;
    // Runs with every yield of a run, events due or not, so that an interrupt stops it at the
    // next entry.
    std::function<void()> onInterruptCheck;

private:
    SettingsStore& m_settings;
    bool* m_stopRequested = nullptr;
    bool m_unusedStop = false;
    MessagePresenter* m_presenter;
    std::unique_ptr<Process> m_process;
    TickingClock m_tickingClock;
    EventPace m_eventPace{m_tickingClock};
    bool m_busy = false;
    bool m_endRequested = false;
    std::string m_lastUnsaid;
    // The desktop's opener hands the file on and ends within a second or two; one that is
    // still at work after this has taken the file.
    int m_handOverWaitMs = 3000;
};

} // namespace tarn
