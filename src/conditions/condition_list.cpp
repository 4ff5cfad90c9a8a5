#include "conditions/condition_list.h"

#include "core/program.h"
#include "core/path_text.h"

#include <algorithm>
#include <unordered_set>

namespace tarn {

namespace {

char lowerAscii(char c)
{
    // Bytes outside A to Z pass unchanged whatever the locale, so multi-byte characters in a name
    // compare byte for byte.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names seen so far, so that a list repeating one name thousands of times costs one look-up
// a line rather than a pass over every entry. Names are kept with their ASCII letters upper-cased,
// as sameConditionFileName compares them.
class SeenNames {
public:
    // True the first time a name (in any letter case) is offered.
    bool firstTime(std::string_view name) { return m_seen.insert(upperAscii(name)).second; }
    [[nodiscard]] bool seen(std::string_view name) const { return m_seen.count(upperAscii(name)) != 0; }

private:
    std::unordered_set<std::string> m_seen;
};

// Entry 0 for the wanted name, the end for any other.
void place(std::vector<std::string>& entries, const std::string& name, std::string_view wanted)
{
    if (sameConditionFileName(name, wanted))
        entries.insert(entries.begin(), name);
    else
        entries.push_back(name);
}

std::string listFilePath(const Program& program)
{
    return joinPath(program.AppFolder, kConditionListFileName);
}

// The folder search is one call: the window gets its pending events once after it.
std::vector<std::string> conditionFilesOfFolder(Program& program)
{
    Result<std::vector<std::string>> found =
        program.fs.listNamesWithSuffix(program.AppFolder, kConditionFileSuffix);
    return found.ok() ? std::move(found.value()) : std::vector<std::string>{};
}

} // namespace

std::vector<std::string> parseConditionListText(std::string_view text)
{
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < text.size()) {
        // A last line without a line end has no '\n' to find; npos is cut to the text's size, and
        // the next `at` then ends the loop.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Tested after the CR is removed, so a bare CR LF ends the list too.
        if (line.empty())
            break;
        names.emplace_back(line);
    }
    return names;
}

bool isConditionFileName(std::string_view name)
{
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool sameConditionFileName(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

std::vector<std::string> buildConditionList(const std::vector<std::string>& listNames,
                                            const std::vector<std::string>& folderNames, std::string_view wanted)
{
    std::vector<std::string> entries;
    SeenNames listed;
    for (const std::string& name : listNames)
        if (listed.firstTime(name))
            place(entries, name, wanted);
    for (const std::string& name : folderNames)
        if (listed.firstTime(name))
            place(entries, name, wanted);
    return entries;
}

std::string conditionListText(const std::vector<std::string>& names)
{
    std::string text;
    SeenNames written;
    for (const std::string& name : names) {
        if (name.empty() || name.find_first_of("\r\n") != std::string::npos || !written.firstTime(name))
            continue;
        text += name;
        text += "\r\n";
    }
    text += "\r\n";
    return text;
}

void moveToTop(std::vector<std::string>& names, std::size_t index)
{
    if (index >= names.size())
        return;
    // With A, B, C, D and index 2, the range A to C is rotated and gives C, A, B, D.
    std::rotate(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(index),
                names.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

ConditionListBuild BuildConditionList(Program& program, std::string_view wanted)
{
    ConditionListBuild build;
    std::vector<std::string> listNames;
    Result<std::string> listText = program.fs.readTextFile(listFilePath(program));
    if (listText.ok()) {
        // A repeated name is looked up once: the first (most recent) line that names an existing
        // file is the one kept; a name found missing is not looked up again.
        SeenNames listed;
        std::unordered_set<std::string> missing;
        for (std::string& name : parseConditionListText(listText.value())) {
            program.host.processEvents();
            if (listed.seen(name) || missing.count(name) != 0)
                continue;
            if (isConditionFileName(name) &&
                program.fs.isOrdinaryFile(joinPath(program.AppFolder, name))) {
                listed.firstTime(name);
                listNames.push_back(std::move(name));
            } else {
                missing.insert(std::move(name));
            }
        }
    } else {
        build.listFileRebuilt = true;
        build.rebuildStatus = RebuildConditionListFile(program);
    }
    const std::vector<std::string> folderNames = conditionFilesOfFolder(program);
    program.host.processEvents();
    build.entries = buildConditionList(listNames, folderNames, wanted);
    return build;
}

Status WriteConditionList(Program& program, std::vector<std::string>& entries, int selectedIndex)
{
    if (selectedIndex < 0 || static_cast<std::size_t>(selectedIndex) >= entries.size())
        return {};
    moveToTop(entries, static_cast<std::size_t>(selectedIndex));
    return program.fs.replaceTextFile(listFilePath(program), conditionListText(entries));
}

Status RebuildConditionListFile(Program& program)
{
    const std::vector<std::string> names = conditionFilesOfFolder(program);
    program.host.processEvents();
    return program.fs.replaceTextFile(listFilePath(program), conditionListText(names));
}

} // namespace tarn
