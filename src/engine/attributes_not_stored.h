#pragma once

#include "platform/system_error.h"

#include <string>

namespace tarn {

struct Run;

// A copy (or a folder) that its backup volume took whole, but without some of its extended
// attributes (a FAT or FUSE volume): it is made and reported as made, and one Error line at the
// end of the master pass tells how many lack them. True, and noted, when `result` is that case.
bool noteAttributesNotStored(Run& run, const std::string& backupPath, const SystemError& result);

// The one Error line for the pass's entries that lack their extended attributes, naming the
// first; its count (0 or 1). Forgets them, for the next run.
int reportAttributesNotStored(Run& run);

} // namespace tarn
