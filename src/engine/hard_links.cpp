/*
 * Keeps backup copies of a multiply-named master file as names of one file, in two phases that
 * share m_firstNames and m_furtherNames. While entries are met, nameOf finds or creates the record
 * for the master's device and inode, and takeInstead and linkedAlready judge a further name
 * against that record. Names that need work are queued by add, and make then links each one or
 * falls back to a copy. The queue takes the first name's path as it is at that moment, so
 * takeInstead must run before add to affect a name.
 */
#include "engine/hard_links.h"

#include "core/run.h"
#include "core/run_trees.h"
#include "engine/attributes_not_stored.h"
#include "engine/entry_line.h"
#include "engine/report_text.h"
#include "engine/up_to_date.h"

namespace tarn {

namespace {

// The backup entry is a file with the master file's size and time, as the volume keeps it.
bool isMasterFile(const Run& run, const EntryStat& backup, const EntryStat& master)
{
    return backup.kind == EntryKind::File && backup.size == master.size &&
           compareStorable(master.modifiedSeconds, backup.modifiedSeconds, backupTimesOf(run)) ==
               TimeOrder::Equal;
}

// The first name's backup copy holds the master file as it was listed.
bool holdsMasterFile(Run& run, const std::string& firstBackupPath, const EntryStat& master)
{
    // Looked up afresh, because the copy may have been written since the listing. A failed lookup
    // counts as not holding the master file.
    const Result<EntryStat> copy = run.backupTree->lookup(inBackup(run, firstBackupPath));
    return copy.ok() && isMasterFile(run, copy.value(), master);
}

void remember(const Run& run, HardLinks::FirstName& name, const EntryStat& master,
              const std::string& backupPath, const EntryStat* listed)
{
    name.backupPath = backupPath;
    // Inode 0 counts as no identity: linkedAlready then answers false for each further name, while
    // holdsMaster below may still be true.
    name.backupKnown = listed != nullptr && listed->kind == EntryKind::File && listed->inode != 0;
    name.backupDevice = name.backupKnown ? listed->device : 0;
    name.backupInode = name.backupKnown ? listed->inode : 0;
    name.holdsMaster = listed != nullptr && isMasterFile(run, *listed, master);
}

} // namespace

HardLinks::FirstName& HardLinks::nameOf(const Run& run, const EntryStat& master,
                                        const std::string& backupPath, const EntryStat* listed,
                                        bool& isFirst)
{
    // References to elements of an unordered_map survive later insertions, so the returned record
    // stays usable while other files are added.
    const auto [at, added] = m_firstNames.try_emplace(Identity{master.device, master.inode});
    isFirst = added;
    if (added)
        remember(run, at->second, master, backupPath, listed);
    return at->second;
}

bool HardLinks::takeInstead(const Run& run, FirstName& first, const EntryStat& master,
                            const std::string& backupPath, const EntryStat* listed)
{
    if (first.holdsMaster || listed == nullptr || !isMasterFile(run, *listed, master))
        return false;
    // This sets holdsMaster, so a record is replaced at most once. Names queued earlier keep the
    // old path.
    remember(run, first, master, backupPath, listed);
    return true;
}

bool HardLinks::linkedAlready(const Run& run, const FirstName& first, const EntryStat& master,
                              const EntryStat* listed)
{
    if (!run.backupIdentitiesTell)
        return first.backupKnown && first.holdsMaster && listed != nullptr &&
               isMasterFile(run, *listed, master);
    // Inode numbers are unique only within one device, so both must match: 5/100 and 6/100 are
    // different files.
    return first.backupKnown && listed != nullptr && listed->kind == EntryKind::File
           && listed->device == first.backupDevice && listed->inode == first.backupInode;
}

void HardLinks::add(const std::string& masterPath, const std::string& backupPath, const FirstName& first,
                    const EntryStat& master, ChangeLine line)
{
    m_furtherNames.push_back(FurtherName{masterPath, backupPath, first.backupPath, master, std::move(line)});
}

int HardLinks::make(Run& run)
{
    int errors = 0;
    for (const FurtherName& name : m_furtherNames) {
        // Events are handled before the stop test, so a stop raised by them takes effect before
        // this name is touched.
        run.program.host.processEvents();
        if (run.stopping())
            break;
        bool linked = false;
        // Checked before linking, since a link to a first name that was kept or not copied would
        // give this name the wrong contents.
        if (holdsMasterFile(run, name.firstBackupPath, name.master))
            linked = run.backupTree->linkFile(inBackup(run, name.firstBackupPath), inBackup(run, name.backupPath)).ok();
        if (!linked && name.line.upToDate)
            continue;
        SystemError failure{};
        if (!linked)
            failure = copyMasterFileWithCause(run, name.masterPath, name.backupPath,
                                              run.program.LegacyCopy, EntryKind::File);
        if (!failure.failed() || noteAttributesNotStored(run, name.backupPath, failure))
            writeEntryLine(run, name.line.kind, name.line.text, run.job.conditions.WriteReport);
        else
            errors += reportFailure(run, ReportKind::Error, failureText(name.backupPath, failure));
    }
    // Names left over after a stop are dropped too.
    m_furtherNames.clear();
    return errors;
}

} // namespace tarn
