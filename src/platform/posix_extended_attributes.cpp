/*
 * Carries the extended attributes of one open entry over to its copy. Reading lists the names,
 * sorts each into a place, fetches its value and builds one vector already in the order of
 * setting, so writing only walks it. Flags kept beside the vector remember what was listed but not
 * read; the copy's mode bits and the result of the write depend on them.
 */
#include "platform/posix_extended_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace tarn::posix {

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";
constexpr const char* kCapability = "security.capability";
// Most entries have no attribute at all, and those that have a few list them in this.
constexpr std::size_t kListedNamesOnStack = 1024;
constexpr std::size_t kFirstValueBytes = 256;

// The ACL format of the kernel's xattr interface (linux/posix_acl_xattr.h).
constexpr std::uint32_t kAclVersion = 2;
constexpr std::size_t kAclHeaderBytes = 4;
constexpr std::size_t kAclEntryBytes = 8;
constexpr std::uint16_t kAclGroupObject = 0x04;
constexpr std::uint16_t kAclMask = 0x10;
// Keeps rights within 0 to 7, so that shifting them left by three touches only the group bits of a
// mode.
constexpr std::uint32_t kRightsBits = 07;

enum class Place : std::uint8_t {
    AccessAcl,
    DefaultAcl,
    Ordinary,
    Capability,
    LeftBehind,
};

bool startsWith(std::string_view text, std::string_view head)
{
    return text.substr(0, head.size()) == head;
}

// The ACLs and user.* are decided before the privilege is looked at, so an unprivileged copy still
// carries them.
Place placeOf(std::string_view name, bool folder, bool privileged)
{
    if (name == kAccessAcl)
        return Place::AccessAcl;
    if (name == kDefaultAcl)
        return folder ? Place::DefaultAcl : Place::LeftBehind;
    if (startsWith(name, "user."))
        return Place::Ordinary;
    if (!privileged)
        return Place::LeftBehind;
    if (startsWith(name, "trusted."))
        return Place::Ordinary;
    return name == kCapability ? Place::Capability : Place::LeftBehind;
}

// The names of the entry's attributes, each ended by NUL; false when they cannot be listed. A
// volume that keeps no attributes lists none.
bool listNames(int fd, std::string& names)
{
    char onStack[kListedNamesOnStack];
    ssize_t length = ::flistxattr(fd, onStack, sizeof onStack);
    if (length >= 0) {
        names.assign(onStack, static_cast<std::size_t>(length));
        return true;
    }
    // errno here is that of the flistxattr that failed last, before the loop or in a former round;
    // a call placed ahead of these tests could overwrite it.
    for (;;) {
        if (errno == ENOTSUP || errno == EOPNOTSUPP) {
            names.clear();
            return true;
        }
        if (errno != ERANGE)
            return false;
        // Grown since it was asked: asked again.
        const ssize_t wanted = ::flistxattr(fd, nullptr, 0);
        if (wanted < 0)
            continue;
        names.resize(static_cast<std::size_t>(wanted));
        length = ::flistxattr(fd, names.data(), names.size());
        if (length >= 0) {
            names.resize(static_cast<std::size_t>(length));
            return true;
        }
    }
}

enum class ValueRead : std::uint8_t {
    Read,
    Gone,     // removed since it was listed
    Failed,
};

// A value too long for the buffer gives ERANGE: its size is asked for and the read tried again,
// since it may have grown once more. An empty value counts as read, with length 0.
ValueRead readValue(int fd, const char* name, std::string& value)
{
    value.resize(kFirstValueBytes);
    for (;;) {
        const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return ValueRead::Read;
        }
        if (errno == ENODATA)
            return ValueRead::Gone;
        if (errno != ERANGE)
            return ValueRead::Failed;
        const ssize_t wanted = ::fgetxattr(fd, name, nullptr, 0);
        if (wanted < 0)
            return errno == ENODATA ? ValueRead::Gone : ValueRead::Failed;
        value.resize(static_cast<std::size_t>(wanted));
    }
}

// Goes from the highest byte down: the bytes 34 12 give 0x12, then 0x1234. No bounds are checked
// here, so the caller must know that at + width lies within the text.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Removes what the copy took from its folder's default ACL; true when it holds none now.
bool removeInherited(int fd, const char* name)
{
    return ::fremovexattr(fd, name) == 0 || errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP;
}

} // namespace

