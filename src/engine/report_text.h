#pragma once

#include "core/report_kind.h"
#include "platform/entry_stat.h"
#include "platform/system_error.h"

#include <string>
#include <string_view>

namespace tarn {

struct Run;

// path + "(Code:" + number + " " + description + ")": the text of an Error line for a failed
// operation.
[[nodiscard]] std::string failureText(std::string_view path, const SystemError& error);
// The same with what the failure means to the run after the description:
// path + "(Code:" + number + " " + description + ": " + note + ")".
[[nodiscard]] std::string failureText(std::string_view path, const SystemError& error, std::string_view note);

// The text of an Error line for a backup entry of another kind than its master twin (a link
// where the master has a folder, a folder where it has a file): it is not the master's entry.
[[nodiscard]] std::string kindMismatchText(std::string_view backupPath, EntryKind backup, EntryKind master);

// True when a backup entry of kind `backup` can stand for a master entry of kind `master`.
[[nodiscard]] bool sameEntryKind(EntryKind backup, EntryKind master);

// Writes one Error or Scan Error line and gives the one error it counts, so that every
// pass counts its failures the same way.
int reportFailure(Run& run, ReportKind kind, const std::string& text);

} // namespace tarn
