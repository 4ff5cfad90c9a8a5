/*
 * Grants a turn once the interval has passed; a refused call leaves the last turn's time
 * unchanged.
 */
#include "progress/event_pace.h"

namespace tarn {

bool EventPace::due()
{
    const std::int64_t now = m_clock->nowMilliseconds();
    if (m_hadTurn && now >= m_lastTurn && now - m_lastTurn < kIntervalMilliseconds)
        return false;
    m_lastTurn = now;
    m_hadTurn = true;
    return true;
}

} // namespace tarn
