#pragma once

#include <string>

namespace tarn {

struct Job;

// The short form of an existing path. Linux has no short names: the path itself; empty when
// nothing exists at the path.
[[nodiscard]] std::string ShortPathOf(Job& job, const std::string& path);

} // namespace tarn
