#include "platform/settings_store.h"

#include "platform/program_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <mutex>
#include <optional>

namespace tarn {

namespace {

// The file of the store; the reason for a place other than the per-user one is told once.
QString storeFile()
{
    static std::once_flag told;
    std::call_once(told, [] {
        if (const std::string note = missingHomeNote(); !note.empty())
            std::cerr << note << std::endl;
    });
    const std::string path = settingsFilePath();
    return QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size()));
}

// A link in the place of the file would have QSettings write through it to whatever it names:
// such a file is read, and nothing is written to it.
bool isLinkTold(const QString& file)
{
    struct stat st {};
    const QByteArray path = file.toLocal8Bit();
    if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    std::cerr << "Tarnwick 32: the settings file " << path.constData()
              << " is a symbolic link: settings are read from it but not saved." << std::endl;
    return true;
}

// A FIFO or a device in the place of the file (or where its link points) would hold the program
// in QSettings' open of it for good, an interrupt included: such a file is neither read nor
// written.
bool isOtherThanFileTold(const QString& file)
{
    struct stat st {};
    const QByteArray path = file.toLocal8Bit();
    if (::stat(path.constData(), &st) != 0 || S_ISREG(st.st_mode))
        return false;
    std::cerr << "Tarnwick 32: the settings file " << path.constData()
              << " is not a file: settings are neither read from it nor saved." << std::endl;
    return true;
}

// QSettings writes the file under another name and renames it into place: the file and its new
// name are on the disk once both the file and its folder are flushed. A file never written has
// nothing to flush.
bool flushToDisk(const QString& file)
{
    QByteArray folder = file.toLocal8Bit();
    folder.truncate(std::max<qsizetype>(folder.lastIndexOf('/'), 1));
    for (const QByteArray& path : {file.toLocal8Bit(), folder}) {
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
            return true;
        const bool flushed = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!flushed)
            return false;
    }
    return true;
}

} // namespace

// The file is named here rather than left to QSettings' user scope, which, without a home,
// would make /.config/TarnWk32 (or the same below the working folder).
struct IniSettingsStore::Store {
    Store()
    {
        if (isOtherThanFileTold(file))
            return;
        settings.emplace(file, QSettings::IniFormat);
        saved = !isLinkTold(file);
    }
    QString file = storeFile();
    std::optional<QSettings> settings;   // none: the file is not one
    bool saved = false;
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
    if (!m_store->settings)
        return std::string(fallback);
    const QVariant value = m_store->settings->value(keyOf(section, key));
    if (!value.isValid())
        return std::string(fallback);
    // Only texts are ever stored; anything else written by hand reads as its text form.
    return value.toString().toStdString();
}

void IniSettingsStore::write(std::string_view section, std::string_view key, std::string_view value)
{
    if (!m_store->saved)
        return;
    m_store->settings->setValue(keyOf(section, key),
                                QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

bool IniSettingsStore::sync()
{
    if (!m_store->settings)
        return false;
    m_store->settings->sync();
    return m_store->settings->status() == QSettings::NoError && (!m_store->saved || flushToDisk(m_store->file));
}

} // namespace tarn
