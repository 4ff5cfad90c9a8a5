#pragma once

#include "platform/settings_store.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// One key written to a settings store, to be saved by another.
struct SettingWrite {
    std::string section;
    std::string key;
    std::string value;

    friend bool operator==(const SettingWrite&, const SettingWrite&) = default;
};

// The texts of a settings file as QSettings itself writes it (sections of escaped keys, values
// plain, quoted or with the simple escapes), by their whole key ("Section/Key"); nothing when
// the text holds anything else (a comment, a list, a typed value, an escape by number, a line
// QSettings would read another way, a key given twice). Then only QSettings can be trusted to
// read the file as the windows do.
[[nodiscard]] std::optional<std::map<std::string, std::string>> plainSettingsTexts(std::string_view text);

// Whether QSettings keeps these bytes as they are: UTF-8 with nothing a decoder would replace.
[[nodiscard]] bool isWellFormedUtf8(std::string_view text);

// The whole key QSettings makes of a section and a key: slashes divide, empty parts are dropped.
[[nodiscard]] std::string wholeSettingsKey(std::string_view section, std::string_view key);

// The settings file read once without Qt, for a run that must not load it. Writes are kept, in
// order, for the store that saves them; a later read sees them.
class PlainSettingsFile final : public SettingsStore {
public:
    // The store of settingsFilePath(); nothing when the file is not a plain one (above), cannot
    // be read, is a link or not a file, or lies in a place the user must be told of.
    [[nodiscard]] static std::optional<PlainSettingsFile> open();
    explicit PlainSettingsFile(std::map<std::string, std::string> texts) : m_texts(std::move(texts)) {}

    [[nodiscard]] std::string read(std::string_view section, std::string_view key,
                                   std::string_view fallback) override;
    void write(std::string_view section, std::string_view key, std::string_view value) override;
    // The writes not saved yet.
    [[nodiscard]] const std::vector<SettingWrite>& writes() const { return m_writes; }
    // Hands the writes not saved yet to `saver` (set by the program) and forgets them once saved.
    bool sync() override;
    std::function<bool(const std::vector<SettingWrite>&)> saver;

private:
    std::map<std::string, std::string> m_texts;
    std::vector<SettingWrite> m_writes;
};

} // namespace tarn
