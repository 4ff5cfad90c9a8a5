// File > Make BAT File on the main window, offscreen.
#include "ui/window_fixture.h"

#include <QAction>
#include <QLineEdit>

#include <gmock/gmock.h>

namespace tarn::test {
namespace {

// Answers from a script and notes, at each message, what the window and its host show then.
class WatchingPresenter final : public MessagePresenter {
public:
    std::function<void()> onMessage;
    std::vector<Message> messages;
    std::deque<MessageAnswer> answers;
    MessageAnswer present(const Message& message) override
    {
        messages.push_back(message);
        if (onMessage)
            onMessage();
        if (answers.empty())
            return safeAnswer(message.buttons);
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class MakeBatFile : public WindowFixture {
protected:
    WatchingPresenter watching;
    std::vector<bool> runInProgress;
    std::vector<bool> progressShown;

    void startWatching()
    {
        start();
        host.setPresenter(watching);
        watching.onMessage = [this] {
            runInProgress.push_back(window->runInProgress());
            progressShown.push_back(host.progressWindow() != nullptr);
        };
    }
};

TEST_F(MakeBatFile, WritesTheBatchForTheWindowsFoldersAndQuits)
{
    writeFile(master + "/a.txt", "a");
    startWatching();
    // The folders are taken as a run takes them: blanks trimmed, one trailing separator removed.
    window->Text1->setText(QString::fromStdString("  " + master + "/ "));
    window->Text2->setText(QString::fromStdString(backup + "/"));
    watching.answers = {MessageAnswer::Yes};
    window->mnuMakeBatFile->trigger();

    EXPECT_THAT(readFile(app + "/TWKDOS.BAT"),
                ::testing::HasSubstr("\r\ncopy " + master + "/a.txt " + backup + "/a.txt\r\n"));
    ASSERT_EQ(watching.messages.size(), 2U);
    EXPECT_THAT(watching.messages[0].text, ::testing::HasSubstr("   " + master + " -> " + backup + "\n"));
    EXPECT_EQ(watching.messages[1].icon, MessageIcon::Information);
    // Scheduler ticks are ignored from the question on; the progress window is gone before the
    // closing message.
    EXPECT_THAT(runInProgress, ::testing::ElementsAre(true, true));
    EXPECT_THAT(progressShown, ::testing::ElementsAre(false, false));
    EXPECT_FALSE(window->runInProgress());
    EXPECT_TRUE(window->unloaded());
    EXPECT_FALSE(entryExists(backup + "/a.txt"));
}

TEST_F(MakeBatFile, NoStillTellsAndQuits)
{
    writeFile(master + "/a.txt", "a");
    startWatching();
    window->Text1->setText(QString::fromStdString(master));
    window->Text2->setText(QString::fromStdString(backup));
    window->mnuMakeBatFile->trigger();   // unscripted: No
    EXPECT_FALSE(entryExists(app + "/TWKDOS.BAT"));
    ASSERT_EQ(watching.messages.size(), 2U);
    EXPECT_EQ(watching.messages[1].icon, MessageIcon::Information);
    EXPECT_TRUE(window->unloaded());
}

} // namespace
} // namespace tarn::test
