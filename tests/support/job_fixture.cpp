/*
 * Builds the temporary-tree setup that job tests start from and reads back the report found in the
 * program folder. The constructor pins the time zone, formats and platform texts, then ties the
 * run's two trees to the fault-injecting wrapper. reportEvents builds on reportLines, which reads
 * the file afresh at each call.
 */
#include "support/job_fixture.h"

#include "platform/path_tree.h"

#include <cstdlib>
#include <ctime>

namespace tarn::test {

JobFixture::JobFixture()
{
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    makeFolder(master);
    makeFolder(backup);
    makeFolder(app);
    program.formats = LocaleFormats{};
    program.formats.shortDate = "yy/MM/dd";
    program.formats.longTime = "H:mm:ss";
    program.AppFolder = app;
    program.VersionText = "2.60";
    program.Platform = PlatformFamily::Linux;
    program.PlatformVersionText = "6.1";
    program.ExitAfterRun = true;   // no confirmation, no closing message
    // The passes and writers that the tests call themselves reach the two trees by their paths,
    // which a test may remove and make again.
    run.masterTree = std::make_unique<PathTree>(fs, master);
    run.backupTree = std::make_unique<PathTree>(fs, backup);
}

std::vector<std::string> JobFixture::reportLines() const
{
    const std::string text = readFile(app + "/report.twr");
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        // An unterminated tail fails the test and is left out; the lines before it are still
        // returned.
        if (end == std::string::npos) {
            ADD_FAILURE() << "report line without CR LF: " << text.substr(start);
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::vector<std::string> JobFixture::reportEvents() const
{
    const std::vector<std::string> lines = reportLines();
    const std::string rule(63, '-');
    std::vector<std::string> events;
    std::size_t first = lines.size();
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (lines[i] == rule) {
            if (first == lines.size()) {
                first = i;
                continue;
            }
            return {lines.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    lines.begin() + static_cast<std::ptrdiff_t>(first)};
        }
    }
    return events;
}

// The target keeps the file system, host and clock it was built with.
void takeProgramSettings(Program& to, const Program& from)
{
    to.formats = from.formats;
    to.AppFolder = from.AppFolder;
    to.VersionText = from.VersionText;
    to.Platform = from.Platform;
    to.PlatformVersionText = from.PlatformVersionText;
    to.ExitAfterRun = from.ExitAfterRun;
}

void JobFixture::setUpLikeTheFixture(Program& other) const
{
    takeProgramSettings(other, program);
}

// Copies at each call, so later changes to program do not reach posixProgram.
Program& JobFixture::programOnPosixAlone()
{
    setUpLikeTheFixture(posixProgram);
    return posixProgram;
}

} // namespace tarn::test
