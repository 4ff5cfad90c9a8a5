#include "engine/folder_times.h"

#include "core/run.h"
#include "core/run_trees.h"
#include "engine/decide_master_entry.h"
#include "engine/report_text.h"
#include "engine/up_to_date.h"
#include "report/report_writer.h"


namespace tarn {

namespace {

// A folder removed or replaced (by a link, by a file) since the walk wrote into it: what it held
// is told by the lines of its entries, and there is no folder of the run's to give a time.
bool isGoneSince(const SystemError& error)
{
    return error.code == ErrorPathNotFound || error.code == ErrorFileNotFound
           || error.code == ErrorCantResolveFilename || error.code == ErrorDirectory;
}

} // namespace

bool FolderTimes::needed(const Run& run, const EntryStat& master, const EntryStat* listed,
                         bool changed)
{
    if (changed || listed == nullptr)
        return true;
    // A time the volume cannot keep counts as the nearest one it can, as for files.
    return compareStorable(master.modifiedSeconds, listed->modifiedSeconds, backupTimesOf(run)) !=
           TimeOrder::Equal;
}

void FolderTimes::add(const std::string& backupFolder, const EntryStat& master)
{
    m_pending.push_back(Pending{backupFolder, master.modifiedSeconds, master.modifiedNanos});
}

int FolderTimes::apply(Run& run)
{
    int errors = 0;
    // The time of a folder is not changed by setting the times of those inside it: any order.
    for (const Pending& pending : m_pending) {
        if (run.stopping())
            break;
        run.beginBackupWrite();
        const Status set =
            run.backupTree->setFolderModified(inBackup(run, pending.folder), pending.seconds, pending.nanos);
        if (!set.ok() && !isGoneSince(set.error()))
            errors +=
                reportFailure(run, ReportKind::Error, failureText(pending.folder, set.error()));
    }
    m_pending.clear();
    return errors;
}

} // namespace tarn
