/*
 * Checks the decisions of RemovalPolicy without touching a disk. Rows of a table hold the facts of
 * one case, small classes hand those facts to the policy through its own interfaces, and the
 * decision that comes back is compared with the one in the row. For single backup entries the test
 * also pins which questions were asked and in what order.
 */
#include "engine/removal_policy.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace tarn::test {
namespace {

using ::testing::ElementsAreArray;

using Found = MasterTwin::Found;

// One backup entry's facts, and the questions the policy asked of them in order.
struct EntryCase {
    // The defaults describe a readable entry in a usable master folder, and an empty twin means
    // nothing was found, so a row that sets no facts expects Remove. Keep the fields in this
    // order: the designated initializers below have to follow it.
    const char* name;
    bool readable = true;
    bool lost = false;
    bool masterExists = true;
    MasterFolderState folder = MasterFolderState::Ready;
    MasterTwin twin{};
    EntryKind backupKind = EntryKind::File;
    bool mountPoint = false;
    RemovalDecision expected;
    std::vector<std::string> asked;
};

// backupKind and masterExists answer without leaving a trace in asked, so the table does not pin
// when or how often the policy calls them.
class TableEntryFacts : public BackupEntryFacts {
public:
    explicit TableEntryFacts(const EntryCase& row) : m_row(row) {}
    EntryKind backupKind() override { return m_row.backupKind; }
    bool entryReadable() override { return ask("readable", m_row.readable); }
    bool nameLost() override { return ask("lost", m_row.lost); }
    bool masterExists() override { return m_row.masterExists; }
    MasterFolderState masterFolder() override { return ask("folder", m_row.folder); }
    MasterTwin masterTwin() override { return ask("twin", m_row.twin); }
    bool legacyMountPoint() override { return ask("mount", m_row.mountPoint); }
    std::vector<std::string> asked;

private:
    template <typename T> T ask(const char* what, T answer)
    {
        asked.emplace_back(what);
        return answer;
    }
    // A reference, not a copy, so the row must outlive this object.
    const EntryCase& m_row;
};

// Short forms for the expected column. EndFolder is expected where the trouble is larger than the
// one entry: a master folder that cannot be relied on, or a Stop.
constexpr RemovalDecision keep(RemovalReason reason) { return {RemovalVerdict::Keep, reason}; }
constexpr RemovalDecision remove(RemovalReason reason) { return {RemovalVerdict::Remove, reason}; }
constexpr RemovalDecision endFolder(RemovalReason reason) { return {RemovalVerdict::EndFolder, reason}; }

// The gates in order: each row is stopped by one gate, and the later gates are never asked (so
// a kept or skipped entry costs no lookup of its master twin).
TEST(RemovalPolicy, EachBackupEntryGoesThroughTheGatesInOrder)
{
    // Some rows carry a second fact that would change the result if the gates came in another
    // order. The unreadable entry is also lost, yet gives EntryUnreadable after one question. The
    // lost character lies under an unreadable master folder, yet is kept for its name. The folder
    // that replaces a master file is a mount point, yet goes as OtherKind without that being
    // asked. Where masterExists is false, "mount" takes the place of "folder" and "twin", so the
    // Present twin in that row has no effect.
    const std::vector<EntryCase> cases = {
        {.name = "unreadable entry", .readable = false, .lost = true,
         .expected = keep(RemovalReason::EntryUnreadable), .asked = {"readable"}},
        {.name = "lost character", .lost = true, .folder = MasterFolderState::Unreadable,
         .expected = keep(RemovalReason::LostCharacter), .asked = {"readable", "lost"}},
        {.name = "master not what it was", .folder = MasterFolderState::NotWhatItWas,
         .expected = endFolder(RemovalReason::MasterNotWhatItWas), .asked = {"readable", "lost", "folder"}},
        {.name = "master folder unreadable", .folder = MasterFolderState::Unreadable,
         .expected = endFolder(RemovalReason::MasterFolderUnreadable), .asked = {"readable", "lost", "folder"}},
        {.name = "lookup failed", .twin = {Found::LookupFailed, EntryKind::File},
         .expected = keep(RemovalReason::LookupFailed), .asked = {"readable", "lost", "folder", "twin"}},
        {.name = "master has the file", .twin = {Found::Present, EntryKind::File},
         .expected = keep(RemovalReason::MasterHasIt), .asked = {"readable", "lost", "folder", "twin"}},
        {.name = "master has the folder", .twin = {Found::Present, EntryKind::Folder},
         .backupKind = EntryKind::Folder, .expected = keep(RemovalReason::MasterHasIt),
         .asked = {"readable", "lost", "folder", "twin"}},
        {.name = "master twin is a FIFO", .twin = {Found::Present, EntryKind::Special},
         .expected = keep(RemovalReason::MasterHasSpecial), .asked = {"readable", "lost", "folder", "twin"}},
        {.name = "master lacks it", .expected = remove(RemovalReason::MasterLacksIt),
         .asked = {"readable", "lost", "folder", "twin"}},
        {.name = "a link where the master has a folder", .twin = {Found::Present, EntryKind::Folder},
         .backupKind = EntryKind::Link, .expected = remove(RemovalReason::OtherKind),
         .asked = {"readable", "lost", "folder", "twin"}},
        {.name = "a folder where the master has a file", .twin = {Found::Present, EntryKind::File},
         .backupKind = EntryKind::Folder, .mountPoint = true, .expected = remove(RemovalReason::OtherKind),
         .asked = {"readable", "lost", "folder", "twin"}},
        // Where the master folder exists, a mount point goes: its removal names what it left.
        {.name = "mount point where the master folder exists", .backupKind = EntryKind::Folder,
         .mountPoint = true, .expected = remove(RemovalReason::MasterLacksIt),
         .asked = {"readable", "lost", "folder", "twin"}},
        // Below a master folder that lacks the backup folder nothing is looked up on the master.
        {.name = "below a folder the master lacks", .masterExists = false,
         .folder = MasterFolderState::Unreadable, .twin = {Found::Present, EntryKind::File},
         .expected = remove(RemovalReason::MasterLacksIt), .asked = {"readable", "lost", "mount"}},
        {.name = "mount point below a folder the master lacks", .masterExists = false,
         .backupKind = EntryKind::Folder, .mountPoint = true, .expected = keep(RemovalReason::MountPointLeft),
         .asked = {"readable", "lost", "mount"}},
    };
    for (const EntryCase& row : cases) {
        SCOPED_TRACE(row.name);
        TableEntryFacts facts(row);
        EXPECT_EQ(RemovalPolicy::decideEntry(facts), row.expected);
        // Compares order and length as well, so an extra or repeated question fails the row even
        // when the decision is right.
        EXPECT_THAT(facts.asked, ElementsAreArray(row.asked));
    }
}

struct FolderCase {
    const char* name;
    bool masterExists = true;
    bool held = false;
    RemovalDecision expected;
};

class TableFolderFacts : public BackupFolderFacts {
public:
    explicit TableFolderFacts(const FolderCase& row) : m_row(row) {}
    bool masterExists() override { return m_row.masterExists; }
    bool masterHeldBelow() override { return m_row.held; }

private:
    const FolderCase& m_row;
};

TEST(RemovalPolicy, AFolderIsKeptWholeWhereItsMasterVolumeIsHeld)
{
    // The answer for a folder that is not kept whole. KeepFolder needs both facts: with held true
    // but masterExists false the result is still this one.
    const RemovalDecision entryByEntry{RemovalVerdict::Remove, RemovalReason::MasterLacksIt};
    const std::vector<FolderCase> cases = {
        {"held volume", true, true, {RemovalVerdict::KeepFolder, RemovalReason::HeldBelow}},
        // A held volume's folder that the master lacks holds nothing the volume could have.
        {"held, below a folder the master lacks", false, true, entryByEntry},
        {"nothing holds it", true, false, entryByEntry},
    };
    for (const FolderCase& row : cases) {
        SCOPED_TRACE(row.name);
        TableFolderFacts facts(row);
        EXPECT_EQ(RemovalPolicy::decideFolder(facts), row.expected);
    }
}

TEST(RemovalPolicy, MoreThanTheShareOfTheBackupNeedsAYes)
{
    struct Row {
        std::int64_t toRemove, total, limit;
        bool needsNoYes;
    };
    // Up to 20 entries pass whatever their share: 20 of 20 is the whole backup and still goes at
    // limit 50. From 21 on the share decides, and the limit itself passes: 50 of 100 goes, 51 of
    // 100 needs a yes, and so does 21 of 21. A total of 0 gives no share to work out, yet 21 of 0
    // must still yield a plain false.
    const Row rows[] = {
        {20, 20, 50, true},      // a handful always goes
        {21, 100, 50, true},
        {50, 100, 50, true},     // exactly the share
        {51, 100, 50, false},
        {21, 21, 50, false},
        {1000, 1000, 100, true}, // no limit
        {21, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.toRemove) + " of " + std::to_string(row.total));
        EXPECT_EQ(RemovalPolicy::shareNeedsNoYes(row.toRemove, row.total, row.limit), row.needsNoYes);
    }
}

