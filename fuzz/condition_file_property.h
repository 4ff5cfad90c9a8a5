#pragma once

// What every input of the condition-file reader must satisfy, shared by the fuzz target and the
// test that runs it briefly without a fuzzing compiler.

#include "conditions/condition_file.h"

#include <string>
#include <string_view>

namespace tarn::fuzz {

inline std::string describeWritten(const MirrorConditions& c)
{
    return "Mirror=" + std::to_string(static_cast<int>(c.MirrorMode))
           + " AllFiles=" + std::to_string(static_cast<int>(c.AllFiles))
           + " Trash=" + std::to_string(c.UseTrashBox) + " Size=" + std::to_string(c.CheckSize)
           + " Match=" + std::to_string(c.MatchCase) + " Report=" + std::to_string(c.WriteReport)
           + " Child=" + std::to_string(c.ChildDir) + " Timer=" + std::to_string(c.TimerOn)
           + " DateMode=" + std::to_string(static_cast<int>(c.DateMode)) + " Once=" + std::to_string(c.OnceForAll)
           + " Time=" + c.Time;
}

inline MirrorConditions freshConditions()
{
    MirrorConditions conditions;
    ResetConditions(conditions);
    conditions.Time = "00:00";   // what a file without a Time line is written with
    return conditions;
}

// Empty when the input behaves; otherwise what went wrong. An input that reads fine, written
// again with the folders it selected last, must read back to the same conditions and folders,
// and writing those gives the same text again.
inline std::string conditionFileRoundTripFault(std::string_view input)
{
    MirrorConditions first = freshConditions();
    const ConditionFileParse parse = parseConditionFile(input, first);
    switch (parse.status) {
    case ConditionFileStatus::NoFile:
        return "the reader answered NoFile";
    case ConditionFileStatus::MalformedLine:
        return parse.lineNumber >= 1 ? std::string() : "a malformed line without its number";
    case ConditionFileStatus::ReadError:
        return parse.lineNumber >= 1 && parse.errorNumber != 0 ? std::string() : "a read error without its number";
    case ConditionFileStatus::Read:
        break;
    }
    std::string from;
    std::string to;
    for (const FolderSelection& selection : parse.selections)
        (selection.picker == FolderPicker::From ? from : to) = selection.value;

    const std::string written = conditionFileText(first, from, to);
    MirrorConditions second = freshConditions();
    const ConditionFileParse again = parseConditionFile(written, second);
    if (again.status != ConditionFileStatus::Read)
        return "what was written does not read: line " + std::to_string(again.lineNumber);
    if (describeWritten(first) != describeWritten(second))
        return "conditions changed: " + describeWritten(first) + " -> " + describeWritten(second);
    const std::vector<FolderSelection> folders{{FolderPicker::From, from}, {FolderPicker::To, to}};
    if (again.selections != folders)
        return "folders changed";
    if (conditionFileText(second, from, to) != written)
        return "writing again gives another text";
    return {};
}

} // namespace tarn::fuzz
