/*
 * A map and a few public fields stand in for the settings file: a test seeds or reads them
 * directly and decides how a sync ends.
 */
#pragma once

#include "platform/settings_store.h"

#include <functional>
#include <map>
#include <string>

namespace tarn::test {

// A settings store held in memory.
class MemorySettings final : public SettingsStore {
public:
    std::string read(std::string_view section, std::string_view key, std::string_view fallback) override
    {
        // Section and key are joined by a slash, so section "A" and key "B" are found under "A/B".
        const auto found = values.find(std::string(section) + "/" + std::string(key));
        return found == values.end() ? std::string(fallback) : found->second;
    }
    void write(std::string_view section, std::string_view key, std::string_view value) override
    {
        values[std::string(section) + "/" + std::string(key)] = std::string(value);
    }
    bool sync() override
    {
        ++syncs;
        // Runs after the count and before the result is read, so the hook may still change
        // syncSucceeds for this very call.
        if (onSync)
            onSync();
        return syncSucceeds;
    }

    std::map<std::string, std::string> values;
    int syncs = 0;
    bool syncSucceeds = true;
    std::function<void()> onSync;
};

} // namespace tarn::test
