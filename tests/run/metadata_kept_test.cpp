// A backup keeps what rsync -aHAX keeps of each entry, and never opens a copy to anyone the
// master kept out: extended attributes, ACLs and capabilities go with the file. Each case is a
// real run through the driver, one copy at a time and several at once, followed by a second run
// that must find nothing to do.
#include "run/run_mirror_job.h"
#include "support/job_fixture.h"
#include "support/scoped_mount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace tarn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

bool haveTool(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a command of the test's own set-up; false (with the failure recorded) when it fails.
bool shell(const std::string& command)
{
    const bool ran = std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    EXPECT_TRUE(ran) << command;
    return ran;
}

std::string inQuotes(const std::string& path)
{
    return "'" + path + "'";
}

// Every extended attribute of the entry itself, name to value (the security labels of the
// system aside).
std::map<std::string, std::string> attributesOf(const std::string& path)
{
    std::map<std::string, std::string> attributes;
    std::string names(65536, '\0');
    const ssize_t length = ::llistxattr(path.c_str(), names.data(), names.size());
    if (length <= 0)
        return attributes;
    for (std::size_t at = 0; at < static_cast<std::size_t>(length);) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (name == "security.selinux")
            continue;
        std::string value(65536, '\0');
        const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
        attributes[name] = value;
    }
    return attributes;
}

std::string describeAttributes(const std::map<std::string, std::string>& attributes)
{
    std::string text;
    for (const auto& [name, value] : attributes)
        text += name + "(" + std::to_string(value.size()) + " bytes) ";
    return text;
}

class MetadataKept : public JobFixture {
protected:
    MetadataKept() { job.conditions.MirrorMode = JobMode::Mirroring; }

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "capabilities, trusted attributes and other owners need root";
    }

    // A program on the real file system alone (which may copy from several threads), one copy at a
    // time or four at once.
    Program& directProgram(int copiesAtOnce)
    {
        Program& direct = programOnPosixAlone();
        direct.copiesAtOnce = copiesAtOnce;
        direct.listingThreads = copiesAtOnce == 1 ? 1 : 4;
        return direct;
    }

    void emptyBoth()
    {
        std::filesystem::remove_all(master);
        makeFolder(master);
        for (const auto& entry : std::filesystem::directory_iterator(backup))
            std::filesystem::remove_all(entry.path());
    }

    // The backup entry has the master entry's attributes and bits.
    void expectSameMetadata(const std::string& relative)
    {
        const std::string from = master + "/" + relative;
        const std::string to = backup + "/" + relative;
        EXPECT_EQ(describeAttributes(attributesOf(to)), describeAttributes(attributesOf(from))) << relative;
        EXPECT_EQ(attributesOf(to), attributesOf(from)) << relative;
        EXPECT_EQ(modeOf(to), modeOf(from)) << relative;
    }
};

struct AttributeCase {
    const char* name;
    const char* tool;   // the tool the case needs, or null
    // Prepares the master (its tree is empty) and gives the entries to compare.
    std::function<std::vector<std::string>(const std::string& master)> arrange;
};

