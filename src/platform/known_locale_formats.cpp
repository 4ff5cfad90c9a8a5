/*
 * Finds a locale's row by binary search in the sorted name table and copies its texts out as
 * strings, trying ever shorter forms of the name until one matches.
 */
#include "platform/known_locale_formats.h"

#include "platform/known_locale_table.h"

#include <algorithm>

namespace tarn {

namespace {

const known_locales::Formats* formatsNamed(std::string_view name)
{
    using known_locales::text;
    const known_locales::Name* begin = known_locales::names;
    const known_locales::Name* end = begin + known_locales::nameCount;
    const auto before = [](const known_locales::Name& entry, std::string_view wanted) {
        return std::string_view(text + entry.name) < wanted;
    };
    // The search gives the first entry not below `name`, which may be the end or another locale,
    // so both are ruled out next.
    const known_locales::Name* found = std::lower_bound(begin, end, name, before);
    if (found == end || std::string_view(text + found->name) != name)
        return nullptr;
    return &known_locales::formats[found->formats];
}

} // namespace

std::optional<LocaleFormats> knownLocaleFormats(std::string_view name)
{
    const known_locales::Formats* found = formatsNamed(name);
    if (found == nullptr) {
        // Without either mark the cut position is npos and the name stays whole;
        // "sr_RS.UTF-8@latin" becomes "sr_RS", then "sr" at the underscore.
        name = name.substr(0, name.find_first_of(".@"));
        found = formatsNamed(name);
    }
    if (found == nullptr)
        found = formatsNamed(name.substr(0, name.find('_')));
    if (found == nullptr)
        return std::nullopt;
    LocaleFormats formats;
    formats.shortDate = known_locales::text + found->shortDate;
    formats.longTime = known_locales::text + found->longTime;
    formats.amText = known_locales::text + found->amText;
    formats.pmText = known_locales::text + found->pmText;
    formats.decimalPoint = found->decimalPoint;
    return formats;
}

} // namespace tarn
