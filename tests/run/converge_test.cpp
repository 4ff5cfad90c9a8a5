// Every entry converges in one run: whatever a backup holds where the master has something (an
// entry of another kind, a link to anywhere, the leftovers of a killed run, hidden files), one
// run makes it the master's, and the next run finds nothing to do. Each case runs through the
// driver on a real tree, and the backup is then compared with the master entry by entry.
#include "run/run_mirror_job.h"
#include "support/job_fixture.h"
#include "support/scoped_mount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace tarn::test {
namespace {

constexpr std::int64_t kOld = 1'600'000'000;
constexpr std::int64_t kNew = 1'700'000'000;

// Appends to a file from another thread until it goes: a file that grows while it is copied.
class GrowingFile {
public:
    explicit GrowingFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC))
    {
        m_thread = std::thread([this] {
            while (!m_stop.load())
                (void)!::write(m_fd, "+", 1);
        });
    }
    ~GrowingFile()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;

private:
    int m_fd;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class Converge;

struct ConvergeCase {
    const char* name;
    JobMode mirrorMode;
    std::function<void(Converge&)> arrange;  // writes both trees; may arm the file system
    int firstRunErrors = 0;
    // Runs before the backup equals the master: 2 where the first run must leave an entry to
    // the next one (a file that changed while it was copied is discarded, and copied next time).
    int runsToConverge = 1;
    // Set while the program does not converge on the case: the test then skips with this text,
    // and fails once the case converges, so that the mark is taken away.
    const char* knownFailure = nullptr;
};

class Converge : public JobFixture, public ::testing::WithParamInterface<ConvergeCase> {
public:
    // The cases arrange the trees and the faults themselves.
    using JobFixture::backup;
    using JobFixture::dir;
    using JobFixture::fs;
    using JobFixture::master;
    std::string outside = dir / "outside";
    std::vector<ScopedMount> mounts;
    std::unique_ptr<GrowingFile> growing;
    std::string skipReason;

    // Mounts a volume for the case, or notes why the case cannot run here.
    bool mount(ScopedMount volume)
    {
        if (!volume.mounted()) {
            skipReason = volume.reason();
            return false;
        }
        mounts.push_back(std::move(volume));
        return true;
    }

protected:
    Converge()
    {
        writeTree(outside, TreeFolder{{{"f", TreeFile{"outside f", kOld}},
                                       {"sub", TreeFolder{{{"g", TreeFile{"outside g", kOld}}}}}}});
    }

    RunOutcome run() { return RunMirrorJob(program, job, master, backup, 0); }
};

// The lines of one tree listing that the other lacks, each cut short: a listing line holds a
// file's whole contents.
std::vector<std::string> differences(const std::vector<std::string>& expected,
                                     const std::vector<std::string>& actual, const std::string& what)
{
    const auto shortened = [](const std::string& line) {
        return line.size() > 160 ? line.substr(0, 160) + "..." : line;
    };
    std::vector<std::string> found;
    for (const std::string& line : expected) {
        if (std::find(actual.begin(), actual.end(), line) == actual.end())
            found.push_back(what + " lacks: " + shortened(line));
    }
    for (const std::string& line : actual) {
        if (std::find(expected.begin(), expected.end(), line) == expected.end())
            found.push_back(what + " has besides: " + shortened(line));
    }
    return found;
}

// The faults found, as failures; or, for a case marked as a known failure, a skip that names
// it while it still fails and a failure once it no longer does.
#define giveVerdict(faults, knownFailure)                                                          \
    do {                                                                                           \
        if ((knownFailure) == nullptr) {                                                           \
            for (const std::string& fault : (faults))                                              \
                ADD_FAILURE() << fault;                                                            \
        } else if ((faults).empty()) {                                                             \
            FAIL() << "The case works now: take away its known-failure mark (" << (knownFailure)  \
                   << ")";                                                                         \
        } else {                                                                                   \
            GTEST_SKIP() << "KNOWN FAILURE: " << (knownFailure) << "\n  "                          \
                         << ::testing::PrintToString(faults);                                     \
        }                                                                                          \
    } while (false)

