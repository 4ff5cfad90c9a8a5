#pragma once

#include <cstdint>

namespace tarn {

// Where "now" comes from, so that tests can fix it.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the epoch.
    [[nodiscard]] virtual std::int64_t nowSeconds() = 0;
};

class SystemClock final : public Clock {
public:
    [[nodiscard]] std::int64_t nowSeconds() override;
};

} // namespace tarn
