/*
 * Turns mount tables, the kernel's own or a caller's text, into lists of plain entries, with
 * libmount doing the parsing, and answers questions about such lists. Each field is copied out
 * before the libmount table is released, so the entries outlive it. The lookups read nothing
 * themselves: they work on the list passed in, and several depend on its order, which is that of
 * the parsed table.
 */
#include "platform/mount_table.h"

#include <libmount/libmount.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace tarn::posix {

namespace {

constexpr const char* kMountInfo = "/proc/self/mountinfo";
// libmount takes a table's file name only to tell which process the table is of, for which it
// resolves the name through /proc, four calls at each reading; an empty name spares them.
constexpr const char* kUnnamed = "";

struct TableRelease {
    void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
struct IteratorRelease {
    void operator()(libmnt_iter* iterator) const { mnt_free_iter(iterator); }
};
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using Table = std::unique_ptr<libmnt_table, TableRelease>;

// A field the line lacks comes as null, from which a std::string must not be built; it becomes an
// empty text.
std::string textOf(const char* field)
{
    return field != nullptr ? std::string(field) : std::string();
}

MountEntry entryOf(libmnt_fs* fs)
{
    MountEntry entry;
    // Clamped before the cast, which would turn -1 into a huge id.
    entry.id = static_cast<std::uint64_t>(std::max(mnt_fs_get_id(fs), 0));
    entry.device = static_cast<std::uint64_t>(mnt_fs_get_devno(fs));
    entry.mountPoint = textOf(mnt_fs_get_target(fs));
    entry.fsType = textOf(mnt_fs_get_fstype(fs));
    entry.source = textOf(mnt_fs_get_source(fs));
    entry.root = textOf(mnt_fs_get_root(fs));
    entry.superOptions = textOf(mnt_fs_get_fs_options(fs));
    return entry;
}

// Only the lines of the mountinfo form (libmount marks them as the kernel's and gives them a
// root) when `mountInfoOnly`; libmount tells the form by the table's first line.
MountTable entriesOf(libmnt_table* table, bool mountInfoOnly)
{
    MountTable entries;
    const std::unique_ptr<libmnt_iter, IteratorRelease> iterator(mnt_new_iter(MNT_ITER_FORWARD));
    if (!iterator)
        return entries;
    libmnt_fs* fs = nullptr;
    // The end of the table and an error both give a nonzero result, so either ends the loop with
    // the entries gathered so far.
    while (mnt_table_next_fs(table, iterator.get(), &fs) == 0) {
        if (mountInfoOnly && (mnt_fs_is_kernel(fs) == 0 || mnt_fs_get_root(fs) == nullptr))
            continue;
        entries.push_back(entryOf(fs));
    }
    return entries;
}

MountTable parsed(std::string_view text, bool mountInfoOnly)
{
    if (text.empty())
        return {};
    // fmemopen wants a writable buffer; the copy is declared before the stream so that it is
    // destroyed after it.
    std::string copy(text);
    const std::unique_ptr<std::FILE, FileClose> stream(fmemopen(copy.data(), copy.size(), "r"));
    const Table table(mnt_new_table());
    if (!stream || !table || mnt_table_parse_stream(table.get(), stream.get(), kUnnamed) != 0)
        return {};
    return entriesOf(table.get(), mountInfoOnly);
}

bool isAtOrBelow(const std::string& path, const std::string& folder)
{
    // "/" already ends in the slash that the test below looks for after the folder, so "/home"
    // would fail it.
    if (folder == "/")
        return true;
    // The character after the prefix must be a slash: "/mnt/ab" starts with "/mnt/a" but has 'b'
    // at index 6. A path shorter than the folder fails the comparison, so the index stays in
    // range.
    return path.compare(0, folder.size(), folder) == 0
           && (path.size() == folder.size() || path[folder.size()] == '/');
}

// Goes through the mounts of the device in the order the kernel lists them; `keep` says whether
// one replaces what was found before it.
template <class Keep>
std::optional<MountEntry> chosenMountOf(const MountTable& table, std::uint64_t device, Keep keep)
{
    std::optional<MountEntry> found;
    for (const MountEntry& entry : table) {
        if (entry.device == device && keep(entry, found))
            found = entry;
    }
    return found;
}

} // namespace

MountTable parseMountTable(std::string_view text)
{
    return parsed(text, false);
}

std::optional<MountEntry> parseMountInfoLine(std::string_view line)
{
    MountTable entries = parsed(line.substr(0, line.find('\n')), true);
    if (entries.empty())
        return std::nullopt;
    return std::move(entries.front());
}

std::optional<MountTable> readMountTable()
{
    // The "e" closes the descriptor on exec, so child programs do not inherit it.
    const std::unique_ptr<std::FILE, FileClose> file(std::fopen(kMountInfo, "re"));
    const Table table(mnt_new_table());
    if (!file || !table || mnt_table_parse_stream(table.get(), file.get(), kUnnamed) != 0)
        return std::nullopt;
    return entriesOf(table.get(), false);
}

bool renameOverPutsDataFirst(const MountEntry& mount)
{
    if (mount.fsType != "ext4")
        return false;
    std::string_view options = mount.superOptions;
    while (!options.empty()) {
        const std::size_t comma = options.find(',');
        const std::string_view option = options.substr(0, comma);
        if (option == "noauto_da_alloc" || option == "data=writeback")
            return false;
        // The last option needs its own case: npos + 1 wraps to 0, and the loop would test the
        // same text forever.
        options = comma == std::string_view::npos ? std::string_view{} : options.substr(comma + 1);
    }
    return true;
}

std::optional<MountEntry> findMount(const MountTable& table, std::uint64_t device)
{
    // Accepting each match leaves the last one listed.
    return chosenMountOf(table, device, [](const MountEntry&, const std::optional<MountEntry>&) { return true; });
}

std::optional<MountEntry> findVolumeTopMount(const MountTable& table, std::uint64_t device)
{
    return chosenMountOf(table, device, [](const MountEntry& entry, const std::optional<MountEntry>& found) {
        // The first match stays, and a mount showing only a subfolder of the volume is passed
        // over.
        return entry.root == "/" && !found;
    });
}

std::optional<std::string> mountPointOf(const MountTable& table, std::uint64_t mountId, const std::string& folder)
{
    for (const MountEntry& entry : table) {
        if (entry.id == mountId && isAtOrBelow(folder, entry.mountPoint))
            return entry.mountPoint;
    }
    return std::nullopt;
}

MountTable mountsAtOrBelow(const MountTable& table, const std::string& folder)
{
    MountTable mounts;
    for (const MountEntry& entry : table) {
        if (!isAtOrBelow(entry.mountPoint, folder))
            continue;
        // A later mount on the same point covers the earlier one, so it takes its place at the
        // end: mounts on /a, /b and /a again leave /b, then the second /a.
        std::erase_if(mounts, [&](const MountEntry& m) { return m.mountPoint == entry.mountPoint; });
        mounts.push_back(entry);
    }
    return mounts;
}

MountTable currentMountTable()
{
    std::optional<MountTable> table = readMountTable();
    return table ? std::move(*table) : MountTable();
}

const MountTable& MountTableOnce::table()
{
    // A failed read is kept too, as an empty table, so it is not tried again at the next call.
    if (!m_table)
        m_table = currentMountTable();
    return *m_table;
}

} // namespace tarn::posix