TEST_P(Converge, OneRunMakesTheBackupTheMastersAndTheNextFindsNothingToDo)
{
    const ConvergeCase& c = GetParam();
    job.conditions.MirrorMode = c.mirrorMode;
    c.arrange(*this);
    if (!skipReason.empty())
        GTEST_SKIP() << skipReason;
    const std::vector<std::string> outsideBefore = describeTree(outside);
    const std::vector<std::string> masterAtStart = describeTree(master);

    std::vector<std::string> faults;
    for (int n = 1; n <= c.runsToConverge; ++n) {
        const RunOutcome outcome = run();
        growing.reset();
        fs.beforeCall = nullptr;
        if (outcome.end != RunEnd::Walked)
            faults.push_back("run " + std::to_string(n) + " did not walk to its end");
        const int expectedErrors = n == 1 ? c.firstRunErrors : 0;
        if (outcome.errors != expectedErrors)
            faults.push_back("run " + std::to_string(n) + " gave " + std::to_string(outcome.errors)
                             + " errors, not " + std::to_string(expectedErrors) + ": "
                             + ::testing::PrintToString(reportEvents()));
    }
    const std::vector<std::string> masterBefore = describeTree(master);
    const std::vector<std::string> converged = describeTree(backup);
    // Nothing is written to the master, not even through a backup link into it (the file that
    // grows is the one case that changes it, from outside the run).
    if (c.runsToConverge == 1) {
        for (const auto& fault : differences(masterAtStart, masterBefore, "the master after the run"))
            faults.push_back(fault);
    }

    const RunOutcome quiet = run();
    if (quiet.end != RunEnd::Walked || quiet.errors != 0 || !reportEvents().empty())
        faults.push_back("the run after it was not quiet (" + std::to_string(quiet.errors)
                         + " errors): " + ::testing::PrintToString(reportEvents()));
    for (const auto& fault : differences(masterBefore, converged, "the backup after the converging run"))
        faults.push_back(fault);
    for (const auto& fault : differences(masterBefore, describeTree(backup), "the backup after the quiet run"))
        faults.push_back(fault);
    for (const auto& fault : differences(masterBefore, describeTree(master), "the master"))
        faults.push_back(fault);
    for (const auto& fault : differences(outsideBefore, describeTree(outside), "the folder outside both"))
        faults.push_back(fault);

    giveVerdict(faults, c.knownFailure);
}

// A folder of the master, with something in it and below.
TreeFolder filledFolder()
{
    return TreeFolder{{{"in", TreeFile{"in", kNew}}, {"deep", TreeFolder{{{"d", TreeFile{"d", kNew}}}}}}};
}

