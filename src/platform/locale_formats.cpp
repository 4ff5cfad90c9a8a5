/*
 * Copies a Qt locale's date, time, decimal point and AM/PM texts into plain strings, for the
 * system locale or a given one.
 */
#include "platform/locale_formats.h"

#include "platform/qt_locale_formats.h"

#include <QLocale>
#include <QString>

namespace tarn {

LocaleFormats localeFormatsOf(const QLocale& locale)
{
    LocaleFormats formats;
    formats.shortDate = locale.dateFormat(QLocale::ShortFormat).toStdString();
    formats.longTime = withSecondsAfterMinutes(locale.timeFormat(QLocale::ShortFormat).toStdString());
    const QString decimal = locale.decimalPoint();
    // The field holds one char, so a longer or non-ASCII separator leaves the default '.': "," is
    // taken, U+066B is not.
    if (decimal.size() == 1 && decimal.at(0).unicode() < 0x80)
        formats.decimalPoint = static_cast<char>(decimal.at(0).unicode());
    formats.amText = locale.amText().toStdString();
    formats.pmText = locale.pmText().toStdString();
    return formats;
}

LocaleFormats readLocaleFormats()
{
    return localeFormatsOf(QLocale::system());
}

} // namespace tarn
