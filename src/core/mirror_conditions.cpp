/*
 * Sets the conditions assigned here to fixed starting values, with only the report and ChildDir
 * switched on; a field not assigned keeps its value.
 */
#include "core/mirror_conditions.h"

namespace tarn {

void ResetConditions(MirrorConditions& conditions)
{
    conditions.TimerOn = false;
    conditions.DateMode = Schedule::EveryDay;
    conditions.MirrorMode = JobMode::BackUp;
    conditions.AllFiles = Selection::NewerOnly;
    conditions.WriteReport = true;
    conditions.ChildDir = true;
    conditions.CheckSize = false;
    conditions.OnceForAll = false;
    conditions.UseTrashBox = false;
    conditions.MatchCase = false;
}

} // namespace tarn
