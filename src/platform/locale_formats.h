#pragma once

#include <string>

namespace tarn {

// The user's date and time formats, as patterns of the letters y M d H h m s AP ap; the logic
// formats date-times with them without any toolkit.
struct LocaleFormats {
    std::string shortDate = "yyyy/MM/dd";
    std::string longTime = "H:mm:ss";   // the short time with the seconds after the minutes
    char decimalPoint = '.';
    std::string amText = "AM";
    std::string pmText = "PM";
};

// Reads the formats of the user's locale (which follows LANG and the LC_ variables) from the
// table of known locales the program keeps; the same in both programs, whatever Qt is installed.
[[nodiscard]] LocaleFormats readLocaleFormats();

// A short time pattern with the seconds put after the minutes, in the minutes' own separator
// ("H:mm" -> "H:mm:ss", "h:mm AP" -> "h:mm:ss AP"); a pattern that has seconds stays as it is.
[[nodiscard]] std::string withSecondsAfterMinutes(const std::string& shortTime);

} // namespace tarn
