/*
 * Builds the texts of failure lines as plain strings; reportFailure alone writes here, and it
 * returns 1 whatever the writing does, so callers can add its result straight to their error
 * count.
 */
#include "engine/report_text.h"

#include "core/run.h"
#include "engine/entry_line.h"

namespace tarn {

std::string failureText(std::string_view path, const SystemError& error)
{
    std::string text(path);
    text += "(Code:";
    text += std::to_string(error.code);
    text += ' ';
    text += describeError(error);
    text += ')';
    return text;
}

std::string failureText(std::string_view path, const SystemError& error, std::string_view note)
{
    std::string text = failureText(path, error);
    // The shorter text ends in ")", so inserting one place before the end keeps the note inside
    // the parentheses: "/b/x(Code:5 Busy)" with the note "skipped" becomes "/b/x(Code:5 Busy:
    // skipped)".
    text.insert(text.size() - 1, std::string(": ").append(note));
    return text;
}

namespace {

const char* kindWord(EntryKind kind)
{
    switch (kind) {
    case EntryKind::File:
        return "file";
    case EntryKind::Folder:
        return "folder";
    case EntryKind::Link:
        return "link";
    case EntryKind::Special:
        return "special file";
    }
    // Reached only by a value outside the four kinds above.
    return "entry";
}

} // namespace

std::string kindMismatchText(std::string_view backupPath, EntryKind backup, EntryKind master)
{
    std::string text(backupPath);
    text += "(The backup holds a ";
    text += kindWord(backup);
    text += " here, the master a ";
    text += kindWord(master);
    text += ": nothing was written to it)";
    return text;
}

bool sameEntryKind(EntryKind backup, EntryKind master)
{
    return backup == master;
}

int reportFailure(Run& run, ReportKind kind, const std::string& text)
{
    writeEntryLine(run, kind, text, run.job.conditions.WriteReport);
    return 1;
}

} // namespace tarn
