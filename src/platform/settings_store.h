#pragma once

#include <string>
#include <string_view>

namespace tarn {

// The per-user settings store of the application "TarnWk32": sections of keys holding texts.
// Kept as an INI file at the per-user configuration place; numbers are stored as their text.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    [[nodiscard]] virtual std::string read(std::string_view section, std::string_view key,
                                           std::string_view fallback) = 0;
    virtual void write(std::string_view section, std::string_view key, std::string_view value) = 0;
    // Puts what was written so far on the disk now, rather than when the program ends; false
    // when it could not be saved. A store that keeps nothing on the disk has nothing to do.
    virtual bool sync() { return true; }
};

// The real store, in the file settingsFilePath() names ($XDG_CONFIG_HOME/TarnWk32/TarnWk32.ini;
// without a home folder, TarnWk32.ini in the program folder, which standard error is told once).
// Writes reach the disk when the store is destroyed or synced.
class IniSettingsStore final : public SettingsStore {
public:
    IniSettingsStore();
    ~IniSettingsStore() override;
    IniSettingsStore(const IniSettingsStore&) = delete;
    IniSettingsStore& operator=(const IniSettingsStore&) = delete;

    [[nodiscard]] std::string read(std::string_view section, std::string_view key,
                                   std::string_view fallback) override;
    void write(std::string_view section, std::string_view key, std::string_view value) override;
    // Whether the file now holds what was written (false: it could not be written or read), its
    // new name on the disk too.
    bool sync() override;

private:
    struct Store;
    Store* m_store;
};

} // namespace tarn
