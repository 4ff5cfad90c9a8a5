#include "progress/update_progress.h"

#include "core/date_time.h"
#include "core/job.h"

#include <algorithm>

namespace tarn {

namespace {

// A bar's maximum must exceed its minimum: an empty survey shows a bar of one that stays empty.
std::int64_t shownMaximum(const ProgressMeter& meter)
{
    return std::max<std::int64_t>(meter.maximum(), 1);
}

} // namespace

void ResetProgress(Job& job)
{
    job.progress.reset();
    job.host.setProgressBarVisible(false);
    job.host.setProgressBar(0, 0);
}

void StartProgressBar(Job& job, std::int64_t total)
{
    job.progress.start(total);
    job.host.setProgressBar(job.progress.value(), shownMaximum(job.progress));
    job.host.setProgressBarVisible(true);
}

void UpdateProgress(Job& job, std::string_view path)
{
    if (path.empty()) {
        job.progress.clearPending();
        return;
    }
    if (!job.progress.countEntry())
        return;
    job.host.setProgressBar(job.progress.value(), shownMaximum(job.progress));
    const auto elapsed = static_cast<double>(job.clock.nowSeconds() - job.state.StartSeconds);
    const DateTime remaining{job.progress.remainingDays(elapsed)};
    job.host.setEstimate(formatDateTime(remaining, job.formats.longTime, job.formats));
}

} // namespace tarn
