#pragma once

namespace tarn {

// True where the program runs without a display (the platforms "offscreen" and "minimal"):
// nothing it shows is seen, no box can be answered, and the screen it is given is made up, so
// no window place measured against it is worth keeping.
[[nodiscard]] bool drawnNowhere();

} // namespace tarn