CarriedAttributes CarriedAttributes::readFrom(int fd, bool folder, bool privileged)
{
    CarriedAttributes carried;
    carried.m_folder = folder;
    std::string names;
    if (!listNames(fd, names)) {
        carried.m_readFailed = true;
        carried.m_listFailed = true;
        return carried;
    }
    std::vector<Attribute> ordinary;
    std::vector<Attribute> last;
    // Each step passes a name and its NUL: "user.a" and "user.b" start at 0 and 7, and the loop
    // ends at 14.
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.c_str() + at;
        const std::size_t length = std::strlen(name);
        at += length + 1;
        const Place place = placeOf(std::string_view(name, length), folder, privileged);
        if (place == Place::LeftBehind)
            continue;
        if (place == Place::AccessAcl)
            carried.m_hasAccessAcl = true;
        Attribute attribute{std::string(name, length), {}};
        const ValueRead read = readValue(fd, name, attribute.value);
        if (read == ValueRead::Failed)
            carried.m_readFailed = true;
        // An access ACL removed since the listing counts as absent, so the mode stays as it is;
        // one that failed to read stays marked as present, and the group is then granted nothing.
        if (read != ValueRead::Read) {
            if (place == Place::AccessAcl && read == ValueRead::Gone)
                carried.m_hasAccessAcl = false;
            continue;
        }
        switch (place) {
        case Place::AccessAcl:
            carried.m_accessAclRead = true;
            // A default ACL may have been listed earlier and be in the vector already; inserting
            // at the front keeps the access ACL where bitsWithoutAcl looks for it.
            carried.m_attributes.insert(carried.m_attributes.begin(), std::move(attribute));
            break;
        case Place::DefaultAcl:
            carried.m_hasDefaultAcl = true;
            carried.m_attributes.push_back(std::move(attribute));
            break;
        case Place::Ordinary:
            ordinary.push_back(std::move(attribute));
            break;
        case Place::Capability:
            last.push_back(std::move(attribute));
            break;
        case Place::LeftBehind:
            break;
        }
    }
    for (Attribute& attribute : ordinary)
        carried.m_attributes.push_back(std::move(attribute));
    for (Attribute& attribute : last)
        carried.m_attributes.push_back(std::move(attribute));
    return carried;
}

mode_t CarriedAttributes::bitsWithoutAcl(mode_t bits) const
{
    // After a failed listing an ACL cannot be ruled out, so the group bits are cleared: 0664
    // becomes 0604.
    if (!m_hasAccessAcl && !m_listFailed)
        return bits;
    std::optional<std::uint32_t> rights;
    if (m_accessAclRead)
        rights = owningGroupRights(m_attributes.front().value);
    // For a mode of 0770, group:: r-x and a mask of rwx give 5 & 7 = 5, shifted to 050, and so
    // 0750.
    const auto group = static_cast<mode_t>(rights.value_or(0) << 3);
    return (bits & ~static_cast<mode_t>(S_IRWXG)) | group;
}

bool CarriedAttributes::writeTo(int fd, bool inherited) const
{
    bool stored = !m_readFailed;
    if (inherited) {
        // The removal stands left of && so that it runs even when something has failed before.
        if (!m_hasAccessAcl)
            stored = removeInherited(fd, kAccessAcl) && stored;
        if (m_folder && !m_hasDefaultAcl)
            stored = removeInherited(fd, kDefaultAcl) && stored;
    }
    for (const Attribute& attribute : m_attributes) {
        if (::fsetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(), 0) != 0)
            stored = false;
    }
    return stored;
}

std::optional<std::uint32_t> owningGroupRights(std::string_view acl)
{
    // A header and five entries make 4 + 5 * 8 = 44 bytes. The size is tested before the version
    // is read, as a shorter text has no whole header.
    if (acl.size() < kAclHeaderBytes || (acl.size() - kAclHeaderBytes) % kAclEntryBytes != 0
        || littleEndian(acl, 0, 4) != kAclVersion)
        return std::nullopt;
    std::optional<std::uint32_t> group;
    std::optional<std::uint32_t> mask;
    for (std::size_t at = kAclHeaderBytes; at < acl.size(); at += kAclEntryBytes) {
        const std::uint32_t tag = littleEndian(acl, at, 2);
        const std::uint32_t rights = littleEndian(acl, at + 2, 2) & kRightsBits;
        if (tag == kAclGroupObject)
            group = rights;
        else if (tag == kAclMask)
            mask = rights;
    }
    if (!group)
        return std::nullopt;
    return mask ? *group & *mask : *group;
}

// Asks for the size alone; an error, such as a missing attribute, counts as no default ACL.
bool hasDefaultAcl(int folder)
{
    return ::fgetxattr(folder, kDefaultAcl, nullptr, 0) > 0;
}

} // namespace tarn::posix
