#include "platform/locale_formats.h"

#include "platform/known_locale_formats.h"

#include <cstdlib>

namespace tarn {

namespace {

// An empty variable counts as unset, as it does for the C library.
const char* variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// A locale the table does not know has the formats of "C", as Qt gives them for a name it cannot
// place.
LocaleFormats formatsOfLocale(const char* name)
{
    if (std::optional<LocaleFormats> known = knownLocaleFormats(name))
        return *known;
    return knownLocaleFormats("C").value_or(LocaleFormats{});
}

} // namespace

// The date, the time and the AM/PM texts come from LC_ALL, else LC_TIME, and the decimal point
// from LC_ALL, else LC_NUMERIC, each else from LANG, else "C": the categories the C library (and
// Qt's system locale, which the windows once asked) take them from. LC_MESSAGES and LANGUAGE
// choose no format.
LocaleFormats readLocaleFormats()
{
    const char* all = variable("LC_ALL");
    const char* lang = variable("LANG");
    if (lang == nullptr)
        lang = "C";
    const char* time = all != nullptr ? all : variable("LC_TIME");
    const char* numeric = all != nullptr ? all : variable("LC_NUMERIC");
    LocaleFormats formats = formatsOfLocale(time != nullptr ? time : lang);
    formats.decimalPoint = formatsOfLocale(numeric != nullptr ? numeric : lang).decimalPoint;
    return formats;
}

} // namespace tarn
