/*
 * Serves a run without a display: messages become lines on standard error, questions are answered
 * by safeAnswer, and both yielding and pausing lead to the interrupt check.
 */
#include "app/standard_error_console.h"

#include <time.h>

#include <iostream>

namespace tarn {

MessageAnswer tellOnStandardError(const Message& message)
{
    const MessageAnswer answer = safeAnswer(message.buttons);
    std::cerr << message.title << ": " << message.text << '\n';
    // An Ok message asks nothing, so no answer is reported for it.
    if (message.buttons != MessageButtons::Ok)
        std::cerr << "  (no display to ask on: " << (answer == MessageAnswer::No ? "No" : "Cancel") << ")\n";
    std::cerr.flush();
    return answer;
}

void noticeOnStandardError(const std::string& text)
{
    std::cerr << kProgramTitle << ": " << text << '\n';
    std::cerr.flush();
}

void StandardErrorConsole::processEvents()
{
    // Calling an empty std::function would throw.
    if (onInterruptCheck)
        onInterruptCheck();
}

void StandardErrorConsole::pauseOneSecond()
{
    // A signal ends the sleep early, and is seen at once.
    const timespec second{1, 0};
    (void)::nanosleep(&second, nullptr);
    processEvents();
}

} // namespace tarn
