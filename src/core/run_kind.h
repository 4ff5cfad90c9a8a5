#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace tarn {

// What a run does: the real run copies and removes; the restore batch and the simulation only
// tell what it would do (they write no report and never write into the backup).
enum class RunKind : std::uint8_t {
    Real,
    RestoreBatch,
    Simulation,
};

// The six classes of a simulation listing. The value is the class's bit in the listing's
// selection; the listing shows the class number instead.
enum class SimulationClass : std::int16_t {
    Newer = 1,         // the master file was modified later than its backup counterpart
    Older = 2,         // earlier
    SizeDiffers = 4,   // at the same time, with another size
    SourceOnly = 8,    // no backup counterpart
    Same = 16,         // same time and size
    BackupOnly = 32,   // a backup entry (file or folder) the master lacks
};

inline constexpr std::array<SimulationClass, 6> kSimulationClasses = {
    SimulationClass::Newer,      SimulationClass::Older, SimulationClass::SizeDiffers,
    SimulationClass::SourceOnly, SimulationClass::Same,  SimulationClass::BackupOnly,
};

// The classes a simulation run lists, as chosen in its dialog.
class SimulationClassSet {
public:
    constexpr SimulationClassSet() = default;

    [[nodiscard]] static constexpr SimulationClassSet of(std::initializer_list<SimulationClass> values)
    {
        SimulationClassSet set;
        for (const SimulationClass value : values)
            set.add(value);
        return set;
    }

    [[nodiscard]] static constexpr SimulationClassSet all()
    {
        SimulationClassSet set;
        for (const SimulationClass value : kSimulationClasses)
            set.add(value);
        return set;
    }

    constexpr void add(SimulationClass value) { m_bits = static_cast<std::uint8_t>(m_bits | bit(value)); }
    [[nodiscard]] constexpr bool has(SimulationClass value) const { return (m_bits & bit(value)) != 0; }
    [[nodiscard]] constexpr bool empty() const { return m_bits == 0; }
    // A class of the master-side walk is chosen (every class but BackupOnly).
    [[nodiscard]] constexpr bool hasMasterSide() const
    {
        return (m_bits & ~bit(SimulationClass::BackupOnly) & 0xff) != 0;
    }

    friend constexpr bool operator==(SimulationClassSet, SimulationClassSet) = default;

private:
    static constexpr std::uint8_t bit(SimulationClass value) { return static_cast<std::uint8_t>(value); }
    std::uint8_t m_bits = 0;
};

} // namespace tarn
