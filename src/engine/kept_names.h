#pragma once

#include "platform/walked_folder.h"

#include <string_view>
#include <unordered_map>

namespace tarn {

// The entries of a folder's kept listing, found by their exact name.
class KeptNames {
public:
    explicit KeptNames(const WalkedFolder& folder) : m_folder(folder) {}

    [[nodiscard]] const WalkedFolder& folder() const { return m_folder; }

    // The entry of that name; null when the listing has none (the program's own temporaries are
    // no entries).
    const WalkedEntry* find(std::string_view name)
    {
        // A few names are faster gone through than hashed.
        constexpr std::size_t kFewNames = 8;
        if (m_folder.entries.size() <= kFewNames) {
            for (const WalkedEntry& entry : m_folder.entries) {
                if (entry.name == name && !entry.ownTemporary)
                    return &entry;
            }
            return nullptr;
        }
        if (m_byName.empty()) {
            m_byName.reserve(m_folder.entries.size());
            for (const WalkedEntry& entry : m_folder.entries) {
                if (!entry.ownTemporary)
                    m_byName.emplace(entry.name, &entry);
            }
        }
        const auto found = m_byName.find(name);
        return found == m_byName.end() ? nullptr : found->second;
    }

private:
    const WalkedFolder& m_folder;
    std::unordered_map<std::string_view, const WalkedEntry*> m_byName;
};

} // namespace tarn
