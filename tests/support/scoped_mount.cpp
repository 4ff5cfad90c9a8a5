/*
 * Mounts volumes for tests and runs code without root rights. The three factories create the
 * folder, try the mount and return an object that either owns the mount or carries the reason for
 * its failure. The destructor unmounts only what is owned, and a move hands that duty on.
 * runUnprivileged is independent of the mounts and uses a forked child, so the test process keeps
 * its own rights.
 */
#include "support/scoped_mount.h"

#include <grp.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

namespace tarn::test {

ScopedMount ScopedMount::tmpfs(const std::string& folder, const std::string& options)
{
    std::filesystem::create_directories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return ScopedMount(folder, false, std::string("cannot mount a tmpfs here: ") + std::strerror(errno));
    return ScopedMount(folder, true, {});
}

ScopedMount ScopedMount::image(const std::string& folder, const std::string& imagePath,
                               const std::string& makeCommand)
{
    std::filesystem::create_directories(folder);
    std::string make = makeCommand;
    // Puts the quoted path at each "%s": with /tmp/v.img, "mkfs.ext4 -q %s" becomes "mkfs.ext4 -q
    // '/tmp/v.img'". The quotes keep a path with spaces in one argument.
    for (std::size_t at; (at = make.find("%s")) != std::string::npos;)
        make.replace(at, 2, "'" + imagePath + "'");
    if (std::system((make + " >/dev/null 2>&1").c_str()) != 0)
        return ScopedMount(folder, false, "cannot make the image: " + make);
    const std::string mount = "mount -o loop '" + imagePath + "' '" + folder + "' >/dev/null 2>&1";
    if (std::system(mount.c_str()) != 0)
        return ScopedMount(folder, false, "cannot mount an image through a loop device here");
    return ScopedMount(folder, true, {});
}

ScopedMount ScopedMount::byCommand(const std::string& folder, const std::string& mountCommand)
{
    std::filesystem::create_directories(folder);
    if (std::system((mountCommand + " >/dev/null 2>&1").c_str()) != 0)
        return ScopedMount(folder, false, "cannot mount here: " + mountCommand);
    return ScopedMount(folder, true, {});
}

ScopedMount::ScopedMount(std::string folder, bool mounted, std::string reason)
    : m_folder(std::move(folder)), m_mounted(mounted), m_reason(std::move(reason))
{
}

ScopedMount::ScopedMount(ScopedMount&& other) noexcept
    : m_folder(std::move(other.m_folder)), m_mounted(other.m_mounted), m_reason(std::move(other.m_reason))
{
    // Without this the destructors of both objects would unmount the same folder.
    other.m_mounted = false;
}

ScopedMount::~ScopedMount()
{
    // A plain unmount fails while something still uses the volume; the lazy detach then takes it
    // out of the tree at once and lets it end when the last user is gone.
    if (m_mounted && ::umount2(m_folder.c_str(), 0) != 0)
        ::umount2(m_folder.c_str(), MNT_DETACH);
}

int runUnprivileged(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. Status 99 marks a failure here, so a body should not return 99 itself.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    // A body killed by a signal also gives -1, since it has no exit status.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    // Only the low eight bits of the body's result come through, so it should return 0 to 255.
    return WEXITSTATUS(status);
}

} // namespace tarn::test
