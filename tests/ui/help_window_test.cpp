// The help file's topics, the help window and the help file that the build puts beside the program.
#include "app/help_topics.h"
#include "ui/help_window.h"
#include "window_fixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBlock>
#include <QTextBrowser>

#include <gmock/gmock.h>

#include <filesystem>

namespace tarn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Writes each topic as title@line-endLine, with lines counted from 0 and endLine one past the
// topic's last line.
std::vector<std::string> titles(const std::vector<HelpTopic>& topics)
{
    std::vector<std::string> result;
    for (const HelpTopic& topic : topics)
        result.push_back(topic.title + "@" + std::to_string(topic.line) + "-" + std::to_string(topic.endLine));
    return result;
}

// ---- Topic headings -------------------------------------------------------------------------

TEST(HelpTopics, AHeadingIsALineUnderlinedWithEqualsSigns)
{
    EXPECT_THAT(titles(helpTopics("Intro\n=====\ntext\n\nOptions\n===\nmore\n")),
                ElementsAre("Intro@0-4", "Options@4-7"));
    // CR LF lines, blanks around the title and after the underline.
    EXPECT_THAT(titles(helpTopics("  Report  \r\n=== \r\nline\r\n")), ElementsAre("Report@0-3"));
    // Japanese titles are underlined by as many signs as the writer liked.
    EXPECT_THAT(titles(helpTopics("リストア\n===\n")), ElementsAre("リストア@0-2"));
}

TEST(HelpTopics, WhatLooksAlmostLikeAHeadingIsText)
{
    EXPECT_THAT(helpTopics(""), IsEmpty());
    // Two signs are too few; the three used in the test above are enough.
    EXPECT_THAT(helpTopics("Title\n==\n"), IsEmpty());           // too short an underline
    EXPECT_THAT(helpTopics("Title\n=== x\n"), IsEmpty());        // more than signs
    EXPECT_THAT(helpTopics("\n===\n"), IsEmpty());               // nothing to underline
    EXPECT_THAT(helpTopics("   \n===\n"), IsEmpty());
    EXPECT_THAT(helpTopics("Title\n"), IsEmpty());               // the underline is missing
    // A line of signs under a line of signs underlines nothing.
    EXPECT_THAT(titles(helpTopics("A\n===\n===\n")), ElementsAre("A@0-3"));
}

// ---- The window -----------------------------------------------------------------------------

class HelpWindowTest : public ::testing::Test {
protected:
    HelpWindowTest()
    {
        // Gives rows 0 to 2: Options, Scheduler and Report. "Mirroring" stands in the first and
        // the last but not in Scheduler, which the search test depends on.
        writeFile(file, "Options\n=======\nMirroring removes what the master lacks.\n\n"
                        "Scheduler\n=========\nEvery Day runs at a time.\nEvery Time runs again.\n\n"
                        "Report\n======\nThe report is report.twr; Mirroring writes it too.\n");
    }
    // Must stay above file, whose initial value is built from it.
    TempDir dir;
    std::string file = dir / "TarnWk32.hlp";
    HelpWindow window;
};

TEST_F(HelpWindowTest, ListsTheTopicsAndJumpsToOne)
{
    ASSERT_TRUE(window.load(QString::fromStdString(file)));
    ASSERT_EQ(window.Topics->count(), 3);
    EXPECT_EQ(window.Topics->item(1)->text(), "Scheduler");
    // Selecting a row moves the text cursor to the topic's heading, just as showTopic() does
    // below.
    window.Topics->setCurrentRow(2);
    EXPECT_EQ(window.Text->textCursor().block().text(), "Report");
    window.showTopic(1);
    EXPECT_EQ(window.Text->textCursor().block().text(), "Scheduler");
}

TEST_F(HelpWindowTest, ALongTopicIsShownWholeWideOrWrapped)
{
    const QString longTitle = QStringLiteral("Windowsシステムドライブのリストア (restoring a system drive with the batch file)");
    // Replaces the fixture's help file before it is loaded, so the long title is row 1 here.
    writeFile(file, "Short\n=====\ntext\n\n" + longTitle.toStdString() + "\n===\nmore\n");
    ASSERT_TRUE(window.load(QString::fromStdString(file)));
    window.show();
    QCoreApplication::processEvents();
    const QRect item = window.Topics->visualItemRect(window.Topics->item(1));
    const QFontMetrics metrics(window.Topics->font());
    EXPECT_LE(item.right(), window.Topics->viewport()->width());
    // Whether the title fits on one line depends on the font of the machine, so either outcome is
    // accepted: a row as wide as the title, or one at least two text lines high.
    const bool wide = item.width() >= metrics.horizontalAdvance(longTitle);
    const bool wrapped = item.height() >= 2 * metrics.height();
    EXPECT_TRUE(wide || wrapped) << item.width() << "x" << item.height() << " for " << metrics.horizontalAdvance(longTitle);
    // A narrow list wraps it.
    window.Topics->resize(160, window.Topics->height());
    // Lets the list lay out its rows for the new width before they are measured.
    QCoreApplication::processEvents();
    EXPECT_GE(window.Topics->visualItemRect(window.Topics->item(1)).height(), 2 * metrics.height());
}

