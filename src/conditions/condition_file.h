#pragma once

#include "core/job.h"
#include "core/mirror_conditions.h"
#include "platform/file_system.h"
#include "platform/program_files.h"
#include "platform/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

// ---- the format ----

// The nineteen lines of a condition file, each ended by CR LF, the last one too. The "From" and
// "To" texts are written with the blanks at both ends removed.
[[nodiscard]] std::string conditionFileText(const MirrorConditions& conditions, std::string_view fromText,
                                            std::string_view toText);

// Time as the file holds it: "hh:mm", 24-hour, two digits each; "00:00" for a Time that is
// empty or no valid time of day.
[[nodiscard]] std::string conditionTimeText(std::string_view time);

struct HourMinute {
    int hour = 0;
    int minute = 0;
};

// A time of day written "h:m" or "h:m:s", one or two digits each, blanks around it allowed
// (seconds are dropped). Empty for anything else, "25:00" or "7:60" among them.
[[nodiscard]] std::optional<HourMinute> parseTimeOfDay(std::string_view text);

enum class ConditionFileStatus {
    NoFile,          // the file does not exist, or no name is current: defaults, timer off
    Read,
    MalformedLine,   // a line that is neither a comment nor holds "=", a folder line without a
                     // folder, or no folder line for "From" or for "To": the program ends
    ReadError,       // errorNumber tells why: the program ends
};

// Error numbers of the read-error message, besides those of a file that cannot be read
// (readErrorNumberOf). They keep the numbering of the system's earlier releases.
inline constexpr int kReadErrorOverflow = 6;         // "UpDate" beyond the 16-bit range
inline constexpr int kReadErrorInvalidTime = 13;     // "Time" is no valid time of day
inline constexpr int kReadErrorNoSuchOption = 340;   // AllFiles is neither 0 nor 1 when applied

enum class FolderPicker : std::uint8_t {
    From = 0,   // "DriveA": the master folder
    To = 1,     // "DriveB": the backup folder
};

struct FolderSelection {
    FolderPicker picker = FolderPicker::From;
    std::string value;   // as the file gives it, blanks at both ends removed, letter case kept

    friend bool operator==(const FolderSelection&, const FolderSelection&) = default;
};

struct ConditionFileParse {
    ConditionFileStatus status = ConditionFileStatus::Read;   // never NoFile
    int errorNumber = 0;   // for ReadError
    // From 1, of the line that stopped the read (for a missing folder line, the line after the
    // last); 0 when it read to the end.
    int lineNumber = 0;
    // Every DriveA and DriveB line in file order, each to be selected in its picker in turn.
    std::vector<FolderSelection> selections;
    // The number of the last "UpDate" line read, as the file holds it: only 0 and 1 can be
    // shown; the conditions take 1 as All Files and any other number as newer files only.
    std::optional<std::int16_t> upDate;
    // Whether a "Time" line was applied.
    bool timeRead = false;
};

// Applies the lines of a condition file to `conditions` in file order; the caller has reset
// them first. Lines end with CR LF or with LF alone; one line end after the last line is no
// empty line, but any other empty line, or one of blanks only, is malformed. Lines whose first
// character other than blanks is "*" or ";" are comments. A leading UTF-8 byte-order mark is
// passed over. Keys are compared exactly and unknown keys ignored; values are taken in lower
// case, except the folders of "DriveA" and "DriveB": on this system letter case tells two
// folders apart. The read stops at the first malformed line or invalid value; the lines before
// it have been applied. A file must name both folders, "DriveA" and "DriveB" each at least once
// and never with an empty value; otherwise it is malformed, since a run would then take
// whatever folder a picker showed in the missing one's place.
[[nodiscard]] ConditionFileParse parseConditionFile(std::string_view text, MirrorConditions& conditions);

// Whether the "Up Date" / "All Files" options can show the file's "UpDate" number (only 0 and 1
// can; a file without the line can). Applying conditions that they cannot show ends the program
// with the read error kReadErrorNoSuchOption.
[[nodiscard]] bool allFilesShowable(const ConditionFileParse& parse);

// ---- messages (critical icon, OK button, title "Error") ----

// The condition file's name followed by "の記述内容に誤りがあります。".
[[nodiscard]] std::string malformedLineMessage(std::string_view conditionFileName);

// "twc File Read Error (Error Code=" number ")".
[[nodiscard]] std::string readErrorMessage(int number);

// A save that failed: the file's path, and the error with its number and the system's text.
[[nodiscard]] std::string saveFailedMessage(const std::string& path, const SystemError& error);

// The number a condition file that cannot be read shows in the read-error message:
// 53 file not found, 76 path not found, 75 access denied and any failure without a number of
// its own, 70 in use by another, 71 not ready, 61 disk full, 57 device error, 52 bad name,
// 7 out of memory.
[[nodiscard]] int readErrorNumberOf(const SystemError& error);

// ---- a condition file of the program folder ----

// The program folder joined with the job's ConditionFileName.
[[nodiscard]] std::string conditionFilePath(const std::string& programFolder, const Job& job);

struct ConditionFileRead {
    // The job of the file: its conditions as read (the defaults for NoFile, the lines before
    // the fault for a fault), its ConditionFileName, ConditionPathMissing and ConditionsLoaded
    // clear.
    Job job;
    ConditionFileStatus status = ConditionFileStatus::NoFile;
    int errorNumber = 0;                        // for ReadError
    std::vector<FolderSelection> selections;    // to select in file order (folderForSelection)
    std::string message;                        // for MalformedLine and ReadError
    bool allFilesShowable = true;               // for Read: see allFilesShowable
    // Whether a "Time" line was read; a file without one leaves the time that is shown as it is.
    bool timeRead = false;
};

// Builds the job of the condition file `conditionFileName` of the program folder: the defaults,
// and then what the file's lines set. A missing file, a missing program folder or an empty name
// give NoFile (no message). The window then selects the folders, applies the conditions (with
// TimerOn, or with the timer off after NoFile) and sets ConditionsLoaded once applied.
[[nodiscard]] ConditionFileRead readJob(ProgramFiles& files, const std::string& programFolder,
                                        const std::string& conditionFileName);

// Why the two folder texts cannot be saved, as a line of the message; empty when they can. A
// folder that holds a line end (CR or LF) would break its line in two, the format being one
// line per key; an empty folder (or one of blanks only) makes a file that does not read back.
[[nodiscard]] std::string unsavableFoldersReason(std::string_view fromText, std::string_view toText);

// Saves the conditions and the two folder texts into the current condition file, replacing it
// whole: a save that fails leaves the earlier file as it was. An empty name gives 123, and so do
// folder texts that unsavableFoldersReason refuses (nothing is written).
[[nodiscard]] Status writeConditionFile(ProgramFiles& files, const std::string& programFolder,
                                        const Job& job, std::string_view fromText,
                                        std::string_view toText);

// The folder a picker is to show for a folder a condition file names: the folder itself when it
// can be opened; otherwise ConditionPathMissing is set and the temporary folder stands in,
// or the root should that be missing too.
[[nodiscard]] std::string folderForSelection(FileSystem& fs, Job& job, std::string_view value);

// The system's temporary folder: TMPDIR when set, else "/tmp"; no trailing separator.
[[nodiscard]] std::string temporaryFolderText();

} // namespace tarn
