/*
 * Reports a run on standard error, answers its questions itself and turns signals into a stop
 * request. The signal handler only sets a flag; processEvents carries it to the job, so an
 * interrupt reaches the run at the next such call.
 */
#include "app/console_host.h"

#include <iostream>

namespace tarn {

namespace {

// Stays set once raised, so a signal that arrives before setStopFlag still takes effect
// afterwards.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int)
{
    interrupted = 1;
}

MessageAnswer safeAnswer(MessageButtons buttons)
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

} // namespace

ConsoleHost::ConsoleHost()
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    // A file-size limit must fail the one copy, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // A write to a closed pipe then fails with an error instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
}

MessageAnswer ConsoleHost::showMessage(const Message& message)
{
    const MessageAnswer answer = safeAnswer(message.buttons);
    std::cerr << message.title << ": " << message.text << '\n';
    if (message.buttons != MessageButtons::Ok)
        std::cerr << "  (nobody can answer here: "
                  << (answer == MessageAnswer::No ? "No" : "Cancel") << ")\n";
    return answer;
}

void ConsoleHost::setPhase(const std::string& text, PhaseColour)
{
    std::cerr << text << '\n';
}

void ConsoleHost::processEvents()
{
    if (interrupted != 0 && m_stopRequested != nullptr)
        *m_stopRequested = -1;
}

} // namespace tarn
