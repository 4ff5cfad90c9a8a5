#include "engine/hard_links.h"

#include "core/job.h"
#include "engine/attributes_not_stored.h"
#include "engine/report_text.h"
#include "engine/up_to_date.h"
#include "report/report_writer.h"

namespace tarn {

namespace {

// The backup entry is a file with the master file's size and time, as the volume keeps it.
bool isMasterFile(const Job& job, const EntryStat& backup, const EntryStat& master)
{
    return backup.kind == EntryKind::File && backup.size == master.size
           && compareStorable(master.modifiedSeconds, backup.modifiedSeconds, backupTimesOf(job)) == TimeOrder::Equal;
}

// The first name's backup copy holds the master file as it was listed.
bool holdsMasterFile(Job& job, const std::string& firstBackupPath, const EntryStat& master)
{
    const Result<EntryStat> copy = job.fs.lookup(firstBackupPath);
    return copy.ok() && isMasterFile(job, copy.value(), master);
}

void remember(const Job& job, HardLinks::FirstName& name, const EntryStat& master, const std::string& backupPath,
              const EntryStat* listed)
{
    name.backupPath = backupPath;
    name.backupKnown = listed != nullptr && listed->kind == EntryKind::File && listed->inode != 0;
    name.backupDevice = name.backupKnown ? listed->device : 0;
    name.backupInode = name.backupKnown ? listed->inode : 0;
    name.holdsMaster = listed != nullptr && isMasterFile(job, *listed, master);
}

} // namespace

HardLinks::FirstName& HardLinks::nameOf(const Job& job, const EntryStat& master, const std::string& backupPath,
                                        const EntryStat* listed, bool& isFirst)
{
    const auto [at, added] = m_firstNames.try_emplace(Identity{master.device, master.inode});
    isFirst = added;
    if (added)
        remember(job, at->second, master, backupPath, listed);
    return at->second;
}

bool HardLinks::takeInstead(const Job& job, FirstName& first, const EntryStat& master, const std::string& backupPath,
                            const EntryStat* listed)
{
    if (first.holdsMaster || listed == nullptr || !isMasterFile(job, *listed, master))
        return false;
    remember(job, first, master, backupPath, listed);
    return true;
}

bool HardLinks::linkedAlready(const Job& job, const FirstName& first, const EntryStat& master,
                              const EntryStat* listed)
{
    if (!job.backupIdentitiesTell)
        return first.backupKnown && first.holdsMaster && listed != nullptr && isMasterFile(job, *listed, master);
    return first.backupKnown && listed != nullptr && listed->kind == EntryKind::File
           && listed->device == first.backupDevice && listed->inode == first.backupInode;
}

void HardLinks::add(const std::string& masterPath, const std::string& backupPath, const FirstName& first,
                    const EntryStat& master, ChangeLine line)
{
    m_furtherNames.push_back(FurtherName{masterPath, backupPath, first.backupPath, master, std::move(line)});
}

int HardLinks::make(Job& job)
{
    int errors = 0;
    for (const FurtherName& name : m_furtherNames) {
        job.host.processEvents();
        if (job.stopping())
            break;
        bool linked = false;
        if (holdsMasterFile(job, name.firstBackupPath, name.master))
            linked = job.fs.linkFile(name.firstBackupPath, name.backupPath).ok();
        if (!linked && name.line.upToDate)
            continue;
        SystemError failure{};
        if (!linked)
            failure = copyMasterFileWithCause(job, name.masterPath, name.backupPath, job.conditions.LegacyCopy,
                                              EntryKind::File);
        if (!failure.failed() || noteAttributesNotStored(job, name.backupPath, failure))
            WriteReportEntry(job, name.line.kind, name.line.text, job.conditions.WriteReport);
        else
            errors += reportFailure(job, ReportKind::Error, failureText(name.backupPath, failure));
    }
    m_furtherNames.clear();
    return errors;
}

} // namespace tarn
