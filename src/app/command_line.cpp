/*
 * Turns the one-line argument text into a CommandLine and builds the messages, usage and version
 * texts shown to the user. ReadCommandLine trims the text, takes out the unattended switch, and
 * reduces what is left to a bare condition file name. The order matters: the switch must be gone
 * before the name is tested for being empty or for having an extension. The functions keep no
 * state and compare letters in ASCII only.
 */
#include "app/command_line.h"

#include "report/report_lines.h"

#include <cstddef>

namespace tarn {

namespace {

constexpr std::string_view kUnattendedSwitch = "/X";

// Independent of the locale, so bytes outside a to z, such as those of UTF-8 names, pass through
// unchanged.
char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Needs at <= text.size(): the subtraction is unsigned and would wrap past the end. Both callers
// keep to this through their loop conditions.
bool equalsIgnoringCaseAt(std::string_view text, std::size_t at, std::string_view word)
{
    if (text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (upperAscii(text[at + i]) != upperAscii(word[i]))
            return false;
    }
    return true;
}

// Strips the blank character only; tabs stay. The result points into the caller's text, so it must
// not outlive it.
std::string_view trimBlanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Only the outer ends are trimmed, so a cut in the middle keeps the blanks of both sides: "a /X b"
// becomes "a", two blanks, "b".
std::string withoutRange(std::string_view text, std::size_t at, std::size_t length)
{
    std::string joined(text.substr(0, at));
    joined += text.substr(at + length);
    return std::string(trimBlanks(joined));
}

// Where "/X" stands as a switch: at the start of a word, and not as the first folder of an
// absolute path, which on this system may well begin with "/x".
std::size_t findUnattendedSwitch(std::string_view text)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A word starts at the beginning of the text or after a blank, so the "/X" in "daily/X" is
        // passed over.
        if (at > 0 && text[at - 1] != ' ')
            continue;
        if (!equalsIgnoringCaseAt(text, at, kUnattendedSwitch))
            continue;
        const std::size_t rest = at + kUnattendedSwitch.size();
        const std::size_t wordEnd = text.find(' ', rest);
        // The word's remainder decides: "/Xdaily" leaves "daily" and is the switch, while
        // "/xfiles/daily.twc" leaves "files/daily.twc", whose slash marks a path, and the search
        // goes on.
        const std::string_view restOfWord = text.substr(rest, wordEnd == std::string_view::npos
                                                                  ? std::string_view::npos
                                                                  : wordEnd - rest);
        if (restOfWord.find('/') == std::string_view::npos)
            return at;
    }
    return std::string_view::npos;
}

} // namespace

std::string RemoveSwitch(std::string_view text, std::string_view sw)
{
    // An empty switch would match at position 0 and cause the text to be trimmed; this returns it
    // untouched.
    if (sw.empty())
        return std::string(text);
    // Adding on the left, rather than subtracting from the text's size, keeps the bound right when
    // the switch is longer than the text.
    for (std::size_t at = 0; at + sw.size() <= text.size(); ++at) {
        if (equalsIgnoringCaseAt(text, at, sw))
            return withoutRange(text, at, sw.size());
    }
    return std::string(text);
}

CommandLine ReadCommandLine(std::string_view commandLine)
{
    CommandLine result;
    std::string c(trimBlanks(commandLine));
    const std::size_t switchAt = findUnattendedSwitch(c);
    if (switchAt != std::string::npos) {
        result.ExitAfterRun = true;
        c = withoutRange(c, switchAt, kUnattendedSwitch.size());
    }
    // A closing quote has to go before the extension test, or ".twc" would be added behind it.
    if (!c.empty() && c.back() == '"')
        c.pop_back();
    // "/X" alone ends here, with ExitAfterRun set and CommandLineFile still false.
    if (c.empty())
        return result;
    // Set before the folders are cut off, so it can be true with an empty name: "jobs.d/" has its
    // "." and loses everything up to the slash.
    result.CommandLineFile = true;
    // A "." anywhere, in a folder name too, counts as an extension already given.
    if (c.find('.') == std::string::npos)
        c += ".twc";
    // "\" is an ordinary character of a name here; "/" alone separates folders.
    const std::size_t slash = c.rfind('/');
    if (slash != std::string::npos)
        c.erase(0, slash + 1);
    result.conditionFileName = std::move(c);
    return result;
}

std::string noConditionFileNamedText(const CommandLine& command)
{
    const std::string_view reason = command.ExitAfterRun
                                        ? "/X needs the name of a condition file"
                                        : "without a display the name of a condition file is needed";
    return std::string(reason) + ": tarnwick32 NAME.twc /X. Nothing was run.";
}

std::string missingConditionFileText(std::string_view path)
{
    return "The condition file " + visibleReportText(path) + " does not exist. Nothing was run.";
}

// The text restates the rules of ReadCommandLine (added ".twc", ignored folders), so a change
// there needs one here too.
std::string usageText()
{
    return "Tarnwick 32 keeps a backup copy of a master folder (\"From\") in a backup folder (\"To\").\n"
           "\n"
           "Usage: tarnwick32 [condition file] [/X]\n"
           "\n"
           "  condition file  a .twc file in the program folder (\".twc\" is added when the name\n"
           "                  has no extension; any folder part is ignored). Unless the file\n"
           "                  switches the timer on, its run starts at once; a file that\n"
           "                  switches it on keeps the program running as the scheduler.\n"
           "  /X              unattended: no confirmation before the run, no message after it,\n"
           "                  and the program ends when the run is over. Without a display,\n"
           "                  messages go to standard error and questions take their safe answer.\n"
           "  --help          show this text\n"
           "  --version       show the version\n"
           "\n"
           "Exit status:\n"
           "  0  the run walked both folders to the end without an error\n"
           "  1  the run walked both folders with errors, or its report could not be written\n"
           "     (see report.twr in the program folder)\n"
           "  2  no run took place (refused, declined, the report busy or not to be opened, a\n"
           "     malformed or missing condition file, a second scheduler of the program folder)\n"
           "  3  the run was stopped before the end (Stop, Ctrl+C, SIGTERM, SIGHUP)\n"
           "\n"
           "Example crontab line, mirroring with daily.twc every night at 02:30:\n"
           "  30 2 * * * /opt/tarnwick32/tarnwick32 daily.twc /X\n";
}

std::string versionLine(std::string_view versionText)
{
    return "Tarnwick 32  Ver." + std::string(versionText);
}

} // namespace tarn
