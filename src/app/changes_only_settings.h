#pragma once

#include "platform/settings_store.h"

#include <string>
#include <string_view>

namespace tarn {

// A settings store that passes on only the writes that change something: a key written with
// the text it already holds is left alone, so that a run which leaves every setting as it found
// it (an unattended run repeated every night) rewrites no settings file. A key that is missing is
// always written, whatever its text.
class ChangesOnlySettings final : public SettingsStore {
public:
    explicit ChangesOnlySettings(SettingsStore& store) : m_store(store) {}

    [[nodiscard]] std::string read(std::string_view section, std::string_view key,
                                   std::string_view fallback) override;
    void write(std::string_view section, std::string_view key, std::string_view value) override;
    bool sync() override { return m_store.sync(); }

private:
    SettingsStore& m_store;
};

} // namespace tarn
