/*
 * Gives simulation tests a program and job with fixed settings, two trees that differ in chosen
 * ways, and the means to read a listing back. The constructor makes empty folders only;
 * writeFixtureTree fills them for the tests that want its entries. The listing and the golden text
 * pass through the same line splitter, the golden one after its folder marks are replaced by the
 * paths in use.
 */
#include "simulation_fixture.h"

#include "platform/path_tree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace tarn::test {

namespace {

// CR LF ends a line, so a text closing with it yields no empty last line. An unended tail fails
// the test and is dropped; the lines before it are still returned.
std::vector<std::string> crlfLines(const std::string& text, const std::string& what)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << what << ": line without CR LF: " << text.substr(start);
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The search resumes behind the inserted text, so a replacement containing the mark is not
// replaced again. The mark must not be empty, or the loop would never end.
void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string goldenFolder()
{
    const std::string source = __FILE__;
    return source.substr(0, source.rfind('/')) + "/golden/";
}

} // namespace

SimulationFixture::SimulationFixture()
{
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    makeFolder(master);
    makeFolder(backup);
    makeFolder(app);
    program.formats = LocaleFormats{"yy/MM/dd", "H:mm:ss", '.', "AM", "PM"};
    program.AppFolder = app;
    program.VersionText = "2.60";
    job.state.ConditionFileName = "DAILY.twc";
    program.Platform = PlatformFamily::Linux;
    program.PlatformVersionText = "6.1";
    program.SimulationFile = listing;
    job.conditions.MirrorMode = JobMode::Mirroring;
    program.ExitAfterRun = true;   // a real run asks nothing
    // The passes and writers that the tests call themselves reach the two trees by their paths,
    // which a test may remove and make again.
    run.masterTree = std::make_unique<PathTree>(fs, master);
    run.backupTree = std::make_unique<PathTree>(fs, backup);
}

void SimulationFixture::writeFixtureTree()
{
    writeTree(master, TreeFolder{{
        {"newer.txt", TreeFile{"newer!", kT0 + 100}},
        {"older.txt", TreeFile{"older", kT0}},
        {"size.txt", TreeFile{"four", kT0}},
        {"same.txt", TreeFile{"same", kT0}},
        {"only.txt", TreeFile{"only", kT0 - 26'000}},   // exactly midnight
        {"readonly.txt", TreeFile{"ro", kT0, 0444}},
        {"a,b \"q\".txt", TreeFile{"x", kT0}},
        {".hidden", TreeFile{"h", kT0}},
        {"sub", TreeFolder{{{"deep.txt", TreeFile{"deep", kT0 + 1}}}}},
        {"newdir", TreeFolder{{{"inside.txt", TreeFile{"in", kT0}}}}},
    }});
    // A fifo is neither file nor folder, so it is made apart from the tree description.
    if (::mkfifo((master + "/pipe").c_str(), 0644) != 0)
        throw std::runtime_error("mkfifo");
    writeTree(backup, TreeFolder{{
        {"newer.txt", TreeFile{"old", kT0}},
        {"older.txt", TreeFile{"older", kT0 + 3600}},
        {"size.txt", TreeFile{"sixsix", kT0}},
        {"same.txt", TreeFile{"same", kT0}},
        {"gone.txt", TreeFile{"gone", kT0, 0444}},
        {"sub", TreeFolder{{{"deep.txt", TreeFile{"deep", kT0}}, {"stale.txt", TreeFile{"stale", kT0}}}}},
        {"olddir", TreeFolder{{{"x.txt", TreeFile{"x", kT0}}}}},
    }});
    // Must follow writeTree: creating x.txt inside the folder sets the folder's own time to the
    // present.
    setModified(backup + "/olddir", kT0 - 86'400);
}

std::vector<std::string> SimulationFixture::listingLines() const
{
    return crlfLines(readFile(listing), "listing");
}

std::vector<std::string> SimulationFixture::goldenLines(const std::string& name) const
{
    const std::string path = goldenFolder() + name;
    std::string text = readFile(path);
    if (text.empty())
        ADD_FAILURE() << "no golden listing " << path;
    replaceAll(text, "{MASTER}", master);
    replaceAll(text, "{BACKUP}", backup);
    return crlfLines(text, path);
}

// Sorts only the rows between the column heading and the next rule, keeping header and footer in
// place. Without a heading the lines come back unchanged.
std::vector<std::string> withRowsSorted(std::vector<std::string> lines)
{
    const auto columns = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("属性,FileName,");
    });
    if (columns == lines.end())
        return lines;
    // Searching from the heading passes over any rule above it; if none follows, everything to the
    // end is sorted.
    const auto rule = std::find(columns, lines.end(), std::string(63, '-'));
    std::sort(columns + 1, rule);
    return lines;
}

// Undoes CSV quoting: "a,b ""q"".txt",5 gives two fields, a,b "q".txt and 5. An empty line gives
// one empty field, and a trailing comma adds one.
std::vector<std::string> csvFields(const std::string& line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Sets access and modification time alike, on a symbolic link itself rather than its target.
void setModified(const std::string& path, std::int64_t seconds)
{
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat " + path);
}

} // namespace tarn::test
