#pragma once

#include <string>
#include <string_view>

namespace tarn::posix {

// Lexical helpers of the POSIX layer; none of them touches the file system.

// The path without trailing separators; the root "/" stays "/".
[[nodiscard]] std::string_view withoutTrailingSeparators(std::string_view path);

// The folder part of a path: "a/b" -> "a", "/a" -> "/", "a" -> ".".
[[nodiscard]] std::string parentOf(std::string_view path);

// The last part of a path: "a/b/" -> "b", "/" -> "".
[[nodiscard]] std::string_view lastPart(std::string_view path);

// Folder and name joined with one separator, without doubling the root's.
[[nodiscard]] std::string joinPath(std::string_view folder, std::string_view name);

// Appends the parts of `relative` to the absolute `base`, folding "." and ".." and repeated
// separators; ".." never climbs above the root.
[[nodiscard]] std::string appendFolded(std::string base, std::string_view relative);

} // namespace tarn::posix
