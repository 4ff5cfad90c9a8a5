#pragma once

#include "platform/own_temporaries.h"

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

} // namespace tarn
