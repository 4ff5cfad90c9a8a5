#include "platform/known_locale_formats.h"

#include "platform/known_locale_table.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace tarn {

namespace {

// Qt counts an empty variable as unset.
const char* variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

const known_locales::Formats* formatsNamed(std::string_view name)
{
    using known_locales::text;
    const known_locales::Name* begin = known_locales::names;
    const known_locales::Name* end = begin + known_locales::nameCount;
    const auto before = [](const known_locales::Name& entry, std::string_view wanted) {
        return std::string_view(text + entry.name) < wanted;
    };
    const known_locales::Name* found = std::lower_bound(begin, end, name, before);
    if (found == end || std::string_view(text + found->name) != name)
        return nullptr;
    return &known_locales::formats[found->formats];
}

} // namespace

// Qt 6.4's Unix system locale takes the date, the time and the AM/PM texts from LC_ALL, else
// LC_TIME, and the decimal point from LC_ALL, else LC_NUMERIC, each else from LANG, else "C".
// LC_MESSAGES and LANGUAGE choose only its fallback locale, which answers where the category's
// locale has an empty text; the table holds no locale with one.
std::optional<LocaleFormats> knownLocaleFormats()
{
    const char* all = variable("LC_ALL");
    const char* lang = variable("LANG");
    if (lang == nullptr)
        lang = "C";
    const char* time = all != nullptr ? all : variable("LC_TIME");
    const char* numeric = all != nullptr ? all : variable("LC_NUMERIC");
    const known_locales::Formats* timeFormats = formatsNamed(time != nullptr ? time : lang);
    const known_locales::Formats* numericFormats =
        formatsNamed(numeric != nullptr ? numeric : lang);
    if (timeFormats == nullptr || numericFormats == nullptr)
        return std::nullopt;
    LocaleFormats formats;
    formats.shortDate = known_locales::text + timeFormats->shortDate;
    formats.longTime = known_locales::text + timeFormats->longTime;
    formats.amText = known_locales::text + timeFormats->amText;
    formats.pmText = known_locales::text + timeFormats->pmText;
    formats.decimalPoint = numericFormats->decimalPoint;
    return formats;
}

} // namespace tarn