TEST_F(HelpWindowTest, SearchFindsEachPlaceInTurnAndNarrowsTheList)
{
    window.load(QString::fromStdString(file));
    window.Search->setText("mirroring");
    // The search ignores case: "mirroring" finds "Mirroring" in topics 0 and 2, and the list
    // narrows as soon as the text is set.
    EXPECT_THAT(window.listedTopics(), ElementsAre(0, 2));
    ASSERT_TRUE(window.findNext());
    EXPECT_EQ(window.Text->textCursor().block().text(), "Mirroring removes what the master lacks.");
    ASSERT_TRUE(window.findNext());
    EXPECT_THAT(window.Text->textCursor().block().text().toStdString(), HasSubstr("report.twr"));
    // The file has two matches, so the third search wraps round to the first. The empty status
    // shows that wrapping is not reported as a failure.
    ASSERT_TRUE(window.findNext());   // once more from the top
    EXPECT_EQ(window.Text->textCursor().block().text(), "Mirroring removes what the master lacks.");
    EXPECT_TRUE(window.Status->text().isEmpty());

    window.Search->setText("rsync");
    EXPECT_THAT(window.listedTopics(), IsEmpty());
    EXPECT_FALSE(window.findNext());
    EXPECT_THAT(window.Status->text().toStdString(), HasSubstr("Not found"));
    // An empty search lists all three topics again.
    window.Search->clear();
    EXPECT_THAT(window.listedTopics(), ElementsAre(0, 1, 2));
}

TEST_F(HelpWindowTest, AMissingFileIsSaidInTheWindow)
{
    // The folder "none" is never made, so opening fails whoever runs the test, root included.
    const std::string missing = dir / "none/TarnWk32.hlp";
    EXPECT_FALSE(window.load(QString::fromStdString(missing)));
    EXPECT_THAT(window.Text->toPlainText().toStdString(), HasSubstr(missing));
    EXPECT_THAT(window.Text->toPlainText().toStdString(), HasSubstr("cannot be opened"));
    EXPECT_EQ(window.Topics->count(), 0);
}

TEST_F(HelpWindowTest, TheCopyBesideTheProgramComesFirst)
{
    makeFolder(dir / "program");
    makeFolder(dir / "data");
    const QString asked = QString::fromStdString(dir / "data/TarnWk32.hlp");
    const QString program = QString::fromStdString(dir / "program");
    // The asked path comes back although no file was written there either: it is the fallback, not
    // a second place to check.
    EXPECT_EQ(locateHelpFile(asked, program), asked);   // none beside the program
    writeFile(dir / "program/TarnWk32.hlp", "x\n");
    EXPECT_EQ(locateHelpFile(asked, program), program + "/TarnWk32.hlp");
}

// ---- The help file itself -------------------------------------------------------------------

#ifdef TARN_PROGRAM_PATH
TEST(ShippedHelp, LiesBesideTheProgramAndHoldsEveryTopicItsContentsName)
{
    const std::string path =
        (std::filesystem::path(TARN_PROGRAM_PATH).parent_path() / "TarnWk32.hlp").string();
    const std::string text = readFile(path);
    const std::vector<HelpTopic> topics = helpTopics(text);
    std::vector<std::string> names;
    for (const HelpTopic& topic : topics)
        names.push_back(topic.title);
    // The list at the top of the file names each topic by its heading.
    ASSERT_FALSE(topics.empty());
    // The contents end at the first two empty lines. The 1 added keeps the line break of the last
    // name, which the check below needs: in "  A" followed by three breaks the match is at 3, and
    // four characters are kept. Without such a gap, npos + 1 is 0 and the contents are empty, so
    // the names looked for below are not found.
    const std::string contents = text.substr(0, text.find("\n\n\n") + 1);
    for (const std::string& name : names) {
        // The first heading is exempt from being named in the contents.
        if (name != names.front()) {
            EXPECT_THAT(contents, HasSubstr("  " + name + "\n"));
        }
    }
    // The loop above starts from the headings that are there and cannot notice one that is gone;
    // these fixed names do. Renaming one of these headings in the help file means changing it here
    // too.
    for (const char* subject : {"The options of a run", "The run report", "The simulation listing",
                                "The scheduler", "The command line, unattended runs and cron",
                                "Windowsシステムドライブのリストア (restoring a system drive with the batch file)",
                                "Editor Settings", "Make BAT File"}) {
        EXPECT_THAT(names, ::testing::Contains(subject));
    }
    // The restore message sends the user to the topic by this name.
    EXPECT_THAT(text, HasSubstr("Windowsシステムドライブのリストア"));
    EXPECT_THAT(text, HasSubstr("/X"));
    // A crontab time with the minute first: 01:30 each day.
    EXPECT_THAT(text, HasSubstr("30 1 * * *"));
    HelpWindow window;
    EXPECT_TRUE(window.load(QString::fromStdString(path)));
    // The window must list as many topics as the parser found in the same text.
    EXPECT_EQ(window.Topics->count(), static_cast<int>(topics.size()));
}
#endif

// Adds nothing to the fixture but a suite name of its own.
class HelpMenu : public WindowFixture {};

TEST_F(HelpMenu, TopicsShowsTheHelpFileOfTheProgramFolder)
{
    start();
    std::vector<QString> shown;
    // Takes the place of opening a help window, so the test sees just the path the menu hands
    // over; the single element expected below also proves that it was asked for once.
    window->showHelp = [&shown](const QString& helpFile) { shown.push_back(helpFile); };
    window->mnuTopics->trigger();
    EXPECT_THAT(shown, ElementsAre(QString::fromStdString(app + "/TarnWk32.hlp")));
}

} // namespace
} // namespace tarn::test
