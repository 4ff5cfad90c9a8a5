#pragma once

#include <string>

namespace tarn {

struct Program;

// The short form of an existing path. Linux has no short names: the path itself; empty when
// nothing exists at the path.
[[nodiscard]] std::string ShortPathOf(Program& program, const std::string& path);

} // namespace tarn
