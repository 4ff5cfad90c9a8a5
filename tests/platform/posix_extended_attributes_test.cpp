// What the owning group is granted by an ACL, read from the kernel's own format: the rights a
// copy's group bits take where its volume keeps no ACL.
#include "platform/posix_extended_attributes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarn {
namespace {

constexpr std::uint16_t kUserObject = 0x01;
constexpr std::uint16_t kUser = 0x02;
constexpr std::uint16_t kGroupObject = 0x04;
constexpr std::uint16_t kMask = 0x10;
constexpr std::uint16_t kOther = 0x20;

// An ACL as system.posix_acl_access holds it: version 2, then tag, rights and id of each entry.
std::string acl(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& entries, std::uint32_t version = 2)
{
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(version, 4);
    for (const auto& [tag, rights] : entries) {
        put(tag, 2);
        put(rights, 2);
        put(tag == kUser ? 65534 : 0xFFFFFFFF, 4);
    }
    return bytes;
}

TEST(OwningGroupRights, AreTheGroupEntryWithinTheMask)
{
    const struct {
        const char* name;
        std::string acl;
        std::optional<std::uint32_t> rights;
    } cases[] = {
        {"shared with one user: the mask is wider than the group",
         acl({{kUserObject, 6}, {kUser, 4}, {kGroupObject, 0}, {kMask, 4}, {kOther, 0}}), 0},
        {"the mask narrows the group", acl({{kUserObject, 6}, {kUser, 6}, {kGroupObject, 6}, {kMask, 4}, {kOther, 0}}), 4},
        {"no mask", acl({{kUserObject, 7}, {kGroupObject, 5}, {kOther, 1}}), 5},
        {"no group entry", acl({{kUserObject, 7}, {kOther, 1}}), std::nullopt},
        {"another version", acl({{kGroupObject, 5}}, 1), std::nullopt},
        {"cut short", acl({{kGroupObject, 5}}).substr(0, 9), std::nullopt},
        {"empty", std::string(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(posix::owningGroupRights(c.acl), c.rights);
    }
}

} // namespace
} // namespace tarn
