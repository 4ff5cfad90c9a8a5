#pragma once

#include <cstdint>
#include <string_view>

namespace tarn {

struct Run;

// The progress bar's value and maximum 0, the bar hidden, the pending count 0.
void ResetProgress(Run& run);

// The survey's total of entries the passes will visit; shows the bar. A total of 0 is accepted
// (the bar then shows a maximum of 1 and stays empty).
void StartProgressBar(Run& run, std::int64_t total);

// One call per entry a walk examines; an empty path only clears the pending count. Every
// `step` entries the bar moves and the remaining-time estimate is shown again.
void UpdateProgress(Run& run, std::string_view path);

} // namespace tarn
