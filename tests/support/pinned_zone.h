#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tarn::test {

// Sets the time zone for the life of the object and puts the earlier one back; local times in
// tests are read in a zone the test chose.
class PinnedZone {
public:
    explicit PinnedZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~PinnedZone()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    PinnedZone(const PinnedZone&) = delete;
    PinnedZone& operator=(const PinnedZone&) = delete;

private:
    std::optional<std::string> m_old;
};

} // namespace tarn::test
