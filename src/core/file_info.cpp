/*
 * Builds a FileInfo from an entry's name and stat, deriving Windows-style attribute bits from
 * kind, mode and name.
 */
#include "core/file_info.h"

namespace tarn {

std::uint32_t attributesOf(std::string_view name, const EntryStat& stat)
{
    std::uint32_t attributes = 0;
    if (stat.kind == EntryKind::Folder)
        attributes |= AttributeDirectory;
    else if (stat.kind == EntryKind::File)
        attributes |= AttributeArchive;
    if ((stat.mode & 0200) == 0)
        attributes |= AttributeReadOnly;
    // The empty test must come first, since front() on an empty view is undefined.
    if (!name.empty() && name.front() == '.')
        attributes |= AttributeHidden;
    return attributes;
}

std::optional<FileInfo> fileInfoOf(std::string_view name, const EntryStat& stat)
{
    const std::optional<DateTime> modified = localDateTimeFromSeconds(stat.modifiedSeconds);
    if (!modified)
        return std::nullopt;
    FileInfo info;
    info.Attributes = attributesOf(name, stat);
    // A folder gets size 0 whatever its stat says, so exists() holds for it.
    info.Size = stat.kind == EntryKind::Folder ? 0 : stat.size;
    info.Modified = *modified;
    info.ModifiedSeconds = stat.modifiedSeconds;
    info.Kind = stat.kind;
    info.Mode = stat.mode;
    return info;
}

} // namespace tarn
