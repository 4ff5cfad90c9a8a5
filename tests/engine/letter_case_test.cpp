// Letter case on both sides of a run: "Match case" on volumes that keep case, a master and a
// backup on FAT (through FUSE) that ignore it, and the read-ahead beside them. Every case is run
// twice: the second run must find nothing left to do.
#include "engine/walk_backup.h"
#include "platform/tree_read_ahead.h"
#include "run/run_mirror_job.h"
#include "support/job_fixture.h"
#include "support/scoped_mount.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace tarn::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

constexpr std::int64_t kOld = 1'600'000'000;
constexpr std::int64_t kNew = 1'700'000'000;

bool haveFuseFat()
{
    return std::system("command -v fusefat >/dev/null 2>&1 && command -v mkfs.vfat >/dev/null 2>&1") == 0;
}

class LetterCase : public JobFixture {
protected:
    LetterCase() { job.conditions.MirrorMode = JobMode::Mirroring; }

    RunOutcome run() { return RunMirrorJob(program, job, master, backup, 0); }

    // A FAT volume served through FUSE on the folder (which must be empty), or the reason why
    // none could be mounted.
    ScopedMount fatOn(const std::string& folder, const std::string& image)
    {
        if (std::system(("mkfs.vfat -C '" + image + "' 20000 >/dev/null 2>&1").c_str()) != 0)
            return ScopedMount::byCommand(folder, "false");
        // fusefat turns times by the zone it runs in one way only: in UTC they come back as set.
        return ScopedMount::byCommand(folder, "TZ=UTC fusefat -o rw+ '" + image + "' '" + folder + "'");
    }

    // The events of the last run, each as its kind and the path below the backup folder; the
    // rest of a line (times, sizes, an error's text) is left out unless `whole`.
    std::vector<std::string> events(bool whole = false) const
    {
        std::vector<std::string> shortened;
        for (std::string line : reportEvents()) {
            if (const std::size_t at = line.find(backup + "/"); at != std::string::npos)
                line.erase(at, backup.size() + 1);
            if (!whole)
                line = line.substr(0, std::min(line.find("  "), line.find('(')));
            shortened.push_back(line);
        }
        return shortened;
    }
};

// ---- Match case and the volumes' letter case ----

// Where a side's volume is said to ignore letter case (the wrapper answers for it; names are
// still compared exactly by the real volume below).
enum class Ignoring : std::uint8_t {
    Neither,
    Master,
};

struct CaseRun {
    std::string name;
    Ignoring ignoring;
    std::int16_t matchCase;
    std::int16_t mirrorMode;
    TreeFolder master;
    TreeFolder backup;
    std::vector<std::string> firstEvents;   // kind and path below the backup, in any order
    TreeFolder expected;                    // the backup after the first run
};

void PrintTo(const CaseRun& c, std::ostream* out)
{
    *out << c.name;
}

TreeFolder files(std::initializer_list<std::pair<const std::string, TreeEntry>> entries)
{
    return TreeFolder{entries};
}

// Where both volumes tell letter case, two spellings are two entries and Match case plays no
// part: each case is run with it off and on, for the same result.
void addBothWays(std::vector<CaseRun>& runs, const CaseRun& run)
{
    for (const std::int16_t matchCase : {std::int16_t{0}, std::int16_t{-1}}) {
        CaseRun withThis = run;
        withThis.matchCase = matchCase;
        withThis.name += matchCase != 0 ? "MatchCaseOn" : "MatchCaseOff";
        runs.push_back(std::move(withThis));
    }
}

