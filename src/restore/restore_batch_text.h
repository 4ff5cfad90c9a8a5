#pragma once

#include "core/date_time.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

struct LocaleFormats;

// The restore batch file in the program folder, and the name the messages give it.
// The messages send the user to TWKDOS.BAT; on a file system where letter case counts, the file
// must carry that very name.
inline constexpr const char* kBatchFileName = "TWKDOS.BAT";
inline constexpr const char* kBatchFileShownName = "TWKDOS.BAT";
inline constexpr std::string_view kBatchLineEnd = "\r\n";

// The texts of the batch file's lines, without their line ends. Pure: nothing here touches a file.

struct PathParts {
    std::string name;     // the text after the last separator
    std::string folder;   // the text before it; "/" for an entry of the root
};

// Splits a path at its last separator ("/" on this platform). Callers pass only texts that hold
// one; a text without any is all name.
[[nodiscard]] PathParts SplitAtLastBackslash(std::string_view path);

// True for a From path that never gets lines: a file of the program's own temporary pattern, or
// a swap file of Windows by its own name (as the real run passes them over). A user's "a.tmp" or
// a folder ".tmpl" holds data like any other.
[[nodiscard]] bool isLeftOutOfBatch(std::string_view fromPath);

// The header's stamp "yy/mm/dd hh:mm": two digits each, hours 00 to 23, with the separators of
// the locale's short date and time formats.
[[nodiscard]] std::string batchStamp(DateTime now, const LocaleFormats& formats);

// The five header lines. The folders are written as given, except that a control character in
// them (a line break in a folder name) is shown as "?", so that no name can start a line of its
// own.
[[nodiscard]] std::array<std::string, 5> batchHeaderLines(std::string_view fromFolder,
                                                          std::string_view toFolder,
                                                          const std::string& stamp);

// True when the attributes hold read-only, hidden or system: the file gets attrib lines.
[[nodiscard]] bool needsAttrib(std::uint32_t attributes);

// "attrib " with "-r ", "-s ", "-h " (sign '-') or "+r ", "+s ", "+h " (sign '+') for the
// attributes held, in that order.
[[nodiscard]] std::string attribCommand(std::uint32_t attributes, char sign);

// A path as one argument of an attrib or copy line. The path comes from file names, so a
// character that the command interpreter treats specially (a blank, & | < > ^ ( ) , ; = + and
// the like) must not split it or start another command: such a path is put in double quotes.
// A "%" is doubled, as batch files need it even inside quotes. A plain path is written as it is.
// Empty for a path that no line can carry safely: one holding a double quote, a control
// character (a line break would start a command of its own) or a wildcard "*" or "?" (which
// copy and attrib would widen to other files even inside quotes). Windows names hold none of
// these, so such a file could not be restored onto a Windows drive in any case.
[[nodiscard]] std::optional<std::string> batchArgument(std::string_view path);

} // namespace tarn
