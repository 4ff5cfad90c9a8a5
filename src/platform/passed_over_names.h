#pragma once

#include <string_view>

namespace tarn {

// The one rule for the names that no walk, count, listing or removal takes as an entry of the
// tree. Hidden dot files are entries like any other: only these are passed over.

// "." and "..", the recycle-bin folders of the Windows program (RECYCLED, RECYCLER, in any case)
// and the program's own temporaries.
[[nodiscard]] bool isAlwaysPassedOver(std::string_view name);

// The names that the system keeps at the top of a volume (its trash folders and lost+found):
// passed over only there, copied like any other name below it.
[[nodiscard]] bool isVolumeTopName(std::string_view name);

// The temporary names that the program's copies and text-file writes use beside their target
// (".tw32~" followed by the process number, "-" and a counter). A run killed in the middle of a
// copy leaves one behind; nothing else has such a name.
[[nodiscard]] bool isOwnTemporaryName(std::string_view name);

} // namespace tarn
