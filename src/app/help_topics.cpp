/*
 * Finds the help text's topics in one pass: linesOf cuts it into lines, and helpTopics judges each
 * line together with the next, closing a topic when another heading turns up.
 */
#include "app/help_topics.h"

namespace tarn {

namespace {

// The views point into text, which must outlive them; a final newline adds no empty last line.
std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool isUnderline(std::string_view line)
{
    while (!line.empty() && line.back() == ' ')
        line.remove_suffix(1);
    return line.size() >= 3 && line.find_first_not_of('=') == std::string_view::npos;
}

std::string_view trimmed(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

} // namespace

std::vector<HelpTopic> helpTopics(std::string_view text)
{
    const std::vector<std::string_view> lines = linesOf(text);
    std::vector<HelpTopic> topics;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string_view title = trimmed(lines[i]);
        // A heading's underline is no title itself, even with another row of equals signs below
        // it.
        if (title.empty() || isUnderline(lines[i]) || !isUnderline(lines[i + 1]))
            continue;
        if (!topics.empty())
            topics.back().endLine = static_cast<int>(i);
        topics.push_back(HelpTopic{std::string(title), static_cast<int>(i), 0});
    }
    if (!topics.empty())
        topics.back().endLine = static_cast<int>(lines.size());
    return topics;
}

} // namespace tarn
