#include "platform/settings_store.h"

#include <QSettings>
#include <QString>

namespace tarn {

struct IniSettingsStore::Store {
    QSettings settings{QSettings::IniFormat, QSettings::UserScope, QStringLiteral("TarnWk32"),
                       QStringLiteral("TarnWk32")};
};

namespace {

QString keyOf(std::string_view section, std::string_view key)
{
    return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) + '/'
           + QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

} // namespace

IniSettingsStore::IniSettingsStore() : m_store(new Store) {}

IniSettingsStore::~IniSettingsStore()
{
    delete m_store;
}

std::string IniSettingsStore::read(std::string_view section, std::string_view key,
                                   std::string_view fallback)
{
    const QVariant value = m_store->settings.value(keyOf(section, key));
    if (!value.isValid())
        return std::string(fallback);
    // Only texts are ever stored; anything else written by hand reads as its text form.
    return value.toString().toStdString();
}

void IniSettingsStore::write(std::string_view section, std::string_view key, std::string_view value)
{
    m_store->settings.setValue(keyOf(section, key),
                               QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

void IniSettingsStore::sync()
{
    m_store->settings.sync();
}

} // namespace tarn
