#pragma once

#include "platform/locale_formats.h"

#include <optional>

namespace tarn {

// The formats readLocaleFormats() would read under this environment, found without QtCore in the
// build's table of known locales. Nothing when a locale name that the answer needs is not in the
// table (a spelling the table lacks, a locale Qt did not know at build time): the caller then
// asks Qt, which is slower but never wrong.
[[nodiscard]] std::optional<LocaleFormats> knownLocaleFormats();

} // namespace tarn
