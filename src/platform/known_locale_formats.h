#pragma once

#include "platform/locale_formats.h"

#include <optional>
#include <string_view>

namespace tarn {

// The formats of the locale that an environment's value names ("de_DE.UTF-8"), from the table of
// known locales the program keeps: the name as spelt, else without its modifier and code set
// ("de_DE"), else its language alone ("de"), which is how Qt completes a name it parses. Nothing
// when the table holds none of them.
[[nodiscard]] std::optional<LocaleFormats> knownLocaleFormats(std::string_view name);

} // namespace tarn
