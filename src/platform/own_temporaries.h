#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

// The names of the program's own temporaries: every file the program writes whole (a backup
// copy, a link, a text file) goes first to ".tw32~<process id>-<counter>" in the target's folder
// and is then renamed over the target. A run that is killed meanwhile leaves such a name
// behind; a later run may remove it. Nothing else is ever named this way.

// The name of the temporary that process `pid` makes with the `counter`th number (from 1).
[[nodiscard]] std::string ownTemporaryName(std::uint64_t pid, std::uint64_t counter);

// True only for names of exactly that shape: the prefix, a process id and a counter in decimal
// without leading zeros, joined by one "-", and nothing after them. A user's ".tw32~notes",
// ".tw32~12" or ".tw32~1-2.txt" is no temporary of ours.
[[nodiscard]] bool isOwnTemporaryName(std::string_view name);

// True for a temporary of ours whose process has ended: a leftover. One of another run that is
// at work now (two programs on one backup) is that run's copy in flight, not to be touched.
[[nodiscard]] bool isLeftoverTemporary(std::string_view name);

} // namespace tarn
