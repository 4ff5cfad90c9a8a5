#pragma once

#include "engine/report_text.h"
#include "platform/entry_stat.h"

#include <cstdint>
#include <type_traits>

namespace tarn {

// "May this backup entry be removed" in one place. A run removes a backup entry only when every
// gate below lets it through, asked in this order; the first gate that stops it gives the reason,
// which the report line then names (or, where the reason writes none, why nothing was written).
//
// For a backup folder, before its first entry (the traversal visits nothing below the master's
// top met through a mount, with an Error line, and no folder's walk goes on once the run holds
// its removals):
//   1. HeldBelow          its master folder lies on a volume that is not what the last complete
//                         run found: nothing below it, no line
// For each entry of the folder:
//   2. EntryUnreadable    the backup entry could not be looked at: what it is cannot be known
//   3. LostCharacter      its name lost a character on the way: Skipped
//   4. MasterNotWhatItWas the master top, or a volume mounted below it, is not the one of the
//                         start: the run removes nothing more (the guard's one Error line)
//   5. MasterFolderUnreadable the master folder cannot be opened as a folder: nothing in it goes
//   6. LookupFailed       the master twin's lookup failed otherwise than "not found"
//   7. MasterHasIt        the master holds an entry of the same kind (a folder is walked)
//   8. MasterHasSpecial   the master's twin is a FIFO or a device, which is never copied
//   9. MountPointLeft     the legacy removal meets another volume: the removal of the folder
//                         that holds it names it
// Gates 4 and 5 are asked only where the master folder exists (not below a master folder that
// lacks the backup folder), and once a folder. An entry that passes goes because the master
// lacks it (MasterLacksIt) or holds it as another kind (OtherKind).
// For the pass, once every removal is known:
//  10. more than the share of the backup that may go without a user's yes: asked, or (with
//      nobody there) a Not Removed line and nothing removed
// Just before each removal, as the master is now:
//  11. Stopped, MasterNotWhatItWas (again): the pass ends
//  12. LookupFailedNow    the master twin's lookup fails now
//  13. MasterHasItNow     the master holds it now (of the same kind, spelt as the pass decided by)
//  14. SpellingUnknown    the master's names that would tell its spelling cannot be read
// The removal itself never enters another volume (the file system refuses, and the line names
// each mount point it left).
enum class RemovalReason : std::uint8_t {
    HeldBelow,
    EntryUnreadable,
    LostCharacter,
    MasterNotWhatItWas,
    MasterFolderUnreadable,
    LookupFailed,
    MasterHasIt,
    MasterHasSpecial,
    MountPointLeft,
    Stopped,
    LookupFailedNow,
    MasterHasItNow,
    SpellingUnknown,
    MasterLacksIt,
    OtherKind,
};

// What a decision means for the walk: the entry goes, stays, or nothing more of its folder (or of
// the pass) is removed.
enum class RemovalVerdict : std::uint8_t {
    Remove,
    Keep,
    KeepFolder,
    EndFolder,
};

struct RemovalDecision {
    RemovalVerdict verdict = RemovalVerdict::Keep;
    RemovalReason reason = RemovalReason::MasterHasIt;
    friend bool operator==(const RemovalDecision&, const RemovalDecision&) = default;
};

// The master folder a backup folder is compared with, once readied for the folder's first entry.
enum class MasterFolderState : std::uint8_t {
    Ready,
    NotWhatItWas,
    Unreadable,
};

// What the lookups found of a backup entry's master twin.
struct MasterTwin {
    enum class Found : std::uint8_t { Absent, Present, LookupFailed };
    Found found = Found::Absent;
    EntryKind kind = EntryKind::File;
};

// The facts the gates ask of one backup folder, answered by the walk only when asked.
class BackupFolderFacts {
public:
    virtual ~BackupFolderFacts() = default;
    [[nodiscard]] virtual bool masterExists() = 0;
    [[nodiscard]] virtual bool masterHeldBelow() = 0;
};

// The facts the gates ask of one backup entry, answered only when asked, in the gates' order: a
// re-run with nothing to remove asks no more of the file system than the twin's lookup.
class BackupEntryFacts {
public:
    virtual ~BackupEntryFacts() = default;
    [[nodiscard]] virtual EntryKind backupKind() = 0;
    [[nodiscard]] virtual bool entryReadable() = 0;
    [[nodiscard]] virtual bool nameLost() = 0;
    // False below a master folder that lacks the backup folder: nothing there has a twin.
    [[nodiscard]] virtual bool masterExists() = 0;
    [[nodiscard]] virtual MasterFolderState masterFolder() = 0;
    [[nodiscard]] virtual MasterTwin masterTwin() = 0;
    // A folder the legacy removal takes apart entry by entry, on the top of another volume.
    [[nodiscard]] virtual bool legacyMountPoint() = 0;
};

// What the last look before a removal finds of the master as it is now.
enum class MasterNow : std::uint8_t {
    Absent,
    LookupFailed,
    OtherKind,
    SameKind,
};

enum class SpellingNow : std::uint8_t {
    StandsFor,
    Other,
    Unknown,
};

class LastLookFacts {
public:
    virtual ~LastLookFacts() = default;
    [[nodiscard]] virtual bool stopped() = 0;
    [[nodiscard]] virtual bool masterStillHolds() = 0;
    [[nodiscard]] virtual MasterNow masterNow() = 0;
    [[nodiscard]] virtual bool masterIgnoresCase() = 0;
    // On a master that ignores case: whether the master's own spelling stands for the backup
    // name by the rule the pass decided by.
    [[nodiscard]] virtual SpellingNow masterSpelling() = 0;
};

// Removals up to this many never need a user's yes.
inline constexpr std::int64_t kFewRemovals = 20;

// The gates are asked of the walk's facts by their own type, so that the walk's answers are
// direct calls; each facts type derives from the interface above that names its questions.
class RemovalPolicy {
public:
    // Gate 1: Remove where the folder's entries may be decided on one by one.
    template <typename Facts>
    [[nodiscard]] static RemovalDecision decideFolder(Facts& facts);
    // Gates 2 to 9.
    template <typename Facts>
    [[nodiscard]] static RemovalDecision decideEntry(Facts& facts);
    // Gate 10: true when the pass may remove `toRemove` of the backup's `total` entries without
    // a user's yes, at most `limitPercent` of them (100 or more: any share).
    [[nodiscard]] static bool shareNeedsNoYes(std::int64_t toRemove, std::int64_t total,
                                              std::int64_t limitPercent)
    {
        return limitPercent >= 100 || toRemove <= kFewRemovals || toRemove * 100 <= limitPercent * total;
    }
    // Gates 11 to 14.
    template <typename Facts>
    [[nodiscard]] static RemovalDecision decideLastLook(Facts& facts);

private:
    static constexpr RemovalDecision decision(RemovalVerdict verdict, RemovalReason reason)
    {
        return RemovalDecision{verdict, reason};
    }
};

template <typename Facts>
RemovalDecision RemovalPolicy::decideFolder(Facts& facts)
{
    static_assert(std::is_base_of_v<BackupFolderFacts, Facts>);
    if (facts.masterExists() && facts.masterHeldBelow())
        return decision(RemovalVerdict::KeepFolder, RemovalReason::HeldBelow);
    return decision(RemovalVerdict::Remove, RemovalReason::MasterLacksIt);
}

template <typename Facts>
RemovalDecision RemovalPolicy::decideEntry(Facts& facts)
{
    static_assert(std::is_base_of_v<BackupEntryFacts, Facts>);
    if (!facts.entryReadable())
        return decision(RemovalVerdict::Keep, RemovalReason::EntryUnreadable);
    if (facts.nameLost())
        return decision(RemovalVerdict::Keep, RemovalReason::LostCharacter);
    const bool masterExists = facts.masterExists();
    if (masterExists) {
        switch (facts.masterFolder()) {
        case MasterFolderState::Ready:
            break;
        case MasterFolderState::NotWhatItWas:
            return decision(RemovalVerdict::EndFolder, RemovalReason::MasterNotWhatItWas);
        case MasterFolderState::Unreadable:
            return decision(RemovalVerdict::EndFolder, RemovalReason::MasterFolderUnreadable);
        }
    }
    const MasterTwin twin = masterExists ? facts.masterTwin() : MasterTwin{};
    RemovalReason goes = RemovalReason::MasterLacksIt;
    switch (twin.found) {
    case MasterTwin::Found::LookupFailed:
        return decision(RemovalVerdict::Keep, RemovalReason::LookupFailed);
    case MasterTwin::Found::Present:
        if (twin.kind == EntryKind::Special)
            return decision(RemovalVerdict::Keep, RemovalReason::MasterHasSpecial);
        if (sameEntryKind(facts.backupKind(), twin.kind))
            return decision(RemovalVerdict::Keep, RemovalReason::MasterHasIt);
        goes = RemovalReason::OtherKind;
        break;
    case MasterTwin::Found::Absent:
        break;
    }
    // Where the master folder exists, the mount point is named by the removal that meets it.
    if (!masterExists && facts.legacyMountPoint())
        return decision(RemovalVerdict::Keep, RemovalReason::MountPointLeft);
    return decision(RemovalVerdict::Remove, goes);
}

template <typename Facts>
RemovalDecision RemovalPolicy::decideLastLook(Facts& facts)
{
    static_assert(std::is_base_of_v<LastLookFacts, Facts>);
    if (facts.stopped())
        return decision(RemovalVerdict::EndFolder, RemovalReason::Stopped);
    if (!facts.masterStillHolds())
        return decision(RemovalVerdict::EndFolder, RemovalReason::MasterNotWhatItWas);
    switch (facts.masterNow()) {
    case MasterNow::Absent:
        return decision(RemovalVerdict::Remove, RemovalReason::MasterLacksIt);
    case MasterNow::OtherKind:
        return decision(RemovalVerdict::Remove, RemovalReason::OtherKind);
    case MasterNow::LookupFailed:
        return decision(RemovalVerdict::Keep, RemovalReason::LookupFailedNow);
    case MasterNow::SameKind:
        break;
    }
    if (!facts.masterIgnoresCase())
        return decision(RemovalVerdict::Keep, RemovalReason::MasterHasItNow);
    switch (facts.masterSpelling()) {
    case SpellingNow::StandsFor:
        return decision(RemovalVerdict::Keep, RemovalReason::MasterHasItNow);
    case SpellingNow::Unknown:
        return decision(RemovalVerdict::Keep, RemovalReason::SpellingUnknown);
    case SpellingNow::Other:
        break;
    }
    return decision(RemovalVerdict::Remove, RemovalReason::MasterLacksIt);
}

} // namespace tarn
