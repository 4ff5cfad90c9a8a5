#pragma once

#include <string>
#include <string_view>

namespace tarn {

inline constexpr char kSeparator = '/';

// Folder and name joined with one separator; joining onto the root "/" does not double it.
[[nodiscard]] std::string joinPath(std::string_view folder, std::string_view name);

// Appends "/" and the name to a path held in a reusable buffer; returns the length to cut back
// to afterwards. The walks use it so that no entry allocates a path of its own.
std::size_t appendName(std::string& path, std::string_view name);

// A "From" or "To" text as a run takes it: blanks trimmed at both ends, and one trailing
// separator removed from texts longer than the root.
[[nodiscard]] std::string preparePathText(std::string_view text);

// True when one resolved path equals the other or lies inside it.
[[nodiscard]] bool pathsOverlap(std::string_view first, std::string_view second);

// The text in capitals (ASCII letters only; other bytes pass unchanged).
[[nodiscard]] std::string upperAscii(std::string_view text);

} // namespace tarn
