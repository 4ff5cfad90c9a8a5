#include "app/changes_only_settings.h"

namespace tarn {

std::string ChangesOnlySettings::read(std::string_view section, std::string_view key,
                                      std::string_view fallback)
{
    return m_store.read(section, key, fallback);
}

void ChangesOnlySettings::write(std::string_view section, std::string_view key, std::string_view value)
{
    // A fallback unlike the value tells a missing key from one that holds the value.
    const std::string unlike = std::string(value) + '.';
    if (m_store.read(section, key, unlike) == value)
        return;
    m_store.write(section, key, value);
}

} // namespace tarn
