#include "report/short_path.h"

#include "core/job.h"

namespace tarn {

std::string ShortPathOf(Job& job, const std::string& path)
{
    return job.program.fs.lookup(path).ok() ? path : std::string();
}

} // namespace tarn
