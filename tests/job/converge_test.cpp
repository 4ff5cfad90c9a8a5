// Every entry converges in one run: whatever a backup holds where the master has something (an
// entry of another kind, a link to anywhere, the leftovers of a killed run, hidden files), one
// run makes it the master's, and the next run finds nothing to do. Each case runs through the
// driver on a real tree, and the backup is then compared with the master entry by entry.
#include "job/run_mirror_job.h"
#include "support/job_fixture.h"
#include "support/scoped_mount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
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
    std::int16_t mirrorMode;                 // -1 Mirroring, 0 Back Up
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

    RunOutcome run() { return RunMirrorJob(job, master, backup, 0); }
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

TEST_P(Converge, OneRunMakesTheBackupTheMastersAndTheNextFindsNothingToDo)
{
    const ConvergeCase& c = GetParam();
    job.conditions.MirrorMode = c.mirrorMode;
    c.arrange(*this);
    if (!skipReason.empty())
        GTEST_SKIP() << skipReason;
    const std::vector<std::string> outsideBefore = describeTree(outside);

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

    if (c.knownFailure == nullptr) {
        for (const std::string& fault : faults)
            ADD_FAILURE() << fault;
    } else if (faults.empty()) {
        FAIL() << "The case converges now: take away its known-failure mark (" << c.knownFailure << ")";
    } else {
        GTEST_SKIP() << "KNOWN FAILURE, does not converge: " << c.knownFailure << "\n  "
                     << ::testing::PrintToString(faults);
    }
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
        ConvergeCase{"FolderBecameFile", -1,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"e", TreeFile{"now a file", kNew}}}},
                                   TreeFolder{{{"e", filledFolder()}}});
                     }},
        ConvergeCase{"FileBecameFolder", -1,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"e", filledFolder()}}},
                                   TreeFolder{{{"e", TreeFile{"was a file", kNew}}}});
                     }},
        ConvergeCase{"FileBecameLink", -1,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"e", TreeLink{"../elsewhere"}}}},
                                   TreeFolder{{{"e", TreeFile{"was a file", kNew}}}});
                     }},
        ConvergeCase{"LinkBecameFile", -1,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"e", TreeFile{"now a file", kOld}}}},
                                   TreeFolder{{{"e", TreeLink{"../elsewhere"}}}});
                     }},
        ConvergeCase{"FolderBecameLink", -1,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"e", TreeLink{"deep"}}}},
                                   TreeFolder{{{"e", filledFolder()}}});
                     }},
        ConvergeCase{"LinkBecameFolder", -1,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"e", filledFolder()}}},
                                   TreeFolder{{{"e", TreeLink{"deep"}}}});
                     }},
        ConvergeCase{"FileBecameFolderDeepDown", -1,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"a", TreeFolder{{{"b", TreeFolder{{{"e", filledFolder()}}}}}}}}},
                                   TreeFolder{{{"a", TreeFolder{{{"b", TreeFolder{{{"e", TreeFile{"f", kNew}}}}}}}}}});
                     }},
        ConvergeCase{"FifoWhereTheMasterHasAFile", -1,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"e", TreeFile{"a file", kNew}}}}, TreeFolder{});
                         ASSERT_EQ(::mkfifo((d.backup + "/e").c_str(), 0644), 0);
                     }},

        // Backup links where the master has a real entry: to a folder outside, into the master.
        ConvergeCase{"BackupLinkOutsideWhereTheMasterHasAFolder", -1,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"sub", TreeFolder{{{"g", TreeFile{"master g", kNew}}}}}}},
                                   TreeFolder{{{"sub", TreeLink{d.outside + "/sub"}}}});
                     }},
        ConvergeCase{"BackupLinkIntoTheMasterWhereTheMasterHasAFolder", -1,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"sub", TreeFolder{{{"g", TreeFile{"master g", kNew}}}}},
                                                  {"other", TreeFolder{{{"g", TreeFile{"other g", kOld}}}}}}},
                                   TreeFolder{{{"sub", TreeLink{d.master + "/other"}}}});
                     }},
        ConvergeCase{"BackupLinkOutsideWhereTheMasterHasAFile", -1,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"f", TreeFile{"master f", kNew}}}},
                                   TreeFolder{{{"f", TreeLink{d.outside + "/f"}}}});
                     }},
        ConvergeCase{"BackupLinkIntoTheMasterWhereTheMasterHasAFile", -1,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"f", TreeFile{"master f", kNew}}, {"g", TreeFile{"master g", kOld}}}},
                                   TreeFolder{{{"f", TreeLink{d.master + "/g"}}}});
                     }},
        ConvergeCase{"BackupFolderHoldingALinkOutsideWhereTheMasterHasAFile", -1,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"e", TreeFile{"master e", kNew}}}},
                                   TreeFolder{{{"e", TreeFolder{{{"out", TreeLink{d.outside}}}}}}});
                     }},
        ConvergeCase{"MasterLinkWhereTheBackupHasAFolder", -1,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"sub", TreeLink{d.outside + "/sub"}}}},
                                   TreeFolder{{{"sub", TreeFolder{{{"g", TreeFile{"backup g", kOld}},
                                                                   {"h", TreeFile{"backup h", kOld}}}}}}});
                     }},
        ConvergeCase{"LinkWhoseTargetChanged", -1,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"l", TreeLink{"new/target"}}}},
                                   TreeFolder{{{"l", TreeLink{"old/target"}}}});
                         // The backup's copy is of an older link: the master's was made again since.
                         const timespec times[2] = {{kOld, 0}, {kOld, 0}};
                         ASSERT_EQ(::utimensat(AT_FDCWD, (d.backup + "/l").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
                     }},

        // The leftovers of a killed run go in both modes; a user's file of a like name stays.
        ConvergeCase{"LeftoverTemporariesMirroring", -1,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{".tw32~notes", TreeFile{"the user's", kNew}},
                                                  {"sub", TreeFolder{{{"f", TreeFile{"f", kNew}}}}}}},
                                   TreeFolder{{{".tw32~4711-3", TreeFile{"half a copy"}},
                                               {"sub", TreeFolder{{{"f", TreeFile{"f", kNew}},
                                                                   {".tw32~99-1", TreeFile{"half"}}}}}}});
                     }},
        ConvergeCase{"LeftoverTemporariesBackUp", 0,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"sub", TreeFolder{{{"f", TreeFile{"f", kNew}}}}}}},
                                   TreeFolder{{{".tw32~4711-3", TreeFile{"half a copy"}},
                                               {"sub", TreeFolder{{{".tw32~99-1", TreeFile{"half"}}}}}}});
                     }},
        ConvergeCase{"LeftoverTemporaryInAFolderThatBecameAFile", -1,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{"sub", TreeFile{"now a file", kNew}}}},
                                   TreeFolder{{{"sub", TreeFolder{{{".tw32~99-1", TreeFile{"half"}}}}}}});
                     }},

        // Hidden files are ordinary entries: copied, updated and removed like any other.
        ConvergeCase{"HiddenFilesAndFolders", -1,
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
        ConvergeCase{"HiddenFilesBackUp", 0,
                     [](Converge& d) {
                         writeBoth(d, TreeFolder{{{".ssh", TreeFolder{{{"config", TreeFile{"c", kNew, 0600}}}, 0700}},
                                                  {".bashrc", TreeFile{"rc", kNew}}}},
                                   TreeFolder{});
                     }},

        // A file that grows while it is copied: the first run keeps no mix of old and new and
        // says so; the next takes it whole.
        ConvergeCase{"FileGrownDuringItsCopy", -1,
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

} // namespace
} // namespace tarn::test
