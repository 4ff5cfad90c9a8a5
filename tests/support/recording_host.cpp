/*
 * Holds the parts of the recording host that do more than store a value: scripted answers, the
 * event count and the message texts.
 */
#include "support/recording_host.h"

namespace tarn::test {

MessageAnswer RecordingHost::showMessage(const Message& message)
{
    messages.push_back(message);
    // Each message uses up one answer, whatever its buttons, so the script must line up with all
    // messages shown.
    if (!answers.empty()) {
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return safeAnswer(message.buttons);
}

void RecordingHost::processEvents()
{
    // Counts before calling, so the first callback receives 1.
    ++eventsProcessed;
    if (onProcessEvents)
        onProcessEvents(eventsProcessed);
}

std::vector<std::string> RecordingHost::messageTexts() const
{
    std::vector<std::string> texts;
    for (const Message& message : messages)
        texts.push_back(message.text);
    return texts;
}

} // namespace tarn::test
