/*
 * Finds a volume's label either in its superblock or among the links udev keeps by label. For the
 * superblock, the start of the device is read once into a zero-filled buffer, and a table pairs
 * each format's signature test with the function that cuts the label out at fixed offsets. A
 * recognised file system name picks the row; otherwise the signatures are tried in table order. A
 * mount's source or device number can first be turned into a device path for either lookup.
 * Failures give an empty string.
 */
#include "platform/volume_label.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace tarn::posix {

namespace {

// Enough of the start of a volume for every superblock read here (btrfs keeps its own at 64 KiB).
constexpr std::size_t kProbeBytes = 0x10000 + 0x1000;

// Owns one descriptor, so it cannot be copied: a second owner would close the same number twice.
class DeviceFile {
public:
    explicit DeviceFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY))
    {
    }
    ~DeviceFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    // Reads as much of the wanted range as the device holds; the rest stays zero.
    bool read(std::string& bytes, std::size_t size)
    {
        // The buffer has its full size even when the device is shorter, so the fixed offsets used
        // below stay inside it; the furthest is the end of the btrfs label, 0x10000 + 0x12B + 256
        // = 0x1022B of 0x11000 bytes.
        bytes.assign(size, '\0');
        if (m_fd < 0)
            return false;
        std::size_t done = 0;
        while (done < size) {
            // pread may return less than asked, so the loop goes on from what it has; end of
            // device and error both end it.
            const ssize_t got = ::pread(m_fd, bytes.data() + done, size - done, static_cast<off_t>(done));
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        // One 512-byte sector is the least accepted; signatures beyond the bytes read then meet
        // zeros and do not match.
        return done >= 512;
    }

private:
    int m_fd;
};

std::uint16_t little16(const std::string& bytes, std::size_t at)
{
    // The casts to unsigned char keep a byte such as 0xEF from being sign-extended: 53 EF on disk
    // gives 0xEF53.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at])
                                      | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

bool hasBytes(const std::string& bytes, std::size_t at, std::string_view expected)
{
    return bytes.compare(at, expected.size(), expected) == 0;
}

// A text field that ends at its first NUL or at its length.
std::string zeroEnded(const std::string& bytes, std::size_t at, std::size_t length)
{
    const std::string_view field(bytes.data() + at, length);
    // A label that fills its field has no NUL; find then gives npos and the whole field is kept.
    return std::string(field.substr(0, field.find('\0')));
}

std::string trimmedRight(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

std::string ext2Label(const std::string& bytes)
{
    // The ext superblock starts at byte 1024; its label lies 120 bytes in, its magic number 56
    // bytes in.
    return zeroEnded(bytes, 1024 + 120, 16);
}
bool isExt2(const std::string& bytes)
{
    return little16(bytes, 1024 + 56) == 0xEF53;
}

std::string btrfsLabel(const std::string& bytes)
{
    return zeroEnded(bytes, 0x10000 + 0x12B, 256);
}
bool isBtrfs(const std::string& bytes)
{
    return hasBytes(bytes, 0x10000 + 0x40, "_BHRfS_M");
}

std::string xfsLabel(const std::string& bytes)
{
    return zeroEnded(bytes, 108, 12);
}
bool isXfs(const std::string& bytes)
{
    return hasBytes(bytes, 0, "XFSB");
}

std::string isoLabel(const std::string& bytes)
{
    // ISO 9660 pads the volume name with spaces, so the NUL rule alone would leave them on.
    return trimmedRight(zeroEnded(bytes, 0x8000 + 40, 32));
}
bool isIso9660(const std::string& bytes)
{
    return hasBytes(bytes, 0x8001, "CD001");
}

bool isFat(const std::string& bytes)
{
    // 55 AA also ends other boot sectors, such as a partition table's, so the type text is
    // required too; "FAT1" covers FAT12 and FAT16.
    return static_cast<unsigned char>(bytes[510]) == 0x55 && static_cast<unsigned char>(bytes[511]) == 0xAA
           && (hasBytes(bytes, 82, "FAT32") || hasBytes(bytes, 54, "FAT1"));
}
std::string fatLabel(const std::string& bytes)
{
    // FAT32 keeps the extended boot record further on than FAT12/16; 0x29 marks it as present.
    const bool fat32 = hasBytes(bytes, 82, "FAT32");
    const std::size_t signature = fat32 ? 66 : 38;
    if (static_cast<unsigned char>(bytes[signature]) != 0x29)
        return {};
    // The 11-byte label starts 5 bytes after the 0x29 mark: 66 + 5 = 71 or 38 + 5 = 43. Trimming
    // comes first, so that the padded "NO NAME    " is recognised as no label.
    std::string label = trimmedRight(std::string(bytes, fat32 ? 71 : 43, 11));
    return label == "NO NAME" ? std::string() : label;
}

struct Format {
    std::string_view fsType;   // prefix of the kernel's names for it
    bool (*matches)(const std::string&);
    std::string (*label)(const std::string&);
};

// fuse and vfat last: their signatures are the weakest.
constexpr std::array<Format, 5> kFormats = {{
    {"ext", isExt2, ext2Label},
    {"btrfs", isBtrfs, btrfsLabel},
    {"xfs", isXfs, xfsLabel},
    {"iso9660", isIso9660, isoLabel},
    {"vfat", isFat, fatLabel},
}};

bool namesFormat(std::string_view fsType, std::string_view prefix)
{
    // A prefix is enough: "ext2", "ext3" and "ext4" share one row. "fuseblk" fits none, which
    // leaves the format to the signatures.
    return fsType.substr(0, prefix.size()) == prefix || (prefix == "vfat" && (fsType == "msdos" || fsType.find("fat") != std::string_view::npos));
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
    DeviceFile file(device);
    std::string bytes;
    if (!file.read(bytes, kProbeBytes))
        return {};
    for (const Format& format : kFormats) {
        // A named format is final: if its signature is not there, the result is empty and no other
        // format is tried.
        if (namesFormat(fsType, format.fsType))
            return format.matches(bytes) ? format.label(bytes) : std::string();
    }
    // A FUSE mount or an unnamed type: the superblock itself tells the format.
    for (const Format& format : kFormats) {
        if (format.matches(bytes))
            return format.label(bytes);
    }
    return {};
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
