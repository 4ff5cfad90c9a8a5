// Who owns a copy, and which set-id bits it may keep.
#include "platform/posix_file_system.h"
#include "support/scoped_mount.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace tarn {
namespace {

using test::TempDir;

constexpr uid_t kUser = 1000;
constexpr gid_t kGroup = 1000;
constexpr uid_t kNobody = 65534;

struct Owner {
    uid_t uid;
    gid_t gid;
    std::uint32_t mode;
    friend bool operator==(const Owner&, const Owner&) = default;
};

std::ostream& operator<<(std::ostream& out, const Owner& o)
{
    return out << o.uid << ":" << o.gid << " " << std::oct << o.mode << std::dec;
}

Owner ownerOf(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return Owner{st.st_uid, st.st_gid, st.st_mode & 07777};
}

// An entry given an owner and then its bits (a change of owner clears the set-id bits).
void own(const std::string& path, const Owner& owner)
{
    ASSERT_EQ(::lchown(path.c_str(), owner.uid, owner.gid), 0) << path;
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    if (!S_ISLNK(st.st_mode)) {
        ASSERT_EQ(::chmod(path.c_str(), owner.mode), 0) << path;
    }
}

class PosixCopyOwner : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "carrying owners over needs root";
        // Open to the unprivileged runs below.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        test::makeFolder(dir / "from", 0755);
        test::makeFolder(dir / "to", 0777);
    }
    TempDir dir;
};

// Run as root, as cp -a does: owner and group go over, and with them the set-id bits.
TEST_F(PosixCopyOwner, RootCarriesOwnerGroupAndSetIdBits)
{
    const struct {
        const char* name;
        Owner master;
    } cases[] = {
        {"setuid-of-a-user", {kUser, kGroup, 04755}},
        {"setgid-of-a-group", {0, kGroup, 02750}},
        {"both-bits", {kUser, kGroup, 06711}},
        {"plain-of-a-user", {kUser, kGroup, 0640}},
        {"plain-of-root", {0, 0, 0600}},
    };
    PosixFileSystem fs;
    for (const auto& c : cases) {
        const std::string from = dir / (std::string("from/") + c.name);
        const std::string to = dir / (std::string("to/") + c.name);
        test::writeFile(from, c.name);
        own(from, c.master);
        test::writeFile(to, "previous copy, root's");
        ASSERT_TRUE(fs.copyFile(from, to).ok()) << c.name;
        EXPECT_EQ(ownerOf(to), c.master) << c.name;
        EXPECT_EQ(test::readFile(to), c.name);
    }

    // A link keeps its own owner (lchown), and its target is never touched.
    ASSERT_EQ(::symlink("setuid-of-a-user", (dir / "from/link").c_str()), 0);
    own(dir / "from/link", {kUser, kGroup, 0});
    ASSERT_TRUE(fs.copyFile(dir / "from/link", dir / "to/link").ok());
    EXPECT_EQ(ownerOf(dir / "to/link").uid, kUser);
    EXPECT_EQ(ownerOf(dir / "to/link").gid, kGroup);
    EXPECT_EQ(ownerOf(dir / "to/setuid-of-a-user"), (Owner{kUser, kGroup, 04755}));
}

// Without root no other owner can be given: a set-id bit would then make the copy a set-id
// program of whoever copied it. It is cleared; the copier's own file keeps it.
TEST_F(PosixCopyOwner, OthersSetIdBitsAreClearedWhereTheOwnerCannotFollow)
{
    test::writeFile(dir / "from/users-setuid", "u");
    own(dir / "from/users-setuid", {kUser, kGroup, 04755});
    test::writeFile(dir / "from/roots-setgid", "r");
    own(dir / "from/roots-setgid", {0, 0, 02755});
    test::writeFile(dir / "from/own-setuid", "o");
    own(dir / "from/own-setuid", {kNobody, kNobody, 04750});
    test::makeFolder(dir / "from/users-folder");
    own(dir / "from/users-folder", {kUser, kGroup, 02775});

    const int status = test::runUnprivileged([&] {
        PosixFileSystem fs;   // made after giving up root: it asks who it runs as
        int failures = 0;
        for (const char* name : {"users-setuid", "roots-setgid", "own-setuid"})
            failures += fs.copyFile(dir / (std::string("from/") + name), dir / (std::string("to/") + name)).ok() ? 0 : 1;
        failures += fs.createFolderLike(dir / "to/users-folder", dir / "from/users-folder").ok() ? 0 : 1;
        return failures;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ownerOf(dir / "to/users-setuid"), (Owner{kNobody, kNobody, 0755}));
    EXPECT_EQ(ownerOf(dir / "to/roots-setgid"), (Owner{kNobody, kNobody, 0755}));
    EXPECT_EQ(ownerOf(dir / "to/own-setuid"), (Owner{kNobody, kNobody, 04750}));
    EXPECT_EQ(ownerOf(dir / "to/users-folder"), (Owner{kNobody, kNobody, 0775}));
}

TEST_F(PosixCopyOwner, FolderMadeLikeTheMastersFolder)
{
    const struct {
        const char* name;
        Owner master;
    } cases[] = {
        {"shared", {kUser, kGroup, 02775}},
        {"private", {kUser, kGroup, 0700}},
        {"sticky", {0, kGroup, 01777}},
    };
    const mode_t saved = ::umask(077);
    PosixFileSystem fs;
    for (const auto& c : cases) {
        test::makeFolder(dir / (std::string("from/") + c.name));
        own(dir / (std::string("from/") + c.name), c.master);
        ASSERT_TRUE(fs.createFolderLike(dir / (std::string("to/") + c.name), dir / (std::string("from/") + c.name)).ok())
            << c.name;
        EXPECT_EQ(ownerOf(dir / (std::string("to/") + c.name)), c.master) << c.name;
    }
    ::umask(saved);

    EXPECT_EQ(fs.createFolderLike(dir / "to/shared", dir / "from/shared").error().code, ErrorAlreadyExists);
    EXPECT_EQ(fs.createFolderLike(dir / "to/gone/x", dir / "from/shared").error().code, ErrorPathNotFound);
    EXPECT_EQ(fs.createFolderLike(dir / "to/none", dir / "from/none").error().code, ErrorFileNotFound);
    test::writeFile(dir / "from/file", "f");
    EXPECT_EQ(fs.createFolderLike(dir / "to/file", dir / "from/file").error().code, ErrorDirectory);
    EXPECT_FALSE(test::entryExists(dir / "to/none"));
    EXPECT_FALSE(test::entryExists(dir / "to/file"));
}

} // namespace
} // namespace tarn