std::vector<CaseRun> caseRuns()
{
    const TreeFile masterFile{"m", kNew};
    const TreeFile sameAsMaster{"m", kNew};
    const TreeFile olderCopy{"o", kOld};
    std::vector<CaseRun> runs;
    // A master file renamed in other letters is a new name: Mirroring takes the old one away,
    // Back Up keeps it.
    addBothWays(runs, {"TellsCaseRenamedFileInMirroring", Ignoring::Neither, 0, -1,
                       files({{"README.txt", masterFile}}), files({{"Readme.txt", sameAsMaster}}),
                       {"Delete File : Readme.txt", "New File : README.txt"}, files({{"README.txt", masterFile}})});
    addBothWays(runs, {"TellsCaseRenamedFileInBackUp", Ignoring::Neither, 0, 0,
                       files({{"README.txt", masterFile}}), files({{"Readme.txt", olderCopy}}),
                       {"New File : README.txt"}, files({{"README.txt", masterFile}, {"Readme.txt", olderCopy}})});
    addBothWays(runs, {"TellsCaseRenamedFolder", Ignoring::Neither, 0, -1,
                       files({{"Docs", files({{"a.txt", masterFile}})}}),
                       files({{"docs", files({{"a.txt", sameAsMaster}})}}),
                       {"Remove Directory: docs", "Make Directory : Docs", "New File : Docs/a.txt"},
                       files({{"Docs", files({{"a.txt", masterFile}})}})});
    const std::vector<CaseRun> ignoringMaster = {
        // The Part's own example: a backup name in other letters is the master entry's twin
        // unless Match case is on.
        {"OffKeepsTheTwin", Ignoring::Master, 0, -1, files({{"README.TXT", masterFile}}),
         files({{"Readme.txt", sameAsMaster}}), {}, files({{"Readme.txt", sameAsMaster}})},
        {"OnRemovesTheTwin", Ignoring::Master, -1, -1, files({{"README.TXT", masterFile}}),
         files({{"Readme.txt", sameAsMaster}}), {"Delete File : Readme.txt", "New File : README.TXT"},
         files({{"README.TXT", masterFile}})},
        // The twin is compared, and a copy replaces it under the backup's spelling.
        {"OffUpdatesTheTwin", Ignoring::Master, 0, -1, files({{"README.TXT", masterFile}}),
         files({{"Readme.txt", olderCopy}}), {"UpDate File : Readme.txt"}, files({{"Readme.txt", masterFile}})},
        {"OffUpdatesTheTwinInBackUp", Ignoring::Master, 0, 0, files({{"README.TXT", masterFile}}),
         files({{"Readme.txt", olderCopy}}), {"UpDate File : Readme.txt"}, files({{"Readme.txt", masterFile}})},
        // A twin folder is walked as the master's folder.
        {"OffWalksATwinFolder", Ignoring::Master, 0, -1,
         files({{"Docs", files({{"a.txt", masterFile}, {"New.txt", masterFile}})}}),
         files({{"docs", files({{"a.txt", olderCopy}, {"old.txt", olderCopy}, {"new.TXT", olderCopy}})}}),
         {"UpDate File : docs/a.txt", "Delete File : docs/old.txt", "UpDate File : docs/new.TXT"},
         files({{"docs", files({{"a.txt", masterFile}, {"new.TXT", masterFile}})}})},
        // Where a side holds more than one name of the same letters, each name stands only for
        // its own spelling, and the backup ends up equal to the master name by name.
        {"OffTwoBackupSpellingsGo", Ignoring::Master, 0, -1, files({{"README.TXT", masterFile}}),
         files({{"readme.txt", sameAsMaster}, {"Readme.txt", sameAsMaster}}),
         {"Delete File : readme.txt", "Delete File : Readme.txt", "New File : README.TXT"},
         files({{"README.TXT", masterFile}})},
        {"OffExactSpellingWins", Ignoring::Master, 0, -1, files({{"README.TXT", masterFile}}),
         files({{"README.TXT", sameAsMaster}, {"readme.txt", sameAsMaster}}), {"Delete File : readme.txt"},
         files({{"README.TXT", masterFile}})},
        {"OffTwoMasterSpellingsAreCopied", Ignoring::Master, 0, -1,
         files({{"README.TXT", masterFile}, {"readme.txt", masterFile}}), files({{"Readme.txt", sameAsMaster}}),
         {"Delete File : Readme.txt", "New File : README.TXT", "New File : readme.txt"},
         files({{"README.TXT", masterFile}, {"readme.txt", masterFile}})},
        // A twin of another kind is not the master's entry.
        {"OffTwinOfAnotherKindIsReplaced", Ignoring::Master, 0, -1, files({{"NOTES", masterFile}}),
         files({{"notes", files({{"x", olderCopy}})}}), {"Remove Directory: notes", "New File : NOTES"},
         files({{"NOTES", masterFile}})},
    };
    runs.insert(runs.end(), ignoringMaster.begin(), ignoringMaster.end());
    return runs;
}

