#include "platform/mount_table.h"

#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tarn::posix {

namespace {

std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t blank = line.find(' ', at);
        const std::size_t end = blank == std::string_view::npos ? line.size() : blank;
        if (end > at)
            fields.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return fields;
}

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

} // namespace

std::string unescapeMountField(std::string_view field)
{
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2])
            && isOctal(field[i + 3])) {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

std::optional<MountEntry> parseMountInfoLine(std::string_view line)
{
    // id parent major:minor root mount-point options [optional fields...] - fstype source super-options
    const std::vector<std::string_view> fields = splitFields(line);
    if (fields.size() < 7)
        return std::nullopt;
    unsigned major = 0;
    unsigned minor = 0;
    const std::string numbers(fields[2]);
    if (std::sscanf(numbers.c_str(), "%u:%u", &major, &minor) != 2)
        return std::nullopt;
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-")
        ++dash;
    if (dash + 2 >= fields.size())
        return std::nullopt;
    MountEntry entry;
    entry.device = makedev(major, minor);
    entry.root = unescapeMountField(fields[3]);
    entry.mountPoint = unescapeMountField(fields[4]);
    entry.fsType = unescapeMountField(fields[dash + 1]);
    entry.source = unescapeMountField(fields[dash + 2]);
    if (dash + 3 < fields.size())
        entry.superOptions = unescapeMountField(fields[dash + 3]);
    return entry;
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
        options = comma == std::string_view::npos ? std::string_view{} : options.substr(comma + 1);
    }
    return true;
}

namespace {

// Goes through the mounts of the device in the order the kernel lists them; `keep` says whether
// one replaces what was found before it.
template <class Keep>
std::optional<MountEntry> chosenMountOf(std::uint64_t device, Keep keep)
{
    std::FILE* file = std::fopen("/proc/self/mountinfo", "re");
    if (file == nullptr)
        return std::nullopt;
    std::optional<MountEntry> found;
    char* line = nullptr;
    std::size_t capacity = 0;
    ssize_t length = 0;
    while ((length = ::getline(&line, &capacity, file)) > 0) {
        std::string_view text(line, static_cast<std::size_t>(length));
        if (text.back() == '\n')
            text.remove_suffix(1);
        std::optional<MountEntry> entry = parseMountInfoLine(text);
        if (entry && entry->device == device && keep(*entry, found))
            found = std::move(entry);
    }
    std::free(line);
    std::fclose(file);
    return found;
}

} // namespace

std::optional<MountEntry> findMount(std::uint64_t device)
{
    return chosenMountOf(device, [](const MountEntry&, const std::optional<MountEntry>&) { return true; });
}

std::optional<MountEntry> findVolumeTopMount(std::uint64_t device)
{
    return chosenMountOf(device, [](const MountEntry& entry, const std::optional<MountEntry>& found) {
        return entry.root == "/" && !found;
    });
}

} // namespace tarn::posix
