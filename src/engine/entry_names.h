#pragma once

#include "platform/file_system.h"
#include "platform/platform_version.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarn {

// The text of a fixed-length name field up to its first NUL.
[[nodiscard]] std::string_view NameBeforeNul(std::string_view field);

// True where a "?" in a name marks a character that the Windows code page lost. On Linux "?" is
// an ordinary character of a name and nothing is skipped for it.
[[nodiscard]] bool hasLostCharacter(std::string_view path, PlatformFamily platform);

// The folder of an entry path that ends with "/" and the name; "/" for an entry of the root.
[[nodiscard]] std::string folderOfEntry(const std::string& entryPath, std::string_view name);

// The two paths a walk starts from, in buffers with room for deep trees: each level appends its
// entry's name and cuts it off again, so that no entry allocates a path of its own.
struct WalkPaths {
    WalkPaths(const std::string& masterFolder, const std::string& backupFolder);
    std::string master;
    std::string backup;
};

// The names of one master folder and of its backup folder, for telling which backup entry stands
// for which master entry when "Match case" is off: a backup name and a master name that differ
// only in letter case (ASCII letters) stand for each other when neither side holds the other's
// exact spelling and each is the only such name of those letters on its side. Where a folder
// holds more than one (possible only on volumes that keep case), no guess is made: each name
// stands only for its own spelling, so the backup ends up equal to the master name by name.
class CaseTwins {
public:
    void setMasterNames(const std::vector<std::string>& names);
    void setBackupNames(const std::vector<std::string>& names);
    [[nodiscard]] bool hasMasterNames() const { return m_master.loaded; }
    [[nodiscard]] bool hasBackupNames() const { return m_backup.loaded; }

    // The exact spelling among the master names, which must have been set.
    [[nodiscard]] bool masterHas(std::string_view name) const;

    // The other side's name that the name stands for when it is spelled otherwise; empty when
    // there is none (or the other side holds the exact spelling). Both sides must have been set.
    [[nodiscard]] std::optional<std::string> masterTwinOf(std::string_view backupName) const;
    [[nodiscard]] std::optional<std::string> backupTwinOf(std::string_view masterName) const;

private:
    struct Side {
        bool loaded = false;
        std::unordered_set<std::string> exact;
        std::unordered_multimap<std::string, std::string> byCapitals;
    };
    static void fill(Side& side, const std::vector<std::string>& names);
    static std::optional<std::string> twinIn(const Side& own, const Side& other, std::string_view name);

    Side m_master;
    Side m_backup;
};

// The names of a folder that the walks take (neither passed over nor the program's own
// temporaries), in the order of the listing. Fails as the listing does.
[[nodiscard]] Result<std::vector<std::string>> walkedNames(ConfinedTree& fs, const std::string& folder);

// The text of the Error line for a master entry that a backup volume ignoring letter case cannot
// keep beside another master entry of the same letters, which it keeps under that name.
[[nodiscard]] std::string caseClashText(std::string_view backupPath, std::string_view masterPath,
                                        std::string_view keptMasterPath);

} // namespace tarn
