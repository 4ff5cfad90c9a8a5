#include "app/places_kept_settings.h"

namespace tarn {

void PlacesKeptSettings::write(std::string_view section, std::string_view key, std::string_view value)
{
    // The sections of the main window's and the progress window's places.
    if (section == "MainForm" || section == "ProcessForm")
        return;
    m_store.write(section, key, value);
}

} // namespace tarn
