#pragma once

#include "support/scoped_mount.h"

#include <sys/types.h>

#include <string>

namespace tarn::test {

// An ssh server of the test's own on 127.0.0.1, on a free port, with a host key and one user key
// made for it in `folder`; it lets root in with that key alone and serves SFTP, so that a folder
// of this machine can be mounted through sshfs as a network volume. Stopped by its process id
// when the object goes. A machine without sshd, sshfs or /dev/fuse, or where the server does not
// come up, leaves it not running: check running() and GTEST_SKIP() with reason().
class TestSshd {
public:
    explicit TestSshd(const std::string& folder);
    ~TestSshd();
    TestSshd(const TestSshd&) = delete;
    TestSshd& operator=(const TestSshd&) = delete;

    [[nodiscard]] bool running() const { return m_pid > 0; }
    [[nodiscard]] const std::string& reason() const { return m_reason; }

    // Mounts `remoteFolder` of this machine at `mountPoint` through sshfs, as root, with sshfs's
    // caches off so that each side sees the other's changes at once, or with `serverCaches` as
    // sshfs keeps listings and attributes by default (for seconds). Unmounted when it goes.
    [[nodiscard]] ScopedMount mount(const std::string& remoteFolder, const std::string& mountPoint,
                                    bool serverCaches = false) const;

private:
    bool prepare();
    bool launch();

    std::string m_folder;
    int m_port = 0;
    pid_t m_pid = -1;
    std::string m_reason;
};

} // namespace tarn::test
