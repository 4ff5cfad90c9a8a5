/*
 * Converts lengths between twips and pixels at the primary screen's logical DPI, and builds the
 * two fonts the windows use. The DPI is asked for on each call, with 96 standing in when there is
 * no screen or no positive value.
 */
#include "ui/qt_twips.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace tarn {

namespace {

double logicalDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchX() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

} // namespace

int twipsToPixels(int twips)
{
    // At 96 DPI a pixel is 15 twips, so 120 twips give 8 pixels; halves round away from zero.
    return static_cast<int>(std::lround(twips * logicalDpi() / 1440.0));
}

int pixelsToTwips(int pixels)
{
    return static_cast<int>(std::lround(pixels * 1440.0 / logicalDpi()));
}

QRect twipsRect(int left, int top, int width, int height)
{
    // The four values round separately, so the right edge can differ by a pixel from a converted
    // left + width.
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

void placeInTwips(QWidget* widget, int left, int top, int width, int height)
{
    widget->setGeometry(twipsRect(left, top, width, height));
}

QFont systemFont(double points, bool bold)
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont gothicFont(double points, bool bold)
{
    // The search runs once, on the first call, and later calls reuse its result; the earliest
    // installed name in the list wins.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* candidate : {"VL PGothic", "VL Gothic", "IPAPGothic", "IPAexGothic",
                                      "Noto Sans CJK JP", "Noto Sans JP", "TakaoPGothic"}) {
            if (installed.contains(QString::fromUtf8(candidate)))
                return QString::fromUtf8(candidate);
        }
        return QGuiApplication::font().family();
    }();
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace tarn