void writeBoth(Converge& d, const TreeFolder& master, const TreeFolder& backup)
{
    writeTree(d.master, master);
    writeTree(d.backup, backup);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Converge,
    ::testing::Values(
        // An entry that changed kind between runs, in every direction.
        ConvergeCase{"FolderBecameFile", JobMode::Mirroring,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"e", TreeFile{"now a file", kNew}}}},
                                   TreeFolder{{{"e", filledFolder()}}});
                     }},
        ConvergeCase{"FileBecameFolder", JobMode::Mirroring,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"e", filledFolder()}}},
                                   TreeFolder{{{"e", TreeFile{"was a file", kNew}}}});
                     }},
        ConvergeCase{"FileBecameLink", JobMode::Mirroring,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"e", TreeLink{"../elsewhere"}}}},
                                   TreeFolder{{{"e", TreeFile{"was a file", kNew}}}});
                     }},
        ConvergeCase{"LinkBecameFile", JobMode::Mirroring,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"e", TreeFile{"now a file", kOld}}}},
                                   TreeFolder{{{"e", TreeLink{"../elsewhere"}}}});
                     }},
        ConvergeCase{"FolderBecameLink", JobMode::Mirroring,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"e", TreeLink{"deep"}}}},
                                   TreeFolder{{{"e", filledFolder()}}});
                     }},
        ConvergeCase{"LinkBecameFolder", JobMode::Mirroring,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"e", filledFolder()}}},
                                   TreeFolder{{{"e", TreeLink{"deep"}}}});
                     }},
        ConvergeCase{"FileBecameFolderDeepDown", JobMode::Mirroring,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"a", TreeFolder{{{"b", TreeFolder{{{"e", filledFolder()}}}}}}}}},
                                   TreeFolder{{{"a", TreeFolder{{{"b", TreeFolder{{{"e", TreeFile{"f", kNew}}}}}}}}}});
                     }},
        ConvergeCase{"FifoWhereTheMasterHasAFile", JobMode::Mirroring,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"e", TreeFile{"a file", kNew}}}}, TreeFolder{});
                         ASSERT_EQ(::mkfifo((d.backup + "/e").c_str(), 0644), 0);
                     }},

        // Backup links where the master has a real entry: to a folder outside, into the master.
        ConvergeCase{"BackupLinkOutsideWhereTheMasterHasAFolder", JobMode::Mirroring,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"sub", TreeFolder{{{"g", TreeFile{"master g", kNew}}}}}}},
                                   TreeFolder{{{"sub", TreeLink{d.outside + "/sub"}}}});
                     }},
        ConvergeCase{"BackupLinkIntoTheMasterWhereTheMasterHasAFolder", JobMode::Mirroring,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"sub", TreeFolder{{{"g", TreeFile{"master g", kNew}}}}},
                                                  {"other", TreeFolder{{{"g", TreeFile{"other g", kOld}}}}}}},
                                   TreeFolder{{{"sub", TreeLink{d.master + "/other"}}}});
                     }},
        ConvergeCase{"BackupLinkOutsideWhereTheMasterHasAFile", JobMode::Mirroring,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"f", TreeFile{"master f", kNew}}}},
                                   TreeFolder{{{"f", TreeLink{d.outside + "/f"}}}});
                     }},
        ConvergeCase{"BackupLinkIntoTheMasterWhereTheMasterHasAFile", JobMode::Mirroring,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"f", TreeFile{"master f", kNew}}, {"g", TreeFile{"master g", kOld}}}},
                                   TreeFolder{{{"f", TreeLink{d.master + "/g"}}}});
                     }},
        ConvergeCase{"BackupFolderHoldingALinkOutsideWhereTheMasterHasAFile", JobMode::Mirroring,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"e", TreeFile{"master e", kNew}}}},
                                   TreeFolder{{{"e", TreeFolder{{{"out", TreeLink{d.outside}}}}}}});
                     }},
        ConvergeCase{"MasterLinkWhereTheBackupHasAFolder", JobMode::Mirroring,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"sub", TreeLink{d.outside + "/sub"}}}},
                                   TreeFolder{{{"sub", TreeFolder{{{"g", TreeFile{"backup g", kOld}},
                                                                   {"h", TreeFile{"backup h", kOld}}}}}}});
                     }},
        ConvergeCase{"LinkWhoseTargetChanged", JobMode::Mirroring,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"l", TreeLink{"new/target"}}}},
                                   TreeFolder{{{"l", TreeLink{"old/target"}}}});
                         // The backup's copy is of an older link: the master's was made again since.
                         const timespec times[2] = {{kOld, 0}, {kOld, 0}};
                         ASSERT_EQ(::utimensat(AT_FDCWD, (d.backup + "/l").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
                     }},

        // The leftovers of a killed run go in both modes; a user's file of a like name stays.
        ConvergeCase{"LeftoverTemporariesMirroring", JobMode::Mirroring,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{".tw32~notes", TreeFile{"the user's", kNew}},
                                                  {"sub", TreeFolder{{{"f", TreeFile{"f", kNew}}}}}}},
                                   TreeFolder{{{".tw32~2147483001-3", TreeFile{"half a copy"}},
                                               {"sub", TreeFolder{{{"f", TreeFile{"f", kNew}},
                                                                   {".tw32~2147483002-1", TreeFile{"half"}}}}}}});
                     }},
        ConvergeCase{"LeftoverTemporariesBackUp", JobMode::BackUp,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"sub", TreeFolder{{{"f", TreeFile{"f", kNew}}}}}}},
                                   TreeFolder{{{".tw32~2147483001-3", TreeFile{"half a copy"}},
                                               {"sub", TreeFolder{{{".tw32~2147483002-1", TreeFile{"half"}}}}}}});
                     }},
        ConvergeCase{"LeftoverTemporaryInAFolderThatBecameAFile", JobMode::Mirroring,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"sub", TreeFile{"now a file", kNew}}}},
                                   TreeFolder{{{"sub", TreeFolder{{{".tw32~2147483002-1", TreeFile{"half"}}}}}}});
                     }},

        // Hidden files are ordinary entries: copied, updated and removed like any other.
        ConvergeCase{"HiddenFilesAndFolders", JobMode::Mirroring,
                     [](Converge& d) {
                         writeBoth(d,
                                   TreeFolder{{{".ssh", TreeFolder{{{"id_ed25519", TreeFile{"key", kNew, 0600}}}, 0700}},
                                               {".config", TreeFolder{{{"app.conf", TreeFile{"conf", kNew}}}}},
                                               {".git", TreeFolder{{{"HEAD", TreeFile{"ref", kNew}}}}},
                                               {".profile", TreeFile{"new profile", kNew}},
                                               {".trash", TreeFolder{{{"x", TreeFile{"x", kNew}}}}},
                                               {".Trash-0", TreeFolder{{{"y", TreeFile{"y", kNew}}}}}}},
                                   TreeFolder{{{".profile", TreeFile{"old profile", kOld}},
                                               {".gone", TreeFolder{{{"z", TreeFile{"z"}}}}},
                                               {".stale", TreeFile{"stale"}}}});
                     }},
        ConvergeCase{"HiddenFilesBackUp", JobMode::BackUp,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{".ssh", TreeFolder{{{"config", TreeFile{"c", kNew, 0600}}}, 0700}},
                                                  {".bashrc", TreeFile{"rc", kNew}}}},
                                   TreeFolder{});
                     }},

        // A file that grows while it is copied: the first run keeps no mix of old and new and
        // says so; the next takes it whole.
        ConvergeCase{"FileGrownDuringItsCopy", JobMode::Mirroring,
                     [](Converge& d) {
                         // Another volume makes the copy go through reads and writes, which take a while.
                         if (::geteuid() == 0 && !d.mount(ScopedMount::tmpfs(d.backup, "size=256M")))
                             return;
                         writeBoth(d, TreeFolder{{{"log", TreeFile{std::string(48 << 20, 'm'), kNew}},
                                                  {"small", TreeFile{"s", kNew}}}},
                                   TreeFolder{{{"log", TreeFile{"the old copy", kOld}}}});
                         d.fs.beforeCall = [&d](FsOperation operation, const std::string& path) {
                             if (operation == FsOperation::CopyFile && path == d.master + "/log")
                                 d.growing = std::make_unique<GrowingFile>(path);
                             else
                                 d.growing.reset();
                         };
                     },
                     1, 2}),
    [](const ::testing::TestParamInfo<ConvergeCase>& param) { return std::string(param.param.name); });


