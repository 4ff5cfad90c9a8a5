#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// The help file is plain UTF-8 text. A topic begins with its heading: a line of its own that
// the next line underlines with "=" signs only (three or more). Everything up to the next
// heading belongs to the topic.
struct HelpTopic {
    std::string title;
    int line = 0;       // of the heading, counting from 0; CR LF and LF lines both count once
    int endLine = 0;    // the first line after the topic
};

[[nodiscard]] std::vector<HelpTopic> helpTopics(std::string_view text);

} // namespace tarn
