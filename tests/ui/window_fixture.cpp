/*
 * Fixes the zone to Tokyo and prepares the folders for each window test; window stays null until
 * start() is called.
 */
#include "window_fixture.h"

#include <cstdlib>
#include <ctime>

namespace tarn::test {

WindowFixture::WindowFixture()
{
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    makeFolder(master);
    makeFolder(backup);
    makeFolder(app);
    program.AppFolder = app;
    // The program is constructed from the host, so this link has to wait until both exist.
    host.setStopFlag(&program.StopRequested);
}

WindowFixture::~WindowFixture()
{
    window.reset();
}

void WindowFixture::start(const std::string& commandLine)
{
    window = std::make_unique<TarnWk>(program, job, host, settings, [this] { return clock.nowSeconds(); });
    window->Form_Load(commandLine);
}

void WindowFixture::writeConditions(const std::string& name, const std::vector<std::string>& lines)
{
    std::string text;
    // The last line gets its CR LF too; no lines give empty text.
    for (const std::string& line : lines)
        text += line + "\r\n";
    writeFile(app + "/" + name, text);
}

} // namespace tarn::test
