#pragma once

#include <functional>
#include <string>

namespace tarn::test {

// A volume mounted for one test and unmounted when the object goes, whatever the test did.
// A test whose machine cannot mount (no privilege, no loop devices) skips itself: check
// mounted() right after construction and GTEST_SKIP() with reason().
class ScopedMount {
public:
    // tmpfs with the given mount options ("size=1M").
    static ScopedMount tmpfs(const std::string& folder, const std::string& options);
    // An image file made by `makeCommand` (run through the shell, "%s" standing for the image)
    // and mounted through a loop device.
    static ScopedMount image(const std::string& folder, const std::string& imagePath,
                             const std::string& makeCommand);

    // Whatever `mountCommand` (run through the shell) mounts on the folder, e.g. a FUSE volume.
    static ScopedMount byCommand(const std::string& folder, const std::string& mountCommand);

    ScopedMount(ScopedMount&& other) noexcept;
    ~ScopedMount();
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;
    ScopedMount& operator=(ScopedMount&&) = delete;

    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] const std::string& reason() const { return m_reason; }

private:
    ScopedMount(std::string folder, bool mounted, std::string reason);

    std::string m_folder;
    bool m_mounted;
    std::string m_reason;
};

// Runs `body` in a child process that has given up root (user and group 65534), for the faults
// that root never meets; gives the child's exit status, or -1 when it could not be run.
int runUnprivileged(const std::function<int()>& body);

} // namespace tarn::test
