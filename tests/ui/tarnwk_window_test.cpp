/*
 * Drives the main window through its controls and handlers and checks what reaches the widgets,
 * the job's conditions, the files on disk and the messages. A test usually writes condition files
 * and folders first and then calls start(), because the window reads them while starting. Changes
 * made afterwards go through the same signals or handlers a user would set off. Messages are
 * answered and recorded by the presenter, time comes from a clock the test sets, and file failures
 * are scripted through fs. A second fixture moves the process into a folder holding one file, to
 * show that a folder that cannot be used does not turn into the working folder.
 */
#include "window_fixture.h"

#include "ui/drive_list_widget.h"
#include "ui/folder_list_widget.h"
#include "ui/qt_path_text.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

namespace tarn::test {
namespace {

using ::testing::ElementsAre;

// Adds a ready-made condition file to the window fixture. Tests that need another content write
// their own with writeConditions.
class MainWindow : public WindowFixture {
protected:
    // A condition file over the test's master and backup folders.
    void writeDaily(const std::string& extra = "Timer=no")
    {
        // The options are chosen to differ from those of a first start, so a control that was not
        // set from the file shows up in a test. The extra line may itself contain "\r\n" and so
        // bring in several settings, as "Timer=yes\r\nOnce=yes" does.
        writeConditions("daily.twc", {"** File Mirroring Conditions **", "NomalMode=yes", "UpDate= 1 ",
                                      "TrashBox=no", "Size=yes", "MatchCase=yes", "Report=no",
                                      "ChildDir=no", "DriveA=" + master, "DriveB=" + backup, extra,
                                      "Time=14:20"});
    }
};

TEST_F(MainWindow, FirstStartShowsTheDefaults)
{
    start();
    EXPECT_EQ(window->windowTitle().toStdString(), "Tarnwick 32");
    EXPECT_TRUE(window->Option1[1]->isChecked());   // Back Up
    EXPECT_TRUE(window->Option2[0]->isChecked());
    EXPECT_TRUE(window->Option3[0]->isChecked());
    EXPECT_TRUE(window->Option5[0]->isChecked());
    EXPECT_FALSE(window->Check5->isChecked());
    EXPECT_FALSE(window->Check2->isChecked());
    EXPECT_TRUE(window->Command1->isEnabled());
    // The present time, moved down to its 5-minute step by the spin.
    EXPECT_EQ(window->Text4[0]->text().toStdString() + ":" + window->Text4[1]->text().toStdString(),
              "07:10");
    EXPECT_FALSE(window->Text1->text().isEmpty());
    // With no condition file the From text is filled from the picker, so the two agree from the
    // beginning.
    EXPECT_EQ(window->Text1->text().toStdString(), window->Dir1->path());
    EXPECT_EQ(window->Combo1->count(), 0);
    EXPECT_TRUE(presenter.messages.empty());
}

TEST_F(MainWindow, ACurrentConditionFileSetsEveryControl)
{
    // Mirroring, all files, no report and no subfolders are each the opposite of the first-start
    // state, so the checks below cannot pass on defaults.
    writeDaily();
    start();
    EXPECT_EQ(job.state.ConditionFileName, "daily.twc");
    EXPECT_EQ(window->Combo1->itemText(0).toStdString(), "daily.twc");
    EXPECT_EQ(window->Text1->text().toStdString(), master);
    EXPECT_EQ(window->Text2->text().toStdString(), backup);
    EXPECT_TRUE(window->Option1[0]->isChecked());
    EXPECT_TRUE(window->Option2[1]->isChecked());
    EXPECT_TRUE(window->Check3->isChecked());
    EXPECT_TRUE(window->Check1->isChecked());
    EXPECT_TRUE(window->Option3[1]->isChecked());
    EXPECT_TRUE(window->Option5[1]->isChecked());
    EXPECT_EQ(job.conditions.MirrorMode, JobMode::Mirroring);
    // The file has "UpDate= 1 " with blanks around the number; it is still read as 1 and selects
    // the second option.
    EXPECT_EQ(job.conditions.AllFiles, Selection::AllFiles);
    EXPECT_TRUE(job.conditions.CheckSize);
    EXPECT_FALSE(job.conditions.WriteReport);
    EXPECT_FALSE(job.conditions.ChildDir);
    EXPECT_TRUE(job.state.ConditionsLoaded);
}

TEST_F(MainWindow, OptionsAndChecksWriteTheirFields)
{
    start();
    // The option buttons are set to the one not chosen at first start, because Qt emits toggled
    // only when the state really changes and the fields are written from that signal.
    window->Option1[0]->setChecked(true);
    EXPECT_EQ(job.conditions.MirrorMode, JobMode::Mirroring);
    window->Option2[1]->setChecked(true);
    EXPECT_EQ(job.conditions.AllFiles, Selection::AllFiles);
    window->Option3[1]->setChecked(true);
    EXPECT_FALSE(job.conditions.WriteReport);
    window->Option5[1]->setChecked(true);
    EXPECT_FALSE(job.conditions.ChildDir);
    window->Check1->setChecked(true);
    window->Check3->setChecked(true);
    window->Check5->setChecked(true);
    EXPECT_TRUE(job.conditions.MatchCase);
    EXPECT_TRUE(job.conditions.CheckSize);
    EXPECT_TRUE(job.conditions.UseTrashBox);
    window->Option7[1]->setChecked(true);
    EXPECT_EQ(job.conditions.DateMode, Schedule::Interval);
}

TEST_F(MainWindow, AMissingFolderKeepsItsNameAndRefusesTheRunUntilChanged)
{
    writeConditions("daily.twc", {"DriveA=" + dir / "gone", "DriveB=" + backup, "Timer=no"});
    start();
    EXPECT_TRUE(job.state.ConditionPathMissing);
    // The picker shows a stand-in; the text, which a run takes, keeps the folder named.
    EXPECT_EQ(window->Text1->text().toStdString(), dir / "gone");
    EXPECT_NE(window->Dir1->path(), dir / "gone");
    // The single message is the refusal itself: the run stops before it asks for confirmation.
    window->Command1_Click();
    ASSERT_EQ(presenter.messages.size(), 1U);
    EXPECT_EQ(presenter.messages[0].text,
              "ｔｗｃファイルで指定したドライブまたはディレクトリが存在しません。バックアップを中止します。");
    // Any run is blocked by the flag, so naming an existing folder has to clear it; the change of
    // text alone does this, without a click in the picker.
    window->Text1->setText(QString::fromStdString(master));
    EXPECT_FALSE(job.state.ConditionPathMissing);
}

TEST_F(MainWindow, CopyRunsTheJobAfterTheConfirmation)
{
    writeDaily();
    writeFile(master + "/a.txt", "a");
    start();
    // The copy waits for this Ok. The recorded message below shows that the question was put once
    // and named both folders.
    presenter.answers = {MessageAnswer::Ok};
    window->Command1_Click();
    EXPECT_EQ(readFile(backup + "/a.txt"), "a");
    ASSERT_EQ(presenter.messages.size(), 1U);
    EXPECT_EQ(presenter.messages[0].text, "  Copy from   ' " + master + " '   to   ' " + backup + " '  ");
    // The window is usable again and the progress window is gone by the time the handler returns,
    // so a test can look at the result at once.
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(host.progressWindow(), nullptr);
}

TEST_F(MainWindow, SwapExchangesTheFolders)
{
    writeDaily();
    start();
    window->Command4_Click();
    EXPECT_EQ(window->Text1->text().toStdString(), backup);
    EXPECT_EQ(window->Text2->text().toStdString(), master);
    // The pickers move along with the texts, as both folders exist here. What happens when one
    // cannot be reached is tested further down.
    EXPECT_EQ(window->Dir1->path(), backup);
    EXPECT_EQ(window->Dir2->path(), master);
    window->Command4_Click();
    EXPECT_EQ(window->Text1->text().toStdString(), master);
    EXPECT_EQ(window->Text2->text().toStdString(), backup);
}

// The program started in a folder of the user's own, as from a terminal.
class StartedInAFolder : public MainWindow {
protected:
    // The working folder belongs to the whole process, so the old one is noted before the change.
    // The single file put in first is a marker: a run that took this folder by mistake would
    // remove it or add to it.
    StartedInAFolder()
    {
        writeTree(working, TreeFolder{{{"precious.txt", TreeFile{"p"}}}});
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(working);
    }
    // Runs before the base fixture is taken down, so the process has left the test's folders by
    // then, and later tests start from the folder they expect.
    ~StartedInAFolder() override { std::filesystem::current_path(m_previous); }

