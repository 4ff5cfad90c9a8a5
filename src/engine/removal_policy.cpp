/*
 * Decides whether backup entries may be removed, by putting questions to a facts object in a fixed
 * order and returning at the first answer that settles the matter. No state is kept between calls
 * and no file is touched here; each result is a verdict paired with its reason. Because later
 * questions are not reached once one has decided, their order sets both the reason reported and
 * the lookups made.
 */
#include "engine/removal_policy.h"

#include "engine/report_text.h"

namespace tarn {

namespace {

constexpr RemovalDecision decision(RemovalVerdict verdict, RemovalReason reason)
{
    return RemovalDecision{verdict, reason};
}

} // namespace

RemovalDecision RemovalPolicy::decideFolder(BackupFolderFacts& facts)
{
    // The held-below question is put only when a master folder exists. Otherwise the answer is
    // Remove with MasterLacksIt, a reason given even where the master folder exists, so only the
    // verdict tells anything here.
    if (facts.masterExists() && facts.masterHeldBelow())
        return decision(RemovalVerdict::KeepFolder, RemovalReason::HeldBelow);
    return decision(RemovalVerdict::Remove, RemovalReason::MasterLacksIt);
}

RemovalDecision RemovalPolicy::decideEntry(BackupEntryFacts& facts)
{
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
    // Without a master folder the default twin, Absent, stands in and no lookup is made, so the
    // entry heads for removal as MasterLacksIt.
    const MasterTwin twin = masterExists ? facts.masterTwin() : MasterTwin{};
    RemovalReason goes = RemovalReason::MasterLacksIt;
    switch (twin.found) {
    case MasterTwin::Found::LookupFailed:
        return decision(RemovalVerdict::Keep, RemovalReason::LookupFailed);
    case MasterTwin::Found::Present:
        // Tested before the kinds are compared, so a plain backup file whose master twin is
        // special is kept, not removed as OtherKind.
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

bool RemovalPolicy::shareNeedsNoYes(std::int64_t toRemove, std::int64_t total, std::int64_t limitPercent)
{
    // Multiplying instead of dividing avoids rounding: 30 of 200 at a limit of 15 gives 3000 <=
    // 3000 and passes, while a limit of 14 gives 2800 and does not.
    return limitPercent >= 100 || toRemove <= kFewRemovals || toRemove * 100 <= limitPercent * total;
}

RemovalDecision RemovalPolicy::decideLastLook(LastLookFacts& facts)
{
    if (facts.stopped())
        return decision(RemovalVerdict::EndFolder, RemovalReason::Stopped);
    if (!facts.masterStillHolds())
        return decision(RemovalVerdict::EndFolder, RemovalReason::MasterNotWhatItWas);
    // A failed lookup proves no absence, so it keeps the entry; only a definite Absent or
    // OtherKind removes it at this point.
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
    // Where case counts, a match is already the exact name. Where it is ignored, looking up
    // "a.txt" can also find "A.TXT", so the spelling must decide.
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
