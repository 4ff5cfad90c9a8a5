// How many small files go onto a disk at once, by what the disk's place in /sys tells.
#include "platform/disk_copies_at_once.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(DiskCopiesAtOnce, FourOnlyWhereTheDiskDoesNotSeek)
{
    struct Case {
        const char* device;
        char rotational;
        int atOnce;
    };
    const Case cases[] = {
        {"/sys/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1", '0', 4},
        {"/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", '1', 1},
        {"/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", 0, 1},
        // A stick says it does not rotate, and is slower for each file written beside another.
        {"/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", '0', 1},
        // A virtual machine's disk shows the default flag, which tells nothing.
        {"/sys/devices/pci0000:00/0000:00:02.0/virtio1/block/vda", '1', 4},
        {"/sys/devices/vbd-51712/block/xvda", '1', 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(copiesAtOnceOnDisk(c.device, c.rotational), c.atOnce) << c.device;
}

} // namespace
} // namespace tarn
