#include "progress/update_progress.h"

#include "core/date_time.h"
#include "core/run.h"

#include <algorithm>

namespace tarn {

namespace {

// A bar's maximum must exceed its minimum: an empty survey shows a bar of one that stays empty.
std::int64_t shownMaximum(const ProgressMeter& meter)
{
    return std::max<std::int64_t>(meter.maximum(), 1);
}

} // namespace

void ResetProgress(Run& run)
{
    run.progress.reset();
    run.job.host.setProgressBarVisible(false);
    run.job.host.setProgressBar(0, 0);
}

void StartProgressBar(Run& run, std::int64_t total)
{
    run.progress.start(total);
    run.job.host.setProgressBar(run.progress.value(), shownMaximum(run.progress));
    run.job.host.setProgressBarVisible(true);
}

void UpdateProgress(Run& run, std::string_view path)
{
    if (path.empty()) {
        run.progress.clearPending();
        return;
    }
    if (!run.progress.countEntry())
        return;
    run.job.host.setProgressBar(run.progress.value(), shownMaximum(run.progress));
    const auto elapsed = static_cast<double>(run.job.clock.nowSeconds() - run.StartSeconds);
    const DateTime remaining{run.progress.remainingDays(elapsed)};
    run.job.host.setEstimate(formatDateTime(remaining, run.job.formats.longTime, run.job.formats));
}

} // namespace tarn
