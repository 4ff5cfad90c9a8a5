#pragma once

#include "simulation/simulation_class.h"

#include <string>
#include <string_view>

namespace tarn {

struct Run;
struct FileInfo;

// The one writer of the simulation listing, which occupies the run's open-file slot
// (Run::ReportFileNo) while it is open. Each step (the opening, each line, the closing)
// that fails puts a "Simulate File Error Code" line into the open listing, or, with no listing
// open, asks whether to go on; "No" ends the program in order (JobState::EndRequested), as does
// a volume label that cannot be read.

// Opens SimulationFile (created, or emptied when it exists) and writes the header block;
// `folderFrom` and `folderTo` are the run's master and backup folders.
void WriteSimulationListingHeader(Run& run, const std::string& folderFrom,
                                  const std::string& folderTo);

// Writes the footer and closes the listing.
void WriteSimulationListingFooter(Run& run);

// One row of the class for `name` in `folderFrom` (master side) and `folderTo` (backup side),
// from MasterInfo and BackupInfo; a Backup Only row does not read MasterInfo, a Source Only row
// not BackupInfo.
void WriteSimulationListing(Run& run, SimulationClass value, const std::string& folderFrom,
                            const std::string& folderTo, std::string_view name);

// The texts of the listing's lines, without their line ends. Pure.

// "** File Mirroring Simulate **   Ver.2.60    DAILY.twc   Linux Ver.6.1"
[[nodiscard]] std::string simulationTitleLine(const Run& run);

// The ten fields of a row. A field that holds a comma, a double quote or a line break is put in
// double quotes with its quotes doubled, so that a name can never shift the columns or split the
// row; every other field is written as it is.
[[nodiscard]] std::string listingRow(const Run& run, SimulationClass value, std::string_view name,
                                     const std::string& folderFrom, const std::string& folderTo,
                                     const FileInfo& master, const FileInfo& backup);

[[nodiscard]] std::string csvField(std::string_view text);

} // namespace tarn
