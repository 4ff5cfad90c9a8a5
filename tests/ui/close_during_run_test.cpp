// Closing the main window while a run works: asked first, and a yes stops the run in order
// before the program ends.
#include "window_fixture.h"

#include "ui/simulate_dialog.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

namespace tarn::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr int kFiles = 40;

class CloseDuringRun : public WindowFixture {
protected:
    CloseDuringRun()
    {
        TreeFolder files;
        for (int i = 0; i < kFiles; ++i)
            files.entries.emplace("f" + std::to_string(100 + i), TreeFile{"x"});
        writeTree(master, files);
        writeConditions("daily.twc", {"** File Mirroring Conditions **", "NomalMode=yes", "UpDate= 0 ",
                                      "Report=yes", "DriveA=" + master, "DriveB=" + backup, "Timer=no"});
        // The window is closed while the walk is at its tenth copy, or (in a simulation, which
        // copies nothing) at the walk's tenth turn of the event loop once the listing is begun,
        // as a click on the frame's close button comes through such a turn.
        fs.beforeCall = [this](FsOperation operation, const std::string&) {
            if (operation == FsOperation::CopyFile && ++calls == 10)
                closed = window->close();
        };
        host.onInterruptCheck = [this] {
            if (closeInTheListing && entryExists(app + "/simulate.csv") && ++calls == 10)
                closed = window->close();
        };
        start();
    }

    // The lines of the report's last block (or the listing) that begin with the text.
    static std::vector<std::string> linesStartingWith(const std::string& text, const std::string& start)
    {
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find("\r\n", at), text.size());
            if (text.compare(at, start.size(), start) == 0)
                lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }

    std::size_t backupFiles() const
    {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(backup),
                                                      std::filesystem::directory_iterator{}));
    }

    bool closeInTheListing = false;
    int calls = 0;
    bool closed = true;
};

TEST_F(CloseDuringRun, AYesStopsTheRunAtTheNextEntryAndEndsTheProgramWithEveryCopyReported)
{
    presenter.answers = {MessageAnswer::Ok, MessageAnswer::Ok};   // the run's confirmation, the stop
    window->Command1_Click();
    ASSERT_EQ(presenter.messages.size(), 2U);
    const Message& question = presenter.messages[1];
    EXPECT_EQ(question.text, "実行中です。中断して終了しますか？");
    EXPECT_EQ(question.buttons, MessageButtons::OkCancel);
    EXPECT_EQ(question.defaultAnswer, MessageAnswer::Cancel);
    EXPECT_FALSE(closed);   // the window stayed until the run had ended
    EXPECT_TRUE(window->unloaded());

    const std::string report = readFile(app + "/report.twr");
    EXPECT_EQ(linesStartingWith(report, "New File : ").size(), backupFiles());
    EXPECT_LT(backupFiles(), static_cast<std::size_t>(kFiles));
    EXPECT_GE(backupFiles(), 10U);
    EXPECT_THAT(linesStartingWith(report, "Stopped in the working : "), ::testing::SizeIs(1));
    EXPECT_THAT(report, ::testing::EndsWith("\r\n\r\n\r\n"));
    EXPECT_THAT(linesStartingWith(report, "Finished Time"), ::testing::IsEmpty());
}

TEST_F(CloseDuringRun, CancelKeepsTheRunAndTheWindows)
{
    presenter.answers = {MessageAnswer::Ok, MessageAnswer::Cancel};
    window->Command1_Click();
    ASSERT_EQ(presenter.messages.size(), 2U);
    EXPECT_FALSE(window->unloaded());
    EXPECT_EQ(backupFiles(), static_cast<std::size_t>(kFiles));
    const std::string report = readFile(app + "/report.twr");
    EXPECT_EQ(linesStartingWith(report, "New File : ").size(), static_cast<std::size_t>(kFiles));
    EXPECT_THAT(linesStartingWith(report, "Finished Time : "), ::testing::SizeIs(1));

    // Once the run is over, closing ends the program without a question.
    window->close();
    EXPECT_TRUE(window->unloaded());
    EXPECT_EQ(presenter.messages.size(), 2U);
}

TEST_F(CloseDuringRun, ASimulationClosedSoEndsItsListingAsAStoppedOneDoes)
{
    host.launcher = [](const std::string&, const std::vector<std::string>&, const std::string&) { return true; };
    closeInTheListing = true;
    presenter.answers = {MessageAnswer::Ok};
    window->showSimulate = [](Simulate& dialog) { dialog.Command2_Click(); };
    window->Command3_Click();
    ASSERT_EQ(presenter.messages.size(), 1U);
    EXPECT_EQ(presenter.messages[0].text, "実行中です。中断して終了しますか？");
    EXPECT_TRUE(window->unloaded());
    const std::string listing = readFile(app + "/simulate.csv");
    ASSERT_THAT(listing, HasSubstr("\r\nStopped in the working : "));
    // The rule, the stop line and two empty lines close it.
    const std::size_t stop = listing.rfind("\r\nStopped in the working : ");
    EXPECT_EQ(listing.find("\r\n", stop + 2) + 6, listing.size());
    EXPECT_THAT(listing.substr(0, stop), ::testing::EndsWith("-------"));
}

} // namespace
} // namespace tarn::test
