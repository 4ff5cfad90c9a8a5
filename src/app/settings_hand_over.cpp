/*
 * Flattens a list of setting writes into one text and rebuilds the list from it, so both functions
 * must keep to three NUL-ended fields for each write, in the same order.
 */
#include "app/settings_hand_over.h"

namespace tarn {

std::string settingWritesText(const std::vector<SettingWrite>& writes)
{
    std::string text;
    for (const SettingWrite& write : writes) {
        for (const std::string* field : {&write.section, &write.key, &write.value}) {
            text += *field;
            text += '\0';
        }
    }
    return text;
}

std::vector<SettingWrite> settingWritesFrom(std::string_view text)
{
    std::vector<std::string> fields;
    for (std::size_t end = text.find('\0'); end != std::string_view::npos; end = text.find('\0')) {
        fields.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    std::vector<SettingWrite> writes;
    // Seven fields give two writes, since at 6 the sum 9 exceeds 7.
    for (std::size_t at = 0; at + 3 <= fields.size(); at += 3)
        writes.push_back({fields[at], fields[at + 1], fields[at + 2]});
    return writes;
}

} // namespace tarn