    std::string text(int picker) const
    {
        // Turns the text back into bytes with the window's own conversion, since toStdString would
        // not give back a name that is not UTF-8. Text that stands for no path becomes "<no
        // path>", which then fails the comparison.
        return textToPath((picker == 0 ? window->Text1 : window->Text2)->text()).value_or("<no path>");
    }
    void type(QLineEdit* box, const std::string& folder)
    {
        // Everything is selected first so that the first key replaces the old text. The keys
        // arrive one by one, so the window sees each beginning of the path on the way, among them
        // folders that do exist, such as "/".
        box->selectAll();
        QTest::keyClicks(box, QString::fromStdString(folder));
    }

    // Set before the constructor body runs, which fills this folder and enters it.
    std::string working = dir / "working";

private:
    std::filesystem::path m_previous;
};

TEST_F(StartedInAFolder, SwapExchangesTheTextsExactlyWhereverThePickersCanGo)
{
    // This folder exists while "missing\xE9" does not, so the last case has one side the picker
    // can reach and one it cannot.
    makeFolder(dir / "b\xE9");
    start();
    struct Case {
        const char* name;
        std::string from;
        std::string to;
    };
    for (const Case& c : {Case{"a From that does not exist", dir / "nothing here", backup},
                          Case{"both missing", dir / "gone", dir / "gone too"},
                          Case{"blanks and a separator", " " + master + "/ ", backup},
                          Case{"a relative folder", "../master", master},
                          Case{"a name that is not UTF-8", dir / "b\xE9", dir / "missing\xE9"}}) {
        window->Text1->setText(pathToText(c.from));
        window->Text2->setText(pathToText(c.to));
        window->Command4_Click();
        // The texts are compared whole: blanks, a trailing separator and "../master" must come
        // through the swap as typed, not as the picker would write them.
        EXPECT_EQ(text(0), c.to) << c.name;
        EXPECT_EQ(text(1), c.from) << c.name;
        // A second swap must restore the start, which shows that nothing was lost or tidied on the
        // first.
        window->Command4_Click();
        EXPECT_EQ(text(0), c.from) << c.name;
        EXPECT_EQ(text(1), c.to) << c.name;
    }
    // Each picker stays at the last folder it could reach.
    EXPECT_EQ(window->Dir1->path(), dir / "b\xE9");
    // In the last case the To folder is missing, so Dir2 stays put until the first swap gives it
    // the existing folder. The second swap hands it the missing one again, and it remains where it
    // was.
    EXPECT_EQ(window->Dir2->path(), dir / "b\xE9");
}

TEST_F(StartedInAFolder, ATypedFolderThatDoesNotExistNeverBecomesTheWorkingFolder)
{
    // The backup on a volume of its own, chosen in the drive list; the working folder on another.
    const std::string usb = dir / "usb";
    writeTree(dir / "stick", TreeFolder{{{"usb.txt", TreeFile{"u"}}}});
    makeFolder(usb);
    // A bind mount makes an ordinary folder a volume of its own that the drive list can offer. It
    // needs rights most test runs lack, so a failing command skips the test instead of failing it.
    if (std::system(("mount --bind '" + dir / "stick" + "' '" + usb + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot bind-mount a folder here (needs root)";
    // Takes the mount away on every way out, including a failed ASSERT, which returns early. It is
    // declared after the mount has succeeded, so a skipped test unmounts nothing. The lazy option
    // detaches the folder even if something still uses it.
    struct Unmount {
        std::string folder;
        ~Unmount() { (void)std::system(("umount -l '" + folder + "'").c_str()); }
    } unmount{usb};
    start();
    window->Option1[0]->setChecked(true);   // Mirroring
    // Choosing the drive puts its folder into the To box, which the next line makes sure of before
    // the test goes on.
    window->Drive2->setCurrentIndex(window->Drive2->findText(QString::fromStdString(usb)));
    ASSERT_EQ(text(1), usb);

    type(window->Text1, dir / "nothing here");
    // After the swap the missing folder is the target of a mirroring run, the case in which a
    // wrong folder would lose files.
    window->Command4_Click();
    EXPECT_EQ(text(0), usb);
    EXPECT_EQ(text(1), dir / "nothing here");
    // Two answers are ready so that a second question, should one follow the confirmation, is also
    // met with Ok and cannot be what stops the run.
    presenter.answers = {MessageAnswer::Ok, MessageAnswer::Ok};
    window->Command1_Click();
    // Mirroring removes files the source lacks, so had the run fallen back to the working folder,
    // precious.txt would be gone and usb.txt would be there.
    EXPECT_EQ(test::folderNames(working), std::vector<std::string>{"precious.txt"});
    ASSERT_FALSE(presenter.messages.empty());
    EXPECT_EQ(presenter.messages[0].text, "  Copy from   ' " + usb + " '   to   ' " + dir / "nothing here" + " '  ");
}

// A folder named in Latin-1 on an old disk: its name is no UTF-8.
TEST_F(StartedInAFolder, AFolderNameThatIsNoUtf8GoesIntoTheRunByteForByte)
{
    const std::string latin = dir / "backup\xE9";
    writeTree(latin, TreeFolder{{{"stale.txt", TreeFile{"s"}}}});
    writeFile(master + "/a.txt", "a");
    writeConditions("daily.twc", {"NomalMode=yes", "DriveA=" + master, "DriveB=" + latin, "Timer=no"});
    start();
    EXPECT_FALSE(job.state.ConditionPathMissing);
    EXPECT_EQ(text(1), latin);
    EXPECT_EQ(window->Dir2->path(), latin);
    presenter.answers = {MessageAnswer::Ok};
    window->Command1_Click();
    // The stale file is gone and a.txt has arrived, so the run both copied into and cleaned the
    // folder whose name holds the byte E9.
    EXPECT_EQ(test::folderNames(latin), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(test::folderNames(working), std::vector<std::string>{"precious.txt"});

    window->mnuSave_Click();
    // The saved line has the raw byte, not a replacement or a two-byte UTF-8 form, so the file
    // names the same folder when it is read again.
    EXPECT_THAT(readFile(app + "/daily.twc"), ::testing::HasSubstr("\r\nDriveB=" + latin + "\r\n"));

    // Edited by hand, the name keeps its byte.
    window->Text2->setFocus();
    // Moves the cursor to the end without selecting, so the typed "/sub" is added and the existing
    // name is not replaced.
    window->Text2->end(false);
    QTest::keyClicks(window->Text2, "/sub");
    EXPECT_EQ(text(1), latin + "/sub");
}

TEST_F(StartedInAFolder, AFolderNameThatIsNoUtf8IsPickedByteForByte)
{
    const std::string latin = dir / "backup\xE9";
    makeFolder(latin);
    start();
    // Looks the row up by its path at each call, because the list is filled anew when the picker
    // moves and old row numbers no longer hold. The comparison is on bytes, and a folder that is
    // not listed fails the test.
    const auto click = [this](const std::string& folder) {
        for (int row = 0; row < window->Dir2->count(); ++row) {
            if (window->Dir2->pathAt(row) == folder)
                return window->Dir_Click(1, row);
        }
        ADD_FAILURE() << folder << " is not in the list";
    };
    // The parent is picked first, as the wanted folder is listed among its subfolders.
    click(dir.path());
    click(latin);
    EXPECT_EQ(window->Dir2->path(), latin);
    EXPECT_EQ(text(1), latin);
    EXPECT_EQ(window->Text2->text(), pathToText(latin));
}

TEST_F(StartedInAFolder, AMissingFolderThatIsNoUtf8KeepsItsNameAndRunsNothing)
{
    const std::string missing = dir / "gone\xE9";
    writeConditions("daily.twc", {"NomalMode=yes", "DriveA=" + master, "DriveB=" + missing, "Timer=no"});
    // Started unattended with "/X", there is nobody to correct the folder, so the program ends
    // with status 2 and touches nothing, the working folder included.
    start("daily /X");
    EXPECT_EQ(text(1), missing);
    EXPECT_EQ(window->exitStatus(), 2);
    EXPECT_EQ(test::folderNames(working), std::vector<std::string>{"precious.txt"});
}

TEST_F(MainWindow, AFolderTextNoPathCanHoldRefusesTheRunAndTheSave)
{
    writeDaily();
    writeFile(master + "/a.txt", "a");
    start();
    // Kept to compare with at the end, since the refused save must leave the file byte for byte as
    // it was.
    const std::string saved = readFile(app + "/daily.twc");
    // A lone surrogate pasted from elsewhere: no bytes stand for it.
    window->Text2->setText(QString::fromStdString(backup) + QChar(char16_t{0xD83D}));
    // Copy, simulation and batch file each read the two boxes, so each has to refuse. The messages
    // are cleared on every round, so one refusal per action is counted.
    for (const auto action : {&TarnWk::Command1_Click, &TarnWk::Command3_Click, &TarnWk::mnuMakeBatFile_Click}) {
        presenter.messages.clear();
        (window.get()->*action)();
        ASSERT_EQ(presenter.messages.size(), 1U);
        EXPECT_EQ(presenter.messages[0].text,
                  "To のフォルダ名 ' " + backup + "<?> ' に、フォルダ名に使えない文字が含まれています。中止します。");
    }
    EXPECT_FALSE(entryExists(backup + "/a.txt"));
    // Making the batch file normally ends the program; a refusal must leave the window open so
    // that the name can be corrected.
    EXPECT_FALSE(window->unloaded());

    presenter.messages.clear();
    window->mnuSave_Click();
    ASSERT_EQ(presenter.messages.size(), 1U);
    // Saving gives the same reason but puts the file's path and the failure first. "<?>" marks the
    // place of the character that has no bytes.
    EXPECT_EQ(presenter.messages[0].text, app + "/daily.twc\nを保存できませんでした。\nTo のフォルダ名 ' " + backup
                                              + "<?> ' に、フォルダ名に使えない文字が含まれています。");
    EXPECT_EQ(readFile(app + "/daily.twc"), saved);
}

TEST_F(MainWindow, AClickOnASubfolderMovesIntoIt)
{
    makeFolder(master + "/sub");
    writeDaily();
    start();
    int row = -1;
    for (int i = 0; i < window->Dir1->count(); ++i) {
        if (window->Dir1->pathAt(i) == master + "/sub")
            row = i;
    }
    // The row stays -1 if the subfolder is not listed, and the test stops here instead of clicking
    // a row that does not exist.
    ASSERT_GE(row, 0);
    window->Dir_Click(0, row);
    EXPECT_EQ(window->Text1->text().toStdString(), master + "/sub");
}

TEST_F(MainWindow, TheSpinWrapsAndTheBoxesFollowIt)
{
    start();
    // The spin counts steps of five minutes from midnight: 0 is 00:00, one below wraps to 23:55,
    // and 288, which is 24 * 60 / 5, wraps to 00:00.
    window->VScroll2->setValue(0);
    window->VScroll2->setValue(-1);
    EXPECT_EQ(window->Text4[0]->text().toStdString() + ":" + window->Text4[1]->text().toStdString(), "23:55");
    EXPECT_EQ(job.conditions.Time, "23:55");
    window->VScroll2->setValue(288);
    EXPECT_EQ(window->Text4[0]->text().toStdString() + ":" + window->Text4[1]->text().toStdString(), "00:00");

    window->Text4[0]->setText(QStringLiteral("14"));
    window->Text4[1]->setText(QStringLiteral("23"));
    // Leaving the box moves 23 down to the step below it, 20, and the stored time follows. 14:23
    // thus becomes 14:20.
    window->Text4_LostFocus(1);
    EXPECT_EQ(window->Text4[1]->text().toStdString(), "20");
    EXPECT_EQ(job.conditions.Time, "14:20");
    // 75 is no minute, so the stored time keeps its last good value while the box still shows what
    // was typed.
    window->Text4[1]->setText(QStringLiteral("75"));
    EXPECT_EQ(job.conditions.Time, "14:20");
}

TEST_F(MainWindow, TheTimerRunsTheDailyJobAndOnceForAllEndsTheProgram)
{
    // Two settings go in through the one extra line; together they ask for a daily run that takes
    // place once.
    writeDaily("Timer=yes\r\nOnce=yes");
    writeFile(master + "/a.txt", "a");
    start();
    EXPECT_TRUE(window->Check2->isChecked());
    // While the timer is on, the copy button is disabled, and the label that says the timer is
    // working is shown.
    EXPECT_FALSE(window->Command1->isEnabled());
    EXPECT_TRUE(window->Timer1->isActive());
    // 58 seconds is just under a minute, so ticks that come on time cannot step over a whole
    // minute and miss the one that is due.
    EXPECT_EQ(window->Timer1->interval(), 58000);
    EXPECT_FALSE(window->Label8->isHidden());

    clock.set(1'700'025'590);   // 14:19:50
    // The handler is called directly, so the test does not wait for a real tick. Ten seconds
    // before 14:20 it must do nothing; forty seconds later, within that minute, it must run the
    // job.
    window->Timer1_Timer();
    EXPECT_FALSE(entryExists(backup + "/a.txt"));
    clock.set(1'700'025'630);   // 14:20:30
    window->Timer1_Timer();
    EXPECT_EQ(readFile(backup + "/a.txt"), "a");
    // Once=yes ends the program after the run.
    EXPECT_TRUE(window->unloaded());
    EXPECT_TRUE(presenter.messages.empty());   // a timer run is not confirmed
}

TEST_F(MainWindow, AMalformedConditionFileEndsTheProgram)
{
    writeConditions("bad.twc", {"NomalMode=yes", "", "Timer=no"});
    start();
    ASSERT_EQ(presenter.messages.size(), 1U);
    EXPECT_EQ(presenter.messages[0].text, "bad.twcの記述内容に誤りがあります。");
    EXPECT_EQ(presenter.messages[0].icon, MessageIcon::Critical);
    EXPECT_TRUE(window->unloaded());
    // The program ends with status 2 here too, although it was started without "/X".
    EXPECT_EQ(window->exitStatus(), 2);
}

TEST_F(MainWindow, AllFilesThatNoOptionCanShowEndsTheProgram)
{
    writeConditions("two.twc", {"UpDate=2", "DriveA=" + master, "DriveB=" + backup, "Timer=no"});
    start();
    ASSERT_FALSE(presenter.messages.empty());
    // The last message is the one looked at, and its code is left open, so the test depends
    // neither on earlier messages nor on the number.
    EXPECT_THAT(presenter.messages.back().text, ::testing::StartsWith("twc File Read Error (Error Code="));
    EXPECT_TRUE(window->unloaded());
}

TEST_F(MainWindow, PickingAnEntryAndLeavingTheListPutsItFirst)
{
    for (const char* name : {"a.twc", "b.twc", "c.twc"})
        writeConditions(name, {"DriveA=" + master, "DriveB=" + backup, "Timer=no"});
    // The list holds one name per line and closes with an empty line; its first name is the file
    // read at start.
    writeFile(app + "/TwcSet.txt", "a.twc\r\nb.twc\r\nc.twc\r\n\r\n");
    start();
    EXPECT_EQ(job.state.ConditionFileName, "a.twc");
    window->Combo1->setCurrentIndex(2);
    // setCurrentIndex does not emit the signal Qt sends for a user's choice, so the handler is
    // called as a pick would call it.
    window->Combo1_Click();
    EXPECT_EQ(job.state.ConditionFileName, "c.twc");
    // The pick loads the file at once, but the order is written when the list is left. c.twc moves
    // to the front, and a.twc and b.twc keep their order behind it.
    window->Combo1_LostFocus();
    EXPECT_EQ(readFile(app + "/TwcSet.txt"), "c.twc\r\na.twc\r\nb.twc\r\n\r\n");
    EXPECT_EQ(window->Combo1->itemText(0).toStdString(), "c.twc");
}

// A file with the timer on but without a Time line leaves the time the window shows.
TEST_F(MainWindow, PickingAFileWithoutATimeKeepsTheTimeShown)
{
    writeConditions("a.twc", {"DriveA=" + master, "DriveB=" + backup, "Timer=yes", "Time=06:35"});
    writeConditions("b.twc", {"DriveA=" + master, "DriveB=" + backup, "Timer=yes"});
    writeFile(app + "/TwcSet.txt", "a.twc\r\nb.twc\r\n\r\n");
    start();
    EXPECT_EQ(job.conditions.Time, "06:35");
    // a.twc has set 06:35 and b.twc turns the timer on without naming a time, so both the field
    // and the boxes must still say 06:35 after the pick.
    window->Combo1->setCurrentIndex(1);
    window->Combo1_Click();
    EXPECT_EQ(job.state.ConditionFileName, "b.twc");
    EXPECT_EQ(job.conditions.Time, "06:35");
    EXPECT_EQ(window->Text4[0]->text().toStdString() + ":" + window->Text4[1]->text().toStdString(),
              "06:35");
}

TEST_F(MainWindow, PickingAFileThatFailsToReadSaysSoOnceAndLeavesTheListAsItWas)
{
    writeConditions("a.twc", {"DriveA=" + master, "DriveB=" + backup, "Timer=no"});
    // Hour 25 stops the reading at the Time line, after the folders and the timer have been read.
    writeConditions("late.twc", {"DriveA=" + master, "DriveB=" + backup, "Timer=yes", "Time=25:00"});
    writeFile(app + "/TwcSet.txt", "a.twc\r\nlate.twc\r\n\r\n");
    start();
    window->show();
    window->activateWindow();
    window->Combo1->setFocus();
    QCoreApplication::processEvents();
    // The focus must really be on the list, or the message box below would have nothing to take it
    // from. In an editable combo box the line edit may be the widget that holds it.
    ASSERT_TRUE(window->Combo1->hasFocus() || window->Combo1->lineEdit()->hasFocus());

    // The message box takes the focus from the list while it is up, as a modal box does.
    QWidget box;
    // Handling events inside the callback delivers the loss of focus while the message is still
    // up. The window's handler for leaving the list so runs in the middle of the failed pick.
    presenter.whileShown = [&box] {
        box.show();
        box.activateWindow();
        box.setFocus();
        QCoreApplication::processEvents();
    };
    window->Combo1->setCurrentIndex(1);
    window->Combo1_Click();
    ASSERT_EQ(presenter.messages.size(), 1U);
    EXPECT_EQ(presenter.messages[0].text, "twc File Read Error (Error Code=13)");
    EXPECT_TRUE(window->unloaded());
    // Had leaving the list moved the picked file to the front, late.twc would be first and each
    // later start would fail on it.
    EXPECT_EQ(readFile(app + "/TwcSet.txt"), "a.twc\r\nlate.twc\r\n\r\n");

    // So the next start reads the file that was first, and the user is not locked out.
    presenter.whileShown = nullptr;
    presenter.messages.clear();
    // Starts a new window over the same folder, as the next launch of the program would.
    start();
    EXPECT_TRUE(presenter.messages.empty());
    EXPECT_EQ(job.state.ConditionFileName, "a.twc");
    EXPECT_FALSE(window->unloaded());
}

TEST_F(MainWindow, EveryCaptionStaysInsideTheWindowAndItsFrame)
{
    start();
    EXPECT_EQ(window->Combo1->currentText().toStdString(), "");   // no condition file yet
    // Turning the timer on is what makes the "Timer is working!!" label visible, and hidden
    // widgets could not be checked for their place.
    window->Check2->setChecked(true);
    window->showNormal();
    QCoreApplication::processEvents();
    const QWidget* form = window->centralWidget();
    // "Timer is working!!" whole, inside the window, over no other control.
    QLabel* working = window->Label8;
    ASSERT_TRUE(working->isVisible());
    EXPECT_GE(working->width(), working->sizeHint().width());
    EXPECT_TRUE(form->rect().contains(working->geometry())) << working->x() << "+" << working->width();
    // The casts bring the different control types to one pointer type, which a braced list in a
    // range loop needs.
    for (const QWidget* other : {static_cast<QWidget*>(window->Command1), static_cast<QWidget*>(window->Combo1),
                                 static_cast<QWidget*>(window->Check2), static_cast<QWidget*>(window->Frame7)})
        EXPECT_FALSE(working->geometry().intersects(other->geometry()));
    // "Use Trash Box" whole and inside the Mode frame.
    QCheckBox* trash = window->Check5;
    EXPECT_GE(trash->width(), trash->sizeHint().width());
    EXPECT_LT(trash->geometry().right(), window->Frame1->geometry().right());
    EXPECT_GE(trash->font().pointSizeF(), 7.5);
    // Both space labels by one rule: a readable face, within the room before the control beside.
    for (auto [usage, beside] : {std::pair{window->Label10, static_cast<QWidget*>(window->Label4)},
                                 std::pair{window->Label11, static_cast<QWidget*>(window->Command4)}}) {
        EXPECT_GE(usage->font().pointSizeF(), 7.5);
        EXPECT_LT(usage->geometry().right(), beside->x());
    }
}

TEST_F(MainWindow, SaveAsWritesIntoTheProgramFolderAndAFailureSaysSo)
{
    start();
    // The chooser answers with a folder other than the program's; just the file name is used, and
    // the file lands in the program folder.
    window->chooseFile = [this](const QString&, const QString&, const QString&, bool) {
        return QString::fromStdString(dir / "elsewhere/new.twc");
    };
    window->mnuSaveAs_Click();
    EXPECT_THAT(readFile(app + "/new.twc"), ::testing::StartsWith("** File Mirroring Conditions **\r\n"));
    EXPECT_EQ(window->Combo1->itemText(0).toStdString(), "new.twc");

    // From here on replacing the file fails as on a full disk.
    fs.failCall(FsOperation::ReplaceTextFile, app + "/new.twc", 0, errorFromErrno(ENOSPC));
    window->mnuSave_Click();
    ASSERT_FALSE(presenter.messages.empty());
    EXPECT_THAT(presenter.messages.back().text, ::testing::HasSubstr(app + "/new.twc"));
    // The earlier content is still whole after the failed save, so a failure does not leave a cut
    // file behind.
    EXPECT_THAT(readFile(app + "/new.twc"), ::testing::StartsWith("** File Mirroring Conditions **\r\n"));
}

TEST_F(MainWindow, AFolderWithALineEndOrNoneIsNotSaved)
{
    // A hand-edited file may carry a CR inside a folder; saving it would split the line.
    writeConditions("daily.twc", {"DriveA=" + master + "\rNomalMode=yes", "DriveB=" + backup, "Timer=no"});
    start();
    // Taken before the save, to show that the refusal comes before anything is written.
    const std::string before = readFile(app + "/daily.twc");
    window->mnuSave_Click();
    ASSERT_EQ(presenter.messages.size(), 1U);
    EXPECT_EQ(presenter.messages[0].text, app + "/daily.twc\nを保存できませんでした。\nFrom のフォルダ名に改行が含まれているため、ｔｗｃファイルに保存できません。");
    EXPECT_EQ(presenter.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(readFile(app + "/daily.twc"), before);

    // Saved as another file: nothing is written, and the window goes on with the current one.
    window->chooseFile = [this](const QString&, const QString&, const QString&, bool) {
        return QString::fromStdString(app + "/other.twc");
    };
    // Blanks alone count as no folder, so this save is refused for another reason than the first.
    window->Text1->setText(QStringLiteral("  "));
    // A choice made before the refused save must outlive it, so it is checked again at the end.
    window->Option1[0]->setChecked(true);
    window->mnuSaveAs_Click();
    ASSERT_EQ(presenter.messages.size(), 2U);
    EXPECT_EQ(presenter.messages[1].text, app + "/other.twc\nを保存できませんでした。\nFrom のフォルダが指定されていないため、ｔｗｃファイルに保存できません。");
    EXPECT_FALSE(entryExists(app + "/other.twc"));
    // The new name is taken over only with a file behind it: the current file and the one-entry
    // list stay as they were.
    EXPECT_EQ(job.state.ConditionFileName, "daily.twc");
    EXPECT_EQ(window->Combo1->count(), 1);
    EXPECT_EQ(job.conditions.MirrorMode, JobMode::Mirroring);
}

TEST_F(MainWindow, MinimisedTheCaptionIsTheConditionFile)
{
    writeDaily();
    start();
    window->show();
    window->showMinimized();
    // The change of window state arrives as an event, and the title follows it, so events are
    // handled before the title is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->windowTitle().toStdString(), "daily.twc");
    window->showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->windowTitle().toStdString(), "Tarnwick 32");
}

TEST_F(MainWindow, SettingsThatAreNoNumbersGiveTheDefaultPlace)
{
    settings.values["MainForm/Top"] = "top";
    settings.values["MainForm/Left"] = "";
    settings.values["Editor/ReportSize"] = "big";
    start();
    // Text that is no number is passed over and the limit keeps its default of 512, without a
    // message.
    EXPECT_FLOAT_EQ(program.ReportSizeLimitKB, 512.0F);
    EXPECT_GE(window->pos().x(), 0);
}

TEST_F(MainWindow, AboutShowsTheVersion)
{
    start();
    window->mnuAbout_Click();
    ASSERT_EQ(presenter.messages.size(), 1U);
    EXPECT_EQ(presenter.messages[0].text, "Tarnwick 32  Ver.2.60");
    EXPECT_EQ(presenter.messages[0].icon, MessageIcon::Question);
}

TEST_F(MainWindow, ACommandLineFileThatIsMissingRunsNothingUnattended)
{
    writeDaily();
    writeFile(master + "/a.txt", "a");
    // The name is misspelt on purpose. daily.twc exists and has a file to copy, so falling back to
    // it would show up in the backup folder.
    start("dialy /X");
    EXPECT_TRUE(window->unloaded());
    EXPECT_EQ(window->exitStatus(), 2);
    EXPECT_FALSE(entryExists(backup + "/a.txt"));
    ASSERT_EQ(presenter.messages.size(), 1U);
    EXPECT_THAT(presenter.messages[0].text, ::testing::HasSubstr("dialy.twc"));
}

TEST_F(MainWindow, ACommandLineFileRunsAtStartUpAndXEndsTheProgram)
{
    writeDaily();
    writeFile(master + "/a.txt", "a");
    // The switch is given in lower case here and in upper case elsewhere; both are accepted.
    start("daily /x");
    EXPECT_EQ(readFile(backup + "/a.txt"), "a");
    EXPECT_TRUE(window->unloaded());
    EXPECT_EQ(window->exitStatus(), 0);
    // A run from the command line asks for no confirmation, and its success gives status 0 where
    // the refused ones give 2.
    EXPECT_TRUE(presenter.messages.empty());
}

TEST_F(MainWindow, UnattendedAQuestionTakesItsSafeAnswer)
{
    writeDaily();
    writeFile(master + "/a.txt", "more than the backup holds");
    // No free space can be read: the survey asks whether to go on, and nobody is there.
    fs.failCall(FsOperation::DriveSpace, "", 0, errorFromCode(ErrorNotReady));
    start("daily /X");
    ASSERT_EQ(presenter.messages.size(), 1U);
    // The question offers Ok and Cancel and is answered without a user. Nothing is copied and the
    // status is 2, so the answer taken is the one that stops the run.
    EXPECT_EQ(presenter.messages[0].buttons, MessageButtons::OkCancel);
    EXPECT_FALSE(entryExists(backup + "/a.txt"));
    EXPECT_TRUE(window->unloaded());
    EXPECT_EQ(window->exitStatus(), 2);
}

TEST_F(MainWindow, AProgramFolderThatCannotBeWrittenOrIsMissingStillStarts)
{
    writeDaily();
    // Writing into the program folder fails as on a read-only disk, while daily.twc can still be
    // read and must be loaded.
    fs.failCall(FsOperation::ReplaceTextFile, app, 0, errorFromErrno(EROFS));
    start();
    EXPECT_FALSE(window->unloaded());
    EXPECT_EQ(job.state.ConditionFileName, "daily.twc");
    EXPECT_EQ(window->Text1->text().toStdString(), master);

    // The first window goes before the folder is changed under it. The file name is cleared as
    // well, so that the second start cannot lean on what the first one found.
    window.reset();
    program.AppFolder = dir / "no such folder";
    job.state.ConditionFileName.clear();
    start();
    EXPECT_FALSE(window->unloaded());
    EXPECT_EQ(window->Combo1->count(), 0);
    EXPECT_TRUE(presenter.messages.empty());
}

} // namespace
} // namespace tarn::test
