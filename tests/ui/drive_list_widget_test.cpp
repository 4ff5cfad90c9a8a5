// The drive lists offer a volume mounted while the program runs.
#include "support/temp_tree.h"
#include "ui/drive_list_widget.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace tarn::test {
namespace {

bool offers(const DriveListWidget& list, const QString& mountPoint)
{
    return list.findText(mountPoint) >= 0;
}

// A memory volume mounted under /mnt, where a stick would be, after the list was made.
class MountedLater : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/mnt/tarnwick-drive-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            GTEST_SKIP() << "no folder can be made under /mnt: " << std::strerror(errno);
        point = pattern;
    }
    void TearDown() override
    {
        if (mounted)
            ::umount2(point.c_str(), MNT_DETACH);
        if (!point.empty())
            ::rmdir(point.c_str());
    }
    bool mount()
    {
        mounted = ::mount("tarnwick", point.c_str(), "tmpfs", 0, "size=1M") == 0;
        return mounted;
    }
    std::string point;
    bool mounted = false;
};

TEST_F(MountedLater, IsOfferedWhenTheMountTableChangesAndWhenAPathOnItIsSelected)
{
    DriveListWidget list(nullptr);
    const QString text = QString::fromStdString(point);
    ASSERT_FALSE(offers(list, text));
    if (!mount())
        GTEST_SKIP() << "tmpfs cannot be mounted here (needs root): " << std::strerror(errno);

    // The kernel's notice of the change rebuilds the list.
    QElapsedTimer waited;
    waited.start();
    while (!offers(list, text) && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(offers(list, text));

    // A list that missed the notice still finds the volume of a path on it.
    DriveListWidget other(nullptr);
    ::umount2(point.c_str(), MNT_DETACH);
    mounted = false;
    ASSERT_TRUE(mount());
    other.setDrive(point + "/inside");
    EXPECT_EQ(other.drive(), point);

    // Gone again: the selection gives way to the volume that holds the mount point now.
    ::umount2(point.c_str(), MNT_DETACH);
    mounted = false;
    other.reload();
    EXPECT_FALSE(offers(other, text));
    EXPECT_NE(other.drive(), point);
}

} // namespace
} // namespace tarn::test
