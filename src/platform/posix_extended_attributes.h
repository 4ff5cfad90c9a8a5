#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::posix {

// The extended attributes that a copy carries with an entry, as rsync -AX and cp -a do: user.*,
// the POSIX ACLs (the default ACL of folders only), and, where the copy is made with the
// privilege to set them, security.capability and trusted.*. Other namespaces (SELinux labels and
// the like) belong to the system that made them and are left behind.
class CarriedAttributes {
public:
    // Reads them through the entry's open descriptor (never a path). An entry without any costs
    // one flistxattr; a volume that keeps none answers as an entry without any.
    [[nodiscard]] static CarriedAttributes readFrom(int fd, bool folder, bool privileged);

    [[nodiscard]] bool empty() const { return m_attributes.empty() && !m_readFailed; }
    [[nodiscard]] bool hasAccessAcl() const { return m_hasAccessAcl; }

    // The permission bits a copy may show while it lacks the master's access ACL: on an entry
    // with one, the mode's group bits are the ACL's mask, which would open the copy to the whole
    // group. They become what the owning group itself is granted (its group:: entry within the
    // mask); an ACL that cannot be read, or attributes that cannot be listed, grant it nothing.
    [[nodiscard]] mode_t bitsWithoutAcl(mode_t bits) const;

    // Sets them on the copy's open descriptor: the access ACL first (it gives the group bits back
    // their mask), the capability last (a later change of owner or of contents clears it). Where
    // `inherited` (the copy was made in a folder with a default ACL), the ACLs the copy took from
    // its folder and the master lacks are taken away. False when one could not be set or read;
    // the others are set all the same.
    [[nodiscard]] bool writeTo(int fd, bool inherited) const;

private:
    struct Attribute {
        std::string name;
        std::string value;
    };

    // In the order they are to be set; the access ACL, where read, is the first.
    std::vector<Attribute> m_attributes;
    bool m_folder = false;
    bool m_hasAccessAcl = false;    // listed, even where its value could not be read
    bool m_accessAclRead = false;
    bool m_hasDefaultAcl = false;
    bool m_readFailed = false;      // one was listed that could not be read, or none could be listed
    bool m_listFailed = false;
};

// What the owning group is granted by an ACL in the system.posix_acl_access format (a version
// header and entries of tag, permission and id, little-endian): its group:: entry within the
// mask, as the three bits rwx. Empty when the text is no such ACL.
[[nodiscard]] std::optional<std::uint32_t> owningGroupRights(std::string_view acl);

// True when the open folder has a default ACL, which the entries made in it inherit.
[[nodiscard]] bool hasDefaultAcl(int folder);

} // namespace tarn::posix
