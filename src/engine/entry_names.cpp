/*
 * Cuts and checks entry names and paths, and pairs master and backup names that differ only in
 * letter case. For the pairing, each side's listing is kept both as exact spellings and grouped by
 * capitals, and the two twin lookups run one test with the sides swapped. Both sides have to be
 * filled before a lookup, because a name counts as unmatched only while the other side lacks its
 * exact spelling.
 */
#include "engine/entry_names.h"

#include "core/path_text.h"
#include "platform/folder_walker.h"

namespace tarn {

std::string_view NameBeforeNul(std::string_view field)
{
    const std::size_t end = field.find('\0');
    return end == std::string_view::npos ? field : field.substr(0, end);
}

std::string folderOfEntry(const std::string& entryPath, std::string_view name)
{
    // The extra 1 is the separator: "/a/b" with "b" keeps 2 characters, "/a", while "/b" keeps
    // none and gives the root. The size check stops the unsigned subtraction from wrapping.
    const std::size_t length = entryPath.size() > name.size() ? entryPath.size() - name.size() - 1 : 0;
    return length == 0 ? std::string(1, kSeparator) : entryPath.substr(0, length);
}

WalkPaths::WalkPaths(const std::string& masterFolder, const std::string& backupFolder)
    : master(masterFolder), backup(backupFolder)
{
    master.reserve(4096);
    backup.reserve(4096);
}

bool hasLostCharacter(std::string_view path, PlatformFamily platform)
{
    switch (platform) {
    case PlatformFamily::Windows95:
    case PlatformFamily::WindowsNT:
        return path.find('?') != std::string_view::npos;
    case PlatformFamily::Linux:
        return false;
    }
    return false;
}

void CaseTwins::fill(Side& side, const std::vector<std::string>& names)
{
    // Starts afresh, so a second listing replaces the first instead of adding to it.
    side = Side{};
    side.loaded = true;
    for (const std::string& name : names) {
        side.exact.insert(name);
        side.byCapitals.emplace(upperAscii(name), name);
    }
}

void CaseTwins::setMasterNames(const std::vector<std::string>& names)
{
    fill(m_master, names);
}

void CaseTwins::setBackupNames(const std::vector<std::string>& names)
{
    fill(m_backup, names);
}

bool CaseTwins::masterHas(std::string_view name) const
{
    return m_master.exact.contains(std::string(name));
}

// With "A.txt" on one side and "a.txt" on the other, each is the other's twin. If the other side
// also holds an unmatched "A.TXT", the choice is ambiguous and there is no twin.
std::optional<std::string> CaseTwins::twinIn(const Side& own, const Side& other, std::string_view name)
{
    const std::string spelling(name);
    if (other.exact.contains(spelling))
        return std::nullopt;
    const std::string capitals = upperAscii(name);
    // The one name of these letters on a side that the other side lacks; none when two are.
    const auto lonely = [&capitals](const Side& side, const Side& opposite) -> std::optional<std::string> {
        std::optional<std::string> only;
        const auto [first, last] = side.byCapitals.equal_range(capitals);
        for (auto it = first; it != last; ++it) {
            if (opposite.exact.contains(it->second))
                continue;
            if (only)
                return std::nullopt;
            only = it->second;
        }
        return only;
    };
    // The name itself need not be listed on its own side (it may have come after the listing).
    std::optional<std::string> ownOnly = lonely(own, other);
    // An unlisted name competes with a lone unmatched spelling already on its side, so neither may
    // claim the twin.
    if (!own.exact.contains(spelling)) {
        if (ownOnly)
            return std::nullopt;
        ownOnly = spelling;
    }
    // Also stops here when two unmatched spellings on its own side left this empty.
    if (ownOnly != spelling)
        return std::nullopt;
    return lonely(other, own);
}

std::optional<std::string> CaseTwins::masterTwinOf(std::string_view backupName) const
{
    return twinIn(m_backup, m_master, backupName);
}

std::optional<std::string> CaseTwins::backupTwinOf(std::string_view masterName) const
{
    return twinIn(m_master, m_backup, masterName);
}

Result<std::vector<std::string>> walkedNames(ConfinedTree& fs, const std::string& folder)
{
    const WalkedFolder read = readWalkedFolder(fs, folder, EntryDetail::Kinds);
    // A partial listing is refused, as names it lacks would look absent from the folder.
    if (!read.complete())
        return read.error;
    return walkedNamesOf(read);
}

std::string caseClashText(std::string_view backupPath, std::string_view masterPath,
                          std::string_view keptMasterPath)
{
    std::string text(backupPath);
    text += "(Code:";
    text += std::to_string(ErrorAlreadyExists);
    text += " The backup volume ignores letter case: ";
    text += masterPath;
    text += " is not backed up, as ";
    text += keptMasterPath;
    text += " is kept under this name)";
    return text;
}

} // namespace tarn
