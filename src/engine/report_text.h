#pragma once

#include "platform/system_error.h"

#include <string>
#include <string_view>

namespace tarn {

struct Job;

// path + "(Code:" + number + " " + description + ")": the text of an Error line for a failed
// operation.
[[nodiscard]] std::string failureText(std::string_view path, const SystemError& error);

// Writes one Error (9) or Scan Error (11) line and gives the one error it counts, so that every
// pass counts its failures the same way.
int reportFailure(Job& job, std::int16_t kind, const std::string& text);

} // namespace tarn
