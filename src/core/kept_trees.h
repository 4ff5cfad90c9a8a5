#pragma once

#include "platform/walked_folder.h"

#include <memory>
#include <string>

namespace tarn {

// What the survey of a run read of its two trees, kept for the passes of the same run so that
// neither reads a folder again. A tree that was not kept (too large, or read in part) is read
// again folder by folder.
struct KeptTrees {
    std::string masterTop;
    std::string backupTop;
    std::unique_ptr<WalkedFolder> master;
    std::unique_ptr<WalkedFolder> backup;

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
