// Whether a display answers, asked by a connect to the socket its name gives.
#include "platform/display_socket.h"
#include "support/listening_socket.h"
#include "support/temp_tree.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <string>

namespace tarn::test {
namespace {

TEST(DisplaySocket, ALocalXDisplayAnswersInEveryWayItsNameIsWritten)
{
    const int number = unusedDisplayNumber();
    if (number < 0)
        GTEST_SKIP() << "every display number from 4711 to 4799 is in use";
    const std::string n = std::to_string(number);
    for (const std::string& name : {":" + n, ":" + n + ".0", "unix:" + n, "unix/:" + n})
        EXPECT_FALSE(xDisplayAnswers(name)) << name;

    ListeningSocket server(AF_UNIX);
    ASSERT_TRUE(server.listenLocal("/tmp/.X11-unix/X" + n, true));
    for (const std::string& name : {":" + n, ":" + n + ".0", "unix:" + n, "unix/:" + n})
        EXPECT_TRUE(xDisplayAnswers(name)) << name;
}

TEST(DisplaySocket, AnXDisplayBySocketPathOrOverTcp)
{
    TempDir dir;
    const std::string path = dir / "display";
    EXPECT_FALSE(xDisplayAnswers(path + ":0"));
    ListeningSocket local(AF_UNIX);
    ASSERT_TRUE(local.listenLocal(path, false));
    EXPECT_TRUE(xDisplayAnswers(path + ":0"));

    ListeningSocket tcp(AF_INET);
    const int port = tcp.listenTcp();
    if (port <= 6000)
        GTEST_SKIP() << "the system gave a port below the X ports: " << port;
    const std::string number = std::to_string(port - 6000);
    EXPECT_TRUE(xDisplayAnswers("127.0.0.1:" + number));
    EXPECT_TRUE(xDisplayAnswers("tcp/localhost:" + number + ".0"));
    EXPECT_FALSE(xDisplayAnswers("127.0.0.1:" + std::to_string(port - 6000 + 1)));
}

TEST(DisplaySocket, NamesThatNameNoDisplay)
{
    for (const char* name : {"", "nocolon", ":", ":x", ":-1", ":1x", "127.0.0.1:70000"})
        EXPECT_FALSE(xDisplayAnswers(name)) << name;
}

TEST(DisplaySocket, AWaylandDisplayByNameInTheRuntimeFolderOrByPath)
{
    TempDir dir;
    EXPECT_FALSE(waylandDisplayAnswers("wayland-9", dir.path()));
    ListeningSocket server(AF_UNIX);
    ASSERT_TRUE(server.listenLocal(dir / "wayland-9", false));
    EXPECT_TRUE(waylandDisplayAnswers("wayland-9", dir.path()));
    EXPECT_TRUE(waylandDisplayAnswers(dir / "wayland-9", ""));
    EXPECT_FALSE(waylandDisplayAnswers("wayland-9", ""));
    EXPECT_FALSE(waylandDisplayAnswers("", dir.path()));
}

} // namespace
} // namespace tarn::test
