#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

// What the command line asks for. The caller joins the program's arguments with blanks into the
// one command line read here.
struct CommandLine {
    bool ExitAfterRun = false;         // with "/X": unattended, end after the start-up run
    bool CommandLineFile = false;      // a condition file was named
    std::string conditionFileName;     // the name alone, without folders; empty when none
};

// The text with the first occurrence of the switch (compared ignoring ASCII letter case) taken
// out and the blanks at both ends of the result removed; the text unchanged when the switch does
// not occur.
[[nodiscard]] std::string RemoveSwitch(std::string_view text, std::string_view sw);

// Reads the switch "/X" and the condition file name. "/X" counts only at the start of a word, and
// not when the rest of that word holds a "/" ("/xfiles/daily.twc" is a path); "/Xdaily" is the
// switch followed by the name. A name without any "." gets ".twc"; only the part after the last
// "/" is kept, since condition files live in the program folder.
[[nodiscard]] CommandLine ReadCommandLine(std::string_view commandLine);

// What the program says when it ends without a display because no condition file was named
// (nothing given, an empty name, "/X" alone): one line that tells how to name one.
[[nodiscard]] std::string noConditionFileNamedText(const CommandLine& command);

// What an unattended start says when the named condition file is not in the program folder.
// The path's control characters are written as the report writes them, so that a name cannot
// act on the terminal or begin a line of its own.
[[nodiscard]] std::string missingConditionFileText(std::string_view path);

// What --help prints.
[[nodiscard]] std::string usageText();

// What --version prints: "Tarnwick 32  Ver." and the version text.
[[nodiscard]] std::string versionLine(std::string_view versionText);

} // namespace tarn
