/*
 * Answers from one lookup, whose every failure yields the empty string.
 */
#include "report/short_path.h"

#include "core/program.h"

namespace tarn {

std::string ShortPathOf(Program& program, const std::string& path)
{
    return program.fs.lookup(path).ok() ? path : std::string();
}

} // namespace tarn
