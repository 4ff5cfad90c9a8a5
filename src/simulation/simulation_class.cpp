/*
 * Translates a simulation class into its listing number and legend text, finds the class for a
 * code, and classifies a master entry against its backup by way of differenceFromBackup. The
 * statements after the switches in the two text and number functions are reached only by a value
 * that is none of the enumerators.
 */
#include "simulation/simulation_class.h"


namespace tarn {

int classNumber(SimulationClass value)
{
    switch (value) {
    case SimulationClass::Newer:
        return 1;
    case SimulationClass::Older:
        return 2;
    case SimulationClass::SizeDiffers:
        return 3;
    case SimulationClass::SourceOnly:
        return 4;
    case SimulationClass::Same:
        return 5;
    case SimulationClass::BackupOnly:
        return 6;
    }
    return 0;
}

std::string_view legendLine(SimulationClass value)
{
    switch (value) {
    case SimulationClass::Newer:
        return "1,日付の新しいファイル";
    case SimulationClass::Older:
        return "2,日付の古いファイル";
    case SimulationClass::SizeDiffers:
        return "3,日付が同じでサイズが違うファイル";
    case SimulationClass::SourceOnly:
        return "4,ソース側にのみ存在するファイル";
    case SimulationClass::Same:
        return "5,日付とサイズが同じファイル";
    case SimulationClass::BackupOnly:
        return "6,バックアップ側にのみ存在するファイル";
    }
    return {};
}

std::optional<SimulationClass> classOfCode(std::int16_t code)
{
    // Compares with one class at a time, so a sum of codes matches nothing: 1 + 2 = 3 gives an
    // empty result.
    for (const SimulationClass value : kSimulationClasses) {
        if (classCode(value) == code)
            return value;
    }
    return std::nullopt;
}

SimulationClass ClassifyEntry(const FileInfo& master, const FileInfo& backup, const BackupTimes& times)
{
    // No case yields BackupOnly, since the comparison starts from a master entry; the backup-side
    // walk assigns that class itself.
    switch (differenceFromBackup(sizeAndTimeOf(master), sizeAndTimeOf(backup), times)) {
    case BackupDifference::Missing:
        return SimulationClass::SourceOnly;
    case BackupDifference::Newer:
        return SimulationClass::Newer;
    case BackupDifference::Older:
        return SimulationClass::Older;
    case BackupDifference::SizeDiffers:
        return SimulationClass::SizeDiffers;
    case BackupDifference::Same:
        break;
    }
    return SimulationClass::Same;
}

} // namespace tarn
