#pragma once

#include "platform/walked_folder.h"

#include <memory>
#include <string>
#include <unordered_set>

namespace tarn {

// What the survey of a run read of its two trees, kept for the passes of the same run so that
// neither reads a folder again. A tree that was not kept (too large, or read in part) is read
// again folder by folder.
struct KeptTrees {
    std::string masterTop;
    std::string backupTop;
    std::unique_ptr<WalkedFolder> master;
    std::unique_ptr<WalkedFolder> backup;
    // The backup folders that the run has removed something from since the survey read them.
    std::unordered_set<std::string> backupChanged;

    [[nodiscard]] const WalkedFolder* masterOf(const std::string& top) const
    {
        return top == masterTop ? master.get() : nullptr;
    }
    [[nodiscard]] const WalkedFolder* backupOf(const std::string& top) const
    {
        return top == backupTop ? backup.get() : nullptr;
    }
    void clear() { *this = KeptTrees{}; }
};

} // namespace tarn