class MatchCaseRun : public LetterCase, public ::testing::WithParamInterface<CaseRun> {};

TEST_P(MatchCaseRun, ConvergesInOneRun)
{
    const CaseRun& c = GetParam();
    job.conditions.MatchCase = c.matchCase;
    job.conditions.MirrorMode = c.mirrorMode != 0 ? JobMode::Mirroring : JobMode::BackUp;
    job.conditions.AllFiles = Selection::AllFiles;   // an older backup copy is replaced too
    if (c.ignoring == Ignoring::Master)
        fs.ignoringCase = {master};
    writeTree(master, c.master);
    writeTree(backup, c.backup);
    const std::vector<std::string> masterBefore = describeTree(master);

    EXPECT_EQ(run().errors, 0);
    EXPECT_THAT(events(), UnorderedElementsAreArray(c.firstEvents));
    const TempDir expectedDir;
    writeTree(expectedDir / "b", c.expected);
    EXPECT_THAT(describeTree(backup), ElementsAreArray(describeTree(expectedDir / "b")));

    EXPECT_EQ(run().errors, 0);
    EXPECT_THAT(events(), IsEmpty());
    EXPECT_THAT(describeTree(master), ElementsAreArray(masterBefore));
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchCaseRun, ::testing::ValuesIn(caseRuns()),
                         [](const ::testing::TestParamInfo<CaseRun>& param) { return param.param.name; });

// ---- A master on a volume that ignores case ----

// There the exact lookup finds an entry whatever the spelling: Match case must still tell.
TEST_F(LetterCase, AMasterThatIgnoresCaseStillHonoursMatchCase)
{
    if (!haveFuseFat())
        GTEST_SKIP() << "fusefat and mkfs.vfat are needed";
    ScopedMount fat = fatOn(master, dir / "master.img");
    if (!fat.mounted())
        GTEST_SKIP() << fat.reason();
    writeTree(master, files({{"README.TXT", TreeFile{"m", kNew}}}));
    writeTree(backup, files({{"readme.txt", TreeFile{"m", kNew}}, {"README.TXT", TreeFile{"m", kNew}}}));

    // Off: one twin only, the exact spelling; the other is a name the master lacks.
    EXPECT_EQ(run().errors, 0);
    EXPECT_THAT(events(), ElementsAreArray({"Delete File : readme.txt"}));

    writeFile(backup + "/readme.txt", "m", kNew);
    ASSERT_EQ(::unlink((backup + "/README.TXT").c_str()), 0);
    EXPECT_EQ(run().errors, 0);
    EXPECT_THAT(events(), IsEmpty());
    EXPECT_THAT(folderNames(backup), ElementsAreArray({"readme.txt"}));

    job.conditions.MatchCase = true;
    EXPECT_EQ(run().errors, 0);
    EXPECT_THAT(events(), UnorderedElementsAreArray({"Delete File : readme.txt", "New File : README.TXT"}));
    EXPECT_EQ(run().errors, 0);
    EXPECT_THAT(events(), IsEmpty());
    EXPECT_THAT(folderNames(backup), ElementsAreArray({"README.TXT"}));
}

// ---- The last look before a removal ----

// An entry the master gains between the pass's decision and the removal keeps its backup copy,
// on a master that ignores case as on one that tells it.
TEST_F(LetterCase, TheLastLookKeepsWhatAMasterThatIgnoresCaseHasNow)
{
    fs.ignoringCase = {master};
    writeFile(master + "/keep", "k", kNew);
    writeFile(backup + "/keep", "k", kNew);
    writeFile(backup + "/x", "x", kNew);
    fs.beforeCall = [&](FsOperation operation, const std::string& path) {
        if (operation == FsOperation::Lookup && path == master + "/x")
            writeFile(master + "/x", "x", kNew);
    };
    EXPECT_EQ(run().errors, 0);
    EXPECT_THAT(events(), IsEmpty());
    EXPECT_EQ(readFile(backup + "/x"), "x");
}

