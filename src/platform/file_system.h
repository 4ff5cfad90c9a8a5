#pragma once

#include "platform/program_files.h"
#include "platform/tree_operations.h"
#include "platform/volume_queries.h"

namespace tarn {

// The file-system operations the logic relies on, all three kinds in one object: a caller that
// needs only one kind takes that interface.
class FileSystem : public TreeOperations, public VolumeQueries, public ProgramFiles {
public:
    ~FileSystem() override = default;
};

} // namespace tarn
