#include "platform/posix_file_system.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarn {
namespace {

using test::TempDir;
using test::TreeFile;
using test::TreeFolder;
using test::TreeLink;

// While the run holds its confinement, a link inside a top folder takes no call out of it, on the
// way or at the end; once the value is gone, paths are reached as the user gives them again.
TEST(PosixConfinement, HoldsWhileItsValueLivesAndEndsWithIt)
{
    TempDir dir;
    PosixFileSystem fs;
    test::writeTree(dir / "outside", TreeFolder{{{"kept", TreeFile{"not ours"}}}});
    test::writeTree(dir / "top", TreeFolder{{{"real", TreeFolder{{{"f", TreeFile{"x"}}}}},
                                             {"linked", TreeLink{dir / "outside"}}}});
    const std::string throughLink = dir / "top/linked/kept";
    {
        const std::unique_ptr<Confinement> confinement = fs.confine({dir / "top"});
        ASSERT_NE(confinement, nullptr);
        EXPECT_EQ(fs.lookup(throughLink).error().code, ErrorCantResolveFilename);
        EXPECT_EQ(fs.listFolder(dir / "top/linked").error().code, ErrorCantResolveFilename);
        EXPECT_EQ(fs.openFolder(dir / "top/linked").error().code, ErrorCantResolveFilename);
        EXPECT_FALSE(fs.removeFile(throughLink).ok());
        EXPECT_TRUE(fs.lookup(dir / "top/real/f").ok());
        EXPECT_EQ(fs.lookup(dir / "top/linked").value().kind, EntryKind::Link);
    }
    EXPECT_EQ(test::readFile(dir / "outside/kept"), "not ours");
    EXPECT_TRUE(fs.lookup(throughLink).ok());
    EXPECT_TRUE(fs.openFolder(dir / "top/linked").ok());
}

} // namespace
} // namespace tarn
