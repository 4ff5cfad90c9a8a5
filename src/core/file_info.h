#pragma once

#include "core/date_time.h"
#include "platform/entry_stat.h"

#include <cstdint>

namespace tarn {

enum FileAttribute : std::uint32_t {
    AttributeReadOnly = 1,
    AttributeHidden = 2,
    AttributeSystem = 4,
    AttributeDirectory = 16,
    AttributeArchive = 32,
};

// One directory entry as the walks pass it around.
struct FileInfo {
    std::uint32_t Attributes = 0;
    std::int64_t Size = -1;       // bytes; -1 when no such entry exists
    DateTime Modified{};          // local time, whole seconds; shown in the report
    std::int64_t ModifiedSeconds = 0;  // the same instant since the epoch; times are compared on it
    EntryKind Kind = EntryKind::File;
    std::uint32_t Mode = 0;       // permission bits

    [[nodiscard]] bool exists() const { return Size >= 0; }
    [[nodiscard]] bool isFolder() const { return (Attributes & AttributeDirectory) != 0; }
};

// Attributes in the Windows bits: directory for folders, read-only when the owner's write bit
// is clear, hidden for names that begin with ".", archive for regular files.
[[nodiscard]] std::uint32_t attributesOf(std::string_view name, const EntryStat& stat);

// The FileInfo of an entry, or empty when its time cannot be converted to local time.
[[nodiscard]] std::optional<FileInfo> fileInfoOf(std::string_view name, const EntryStat& stat);

} // namespace tarn
