#pragma once

#include <QFont>
#include <QRect>
#include <QWidget>

namespace tarn {

// Twips (1440 per inch) to pixels at the screen's logical resolution.
[[nodiscard]] int twipsToPixels(int twips);
[[nodiscard]] int pixelsToTwips(int pixels);
[[nodiscard]] QRect twipsRect(int left, int top, int width, int height);
void placeInTwips(QWidget* widget, int left, int top, int width, int height);

// The fonts the windows were designed with: "System" is the desktop's default UI font, and
// "ＭＳ Ｐゴシック" a Japanese sans-serif family (VL Gothic, IPAPGothic, Noto Sans CJK JP,
// whichever is installed).
[[nodiscard]] QFont systemFont(double points, bool bold);
[[nodiscard]] QFont gothicFont(double points, bool bold);

} // namespace tarn
