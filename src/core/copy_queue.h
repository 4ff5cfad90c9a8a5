#pragma once

#include "core/report_kind.h"
#include "core/report_lines_waiting.h"
#include "platform/entry_stat.h"

#include <cstdint>
#include <string>

namespace tarn {

struct Run;

// A copy of one master file handed on to be made beside the walk, with the report line that it
// gives once made.
struct QueuedCopy {
    std::string masterPath;
    std::string backupPath;
    EntryKind kind = EntryKind::File;
    ReportKind lineKind = ReportKind::NewFile;
    std::string text;
    std::int64_t size = 0;
};

// From this size on a copy's time is its data, not the making of its name in the folder:
// several such copies may be made in one backup folder at once.
[[nodiscard]] constexpr std::int64_t largeCopyFrom() { return std::int64_t{1} << 20; }

// Copies made beside the walk, several at once, whose report lines still come in walk order:
// every line the walk writes waits until the lines of the copies begun before it are written.
// The queue hands each line to the report writer in its turn.
class CopyQueue : public ReportLinesWaiting {
public:
    // Begins the copy; waits first for the oldest one where as many as it takes are under way.
    virtual void start(Run& run, QueuedCopy copy) = 0;
    // A line of the walk's own that comes after copies still under way: kept to be written in
    // its turn, and true; false where none is under way (or their lines are being written), and
    // the line is to be written now.
    virtual bool queueLine(Run& run, ReportKind kind, const std::string& text, bool reportOn) = 0;
    // writeLinesBefore() waits for every copy begun and writes their lines, in the order they
    // were begun.
};

} // namespace tarn
