/*
 * Goes by the platform Qt itself reports, where displayAvailable goes by environment variables.
 */
#include "app/qt_drawn_nowhere.h"

#include <QGuiApplication>

namespace tarn {

bool drawnNowhere()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

} // namespace tarn
