#pragma once

#include "core/report_kind.h"

#include <string>

namespace tarn {

struct Run;

// The one way the walks write a line of their own into the report. While copies are under way
// the line goes to the copy queue, which keeps it in walk order and hands it to the report
// writer in its turn; otherwise it goes to the report writer at once.
void writeEntryLine(Run& run, ReportKind kind, const std::string& text, bool reportOn);

} // namespace tarn