struct LastLookCase {
    // The defaults describe an entry the master still lacks, which ends in Remove. The spelling
    // counts where ignoresCase is true: the row "master has it now" leaves it at Other and is kept
    // all the same.
    const char* name;
    bool stopped = false;
    bool holds = true;
    MasterNow now = MasterNow::Absent;
    bool ignoresCase = false;
    SpellingNow spelling = SpellingNow::Other;
    RemovalDecision expected;
};

class TableLastLook : public LastLookFacts {
public:
    explicit TableLastLook(const LastLookCase& row) : m_row(row) {}
    bool stopped() override { return m_row.stopped; }
    bool masterStillHolds() override { return m_row.holds; }
    MasterNow masterNow() override { return m_row.now; }
    bool masterIgnoresCase() override { return m_row.ignoresCase; }
    SpellingNow masterSpelling() override { return m_row.spelling; }

private:
    const LastLookCase& m_row;
};

TEST(RemovalPolicy, TheLastLookKeepsWhatTheMasterHasNow)
{
    // The stopped row also has holds = false, which proves that a Stop is reported ahead of a
    // replaced master. Doubt keeps the entry: a failed lookup and an unknown spelling both give
    // Keep. Where the master ignores case, a SameKind hit is no proof yet, since it may be a name
    // in another spelling; StandsFor keeps the entry, while Other counts as the master lacking it.
    const std::vector<LastLookCase> cases = {
        {.name = "stopped", .stopped = true, .holds = false, .expected = endFolder(RemovalReason::Stopped)},
        {.name = "master replaced", .holds = false, .expected = endFolder(RemovalReason::MasterNotWhatItWas)},
        {.name = "still absent", .expected = remove(RemovalReason::MasterLacksIt)},
        {.name = "now of another kind", .now = MasterNow::OtherKind, .expected = remove(RemovalReason::OtherKind)},
        {.name = "lookup fails now", .now = MasterNow::LookupFailed,
         .expected = keep(RemovalReason::LookupFailedNow)},
        {.name = "master has it now", .now = MasterNow::SameKind, .expected = keep(RemovalReason::MasterHasItNow)},
        {.name = "found in another spelling that stands for it", .now = MasterNow::SameKind, .ignoresCase = true,
         .spelling = SpellingNow::StandsFor, .expected = keep(RemovalReason::MasterHasItNow)},
        {.name = "found in another spelling only", .now = MasterNow::SameKind, .ignoresCase = true,
         .spelling = SpellingNow::Other, .expected = remove(RemovalReason::MasterLacksIt)},
        {.name = "spelling cannot be read", .now = MasterNow::SameKind, .ignoresCase = true,
         .spelling = SpellingNow::Unknown, .expected = keep(RemovalReason::SpellingUnknown)},
    };
    for (const LastLookCase& row : cases) {
        SCOPED_TRACE(row.name);
        TableLastLook facts(row);
        EXPECT_EQ(RemovalPolicy::decideLastLook(facts), row.expected);
    }
}

} // namespace
} // namespace tarn::test