// Each removal's folder is asked of its own volume: a FAT volume below a master that tells case.
// There, with Match case on, a backup name the master spells otherwise goes; on the volume above,
// an entry the master has now in its exact spelling stays, whichever folder's removal comes first.
TEST_F(LetterCase, TheLastLookAsksEachFoldersOwnVolume)
{
    if (!haveFuseFat())
        GTEST_SKIP() << "fusefat and mkfs.vfat are needed";
    job.conditions.MatchCase = true;
    makeFolder(master + "/fat");
    ScopedMount fat = fatOn(master + "/fat", dir / "master.img");
    if (!fat.mounted())
        GTEST_SKIP() << fat.reason();
    writeFile(master + "/fat/X", "master", kNew);
    makeFolder(master + "/ext");
    writeTree(backup, files({{"fat", files({{"x", TreeFile{"backup", kNew}}})},
                             {"ext", files({{"y", TreeFile{"y", kNew}}})}}));
    fs.beforeCall = [&](FsOperation operation, const std::string& path) {
        if (operation == FsOperation::Lookup && path == master + "/ext/y")
            writeFile(master + "/ext/y", "y", kNew);
    };
    EXPECT_EQ(run().errors, 0);
    EXPECT_THAT(events(), UnorderedElementsAreArray({"Delete File : fat/x", "New File : fat/X"}));
    EXPECT_THAT(folderNames(backup + "/fat"), ElementsAreArray({"X"}));
    EXPECT_EQ(readFile(backup + "/fat/X"), "master");
    EXPECT_EQ(readFile(backup + "/ext/y"), "y");
}

// ---- A backup on a volume that ignores case ----

// Two master names of the same letters: the backup keeps the first, the second is an error
// named with both, and neither overwrites the other, in this run or the next.
TEST_F(LetterCase, ABackupThatIgnoresCaseKeepsOneOfTwoSpellingsAndSaysSo)
{
    if (!haveFuseFat())
        GTEST_SKIP() << "fusefat and mkfs.vfat are needed";
    ScopedMount fat = fatOn(backup, dir / "backup.img");
    if (!fat.mounted())
        GTEST_SKIP() << fat.reason();
    writeTree(master, files({{"README.TXT", TreeFile{"upper", kNew}},
                             {"readme.txt", TreeFile{"lower", kNew}},
                             {"Docs", files({{"a.txt", TreeFile{"A", kNew}}})},
                             {"docs", files({{"b.txt", TreeFile{"B", kNew}}})},
                             {"other.txt", TreeFile{"o", kNew}}}));
    for (const JobMode mirror : {JobMode::Mirroring, JobMode::BackUp}) {
        job.conditions.MirrorMode = mirror;
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(run().errors, 2) << static_cast<int>(mirror) << " " << pass;
            // Each line names the entry left out and the one kept in its place.
            const std::vector<std::string> backupNames = folderNames(backup);
            const auto held = [&backupNames](const std::string& name) {
                return std::find(backupNames.begin(), backupNames.end(), name) != backupNames.end();
            };
            std::vector<std::string> expected;
            for (const auto& [one, other] : {std::pair<std::string, std::string>{"README.TXT", "readme.txt"},
                                             std::pair<std::string, std::string>{"Docs", "docs"}}) {
                ASSERT_NE(held(one), held(other)) << one;
                const std::string& kept = held(one) ? one : other;
                const std::string& left = held(one) ? other : one;
                expected.push_back("Error : " + left + "(Code:183 The backup volume ignores letter case: " + master
                                   + "/" + left + " is not backed up, as " + master + "/" + kept
                                   + " is kept under this name)");
            }
            std::vector<std::string> clashes;
            for (const std::string& line : events(true))
                if (line.starts_with("Error : "))
                    clashes.push_back(line);
            EXPECT_THAT(clashes, UnorderedElementsAreArray(expected));
            if (pass == 1 || mirror == JobMode::BackUp) {
                EXPECT_EQ(events().size(), 2U) << "nothing but the two errors";
            }
            // The kept entries hold their own master entry's contents, whole.
            ASSERT_EQ(backupNames.size(), 3U);
            for (const std::string& name : backupNames) {
                if (name == "README.TXT" || name == "readme.txt") {
                    EXPECT_EQ(readFile(backup + "/" + name), readFile(master + "/" + name));
                } else if (name == "Docs" || name == "docs") {
                    EXPECT_EQ(folderNames(backup + "/" + name), folderNames(master + "/" + name));
                }
            }
        }
    }
}

