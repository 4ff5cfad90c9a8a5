#pragma once

#include "core/run_host.h"

#include <functional>
#include <string>

namespace tarn {

// Nobody can answer: the exact text goes to standard error and a question takes its safe
// answer (Cancel or No), which is said after it.
MessageAnswer tellOnStandardError(const Message& message);

// A notice on standard error, under the program's title.
void noticeOnStandardError(const std::string& text);

// The host of a run that no window watches: its messages on standard error, nothing shown,
// nothing started. A run yields to it at every entry, which is where an interrupt is seen.
class StandardErrorConsole final : public WindowlessRunHost {
public:
    MessageAnswer showMessage(const Message& message) override { return tellOnStandardError(message); }
    void processEvents() override;
    void pauseOneSecond() override;
    void notice(const std::string& text) override { noticeOnStandardError(text); }

    // Runs at every yield, so that an interrupt stops the run at its next entry.
    std::function<void()> onInterruptCheck;
};

} // namespace tarn
