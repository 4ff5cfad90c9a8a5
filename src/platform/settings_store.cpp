#include "platform/settings_store.h"

#include "platform/ini_settings_text.h"
#include "platform/posix_calls.h"
#include "platform/posix_path.h"
#include "platform/program_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>

namespace tarn {

namespace {

// Larger than any settings file of this program; a larger file is neither read nor saved over.
constexpr std::size_t kLargestFile = 16 * 1024 * 1024;

// The file of the store; the reason for a place other than the per-user one is told once.
std::string storeFile()
{
    static std::once_flag told;
    std::call_once(told, [] {
        if (const std::string note = missingHomeNote(); !note.empty())
            std::cerr << note << std::endl;
    });
    return settingsFilePath();
}

// What stands at the file's place.
enum class Place { Missing, File, LinkToFile, Other };

Place placeOf(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return Place::Missing;
    if (S_ISREG(st.st_mode))
        return Place::File;
    if (!S_ISLNK(st.st_mode))
        return Place::Other;
    // A link to nothing reads as no settings, as a missing file does.
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return errno == ENOENT ? Place::LinkToFile : Place::Other;
    return S_ISREG(target.st_mode) ? Place::LinkToFile : Place::Other;
}

// The file's text, "" when there is none; nothing when it cannot be read whole. A link is
// followed only where `followLink`; the open never waits (a FIFO put in its place since it was
// looked at).
std::optional<std::string> readText(const std::string& path, bool followLink, mode_t* mode)
{
    const posix::FileDescriptor fd(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
    if (fd.get() < 0)
        return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    if (mode != nullptr)
        *mode = st.st_mode & 07777;
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return text;
        // Cut short, the file would be saved without its end.
        if (text.size() + static_cast<std::size_t>(got) > kLargestFile)
            return std::nullopt;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// Makes the folders of the file that are missing, as the first save of a new user does.
bool makeFolders(const std::string& folder)
{
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) == 0)
        return folder.empty() || S_ISDIR(st.st_mode);
    const std::string parent = posix::parentOf(folder);
    if (parent != folder && !makeFolders(parent))
        return false;
    return ::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

bool flushFolder(const std::string& folder)
{
    const posix::FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

// The permissions of a new file: what the umask leaves of rw for all.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes the text whole under another name beside the file and renames it over the file, so that
// the file is always either the old one or the new one; both are on the disk once it returns true.
bool replaceFile(const std::string& path, const std::string& text, mode_t mode)
{
    std::string temporary = path + ".XXXXXX";
    const int made = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (made < 0)
        return false;
    posix::FileDescriptor fd(made);
    const bool written = ::fchmod(fd.get(), mode) == 0 && !posix::writeAll(fd.get(), text).failed()
                         && ::fsync(fd.get()) == 0 && fd.close() == 0;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return flushFolder(posix::parentOf(path));
}

} // namespace

// Two programs may save at once (the windows and an unattended run): each save takes the lock of
// the file, reads the file anew and puts only the keys this store changed into it, so that
// neither loses what the other saved.
struct IniSettingsStore::Store {
    Store()
    {
        const Place place = placeOf(file);
        if (place == Place::Other) {
            // A FIFO or a device would hold the program in its open for good.
            std::cerr << "Tarnwick 32: the settings file " << file
                      << " is not a file: settings are neither read from it nor saved." << std::endl;
            return;
        }
        if (place == Place::LinkToFile) {
            // Nothing is written through a link to whatever it names.
            std::cerr << "Tarnwick 32: the settings file " << file
                      << " is a symbolic link: settings are read from it but not saved." << std::endl;
        }
        const std::optional<std::string> text = readText(file, place == Place::LinkToFile, nullptr);
        readable = true;
        saved = place != Place::LinkToFile;
        if (text)
            current = IniSettingsText::parse(*text);
    }

    bool save();

    std::mutex mutex;
    const std::string file = storeFile();
    IniSettingsText current;                        // the file as last read, with the changes saved
    std::map<std::string, std::string> changes;     // by whole key, not saved yet
    bool readable = false;                          // false: not a file, nothing is read or saved
    bool saved = false;                             // false: the writes are dropped
};

bool IniSettingsStore::Store::save()
{
    const std::string folder = posix::parentOf(file);
    if (!makeFolders(folder))
        return false;
    const posix::FileDescriptor lock(::open((file + ".lck").c_str(),
                                            O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock.get() < 0)
        return false;
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    // Under the lock the file is what the last save left; a link or a FIFO put there since the
    // start is neither written through nor waited on.
    const Place place = placeOf(file);
    if (place != Place::File && place != Place::Missing)
        return false;
    mode_t mode = newFileMode();
    const std::optional<std::string> text = readText(file, false, &mode);
    if (!text)
        return false;
    IniSettingsText merged = IniSettingsText::parse(*text);
    for (const auto& [key, value] : changes)
        merged.set(key, value);
    if (!replaceFile(file, merged.text(), mode))
        return false;
    current = std::move(merged);
    changes.clear();
    return true;
}

IniSettingsStore::IniSettingsStore() : m_store(new Store) {}

IniSettingsStore::~IniSettingsStore()
{
    sync();
    delete m_store;
}

std::string IniSettingsStore::read(std::string_view section, std::string_view key,
                                   std::string_view fallback)
{
    const std::lock_guard<std::mutex> hold(m_store->mutex);
    const std::string whole = wholeSettingsKey(repairedUtf8(section), repairedUtf8(key));
    if (const auto changed = m_store->changes.find(whole); changed != m_store->changes.end())
        return changed->second;
    return m_store->current.find(whole).value_or(std::string(fallback));
}

void IniSettingsStore::write(std::string_view section, std::string_view key, std::string_view value)
{
    const std::lock_guard<std::mutex> hold(m_store->mutex);
    if (!m_store->saved)
        return;
    m_store->changes[wholeSettingsKey(repairedUtf8(section), repairedUtf8(key))] = repairedUtf8(value);
}

bool IniSettingsStore::sync()
{
    const std::lock_guard<std::mutex> hold(m_store->mutex);
    if (!m_store->readable)
        return false;
    return m_store->changes.empty() || m_store->save();
}

bool IniSettingsStore::hasUnsavedWrites() const
{
    const std::lock_guard<std::mutex> hold(m_store->mutex);
    return !m_store->changes.empty();
}

} // namespace tarn
