/*
 * Turns what a run asks of its host into public fields that a test reads afterwards. Phases,
 * notices, opened paths and started programs pile up in order, while the bar, estimate, pointer
 * and visibility fields hold the latest value alone. The answers and the two success flags go the
 * other way: the test sets them beforehand and the run gets them as replies.
 */
#pragma once

#include "core/run_host.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tarn::test {

// A host that records what a run shows and answers questions from a script. A question with no
// scripted answer gets the safe answer (Cancel or No).
class RecordingHost : public RunHost {
public:
    std::vector<Message> messages;
    std::vector<std::string> notices;   // what a run tells without asking (standard error)
    std::deque<MessageAnswer> answers;
    std::vector<std::string> phases;
    std::string progressPaths;
    std::string estimate;
    std::int64_t barValue = 0;
    std::int64_t barMaximum = 0;
    bool barVisible = false;
    bool stopVisible = false;
    bool estimateCaptionVisible = false;
    // A run that disables the window and enables it again leaves the same value as one that never
    // touched it.
    bool mainWindowEnabled = true;
    bool busy = false;
    int progressWindowShown = 0;
    int refreshes = 0;
    int eventsProcessed = 0;
    bool endRequested = false;
    // Runs at each processEvents(), with the count so far: a test presses Stop from here.
    std::function<void(int)> onProcessEvents;

    MessageAnswer showMessage(const Message& message) override;
    // Counted rather than flagged, so a window shown twice can be told from one shown once.
    void showProgressWindow() override { ++progressWindowShown; }
    void setStopButtonVisible(bool visible) override { stopVisible = visible; }
    void setProgressPaths(const std::string& text) override { progressPaths = text; }
    // The colour is dropped: a test can check the order and wording of the phases, not how they
    // looked.
    void setPhase(const std::string& text, PhaseColour) override { phases.push_back(text); }
    void setProgressBarVisible(bool visible) override { barVisible = visible; }
    void setProgressBar(std::int64_t value, std::int64_t maximum) override
    {
        barValue = value;
        barMaximum = maximum;
    }
    void setEstimateCaptionVisible(bool visible) override { estimateCaptionVisible = visible; }
    void setEstimate(const std::string& text) override { estimate = text; }
    void setMainWindowEnabled(bool enabled) override { mainWindowEnabled = enabled; }
    void setBusyPointer(bool isBusy) override { busy = isBusy; }
    void refreshAfterRun() override { ++refreshes; }
    void processEvents() override;
    // Notes the request and returns, so the test process goes on and can check what the run did
    // around it.
    void endProgram() override { endRequested = true; }
    void notice(const std::string& text) override { notices.push_back(text); }
    bool openWithAssociatedProgram(const std::string& path) override
    {
        // Recorded before the reply, so a path is listed even when openSucceeds is false.
        opened.push_back(path);
        return openSucceeds;
    }
    bool startProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingFolder) override
    {
        started.push_back(StartedProgram{program, arguments, workingFolder});
        return startSucceeds;
    }

    // The arguments stay separate items, so one argument with a space in it differs from two
    // arguments.
    struct StartedProgram {
        std::string program;
        std::vector<std::string> arguments;
        std::string workingFolder;
    };
    std::vector<std::string> opened;
    std::vector<StartedProgram> started;
    bool openSucceeds = true;
    bool startSucceeds = true;

    [[nodiscard]] std::vector<std::string> messageTexts() const;
};

} // namespace tarn::test