// ---- The read-ahead ----

// The read-ahead goes with the master pass alone: it has not read the master through while the
// backup pass went over as many entries, and it is never more entries ahead than its bound.
TEST_F(LetterCase, TheReadAheadStaysWithinItsBoundInBothPasses)
{
    TreeFolder tree;
    for (int i = 0; i < 5000; ++i)
        tree.entries.emplace("f" + std::to_string(i), TreeFile{"x"});
    writeTree(master, tree);
    writeTree(backup, tree);
    const std::int64_t bound = TreeReadAhead::entriesAheadAtMost();
    std::int64_t mostAhead = 0;
    std::int64_t seenAtMasterPass = -1;
    tarn::Run watched{program, job};
    fs.beforeCall = [&](FsOperation operation, const std::string& path) {
        TreeReadAhead* ahead = watched.readAhead;
        if (ahead == nullptr)
            return;
        // The master pass opens the backup folder before it takes its first entry.
        if (operation == FsOperation::OpenFolder && path == backup && seenAtMasterPass < 0) {
            // Let it run as far as it will before the master pass takes its first entry.
            std::int64_t seen = -1;
            for (int wait = 0; wait < 50 && seen != ahead->entriesSeen(); ++wait) {
                seen = ahead->entriesSeen();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            seenAtMasterPass = ahead->entriesSeen();
        }
        if (seenAtMasterPass < 0)
            mostAhead = std::max(mostAhead, ahead->entriesSeen());   // during the backup pass
        else
            mostAhead = std::max(mostAhead, ahead->entriesSeen() - ahead->entriesTaken());
    };
    EXPECT_EQ(RunMirrorJob(watched, master, backup, 0).errors, 0);
    EXPECT_GE(seenAtMasterPass, 0);
    EXPECT_LE(seenAtMasterPass, bound);
    EXPECT_LE(mostAhead, bound);
    EXPECT_THAT(events(), IsEmpty());
}

// The fault the read-ahead once caused on a FAT backup through FUSE: it looked up the master's
// readme.txt there, found README.TXT, and the name stayed cached as present after the backup pass
// removed README.TXT, so readme.txt was not copied (in most runs, not all).
TEST_F(LetterCase, TheReadAheadChangesNothingOnAFuseBackup)
{
    if (!haveFuseFat())
        GTEST_SKIP() << "fusefat and mkfs.vfat are needed";
    ScopedMount fat = fatOn(backup, dir / "backup.img");
    if (!fat.mounted())
        GTEST_SKIP() << fat.reason();
    job.conditions.MatchCase = true;
    writeFile(master + "/readme.txt", "master", kNew);
    writeFile(backup + "/README.TXT", "backup", kNew);
    EXPECT_EQ(run().errors, 0);
    EXPECT_THAT(events(), UnorderedElementsAreArray({"Delete File : README.TXT", "New File : readme.txt"}));
    EXPECT_THAT(folderNames(backup), ElementsAreArray({"readme.txt"}));
    EXPECT_EQ(readFile(backup + "/readme.txt"), "master");
    EXPECT_EQ(run().errors, 0);
    EXPECT_THAT(events(), IsEmpty());
}

} // namespace
} // namespace tarn::test
