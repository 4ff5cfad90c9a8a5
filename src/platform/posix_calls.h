#pragma once

#include "platform/system_error.h"

#include <string>

namespace tarn::posix {

// The error of a call on `path` that failed with osError, telling a missing entry (2) from a
// missing or non-folder parent (3). Costs one more call, and only when the entry is missing.
[[nodiscard]] SystemError entryError(const std::string& path, int osError);

// rename() that never replaces an existing `to`. Where the file system cannot do that in one
// call, a hard link and an unlink do it for files, and a check just before the rename for
// folders. Gives 0 or the errno of the failure (EEXIST when `to` exists).
[[nodiscard]] int renameWithoutReplacing(const char* from, const char* to);

} // namespace tarn::posix
