#pragma once

#include "core/file_info.h"
#include "core/run_kind.h"

#include <array>
#include <optional>
#include <cstdint>
#include <string_view>

namespace tarn {

[[nodiscard]] constexpr std::int16_t classCode(SimulationClass value)
{
    return static_cast<std::int16_t>(value);
}

// 1 for Newer up to 6 for BackupOnly: the base-2 logarithm of the code plus one.
[[nodiscard]] int classNumber(SimulationClass value);

// The class's legend line in the listing: "1,日付の新しいファイル" and so on.
[[nodiscard]] std::string_view legendLine(SimulationClass value);

// The class of a code that names exactly one class; empty for any other number.
[[nodiscard]] std::optional<SimulationClass> classOfCode(std::int16_t code);

// The class of a master entry against its backup counterpart (`backup.Size` -1 when there is
// none). Times are compared as the real run compares them, so that a real run after a simulation
// does what the listing said: as instants, equal within the step in which the backup volume keeps
// times (2 seconds on FAT, else exactly to the second). Sizes count only at equal times; the
// conditions of the run play no part.
[[nodiscard]] SimulationClass ClassifyEntry(const FileInfo& master, const FileInfo& backup,
                                            int granularitySeconds = 1);

} // namespace tarn