bool haveCommand(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The volumes whose limits a backup meets: names that differ only in case on FAT, a time that
// the volume cannot keep. Neither can make the backup equal the master; what each must do is
// lose nothing the master has, say so on every run, and copy no more than once.
class ConvergeOnVolume : public JobFixture {
protected:
    ConvergeOnVolume() { job.conditions.MirrorMode = JobMode::Mirroring; }
    RunOutcome run() { return RunMirrorJob(program, job, master, backup, 0); }
    std::vector<ScopedMount> mounts;
};

TEST_F(ConvergeOnVolume, NamesThatDifferOnlyInCaseOnAFatBackupLoseNothingAndSaySo)
{
    if (!haveCommand("fusefat") || !haveCommand("mkfs.vfat"))
        GTEST_SKIP() << "fusefat and mkfs.vfat are needed";
    const std::string image = dir / "fat.img";
    ASSERT_EQ(std::system(("mkfs.vfat -C '" + image + "' 20000 >/dev/null 2>&1").c_str()), 0);
    // fusefat keeps the times right only in UTC; the fixture's zone is Tokyo's.
    mounts.push_back(ScopedMount::byCommand(backup, "TZ=UTC fusefat -o rw+ '" + image + "' '" + backup + "'"));
    if (!mounts.back().mounted())
        GTEST_SKIP() << mounts.back().reason();
    writeTree(master, TreeFolder{{{"Dir", TreeFolder{{{"one", TreeFile{"1", kNew}}}}},
                                  {"dir", TreeFolder{{{"two", TreeFile{"2", kNew}}}}},
                                  {"README.TXT", TreeFile{"upper", kNew}},
                                  {"readme.txt", TreeFile{"lower", kNew}}}});
    std::vector<std::string> faults;
    std::vector<std::string> afterFirst;
    for (int n = 1; n <= 3; ++n) {
        const RunOutcome outcome = run();
        const std::vector<std::string> events = reportEvents();
        const std::string label = "run " + std::to_string(n) + ": ";
        // One of each pair cannot be kept: an Error line naming both, every run.
        if (outcome.errors < 2)
            faults.push_back(label + std::to_string(outcome.errors) + " errors for two pairs of names that "
                             "the backup cannot keep apart: " + ::testing::PrintToString(events));
        for (const std::string& event : events) {
            if (event.rfind("Delete File", 0) == 0 || event.rfind("Remove Directory", 0) == 0)
                faults.push_back(label + "removed what the master has: " + event);
        }
        // Whichever of each pair the first run kept, the later runs keep as it is.
        if (n == 1)
            afterFirst = describeTree(backup);
        else if (describeTree(backup) != afterFirst)
            faults.push_back(label + "the backup changed: " + ::testing::PrintToString(describeTree(backup)));
    }
    giveVerdict(faults, nullptr);
}

TEST_F(ConvergeOnVolume, TimeTheBackupVolumeCannotStoreIsCopiedOnce)
{
    mounts.push_back(ScopedMount::image(backup, dir / "ext4.img", "truncate -s 16M %s && mkfs.ext4 -q -F %s"));
    if (!mounts.back().mounted())
        GTEST_SKIP() << mounts.back().reason();
    // The master on a volume that holds any time.
    mounts.push_back(ScopedMount::tmpfs(master, "size=1M"));
    if (!mounts.back().mounted())
        GTEST_SKIP() << mounts.back().reason();
    ::rmdir((backup + "/lost+found").c_str());
    writeTree(master, TreeFolder{{{"future", TreeFile{"from 2500", 16'725'225'600}}}});

    std::vector<std::string> faults;
    RunOutcome outcome = run();
    if (outcome.errors != 1)
        faults.push_back("the first run gave " + std::to_string(outcome.errors) + " errors, not one: "
                         + ::testing::PrintToString(reportEvents()));
    const std::string copied = readFile(backup + "/future");
    for (int n = 2; n <= 3; ++n) {
        outcome = run();
        if (outcome.errors != 0 || !reportEvents().empty())
            faults.push_back("run " + std::to_string(n) + " copied it again: "
                             + ::testing::PrintToString(reportEvents()));
    }
    if (copied != "from 2500" || readFile(backup + "/future") != "from 2500")
        faults.push_back("the copy is not whole");
    giveVerdict(faults, nullptr);
}


// A folder where the backup may create but not rename or remove (chattr +a): no copy can land,
// and none may leave a temporary behind, run after run.
TEST_F(ConvergeOnVolume, AnAppendOnlyFolderGainsNoTemporaries)
{
    writeTree(master, TreeFolder{{{"sub", TreeFolder{{{"f", TreeFile{"new", kNew}}, {"g", TreeFile{"g", kNew}}}}}}});
    writeTree(backup, TreeFolder{{{"sub", TreeFolder{{{"f", TreeFile{"old", kOld}}}}}}});
    const std::string sub = backup + "/sub";
    if (std::system(("chattr +a '" + sub + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +a is not possible here";
    std::vector<std::string> faults;
    for (int n = 1; n <= 3; ++n) {
        const RunOutcome outcome = run();
        if (outcome.errors == 0)
            faults.push_back("run " + std::to_string(n) + " told no error");
        std::vector<std::string> names = folderNames(sub);
        if (names != std::vector<std::string>{"f"})
            faults.push_back("after run " + std::to_string(n) + " the folder holds " + ::testing::PrintToString(names));
    }
    (void)std::system(("chattr -a '" + sub + "'").c_str());
    EXPECT_EQ(readFile(sub + "/f"), "old");
    giveVerdict(faults, nullptr);
}

// A master entry that cannot be looked up (EIO from its stat, as a failing disk gives) is one
// Error line a run, whichever pass meets it, and its backup copy stays.
TEST_F(ConvergeOnVolume, AMasterEntryThatCannotBeLookedUpIsOneErrorARun)
{
    writeTree(master, TreeFolder{{{"a", TreeFile{"a", kNew}}, {"b", TreeFile{"b", kNew}}, {"c", TreeFile{"c", kNew}}}});
    writeTree(backup, TreeFolder{{{"a", TreeFile{"a", kNew}}, {"b", TreeFile{"b", kNew}}, {"c", TreeFile{"c", kNew}}}});
    for (const FsOperation operation : {FsOperation::ListEntryLookup, FsOperation::Lookup, FsOperation::LookupIn})
        fs.failCall(operation, master + "/b", 0, errorFromErrno(EIO));
    std::vector<std::string> faults;
    for (int n = 1; n <= 2; ++n) {
        const RunOutcome outcome = run();
        if (outcome.errors != 1)
            faults.push_back("run " + std::to_string(n) + " gave " + std::to_string(outcome.errors)
                             + " errors: " + ::testing::PrintToString(reportEvents()));
    }
    EXPECT_EQ(readFile(backup + "/b"), "b");
    EXPECT_THAT(folderNames(backup), ::testing::ElementsAre("a", "b", "c"));
    giveVerdict(faults, nullptr);
}

} // namespace
} // namespace tarn::test