TEST_F(MetadataKept, ExtendedAttributesAclsAndCapabilitiesGoWithTheCopy)
{
    const AttributeCase cases[] = {
        {"a user attribute", "setfattr",
         [](const std::string& m) {
             writeFile(m + "/tagged.txt", "t");
             shell("setfattr -n user.colour -v blue " + inQuotes(m + "/tagged.txt"));
             shell("setfattr -n user.empty " + inQuotes(m + "/tagged.txt"));
             return std::vector<std::string>{"tagged.txt"};
         }},
        {"a file shared with one user by its ACL", "setfacl",
         [](const std::string& m) {
             writeFile(m + "/shared.txt", "s", 1'700'000'000, 0600);
             shell("setfacl -m u:nobody:r " + inQuotes(m + "/shared.txt"));
             return std::vector<std::string>{"shared.txt"};
         }},
        {"a file capability, kept after the owner and the bits", "setcap",
         [](const std::string& m) {
             writeFile(m + "/ping", "#!/bin/true\n", 1'700'000'000, 0755);
             ::chown((m + "/ping").c_str(), 65534, 65534);
             shell("setcap cap_net_raw+ep " + inQuotes(m + "/ping"));
             return std::vector<std::string>{"ping"};
         }},
        {"a trusted attribute", "setfattr",
         [](const std::string& m) {
             writeFile(m + "/trusted.txt", "t");
             shell("setfattr -n trusted.origin -v here " + inQuotes(m + "/trusted.txt"));
             return std::vector<std::string>{"trusted.txt"};
         }},
        // A file put there before the folder had its default ACL has no ACL of its own: its copy,
        // made in a folder that hands the default on, must not take one.
        {"a folder's default ACL, and a file in it without one", "setfacl",
         [](const std::string& m) {
             makeFolder(m + "/team", 0750);
             writeFile(m + "/team/private.txt", "p", 1'700'000'000, 0640);
             shell("setfacl -d -m u:nobody:rx " + inQuotes(m + "/team"));
             shell("setfacl -m u:nobody:rx " + inQuotes(m + "/team"));
             writeFile(m + "/team/made-after.txt", "a", 1'700'000'000, 0640);
             return std::vector<std::string>{"team", "team/private.txt", "team/made-after.txt"};
         }},
    };
    for (const AttributeCase& c : cases) {
        if (c.tool != nullptr && !haveTool(c.tool))
            GTEST_SKIP() << c.tool << " is needed (packages acl, attr, libcap2-bin)";
    }
    // Both trees lie on the volume of the test's folder (tmpfs before Linux 6.6 keeps no user.*).
    if (::setxattr(dir.path().c_str(), "user.probe", "x", 1, 0) != 0)
        GTEST_SKIP() << "the volume of " << dir.path() << " keeps no user attributes";
    for (const int atOnce : {1, 4}) {
        for (const AttributeCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (atOnce == 1 ? ", one at a time" : ", several at once"));
            emptyBoth();
            const std::vector<std::string> entries = c.arrange(master);
            Program& direct = directProgram(atOnce);
            const RunOutcome first = RunMirrorJob(direct, job, master, backup, -1);
            EXPECT_EQ(first.errors, 0);
            for (const std::string& entry : entries)
                expectSameMetadata(entry);
            EXPECT_EQ(describeTree(backup), describeTree(master));
            const RunOutcome second = RunMirrorJob(direct, job, master, backup, -1);
            EXPECT_EQ(second.errors, 0);
            EXPECT_THAT(reportEvents(), IsEmpty());
        }
    }
}

// A backup volume that keeps no extended attributes (ramfs, as FAT and many FUSE volumes): the
// copies are made, a file shared by its ACL does not open to its whole group (the group bits are
// the group:: entry's, not the mask's), and one Error line tells how many lack them.
TEST_F(MetadataKept, AVolumeWithoutAttributesNeverWidensAccessAndSaysSoOnce)
{
    if (!haveTool("setfacl") || !haveTool("setfattr"))
        GTEST_SKIP() << "setfacl and setfattr are needed (packages acl and attr)";
    const ScopedMount plain = ScopedMount::byCommand(backup, "mount -t ramfs ramfs " + inQuotes(backup));
    if (!plain.mounted())
        GTEST_SKIP() << plain.reason();
    ASSERT_NE(::setxattr(backup.c_str(), "user.probe", "x", 1, 0), 0) << "ramfs keeps attributes here";
    for (const int atOnce : {1, 4}) {
        SCOPED_TRACE(atOnce == 1 ? "one at a time" : "several at once");
        emptyBoth();
        writeFile(master + "/a-shared.txt", "s", 1'700'000'000, 0600);
        ASSERT_TRUE(shell("setfacl -m u:nobody:r " + inQuotes(master + "/a-shared.txt")));
        ASSERT_EQ(modeOf(master + "/a-shared.txt"), 0640U);
        // The group's own entry within the mask: read, not write.
        writeFile(master + "/b-group.txt", "g", 1'700'000'000, 0600);
        ASSERT_TRUE(shell("setfacl -m g::rw,u:nobody:rw,m::r " + inQuotes(master + "/b-group.txt")));
        writeFile(master + "/c-tagged.txt", "t");
        ASSERT_TRUE(shell("setfattr -n user.colour -v blue " + inQuotes(master + "/c-tagged.txt")));
        writeFile(master + "/d-plain.txt", "p", 1'700'000'000, 0640);

        Program& direct = directProgram(atOnce);
        // ramfs tells of no free space: the question about it is answered yes.
        host.answers = {MessageAnswer::Ok};
        const RunOutcome first = RunMirrorJob(direct, job, master, backup, -1);
        EXPECT_TRUE(first.ran);
        EXPECT_EQ(first.errors, 1);
        EXPECT_EQ(readFile(backup + "/a-shared.txt"), "s");
        EXPECT_EQ(modeOf(backup + "/a-shared.txt"), 0600U);
        EXPECT_EQ(modeOf(backup + "/b-group.txt"), 0640U);
        EXPECT_EQ(readFile(backup + "/c-tagged.txt"), "t");
        EXPECT_EQ(modeOf(backup + "/d-plain.txt"), 0640U);
        std::vector<std::string> errors;
        for (const std::string& line : reportEvents()) {
            if (line.find("Error") != std::string::npos)
                errors.push_back(line);
        }
        // The first named is the first copied, in the order the master lists its folder.
        ASSERT_THAT(errors, ElementsAre(HasSubstr("(Code:282 ")));
        EXPECT_THAT(errors[0], HasSubstr("3 entries"));
        EXPECT_THAT(errors[0], ::testing::AnyOf(HasSubstr(backup + "/a-shared.txt("),
                                                HasSubstr(backup + "/b-group.txt("),
                                                HasSubstr(backup + "/c-tagged.txt(")));
        EXPECT_THAT(reportEvents(), ::testing::Contains(HasSubstr("New File : " + backup + "/d-plain.txt")));

        host.answers = {MessageAnswer::Ok};
        const RunOutcome second = RunMirrorJob(direct, job, master, backup, -1);
        EXPECT_EQ(second.errors, 0);
        EXPECT_THAT(reportEvents(), IsEmpty());
    }
}

struct FolderTime {
    std::int64_t seconds = 0;
    long nanos = 0;
    friend bool operator==(const FolderTime&, const FolderTime&) = default;
};

std::ostream& operator<<(std::ostream& out, const FolderTime& time)
{
    return out << time.seconds << "." << time.nanos;
}

FolderTime folderTimeOf(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return FolderTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

void setFolderTime(const std::string& path, std::int64_t seconds, long nanos)
{
    const timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Every folder of the master tree, the top too, and its time.
std::map<std::string, FolderTime> folderTimesBelow(const std::string& root)
{
    std::map<std::string, FolderTime> times{{".", folderTimeOf(root)}};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_directory() && !entry.is_symlink())
            times[std::filesystem::relative(entry.path(), root).string()] = folderTimeOf(entry.path().string());
    }
    return times;
}

// A folder made and filled, a folder that was there with another time, one a removal changed
// and the top: each takes its master folder's time once its entries are written, copies made
// beside the walk included, and a second run sets none again.
TEST_F(MetadataKept, FoldersTakeTheirMastersTimesAfterTheirEntries)
{
    for (const int atOnce : {0, 4}) {
        SCOPED_TRACE(atOnce == 0 ? "one at a time, counted" : "several at once");
        emptyBoth();
        writeTree(master, TreeFolder{{
            {"made", TreeFolder{{{"f", TreeFile{"f"}}, {"deeper", TreeFolder{{{"g", TreeFile{"g"}}}}}}}},
            {"empty", TreeFolder{}},
            {"there", TreeFolder{{{"same", TreeFile{"s"}}}}},
            {"pruned", TreeFolder{{{"kept", TreeFile{"k"}}}}},
            {"top.txt", TreeFile{"t"}},
        }});
        writeTree(backup, TreeFolder{{
            {"there", TreeFolder{{{"same", TreeFile{"s"}}}}},
            {"pruned", TreeFolder{{{"kept", TreeFile{"k"}}, {"gone", TreeFile{"g"}}}}},
        }});
        std::int64_t seconds = 1'600'000'000;
        for (const char* folder : {"made/deeper", "made", "empty", "there", "pruned", ""}) {
            setFolderTime(master + "/" + folder, seconds, 250'000'000);
            seconds += 1000;
        }
        // "pruned" has the master's time until the removal in it.
        setFolderTime(backup + "/pruned", 1'600'004'000, 250'000'000);
        Program& direct = directProgram(atOnce == 0 ? 1 : atOnce);
        Program& runProgram = atOnce == 0 ? program : direct;
        const RunOutcome first = RunMirrorJob(runProgram, job, master, backup, -1);
        EXPECT_EQ(first.errors, 0);
        EXPECT_EQ(folderTimesBelow(backup), folderTimesBelow(master));

        const int setBefore = fs.callCount(FsOperation::SetFolderModified, backup);
        const RunOutcome second = RunMirrorJob(runProgram, job, master, backup, -1);
        EXPECT_EQ(second.errors, 0);
        EXPECT_THAT(reportEvents(), IsEmpty());
        EXPECT_EQ(folderTimesBelow(backup), folderTimesBelow(master));
        EXPECT_EQ(fs.callCount(FsOperation::SetFolderModified, backup), setBefore);
    }
}

TEST_F(MetadataKept, AFolderTimeThatCannotBeSetIsOneError)
{
    writeTree(master, TreeFolder{{{"sub", TreeFolder{{{"f", TreeFile{"f"}}}}}}});
    fs.failCall(FsOperation::SetFolderModified, backup + "/sub", 1, errorFromCode(ErrorAccessDenied));
    const RunOutcome outcome = RunMirrorJob(program, job, master, backup, -1);
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_THAT(reportEvents(), ::testing::Contains(HasSubstr(backup + "/sub(Code:5 ")));
    EXPECT_EQ(readFile(backup + "/sub/f"), "f");
}

struct Inode {
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 0;
};

Inode inodeOf(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return Inode{st.st_dev, st.st_ino, st.st_nlink};
}

// Three names of one master file: one copy in the backup with three names, as rsync -H keeps
// them; a second run has nothing to do; a change of the file is one copy again.
TEST_F(MetadataKept, HardLinksStayHardLinks)
{
    for (const int atOnce : {0, 4}) {
        SCOPED_TRACE(atOnce == 0 ? "one at a time, counted" : "several at once");
        emptyBoth();
        makeFolder(master + "/sub");
        writeFile(master + "/x", "shared", 1'650'000'000);
        ASSERT_EQ(::link((master + "/x").c_str(), (master + "/sub/y").c_str()), 0);
        ASSERT_EQ(::link((master + "/x").c_str(), (master + "/z").c_str()), 0);
        writeFile(master + "/solo", "s");
        Program& direct = directProgram(atOnce == 0 ? 1 : atOnce);
        Program& runProgram = atOnce == 0 ? program : direct;

        const int copiesBefore = fs.callCount(FsOperation::CopyFile, master);
        EXPECT_EQ(RunMirrorJob(runProgram, job, master, backup, -1).errors, 0);
        EXPECT_EQ(describeTree(backup), describeTree(master));
        EXPECT_EQ(inodeOf(backup + "/x").links, 3U);
        EXPECT_EQ(inodeOf(backup + "/sub/y").inode, inodeOf(backup + "/x").inode);
        EXPECT_EQ(inodeOf(backup + "/z").inode, inodeOf(backup + "/x").inode);
        EXPECT_EQ(inodeOf(backup + "/solo").links, 1U);
        EXPECT_THAT(reportEvents(), ::testing::UnorderedElementsAre(
                                        "New File : " + backup + "/x", "New File : " + backup + "/sub/y",
                                        "New File : " + backup + "/z", "New File : " + backup + "/solo",
                                        "Make Directory : " + backup + "/sub"));
        if (atOnce == 0) {
            EXPECT_EQ(fs.callCount(FsOperation::CopyFile, master) - copiesBefore, 2);
        }

        EXPECT_EQ(RunMirrorJob(runProgram, job, master, backup, -1).errors, 0);
        EXPECT_THAT(reportEvents(), IsEmpty());

        // Written through one name, the file is new under all three.
        writeFile(master + "/z", "changed", 1'660'000'000);
        ASSERT_EQ(inodeOf(master + "/z").links, 3U);
        EXPECT_EQ(RunMirrorJob(runProgram, job, master, backup, -1).errors, 0);
        EXPECT_EQ(describeTree(backup), describeTree(master));
        EXPECT_EQ(inodeOf(backup + "/x").links, 3U);
        EXPECT_EQ(inodeOf(backup + "/sub/y").inode, inodeOf(backup + "/z").inode);
        EXPECT_THAT(reportEvents(), ::testing::SizeIs(3));
    }
}

// Names copied as separate files (by a run before links were kept) become one, but a newer
// backup file that All Files off keeps stays; a volume that keeps no hard links (FAT) gets a copy
// of each name, no error, and nothing to do on the next run.
TEST_F(MetadataKept, FurtherNamesAreLinkedAgainOrCopiedWhereTheyCannotBe)
{
    writeFile(master + "/a", "same", 1'650'000'000);
    ASSERT_EQ(::link((master + "/a").c_str(), (master + "/b").c_str()), 0);
    ASSERT_EQ(::link((master + "/a").c_str(), (master + "/c").c_str()), 0);
    writeFile(backup + "/a", "same", 1'650'000'000);
    writeFile(backup + "/b", "same", 1'650'000'000);
    writeFile(backup + "/c", "newer", 1'650'000'100);
    EXPECT_EQ(RunMirrorJob(program, job, master, backup, -1).errors, 0);
    EXPECT_EQ(inodeOf(backup + "/a").inode, inodeOf(backup + "/b").inode);
    EXPECT_EQ(readFile(backup + "/c"), "newer");
    EXPECT_THAT(reportEvents(), ElementsAre(HasSubstr("UpDate File : " + backup + "/")));

    std::filesystem::remove(backup + "/c");
    for (const char* name : {"a", "b"})
        std::filesystem::remove(backup + "/" + name);
    fs.failCall(FsOperation::LinkFile, backup, 0, SystemError{ErrorNotSupported, EPERM});
    EXPECT_EQ(RunMirrorJob(program, job, master, backup, -1).errors, 0);
    EXPECT_EQ(describeTree(backup), describeTree(master));
    EXPECT_EQ(inodeOf(backup + "/a").links, 1U);
    EXPECT_THAT(reportEvents(), ::testing::SizeIs(3));
    EXPECT_EQ(RunMirrorJob(program, job, master, backup, -1).errors, 0);
    EXPECT_THAT(reportEvents(), IsEmpty());
}

// A FAT backup (fusefat) keeps neither attributes nor hard links, and its top folder has no
// time: the copies are made, folders take their times, one Error line tells of the attributes,
// the volume stays up, and the next run has nothing to do.
TEST_F(MetadataKept, AFatBackupTakesWhatItCanAndTheNextRunIsQuiet)
{
    if (!haveTool("fusefat") || !haveTool("mkfs.vfat") || !haveTool("setfattr"))
        GTEST_SKIP() << "fusefat, mkfs.vfat and setfattr are needed (packages fusefat, dosfstools, attr)";
    const std::string image = dir / "fat.img";
    ASSERT_TRUE(shell("mkfs.vfat -C " + inQuotes(image) + " 20000"));
    const std::string fat = dir / "fat";
    // Outside UTC, fusefat reads back other times than it wrote.
    const ScopedMount volume = ScopedMount::byCommand(fat, "TZ=UTC fusefat -o rw+ " + inQuotes(image) + " " + inQuotes(fat));
    if (!volume.mounted())
        GTEST_SKIP() << volume.reason();
    writeTree(master, TreeFolder{{{"sub", TreeFolder{{{"x", TreeFile{"shared", 1'650'000'000}}}}}}});
    ASSERT_EQ(::link((master + "/sub/x").c_str(), (master + "/y").c_str()), 0);
    writeFile(master + "/tagged", "t");
    ASSERT_TRUE(shell("setfattr -n user.colour -v blue " + inQuotes(master + "/tagged")));
    setFolderTime(master + "/sub", 1'600'000'000, 0);

    EXPECT_EQ(RunMirrorJob(program, job, master, fat, -1).errors, 1);
    EXPECT_THAT(reportEvents(), ::testing::Contains(HasSubstr(fat + "/tagged(Code:282 ")));
    EXPECT_EQ(readFile(fat + "/y"), "shared");
    EXPECT_EQ(folderTimeOf(fat + "/sub").seconds, 1'600'000'000);
    EXPECT_EQ(RunMirrorJob(program, job, master, fat, -1).errors, 0);
    EXPECT_THAT(reportEvents(), IsEmpty());
}

} // namespace
} // namespace tarn::test
