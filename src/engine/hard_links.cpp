#include "engine/hard_links.h"

#include "engine/attributes_not_stored.h"
#include "engine/report_text.h"
#include "job/job.h"
#include "report/report_writer.h"

namespace tarn {

namespace {

// The first name's backup copy holds the master file as it was listed.
bool holdsMasterFile(Job& job, const std::string& firstBackupPath, const EntryStat& master)
{
    const Result<EntryStat> copy = job.fs.lookup(firstBackupPath);
    return copy.ok() && copy.value().kind == EntryKind::File && copy.value().size == master.size
           && compareModified(master.modifiedSeconds, copy.value().modifiedSeconds, job.backupTimeGranularity)
                  == TimeOrder::Equal;
}

} // namespace

HardLinks::FirstName& HardLinks::nameOf(const EntryStat& master, const std::string& backupPath,
                                        const EntryStat* listed, bool& isFirst)
{
    const auto [at, added] = m_firstNames.try_emplace(Identity{master.device, master.inode});
    isFirst = added;
    if (added) {
        at->second.backupPath = backupPath;
        at->second.backupKnown = listed != nullptr && listed->kind == EntryKind::File && listed->inode != 0;
        if (at->second.backupKnown) {
            at->second.backupDevice = listed->device;
            at->second.backupInode = listed->inode;
        }
    }
    return at->second;
}

bool HardLinks::linkedAlready(const FirstName& first, const EntryStat* listed)
{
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
        SystemError failure{};
        if (!linked)
            failure = copyMasterFileWithCause(job, name.masterPath, name.backupPath, job.conditions.LegacyCopy,
                                              EntryKind::File);
        if (!failure.failed() || noteAttributesNotStored(job, name.backupPath, failure))
            WriteReportEntry(job, name.line.kind, name.line.text, job.conditions.WriteReport);
        else
            errors += reportFailure(job, ReportError, failureText(name.backupPath, failure));
    }
    m_furtherNames.clear();
    return errors;
}

} // namespace tarn
