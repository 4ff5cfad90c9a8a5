// The program installed with "cmake --install": where its files go, and where a portable copy
// keeps them.
#include "app/install_layout.h"
#include "support/temp_tree.h"
#include "ui/help_window.h"

#include <sys/wait.h>

#include <gmock/gmock.h>

#include <cstdlib>

namespace tarn::test {
namespace {

TEST(InstallLayout, OnlyABinFolderBesideTheSharedFilesIsAnInstall)
{
    TempDir dir;
    makeFolder(dir / "prefix/bin");
    makeFolder(dir / "prefix/share/tarnwick32");
    makeFolder(dir / "stick/bin");
    makeFolder(dir / "portable");
    EXPECT_TRUE(isInstalledLayout(dir / "prefix/bin"));
    EXPECT_TRUE(isInstalledLayout(dir / "prefix/bin/"));
    EXPECT_FALSE(isInstalledLayout(dir / "stick/bin"));   // a bin folder alone is portable
    EXPECT_FALSE(isInstalledLayout(dir / "portable"));
    EXPECT_FALSE(isInstalledLayout(dir / "prefix/share"));

    // The help file: beside the program first, then the one asked for, then the shared one.
    writeFile(dir / "prefix/share/tarnwick32/TarnWk32.hlp", "Help\n====\n");
    const QString asked = QString::fromStdString(dir / "data/TarnWk32.hlp");
    EXPECT_EQ(locateHelpFile(asked, QString::fromStdString(dir / "prefix/bin")).toStdString(),
              dir / "prefix/share/tarnwick32/TarnWk32.hlp");
    EXPECT_EQ(locateHelpFile(asked, QString::fromStdString(dir / "portable")), asked);
}

#if defined(TARN_BUILD_DIR) && defined(TARN_CMAKE_COMMAND)

TEST(InstalledProgram, KeepsItsFilesInTheDataFolderAndComesWithItsMenuEntry)
{
    TempDir dir;
    const std::string prefix = dir / "home/.local";
    const std::string install = std::string("'") + TARN_CMAKE_COMMAND + "' --install '" + TARN_BUILD_DIR
                                + "' --prefix '" + prefix + "' >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    const std::string entry = readFile(prefix + "/share/applications/tarnwick32.desktop");
    EXPECT_THAT(entry, ::testing::HasSubstr("\nExec=tarnwick32\n"));
    EXPECT_THAT(entry, ::testing::HasSubstr("\nIcon=tarnwick32\n"));
    EXPECT_THAT(readFile(prefix + "/share/icons/hicolor/scalable/apps/tarnwick32.svg"), ::testing::HasSubstr("<svg"));
    EXPECT_TRUE(entryExists(prefix + "/share/tarnwick32/TarnWk32.hlp"));
    EXPECT_TRUE(entryExists(prefix + "/bin/tarnwick32-windows"));

    // Run from the writable ~/.local/bin, it still keeps its files in ~/.local/share/TarnWk32.
    writeTree(dir / "master", TreeFolder{{{"a.txt", TreeFile{"a"}}}});
    makeFolder(dir / "backup");
    makeFolder(prefix + "/share/TarnWk32");
    writeFile(prefix + "/share/TarnWk32/daily.twc",
              "NomalMode=yes\r\nDriveA=" + dir / "master" + "\r\nDriveB=" + dir / "backup" + "\r\nTimer=no\r\n");
    const std::string run = "cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_DATA_HOME "
                            "-u XDG_CONFIG_HOME HOME='" + dir / "home" + "' '" + prefix
                            + "/bin/tarnwick32' daily /X 2>/dev/null";
    const int status = std::system(run.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(dir / "backup/a.txt"), "a");
    EXPECT_TRUE(entryExists(prefix + "/share/TarnWk32/report.twr"));
    EXPECT_FALSE(entryExists(prefix + "/bin/report.twr"));
    EXPECT_FALSE(entryExists(prefix + "/bin/TwcSet.txt"));

    // The next run, which the program does without its windows, keeps to the same folder.
    writeFile(dir / "master/b.txt", "b");
    EXPECT_EQ(std::system(run.c_str()), 0);
    EXPECT_EQ(readFile(dir / "backup/b.txt"), "b");
    EXPECT_THAT(readFile(prefix + "/share/TarnWk32/report.twr"),
                ::testing::HasSubstr("New File : " + dir / "backup/b.txt"));
    EXPECT_FALSE(entryExists(prefix + "/bin/report.twr"));
}

#endif

} // namespace
} // namespace tarn::test
