#pragma once

namespace tarn {

struct Run;

// Report lines held back to be written in their turn (those of copies still under way): the
// report writer has them written before any line it writes now, so that the report keeps the
// order of the walk. Set on the run by the pass that holds lines back.
class ReportLinesWaiting {
public:
    virtual ~ReportLinesWaiting() = default;

    // Waits for what the lines held back wait for and has them written, in their order.
    virtual void writeLinesBefore(Run& run) = 0;
};

} // namespace tarn
