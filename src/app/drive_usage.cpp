#include "app/drive_usage.h"

#include "run/survey.h"

#include <cmath>
#include <cstdint>

namespace tarn {

namespace {

std::string megabytesText(double bytes)
{
    const double tenths = std::floor(bytes / 1024 / 1024 * 10);
    // Never below zero: free space reported above the total must not show a negative use.
    const auto whole = tenths > 0 ? static_cast<std::int64_t>(tenths) : std::int64_t{0};
    std::string text = std::to_string(whole / 10);
    if (whole % 10 != 0)
        text += "." + std::to_string(whole % 10);
    return text;
}

} // namespace

std::string driveUsageText(double totalBytes, double freeBytes)
{
    if (!(totalBytes > 0) || !std::isfinite(totalBytes) || !std::isfinite(freeBytes))
        return {};
    return megabytesText(totalBytes - freeBytes) + "/" + megabytesText(totalBytes) + "MB used";
}

std::string DriveUsageText(Program& program, const std::string& pickerPath)
{
    // Both values from one query, so used and total describe the same moment.
    double freeBytes = 0;
    double totalBytes = 0;
    if (!GetDriveSpace(program, pickerPath, freeBytes, totalBytes))
        return {};
    return driveUsageText(totalBytes, freeBytes);
}

} // namespace tarn
