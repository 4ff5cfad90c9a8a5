/*
 * Checks how the command line is split into switch and condition file name, and the texts that
 * tell the user about it. RemoveSwitch is tested alone, then ReadCommandLine through a table that
 * combines switches, quotes, folders and extensions, and last the usage, error and version texts.
 * The tables are walked with EXPECT, so a failing row does not hide the later ones, and the trace
 * names it.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace tarn {
namespace {

// --- RemoveSwitch ---------------------------------------------------------------------------

TEST(RemoveSwitch, TakesOutTheFirstOccurrenceIgnoringCaseAndTrims)
{
    // Here the switch is found anywhere, even glued to a name; ReadCommandLine is stricter about
    // which "/x" counts.
    struct Case {
        const char* text;
        const char* sw;
        const char* expected;
    };
    // Only the ends are trimmed, and only when something was taken out: "a /x b" keeps both blanks
    // around the gap.
    const Case cases[] = {
        {"daily.twc /x", "/X", "daily.twc"},
        {"/Xdaily", "/X", "daily"},
        {"  a /X b  ", "/X", "a  b"},
        {"a /x b /X", "/X", "a  b /X"},           // only the first
        {"  no switch here  ", "/X", "  no switch here  "},  // unchanged, blanks and all
        {"/X", "/X", ""},
        {"", "/X", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RemoveSwitch(c.text, c.sw), c.expected);
    }
}

// --- ReadCommandLine ------------------------------------------------------------------------

struct CommandLineCase {
    const char* name;
    const char* commandLine;
    bool exitAfterRun;
    bool commandLineFile;
    // The name without its folders; empty in the rows where no file was named.
    const char* fileName;
};

TEST(ReadCommandLine, EdgeCases)
{
    // The rows fit this order: the extension is added if the whole text has no dot, then
    // everything up to the last slash goes. So "/opt/My.Dir/daily" stays "daily", and
    // "/opt/tools/" becomes ".twc". An opening quote goes only along with the folders, which is
    // why "daily.twc" in quotes keeps it.
    const CommandLineCase cases[] = {
        {"bare name gets the extension", "daily", false, true, "daily.twc"},
        {"blanks around", "   daily   ", false, true, "daily.twc"},
        {"switch after the name, lower case", "daily.twc /x", true, true, "daily.twc"},
        {"switch before the name", "/X daily.twc", true, true, "daily.twc"},
        {"switch glued to the name", "/Xdaily", true, true, "daily.twc"},
        {"folders are dropped", "/opt/tools/daily", false, true, "daily.twc"},
        {"a dot in a folder prevents the extension", "/opt/My.Dir/daily", false, true, "daily"},
        {"quoted path then switch", "\"/opt/My Tools/daily.twc\" /X", true, true, "daily.twc"},
        {"quoted path without extension", "\"/opt/My Tools/daily\"", false, true, "daily.twc"},
        {"quoted name keeps its opening quote", "\"daily.twc\"", false, true, "\"daily.twc"},
        {"switch alone", "/X", true, false, ""},
        {"switch alone, blanks", "  /x  ", true, false, ""},
        {"nothing", "", false, false, ""},
        {"only blanks", "   ", false, false, ""},
        {"a lone quote", "\"", false, false, ""},
        // The second "/X" stays in the text; after the last "/" it is all that is left of it,
        // a name no condition file has, so an unattended run finds nothing to run.
        {"only the first switch is taken out", "/X daily.twc /X", true, true, "X"},
        {"x inside a path is no switch", "/home/xavier/daily.twc", false, true, "daily.twc"},
        {"a path whose first folder begins with x", "/xfiles/daily.twc", false, true, "daily.twc"},
        {"a path and the switch", "/xfiles/daily.twc /X", true, true, "daily.twc"},
        {"switch after a path with blanks", "/home/me/my backups/daily /x", true, true, "daily.twc"},
        {"switch glued to the end of a name", "daily/X", false, true, "X.twc"},
        {"backslash is part of the name", "C:\\Tools\\daily", false, true, "C:\\Tools\\daily.twc"},
        {"trailing slash", "/opt/tools/", false, true, ".twc"},
    };
    for (const CommandLineCase& c : cases) {
        // The row's name is traced rather than its text, since blanks and quotes are hard to tell
        // apart in a failure message.
        SCOPED_TRACE(c.name);
        const CommandLine read = ReadCommandLine(c.commandLine);
        EXPECT_EQ(read.ExitAfterRun, c.exitAfterRun);
        EXPECT_EQ(read.CommandLineFile, c.commandLineFile);
        EXPECT_EQ(read.conditionFileName, c.fileName);
    }
}

// --- help and version -----------------------------------------------------------------------

TEST(CommandLineTexts, UsageNamesTheFormTheSwitchAndTheExitStatuses)
{
    const std::string usage = usageText();
    // The two blanks after each digit tie the match to the list of exit statuses rather than to a
    // digit elsewhere in the text.
    for (const char* part : {"tarnwick32 [condition file] [/X]", "/X", "0  ", "1  ", "2  ", "3  ",
                             "daily.twc /X"}) {
        SCOPED_TRACE(part);
        EXPECT_NE(usage.find(part), std::string::npos);
    }
    EXPECT_EQ(usage.back(), '\n');
}

TEST(CommandLineTexts, WhyNothingRunsFitsOneLine)
{
    EXPECT_EQ(noConditionFileNamedText(ReadCommandLine("/X")),
              "/X needs the name of a condition file: tarnwick32 NAME.twc /X. Nothing was run.");
    // Without the switch the wording is left open; only the single line is required.
    EXPECT_EQ(noConditionFileNamedText(ReadCommandLine("")).find('\n'), std::string::npos);
    // Controls that would clear the screen or start a line of their own are made visible.
    EXPECT_EQ(missingConditionFileText("/p/job\x1b[2J\n.twc"),
              "The condition file /p/job<1B>[2J<0A>.twc does not exist. Nothing was run.");
}

TEST(CommandLineTexts, VersionLine)
{
    // The number is passed in, so this test holds whatever version the program has.
    EXPECT_EQ(versionLine("2.60"), "Tarnwick 32  Ver.2.60");
}

} // namespace
} // namespace tarn
