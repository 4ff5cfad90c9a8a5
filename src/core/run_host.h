#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

inline constexpr const char* kProgramTitle = "Tarnwick 32";
inline constexpr const char* kErrorTitle = "Error";

enum class MessageIcon : std::uint8_t {
    None,
    Critical,
    Exclamation,
    Question,
    Information,
};

enum class MessageButtons : std::uint8_t {
    Ok,
    OkCancel,
    YesNo,
};

enum class MessageAnswer : std::uint8_t {
    Ok,
    Cancel,
    Yes,
    No,
};

struct Message {
    std::string text;       // lines broken by a single "\n"
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    std::string title = kProgramTitle;
    MessageAnswer defaultAnswer = MessageAnswer::Ok;
};

enum class PhaseColour : std::uint8_t {
    Blue,
    Red,
    Plain,
};

// The answer a question takes when nobody can answer it: Cancel or No, so no run and no removal.
[[nodiscard]] constexpr MessageAnswer safeAnswer(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return MessageAnswer::Ok;
    case MessageButtons::OkCancel:
        return MessageAnswer::Cancel;
    case MessageButtons::YesNo:
        return MessageAnswer::No;
    }
    return MessageAnswer::Cancel;
}

// Everything a run tells or asks the user, and the windows it drives. The application
// implements it with its windows, an unattended run on standard error, tests with a recorder.
class RunHost {
public:
    virtual ~RunHost() = default;

    // Shows a message box and waits for its answer. A host that nobody can answer gives the
    // safe answer (Cancel or No).
    virtual MessageAnswer showMessage(const Message& message) = 0;

    // The progress window.
    virtual void showProgressWindow() = 0;
    virtual void setStopButtonVisible(bool visible) = 0;
    virtual void setProgressPaths(const std::string& text) = 0;
    virtual void setPhase(const std::string& text, PhaseColour colour) = 0;
    virtual void setProgressBarVisible(bool visible) = 0;
    virtual void setProgressBar(std::int64_t value, std::int64_t maximum) = 0;
    virtual void setEstimateCaptionVisible(bool visible) = 0;
    virtual void setEstimate(const std::string& text) = 0;
    // Closes the progress window once the run that showed it is over; the next run shows it
    // afresh. A host without one has nothing to close.
    virtual void unloadProgressWindow() {}

    // The main window.
    virtual void setMainWindowEnabled(bool enabled) = 0;
    virtual void setBusyPointer(bool busy) = 0;
    // After an attended run: show the main window unless minimised, refresh the folder lists and
    // the drive labels.
    virtual void refreshAfterRun() = 0;

    // Lets pending window events run (repaints, the Stop button). A walk calls it at every entry;
    // the host may let them run only every few milliseconds, so a caller reads the stop flag
    // itself after each call.
    virtual void processEvents() = 0;

    // Lets about a second pass while window events keep running: how a waiting run looks
    // again later. A host that keeps no time of its own (the tests' recorder, whose clock a test
    // moves) only lets the events run.
    virtual void pauseOneSecond() { processEvents(); }

    // Tells whoever watches the run something that needs no answer and must not hold the run
    // up: that it waits for the report, that its report could not be written. The program writes
    // it to standard error, even with windows; a host whose messages never wait may show it as
    // one.
    virtual void notice(const std::string& text)
    {
        Message message;
        message.text = text;
        message.icon = MessageIcon::Information;
        (void)showMessage(message);
    }

    // Asks the program to end in order once the run has returned.
    virtual void endProgram() = 0;

    // Opens a file with the desktop's associated program without waiting on it; false when
    // nothing could be started.
    virtual bool openWithAssociatedProgram(const std::string& path) = 0;

    // Starts a program with an argument list, never through a shell, without waiting on it;
    // false when it could not be started.
    virtual bool startProgram(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& workingFolder) = 0;
};

// A host without windows: nothing is shown, enabled or started. What such a host does with the
// messages, the yields and the notices is its own.
class WindowlessRunHost : public RunHost {
public:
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
    void endProgram() override {}
    bool openWithAssociatedProgram(const std::string&) override { return false; }
    bool startProgram(const std::string&, const std::vector<std::string>&, const std::string&) override
    {
        return false;
    }
};

} // namespace tarn
