#pragma once

#include "platform/settings_store.h"

#include <string>
#include <string_view>

namespace tarn {

// A settings store for a run without a display: the windows' places it is given are measured
// against a made-up screen, and are not written over the places the user's screen gave. Every
// other setting passes through.
class PlacesKeptSettings final : public SettingsStore {
public:
    explicit PlacesKeptSettings(SettingsStore& store) : m_store(store) {}

    [[nodiscard]] std::string read(std::string_view section, std::string_view key,
                                   std::string_view fallback) override
    {
        return m_store.read(section, key, fallback);
    }
    void write(std::string_view section, std::string_view key, std::string_view value) override;
    bool sync() override { return m_store.sync(); }

private:
    SettingsStore& m_store;
};

} // namespace tarn
