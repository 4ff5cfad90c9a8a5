#pragma once

#include <string_view>

namespace tarn {

// Texts of the settings store as the start-up reads them. The program itself writes only
// numbers there; anything else (a hand-edited file, an old or foreign value) takes the default.

// The text read as a number (blanks around it allowed, a fraction rounded to the nearest whole
// number); the fallback for an empty text, a non-number or a value beyond the range of int.
[[nodiscard]] int settingNumber(std::string_view text, int fallback);

// The report size limit in kilobytes: the text as a 16-bit whole number, rounded; 512 when it
// cannot be read so, or is 0 or negative.
[[nodiscard]] float reportSizeLimitFromSetting(std::string_view text);

struct WindowPosition {
    int top = 0;
    int left = 0;
};

struct WindowPlace {
    int top = 0;
    int left = 0;
    int height = 0;
    int width = 0;
};

// Sizes in twips. A coordinate that is negative or not on the screen (not less than the screen's
// height or width) is replaced by the window's default on that axis.
inline constexpr WindowPosition kMainWindowDefault{300, 1000};
[[nodiscard]] WindowPosition mainWindowPosition(std::string_view topText, std::string_view leftText,
                                                int screenHeightTwips, int screenWidthTwips);

// The progress window also keeps its size; a size that is not a number, or not above 0, takes
// the default size.
inline constexpr WindowPlace kProgressWindowDefault{900, 900, 2232, 6500};
[[nodiscard]] WindowPlace progressWindowPlace(std::string_view topText, std::string_view leftText,
                                              std::string_view heightText,
                                              std::string_view widthText, int screenHeightTwips,
                                              int screenWidthTwips);

} // namespace tarn
