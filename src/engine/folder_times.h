#pragma once

#include "platform/entry_stat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

struct Run;

// The backup folders of a real run's master pass that take their master folder's modification
// time, set once nothing more is written into them (as rsync does): the copies made beside the
// walk land in a folder after the walk has left it, so the times are set at the end of the pass.
class FolderTimes {
public:
    // True when the backup folder needs the master folder's time: the run made it (`listed` null),
    // wrote or removed something in it (`changed`), or its time as listed is not the master's, as
    // the backup volume keeps times. Decided on what the listings hold: no call of its own.
  [[nodiscard]] static bool needed(const Run& run, const EntryStat& master, const EntryStat* listed,
                                   bool changed);

  void add(const std::string& backupFolder, const EntryStat& master);

  // Sets them all, unless the run is stopping; one Error line for each that fails. Gives the
  // error count.
  [[nodiscard]] int apply(Run& run);

private:
    struct Pending {
        std::string folder;
        std::int64_t seconds = 0;
        std::uint32_t nanos = 0;
    };
    std::vector<Pending> m_pending;
};

} // namespace tarn
