/*
 * Brings up a private sshd in steps that each leave a reason when they fail: check the machine,
 * make keys and configuration, fork the server, then poll its port until it accepts. The process
 * id carries the state: it is positive only while there is a child to stop, and both running() and
 * the destructor go by it. mount() relies on the port and the user key that the preparation left
 * behind, so it is of use only once the server runs.
 */
#include "support/test_sshd.h"

#include "support/listening_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace tarn::test {

namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr const char* kSftpServer = "/usr/lib/openssh/sftp-server";
// How long the server may take to listen: generous, for a loaded machine.
constexpr auto kStartLimit = std::chrono::seconds(20);

bool isExecutable(const char* path)
{
    return ::access(path, X_OK) == 0;
}

// Asks the shell, so the program is looked up on the PATH. The name goes into the command unquoted
// and must be a plain word.
bool hasProgram(const char* name)
{
    const std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// A port of the loopback interface that nothing listens on now: the system's choice, let go.
int freePort()
{
    ListeningSocket probe(AF_INET);
    return probe.listenTcp();
}

// Tells whether something takes connections on the port now; the connection is dropped at once
// without a word, which is enough to know that the server listens.
bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

TestSshd::TestSshd(const std::string& folder) : m_folder(folder)
{
    // The first check that fails gives the reason and leaves m_pid at -1, so the test can skip
    // itself before any file is written.
    if (::geteuid() != 0) {
        m_reason = "needs root to serve and mount through sshfs";
        return;
    }
    if (!isExecutable(kSshd) || !isExecutable(kSftpServer) || !hasProgram("sshfs") || !hasProgram("ssh-keygen")) {
        m_reason = "sshd, its sftp-server, sshfs or ssh-keygen is not installed";
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        m_reason = "/dev/fuse is not there";
        return;
    }
    // The result of launch() can be dropped because a failure has already set the reason and left
    // m_pid at -1.
    if (prepare())
        (void)launch();
}

TestSshd::~TestSshd()
{
    // A pid of -1 must not reach kill(), where it would mean every process that root may signal.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
}

bool TestSshd::prepare()
{
    // The folder stands between single quotes in a shell command, so its name must not contain
    // one. The public user key becomes the whole list of authorized keys.
    const std::string keys = "ssh-keygen -q -t ed25519 -N '' -f '" + m_folder + "/host_key' && "
                             + "ssh-keygen -q -t ed25519 -N '' -f '" + m_folder + "/user_key' && "
                             + "cp '" + m_folder + "/user_key.pub' '" + m_folder + "/authorized_keys'";
    if (std::system(("mkdir -p '" + m_folder + "' && " + keys + " >/dev/null 2>&1").c_str()) != 0) {
        m_reason = "cannot make the keys of the test's ssh server";
        return false;
    }
    m_port = freePort();
    if (m_port == 0) {
        m_reason = "no free port on 127.0.0.1";
        return false;
    }
    // StrictModes is off so that the permissions of the folders above the key list do not make
    // sshd refuse it. No pid file is needed, as the pid is known from the fork.
    std::ofstream config(m_folder + "/sshd_config");
    config << "Port " << m_port << "\n"
           << "ListenAddress 127.0.0.1\n"
           << "HostKey " << m_folder << "/host_key\n"
           << "AuthorizedKeysFile " << m_folder << "/authorized_keys\n"
           << "PermitRootLogin prohibit-password\n"
           << "PasswordAuthentication no\n"
           << "KbdInteractiveAuthentication no\n"
           << "UsePAM no\n"
           << "StrictModes no\n"
           << "PidFile none\n"
           << "Subsystem sftp " << kSftpServer << "\n";
    // Closed before the check, so that a failure to write out the buffered text, as on a full
    // disk, is noticed too.
    config.close();
    if (!config) {
        m_reason = "cannot write the configuration of the test's ssh server";
        return false;
    }
    // The server's privilege separation wants its empty folder, which a machine that never ran
    // sshd may lack.
    ::mkdir("/run/sshd", 0755);
    return true;
}

bool TestSshd::launch()
{
    const std::string config = m_folder + "/sshd_config";
    const std::string log = m_folder + "/sshd.log";
    const pid_t child = ::fork();
    if (child < 0) {
        m_reason = "cannot start the test's ssh server";
        return false;
    }
    // With -D sshd stays in the foreground, so the forked pid is the server's own; -e sends its
    // log to standard error and so into the file. The copies made by dup2 survive the exec
    // although the first descriptor closes. If the exec fails, _exit leaves without running the
    // test program's own clean-up in the child.
    if (child == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        ::execl(kSshd, kSshd, "-D", "-e", "-f", config.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    m_pid = child;
    const auto limit = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < limit) {
        int status = 0;
        // Gives 0 while the child lives and its pid once it has ended. The child is then already
        // reaped, so m_pid is cleared lest the destructor signal a pid that the system has given
        // to another process.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_reason = "the test's ssh server ended at once; see " + log;
            return false;
        }
        if (accepts(m_port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    m_reason = "the test's ssh server did not listen in time";
    return false;
}

ScopedMount TestSshd::mount(const std::string& remoteFolder, const std::string& mountPoint, bool serverCaches) const
{
    // The host key is new for each server, so it is neither checked nor remembered in the user's
    // known hosts. BatchMode makes ssh fail where it would otherwise wait for an answer.
    std::string options = "port=" + std::to_string(m_port) + ",IdentityFile=" + m_folder
                          + "/user_key,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes";
    if (!serverCaches)
        options += ",cache=no,attr_timeout=0,entry_timeout=0,negative_timeout=0";
    return ScopedMount::byCommand(mountPoint, "sshfs -o '" + options + "' 'root@127.0.0.1:" + remoteFolder + "' '"
                                                  + mountPoint + "'");
}

} // namespace tarn::test
