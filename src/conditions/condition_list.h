#pragma once

#include "platform/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarn {

struct Program;

inline constexpr const char* kConditionListFileName = "TwcSet.txt";
inline constexpr const char* kConditionFileSuffix = ".twc";

// ---- the list as values ----

// The names of a list file's text, one a line (CR LF or LF alone), up to the first empty line;
// a line is one name whatever it holds, commas included. Nothing is checked against the folder.
[[nodiscard]] std::vector<std::string> parseConditionListText(std::string_view text);

// Whether a name read from the list can be a condition file of the program folder: not empty,
// no "/" (it would reach into another folder) and no NUL (the file opened would be another one).
[[nodiscard]] bool isConditionFileName(std::string_view name);

// Letter case ignored for the ASCII letters, as condition file names are compared.
[[nodiscard]] bool sameConditionFileName(std::string_view a, std::string_view b);

// The entries of the list: the names of the list file (already those that exist), each put
// first when it is the wanted one and appended otherwise; then the names the folder search
// found that the list does not hold yet, likewise. A name given again (in any letter case) is
// listed once, where it came first. Names keep their letter case.
[[nodiscard]] std::vector<std::string> buildConditionList(const std::vector<std::string>& listNames,
                                                          const std::vector<std::string>& folderNames,
                                                          std::string_view wanted);

// The list file's text: each name and CR LF, then one empty line. Names that cannot stand on
// a line of their own (empty, or holding a line end) are left out; the folder search still
// finds their files. A name repeated (in any letter case) is written once, where it came first.
[[nodiscard]] std::string conditionListText(const std::vector<std::string>& names);

// Moves the entry at `index` to the front, the others keeping their order. An index beyond the
// list changes nothing.
void moveToTop(std::vector<std::string>& names, std::size_t index);

// ---- the list file of the program folder ----

struct ConditionListBuild {
    std::vector<std::string> entries;   // for Combo1, entry 0 first; may be empty
    bool listFileRebuilt = false;       // the list file could not be read and was written anew
    Status rebuildStatus;               // why the rebuild failed, if it did; nothing depends on it
};

// Builds the list from AppFolder's "TwcSet.txt" and its "*.twc" files with the wanted name
// first. When the list file cannot be read, it is rebuilt from the folder and the build goes on
// with the folder's names alone. Lets pending window events run between the names. Never stops
// or retries: a program folder that is missing or cannot be written gives the list it can.
// The window fills Combo1 with the entries, selects entry 0 (which makes it current and reads
// it) and gives the wanted name entry 0's name.
[[nodiscard]] ConditionListBuild BuildConditionList(Program& program, std::string_view wanted);

// Moves the selected entry to the top of `entries` and writes the list file in that order.
// A selection of -1 (none) or beyond the list does nothing. The window then selects entry 0.
[[nodiscard]] Status WriteConditionList(Program& program, std::vector<std::string>& entries, int selectedIndex);

// Writes the list file anew from the "*.twc" files of AppFolder, in the order the folder search
// gives them (none when it cannot search).
[[nodiscard]] Status RebuildConditionListFile(Program& program);

} // namespace tarn
