#pragma once

#include "platform/locale_formats.h"

class QLocale;

namespace tarn {

// The formats of one Qt locale, derived as readLocaleFormats() derives the user's (which is this
// of QLocale::system()); the table of known locales is written with it.
[[nodiscard]] LocaleFormats localeFormatsOf(const QLocale& locale);

} // namespace tarn
