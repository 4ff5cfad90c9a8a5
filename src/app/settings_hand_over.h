#pragma once

#include "platform/plain_settings_file.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// A run done without the windows reads the settings file without Qt, but leaves saving what it
// changed to the windows program, whose store writes the file as every other start does: it is
// started with this option and reads the writes on its standard input.
inline constexpr const char* kSaveSettingsOption = "--save-settings-from-standard-input";

// The writes as that input: section, key and value of each, each ended by a NUL.
[[nodiscard]] std::string settingWritesText(const std::vector<SettingWrite>& writes);

// The writes read back from that input; an incomplete last one is dropped.
[[nodiscard]] std::vector<SettingWrite> settingWritesFrom(std::string_view text);

} // namespace tarn
