#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

struct Job;
struct FileInfo;

// The codes of WriteSimulationListing other than the class codes (simulation_class.h).
enum ListingCode : std::int16_t {
    ListingFooter = -2,
    ListingHeader = -1,
};

// The one writer of the simulation listing, which occupies the run's open-file slot
// (JobState::ReportFileNo) while it is open.
// - ListingHeader: opens SimulationFile (created, or emptied when it exists) and writes the
//   header block; `folderFrom` and `folderTo` are the run's master and backup folders.
// - ListingFooter: writes the footer and closes the listing.
// - A class code (1 to 32): one row for `name` in `folderFrom` (master side) and `folderTo`
//   (backup side), from MasterInfo and BackupInfo; code 32 does not read MasterInfo, code 8 not
//   BackupInfo.
// Each step (the opening, each line, the closing) that fails puts a "Simulate File Error Code"
// line into the open listing, or, with no listing open, asks whether to go on; "No" ends the
// program in order (JobState::EndRequested), as does a volume label that cannot be read.
void WriteSimulationListing(Job& job, std::int16_t code, const std::string& folderFrom,
                            const std::string& folderTo, std::string_view name);

// The texts of the listing's lines, without their line ends. Pure.

// "** File Mirroring Simulate **   Ver.2.60    DAILY.twc   Linux Ver.6.1"
[[nodiscard]] std::string simulationTitleLine(const Job& job);

// The ten fields of a row. A field that holds a comma, a double quote or a line break is put in
// double quotes with its quotes doubled, so that a name can never shift the columns or split the
// row; every other field is written as it is.
[[nodiscard]] std::string listingRow(const Job& job, std::int16_t code, std::string_view name,
                                     const std::string& folderFrom, const std::string& folderTo,
                                     const FileInfo& master, const FileInfo& backup);

[[nodiscard]] std::string csvField(std::string_view text);

} // namespace tarn
