/*
 * Keeps a run's entry count and the host's progress bar in step: the run's meter does the
 * counting, and the host is told only when the meter reports a step. StartProgressBar gives the
 * meter its total, then each UpdateProgress call counts one entry against it.
 */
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
    run.program.host.setProgressBarVisible(false);
    run.program.host.setProgressBar(0, 0);
}

void StartProgressBar(Run& run, std::int64_t total)
{
    run.progress.start(total);
    run.program.host.setProgressBar(run.progress.value(), shownMaximum(run.progress));
    run.program.host.setProgressBarVisible(true);
}

void UpdateProgress(Run& run, std::string_view path)
{
    if (path.empty()) {
        run.progress.clearPending();
        return;
    }
    // Between steps this is false, so most of the work below, with its clock reading and
    // formatting, is skipped.
    if (!run.progress.countEntry())
        return;
    run.program.host.setProgressBar(run.progress.value(), shownMaximum(run.progress));
    const auto elapsed = static_cast<double>(run.program.clock.nowSeconds() - run.StartSeconds);
    // The days left are wrapped as a DateTime so that the locale's long time format can print
    // them.
    const DateTime remaining{run.progress.remainingDays(elapsed)};
    run.program.host.setEstimate(
        formatDateTime(remaining, run.program.formats.longTime, run.program.formats));
}

} // namespace tarn
