#include "platform/volume_label.h"

#include <blkid/blkid.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace tarn::posix {

namespace {

struct ProbeRelease {
    void operator()(blkid_probe probe) const { blkid_free_probe(probe); }
};

// The names under which libblkid knows the formats that the kernel's name of a mounted file
// system stands for; none where the kernel's name does not tell (FUSE, fuseblk, unknown names),
// so that the superblock itself tells the format.
std::vector<std::string> probedFormatsFor(std::string_view fsType)
{
    if (fsType.empty())
        return {};
    if (fsType.starts_with("ext"))
        return {"ext2", "ext3", "ext4", "ext4dev"};   // the ext4 driver mounts all of them
    if (fsType == "exfat")
        return {"exfat"};
    if (fsType == "msdos" || fsType.find("fat") != std::string_view::npos)
        return {"vfat"};   // vfat, msdos, fuse.fusefat, ...
    if (fsType == "ntfs" || fsType == "ntfs3")
        return {"ntfs"};
    std::string known(fsType);
    if (blkid_known_fstype(known.c_str()) != 0)
        return {std::move(known)};
    return {};
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// udev writes unsafe bytes of a label as "\xHH".
std::string unescapeUdev(std::string_view name)
{
    std::string text;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Only a whole escape is decoded; a backslash without "x" and two hex digits after it is
        // copied as it stands. "My\x20Disk" becomes "My Disk", as 2 * 16 + 0 = 32 is a space.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hexValue(name[i + 2]) >= 0
            && hexValue(name[i + 3]) >= 0) {
            text += static_cast<char>(hexValue(name[i + 2]) * 16 + hexValue(name[i + 3]));
            i += 3;
        } else {
            text += name[i];
        }
    }
    return text;
}

std::string realPathOf(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

} // namespace

std::string readSuperblockLabel(const std::string& device, std::string_view fsType)
{
    const std::unique_ptr<blkid_struct_probe, ProbeRelease> probe(blkid_new_probe_from_filename(device.c_str()));
    if (!probe)
        return {};
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE);
    std::vector<std::string> formats = probedFormatsFor(fsType);
    if (!formats.empty()) {
        std::vector<char*> names;
        for (std::string& format : formats)
            names.push_back(format.data());
        names.push_back(nullptr);
        if (blkid_probe_filter_superblocks_type(probe.get(), BLKID_FLTR_ONLYIN, names.data()) != 0)
            return {};
    }
    // Nothing when no format is found, or when several are and none is sure.
    if (blkid_do_safeprobe(probe.get()) != 0)
        return {};
    const char* label = nullptr;
    if (blkid_probe_lookup_value(probe.get(), "LABEL", &label, nullptr) != 0 || label == nullptr)
        return {};
    return label;
}

std::string labelFromDiskByLabel(const std::string& device)
{
    const std::string folder = "/dev/disk/by-label";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return {};
    const std::string wanted = realPathOf(device);
    std::string label;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        // realPathOf gives an empty string for a path it cannot resolve, so without the first test
        // an unresolvable device would equal a dangling link.
        if (!wanted.empty() && realPathOf(folder + "/" + entry->d_name) == wanted) {
            label = unescapeUdev(entry->d_name);
            break;
        }
    }
    ::closedir(dir);
    return label;
}

std::string deviceFileOf(const std::string& source, std::uint64_t device)
{
    struct stat st {};
    // stat follows links, so a /dev/mapper link to a block device passes and is returned under the
    // name given.
    if (!source.empty() && source.front() == '/' && ::stat(source.c_str(), &st) == 0
        && (S_ISBLK(st.st_mode) || S_ISREG(st.st_mode)))
        return source;
    // "/dev/root" and the like: the kernel's own name of the device is in sysfs.
    const std::string uevent = "/sys/dev/block/" + std::to_string(major(device)) + ":"
                               + std::to_string(minor(device)) + "/uevent";
    std::ifstream in(uevent);
    std::string line;
    while (std::getline(in, line)) {
        // For device 8:1 a line "DEVNAME=sda1" gives "/dev/sda1"; the 8 cut off is the length of
        // "DEVNAME=". The path counts only if a block device is really there.
        if (line.rfind("DEVNAME=", 0) == 0) {
            const std::string path = "/dev/" + line.substr(8);
            if (::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
                return path;
        }
    }
    return {};
}

} // namespace tarn::posix
