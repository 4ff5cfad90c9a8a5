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
// without a home folder, TarnWk32.ini in the program folder, which standard error is told once),
// read when the store is made. Writes reach the disk when the store is destroyed or synced: the
// file is written whole under another name and renamed over the old one, under the lock of
// TarnWk32.ini.lck beside it, with only the keys this store changed put into the file as it then
// is. A link in the file's place is read and never written through; a FIFO or a device is
// neither read nor written. Both are told on standard error.
class IniSettingsStore final : public SettingsStore {
public:
    IniSettingsStore();
    ~IniSettingsStore() override;
    IniSettingsStore(const IniSettingsStore&) = delete;
    IniSettingsStore& operator=(const IniSettingsStore&) = delete;

    [[nodiscard]] std::string read(std::string_view section, std::string_view key,
                                   std::string_view fallback) override;
    void write(std::string_view section, std::string_view key, std::string_view value) override;
    // Whether the file now holds what was written (false: it could not be written or read, or is
    // not a file), its new name on the disk too. The changes not saved are kept for the next try.
    bool sync() override;
    // Whether writes wait that a sync could not save (none where the place is not a file's, which
    // the store told when it was made).
    [[nodiscard]] bool hasUnsavedWrites() const;

private:
    struct Store;
    Store* m_store;
};

} // namespace tarn
