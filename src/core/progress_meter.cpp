#include "core/progress_meter.h"

#include <algorithm>

namespace tarn {

void ProgressMeter::reset()
{
    m_maximum = 0;
    m_value = 0;
    m_pending = 0;
}

void ProgressMeter::start(std::int64_t total)
{
    m_maximum = std::max<std::int64_t>(total, 0);
    m_value = std::min(m_value, m_maximum);
    // Whole entries only: 3 per cent of the total, so the bar moves about 33 times in a run.
    m_step = std::max<std::int64_t>(m_maximum * 3 / 100, 1);
}

bool ProgressMeter::countEntry()
{
    ++m_pending;
    if (m_pending < m_step)
        return false;
    // Exact integers: a sum in single precision would drift once the total passes 2^24 entries.
    m_value = m_maximum >= m_value + m_pending ? m_value + m_pending : m_maximum;
    m_pending = 0;
    return true;
}

double ProgressMeter::remainingDays(double elapsedSeconds) const
{
    if (m_value <= 0 || m_value >= m_maximum || elapsedSeconds <= 0)
        return 0;
    const double elapsedDays = elapsedSeconds / 86'400.0;
    return elapsedDays * static_cast<double>(m_maximum - m_value) / static_cast<double>(m_value);
}

} // namespace tarn
