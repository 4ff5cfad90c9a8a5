#pragma once

#include "platform/entry_stat.h"
#include "platform/folder_identity.h"
#include "platform/system_error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

struct WalkedFolder;

// One entry of a folder as the walks take it.
struct WalkedEntry {
    std::string name;
    EntryStat stat;
    // Set when the entry was listed but could not be looked up: `stat` then tells nothing.
    SystemError failure{};
    // A temporary of this program (a copy under way, or left by a run that was killed): kept in
    // the listing only so that the backup pass can clear it away; no walk takes it as an entry.
    bool ownTemporary = false;
    // The folder's own listing, where the whole tree was listed and kept.
    std::unique_ptr<WalkedFolder> below;

    [[nodiscard]] bool isFolder() const { return !failure.failed() && stat.kind == EntryKind::Folder; }
};

// The entries of one folder, in the order the file system keeps them, without the names passed
// over (passed_over_names.h).
struct WalkedFolder {
    std::vector<WalkedEntry> entries;
    // False when the folder itself could not be opened; `error` then tells why.
    bool opened = false;
    // The failure that ended the listing before its end, or kept the folder from being opened.
    // The entries before it are there.
    SystemError error{};
    // The folder as it was opened; empty when it cannot be known.
    std::optional<FolderIdentity> identity;

    [[nodiscard]] bool complete() const { return opened && !error.failed(); }
};

} // namespace tarn
