/*
 * Checks labels, free space, time steps and mount lookups at three levels: PosixFileSystem on
 * volumes really mounted, the superblock reader on bare image files, and the mount table functions
 * on literal text. Image tests build a volume with the system's mkfs tools inside a TempDir, mount
 * it where needed, then compare the answers with what was written at creation. A missing tool or a
 * refused mount skips a test instead of failing it. A ScopedMount lasts until the end of its scope
 * and is declared after its TempDir, so the mount is undone before the folder object is destroyed.
 */
#include "platform/mount_table.h"
#include "platform/posix_file_system.h"
#include "platform/volume_label.h"
#include "support/scoped_mount.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sys/sysmacros.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace tarn {
namespace {

using test::TempDir;

// The shell's own lookup decides: "command -v" exits with 0 only if it finds the name. The name
// goes into the command line unquoted, so pass one plain word.
bool haveCommand(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(PosixVolume, LabelOfALoopMountedExt4Volume)
{
    if (!haveCommand("mkfs.ext4"))
        GTEST_SKIP() << "mkfs.ext4 is not installed";
    TempDir dir;
    // The image must exist at its full size before mkfs.ext4 can fill it, hence truncate first. -F
    // lets mkfs.ext4 go on although its target is a regular file and not a block device.
    test::ScopedMount volume = test::ScopedMount::image(dir / "mnt", dir / "save.img",
                                                        "truncate -s 8M %s && mkfs.ext4 -q -F -L SAVE %s");
    if (!volume.mounted())
        GTEST_SKIP() << volume.reason();
    PosixFileSystem fs;
    test::makeFolder(dir / "mnt/backup");
    // The last path does not exist: a folder still to be made must get the label of the volume it
    // would be made on, not an error.
    for (const std::string& path : {dir / "mnt", dir / "mnt/backup", dir / "mnt/backup/not/yet/made"}) {
        Result<std::string> label = fs.volumeLabel(path);
        ASSERT_TRUE(label.ok()) << path;
        EXPECT_EQ(label.value(), "SAVE") << path;
    }
}

TEST(PosixVolume, TmpfsHasNoLabel)
{
    TempDir dir;
    test::ScopedMount volume = test::ScopedMount::tmpfs(dir / "mnt", "size=1M");
    if (!volume.mounted())
        GTEST_SKIP() << volume.reason();
    PosixFileSystem fs;
    Result<std::string> label = fs.volumeLabel(dir / "mnt");
    // Having no label is a successful answer with an empty string, so callers can tell it from a
    // failed query.
    ASSERT_TRUE(label.ok());
    EXPECT_EQ(label.value(), "");
}

TEST(PosixVolume, SpaceAndTimeStepOfTmp)
{
    PosixFileSystem fs;
    // The second path is expected to be missing; space and time step must then come from the
    // volume that would hold it.
    for (const std::string& path : {std::string("/tmp"), std::string("/tmp/no/such/folder")}) {
        Result<DriveSpace> space = fs.driveSpace(path);
        ASSERT_TRUE(space.ok()) << path;
        EXPECT_GT(space.value().freeBytes, 0) << path;
        EXPECT_GE(space.value().totalBytes, space.value().freeBytes) << path;
        EXPECT_EQ(fs.timeGranularitySeconds(path), 1) << path;
    }
}

TEST(PosixVolume, FatUnderFuseKeepsTwoSecondTimes)
{
    if (!haveCommand("fusefat") || !haveCommand("mkfs.vfat"))
        GTEST_SKIP() << "fusefat and mkfs.vfat are needed";
    TempDir dir;
    const std::string image = dir / "fat.img";
    // With -C mkfs.vfat creates the image itself, and 20000 counts blocks of 1024 bytes, so no
    // truncate is needed here.
    ASSERT_EQ(std::system(("mkfs.vfat -C -n FATBACK '" + image + "' 20000 >/dev/null 2>&1").c_str()), 0);
    test::ScopedMount volume =
        test::ScopedMount::byCommand(dir / "mnt", "fusefat -o rw+ '" + image + "' '" + (dir / "mnt") + "'");
    if (!volume.mounted())
        GTEST_SKIP() << volume.reason();
    PosixFileSystem fs;
    EXPECT_EQ(fs.timeGranularitySeconds(dir / "mnt"), 2);
    EXPECT_EQ(fs.timeGranularitySeconds(dir / "mnt/not/yet"), 2);
    // The folder around the mount point still answers 1 from the same PosixFileSystem object, so
    // the step found for the mounted volume must not be applied to paths outside it.
    EXPECT_EQ(fs.timeGranularitySeconds(dir.path()), 1);
    // FUSE does not tell which image it serves: no label known, and no failure.
    EXPECT_TRUE(fs.volumeLabel(dir / "mnt").ok());

    // A volume that keeps no permission bits still takes whole copies and folders.
    test::writeFile(dir / "master.txt", "contents", 1'600'000'001, 0640);
    // The target exists beforehand, so the copy below has to replace a file, not just create one.
    test::writeFile(dir / "mnt/MASTER.TXT", "previous");
    ASSERT_TRUE(fs.copyFile(dir / "master.txt", dir / "mnt/MASTER.TXT").ok());
    EXPECT_EQ(test::readFile(dir / "mnt/MASTER.TXT"), "contents");
    // The time is odd on purpose. FAT stores modification times in steps of two seconds, so
    // 1'600'000'001 can only come back as a neighbour such as 1'600'000'000 or 1'600'000'002, both
    // within the allowed 2.
    EXPECT_LE(std::llabs(test::modifiedSeconds(dir / "mnt/MASTER.TXT") - 1'600'000'001), 2);
    EXPECT_TRUE(fs.createFolder(dir / "mnt/SUB", 0700).ok());
    EXPECT_TRUE(test::entryExists(dir / "mnt/SUB"));
    // No temporary is left (fusefat lists the volume label as an entry of the root).
    for (const std::string& name : test::folderNames(dir / "mnt"))
        EXPECT_NE(name.front(), '.') << name;
}

// The superblock readers on image files, without mounting anything.
struct ImageCase {
    const char* name;
    const char* tool;
    const char* make;      // "%s" stands for the image
    const char* fsType;    // as the mount list would name it; "" to make the reader probe
    const char* label;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ImageCase. Without it, a failure would show the parameter as raw bytes.
void PrintTo(const ImageCase& c, std::ostream* out)
{
    *out << c.name;
}


class PosixSuperblock : public ::testing::TestWithParam<ImageCase> {};

TEST_P(PosixSuperblock, ReadsTheLabel)
{
    const ImageCase& c = GetParam();
    if (!haveCommand(c.tool))
        GTEST_SKIP() << c.tool << " is not installed";
    TempDir dir;
    const std::string image = dir / "volume.img";
    std::string make = c.make;
    // Each pass replaces the first "%s" left, 2 characters long, with the quoted image path.
    // "truncate -s 8M %s && mkfs.ext4 -q -F %s" takes two passes, and the third search ends the
    // loop. The search starts from the beginning each time, so the path itself must not contain
    // "%s".
    for (std::size_t at; (at = make.find("%s")) != std::string::npos;)
        make.replace(at, 2, "'" + image + "'");
    ASSERT_EQ(std::system((make + " >/dev/null 2>&1").c_str()), 0) << make;
    // An empty result covers both a volume without a label and an image in which the given format
    // is not found.
    EXPECT_EQ(posix::readSuperblockLabel(image, c.fsType), c.label);
}

// A given type is taken at its word: the FAT image labelled SAVE gives "" when read as ext4, with
// no fallback to probing. Only the empty type probes, and a blank image then gives "". NTFS and
// exFAT store labels as UTF-16, so the cases with \x escapes check the conversion to UTF-8. The
// names become part of the test names: keep them unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Formats, PosixSuperblock,
    ::testing::Values(
        ImageCase{"Ext4", "mkfs.ext4", "truncate -s 8M %s && mkfs.ext4 -q -F -L SAVE %s", "ext4", "SAVE"},
        ImageCase{"Ext4Probed", "mkfs.ext4", "truncate -s 8M %s && mkfs.ext4 -q -F -L 'My Disk' %s", "", "My Disk"},
        ImageCase{"Ext4NoLabel", "mkfs.ext4", "truncate -s 8M %s && mkfs.ext4 -q -F %s", "ext4", ""},
        ImageCase{"Fat16", "mkfs.vfat", "mkfs.vfat -C -F 16 -n 'BACK UP' %s 20000", "vfat", "BACK UP"},
        ImageCase{"Fat32Probed", "mkfs.vfat", "mkfs.vfat -C -F 32 -n USBSTICK %s 40000", "", "USBSTICK"},
        ImageCase{"FatUnderFuse", "mkfs.vfat", "mkfs.vfat -C -F 32 -n FUSED %s 40000", "fuse.fusefat", "FUSED"},
        ImageCase{"FatNoName", "mkfs.vfat", "mkfs.vfat -C -F 16 %s 20000", "vfat", ""},
        ImageCase{"WrongTypeGivesNothing", "mkfs.vfat", "mkfs.vfat -C -F 16 -n SAVE %s 20000", "ext4", ""},
        ImageCase{"Exfat", "mkfs.exfat", "truncate -s 8M %s && mkfs.exfat -L 'Back Up' %s", "exfat", "Back Up"},
        ImageCase{"ExfatProbed", "mkfs.exfat", "truncate -s 8M %s && mkfs.exfat -L 'Sicherung \xc3\x9c' %s", "",
                  "Sicherung \xc3\x9c"},
        ImageCase{"ExfatNoLabel", "mkfs.exfat", "truncate -s 8M %s && mkfs.exfat %s", "exfat", ""},
        ImageCase{"ExfatIsNoFat", "mkfs.exfat", "truncate -s 8M %s && mkfs.exfat -L STICK %s", "vfat", ""},
        ImageCase{"Ntfs3", "mkfs.ntfs", "truncate -s 8M %s && mkfs.ntfs -q -F -f -L 'Windows Backup' %s", "ntfs3",
                  "Windows Backup"},
        ImageCase{"NtfsUnderFuse", "mkfs.ntfs", "truncate -s 8M %s && mkfs.ntfs -q -F -f -L 'D\xc3\xa9p\xc3\xb4t' %s",
                  "fuseblk", "D\xc3\xa9p\xc3\xb4t"},
        ImageCase{"NtfsNoLabel", "mkfs.ntfs", "truncate -s 8M %s && mkfs.ntfs -q -F -f %s", "ntfs", ""},
        ImageCase{"Unknown", "truncate", "truncate -s 1M %s", "", ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Volumes of each format mounted through a loop device, by the kernel or by a FUSE driver: the
// label of the volume that holds a path.
struct MountedImageCase {
    const char* name;
    const char* tool;
    const char* make;        // "%s" stands for the image
    const char* mountType;   // "" to let mount tell the format
    const char* label;
};

void PrintTo(const MountedImageCase& c, std::ostream* out)
{
    *out << c.name;
}

class PosixMountedLabel : public ::testing::TestWithParam<MountedImageCase> {};

TEST_P(PosixMountedLabel, IsTheLabelOfTheVolumeThatHoldsThePath)
{
    const MountedImageCase& c = GetParam();
    if (!haveCommand(c.tool))
        GTEST_SKIP() << c.tool << " is not installed";
    TempDir dir;
    const std::string image = dir / "volume.img";
    // Empty at first because the two branches obtain the mount in different ways, yet it has to
    // outlive both of them and stay mounted for the checks below.
    std::optional<test::ScopedMount> volume;
    // ScopedMount::image takes the command with its "%s" still in place. The other branch needs
    // its own mount command with an explicit type, so it fills in the path and makes the image
    // itself.
    if (c.mountType[0] == '\0') {
        volume.emplace(test::ScopedMount::image(dir / "mnt", image, c.make));
    } else {
        std::string make = c.make;
        for (std::size_t at; (at = make.find("%s")) != std::string::npos;)
            make.replace(at, 2, "'" + image + "'");
        ASSERT_EQ(std::system((make + " >/dev/null 2>&1").c_str()), 0) << make;
        volume.emplace(test::ScopedMount::byCommand(
            dir / "mnt", std::string("mount -t ") + c.mountType + " -o loop '" + image + "' '" + (dir / "mnt") + "'"));
    }
    if (!volume->mounted())
        GTEST_SKIP() << c.name << ": " << volume->reason() << " (the kernel or a FUSE driver may lack the format)";
    PosixFileSystem fs;
    for (const std::string& path : {dir / "mnt", dir / "mnt/not/yet/made"}) {
        Result<std::string> label = fs.volumeLabel(path);
        ASSERT_TRUE(label.ok()) << path;
        EXPECT_EQ(label.value(), c.label) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PosixMountedLabel,
    ::testing::Values(
        MountedImageCase{"Ext4", "mkfs.ext4", "truncate -s 8M %s && mkfs.ext4 -q -F -L 'My Disk' %s", "", "My Disk"},
        MountedImageCase{"Ext4NoLabel", "mkfs.ext4", "truncate -s 8M %s && mkfs.ext4 -q -F %s", "", ""},
        MountedImageCase{"Vfat", "mkfs.vfat", "mkfs.vfat -C -F 32 -n USBSTICK %s 40000", "", "USBSTICK"},
        MountedImageCase{"Exfat", "mkfs.exfat", "truncate -s 8M %s && mkfs.exfat -L 'Back Up' %s", "exfat",
                         "Back Up"},
        MountedImageCase{"ExfatUnderFuse", "mount.exfat-fuse", "truncate -s 8M %s && mkfs.exfat -L 'Back Up' %s",
                         "exfat-fuse", "Back Up"},
        MountedImageCase{"Ntfs", "mkfs.ntfs", "truncate -s 8M %s && mkfs.ntfs -q -F -f -L 'Windows Backup' %s", "",
                         "Windows Backup"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// What the mount table answers, from one table: stacked and bind mounts, and a mount point
// outside the folders this process sees.
TEST(PosixMountTable, AnswersOfOneTable)
{
    // The fields are mount id, parent id, device, root within the volume, mount point and options,
    // then after the dash the type, source and superblock options. The last line does not parse
    // and must be dropped without losing the six before it.
    const posix::MountTable table = posix::parseMountTable(
        "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "30 21 8:17 /photos /srv/photos rw - vfat /dev/sdb1 rw\n"
        "31 21 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n"
        "32 31 0:40 / /media/stick/ram rw - tmpfs tmpfs rw\n"
        "33 31 0:41 / /media/stick/ram rw - tmpfs other rw\n"
        "34 21 0:42 / /media/stick2 rw - tmpfs tmpfs rw\n"
        "not a line of the table\n");
    ASSERT_EQ(table.size(), 6u);
    // Entries keep the order of the lines, so index 1 is the second line.
    EXPECT_EQ(table[1].id, 30u);
    EXPECT_EQ(table[1].root, "/photos");

    // The volume's own top, not the bind mount of a folder of it listed first.
    EXPECT_EQ(posix::findVolumeTopMount(table, makedev(8, 17))->mountPoint, "/media/stick");
    EXPECT_EQ(posix::findMount(table, makedev(0, 41))->source, "other");
    EXPECT_FALSE(posix::findMount(table, makedev(9, 9)));

    std::vector<std::string> below;
    for (const posix::MountEntry& mount : posix::mountsAtOrBelow(table, "/media/stick"))
        below.push_back(mount.mountPoint + " " + mount.source);
    // Mounts 32 and 33 share one mount point; the later one covers the earlier, so only "other" is
    // reported. /media/stick2 is left out because paths match by whole components, not by leading
    // characters.
    EXPECT_EQ(below, (std::vector<std::string>{"/media/stick /dev/sdb1", "/media/stick/ram other"}));
    // Six entries less the covered tmpfs of mount 32 make five.
    EXPECT_EQ(posix::mountsAtOrBelow(table, "/").size(), 5u);
    EXPECT_TRUE(posix::mountsAtOrBelow(table, "/media/stic").empty());

    // The lookup goes by mount id, and the path must lie at or below that mount's point. An
    // unknown id, or a path outside the mount, gives no answer.
    EXPECT_EQ(posix::mountPointOf(table, 30, "/srv/photos/2026"), "/srv/photos");
    EXPECT_EQ(posix::mountPointOf(table, 31, "/media/stick"), "/media/stick");
    EXPECT_FALSE(posix::mountPointOf(table, 31, "/media/stick2/x"));   // that number is another mount's
    EXPECT_FALSE(posix::mountPointOf(table, 99, "/srv/photos"));
    EXPECT_TRUE(posix::parseMountTable("").empty());
}

// The table is read again after a mount and after an unmount, however often it was asked before.
TEST(PosixMountTable, MountsBelowAFolderFollowTheMountsMadeAndUndone)
{
    TempDir dir;
    PosixFileSystem fs;
    EXPECT_TRUE(fs.mountsAtOrBelow(dir.path()).empty());
    EXPECT_TRUE(fs.mountsAtOrBelow(dir.path()).empty());
    {
        // The inner block bounds the life of the mount: leaving it unmounts, which the last check
        // of the test relies on.
        test::ScopedMount volume = test::ScopedMount::tmpfs(dir / "mnt", "size=1M");
        if (!volume.mounted())
            GTEST_SKIP() << volume.reason();
        const std::vector<MountedFolder> mounts = fs.mountsAtOrBelow(dir.path());
        ASSERT_EQ(mounts.size(), 1u);
        // The reported mount point is a resolved path, so the expected one is resolved too; the
        // temporary folder might be reached through a link.
        EXPECT_EQ(mounts[0].mountPoint, fs.resolvePath(dir / "mnt"));
        EXPECT_EQ(fs.mountsAtOrBelow(dir / "mnt").size(), 1u);
        // A mount counts at its own mount point but not for a folder inside it: the volume that
        // merely holds the path is not listed.
        EXPECT_TRUE(fs.mountsAtOrBelow(dir / "mnt/below").empty());
        const Result<std::string> label = fs.volumeLabel(dir / "mnt");
        ASSERT_TRUE(label.ok());
        EXPECT_EQ(label.value(), "");
    }
    EXPECT_TRUE(fs.mountsAtOrBelow(dir.path()).empty());
}

// Only where ext4 keeps its own ordering may a copy renamed over an older one go unflushed.
TEST(PosixMountTable, TellsWhereARenameOverAFileKeepsItsContents)
{
    // Ext4 qualifies unless an option takes the guarantee away. Plain "rw" gives true because
    // ordered data and auto_da_alloc are ext4's defaults and need not be listed. noauto_da_alloc
    // drops the early write-out of a file renamed over another, and data=writeback lets the rename
    // reach the disk before the contents. Other file systems give false whatever their options.
    const struct {
        const char* line;
        bool keeps;
    } cases[] = {
        {"36 35 7:0 / /backup rw,relatime - ext4 /dev/loop0 rw", true},
        {"36 35 7:0 / /backup rw,relatime - ext4 /dev/loop0 rw,commit=1,data=ordered", true},
        {"36 35 7:0 / /backup rw,relatime - ext4 /dev/loop0 rw,commit=1,noauto_da_alloc", false},
        {"36 35 7:0 / /backup rw,relatime - ext4 /dev/loop0 rw,data=writeback", false},
        {"36 35 7:0 / /backup rw,relatime - xfs /dev/loop0 rw,attr2", false},
        {"36 35 0:40 / /backup rw - fuse.sshfs host:/data rw,user_id=0", false},
    };
    for (const auto& c : cases) {
        const std::optional<posix::MountEntry> entry = posix::parseMountInfoLine(c.line);
        // Stops here if the line does not parse, since the next check dereferences the entry.
        ASSERT_TRUE(entry) << c.line;
        EXPECT_EQ(posix::renameOverPutsDataFirst(*entry), c.keeps) << c.line;
    }
}

} // namespace
} // namespace tarn
