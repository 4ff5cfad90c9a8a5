/*
 * Drives the main window through its widgets and handlers, with the clock, settings, message boxes
 * and failing file calls under the test's control. A test writes its files or settings first and
 * then calls start(), which brings up the window, loads a condition file and runs the job if the
 * command line names one. After that it changes a widget or calls a handler directly, and reads
 * the outcome from the widgets, the shared job, presenter.messages and the backup folder. Where
 * the program ends, unloaded() and exitStatus() tell how.
 */
#include "window_fixture.h"

#include "app/folder_list_widget.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include <gmock/gmock.h>

namespace tarn::test {
namespace {

using ::testing::ElementsAre;

class MainWindow : public WindowFixture {
protected:
    // A condition file over the test's master and backup folders.
    void writeDaily(const std::string& extra = "Timer=no")
    {
        // Mode, UpDate, Report and ChildDir are set against the first-start defaults, so a control
        // that was not loaded shows up as a failure. The key NomalMode must keep this spelling to
        // be recognised. extra may hold several lines joined by \r\n.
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
    EXPECT_EQ(window->Text1->text(), window->Dir1->path());
    EXPECT_EQ(window->Combo1->count(), 0);
    EXPECT_TRUE(presenter.messages.empty());
}

TEST_F(MainWindow, ACurrentConditionFileSetsEveryControl)
{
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
    // A set mode is stored as -1, while AllFiles holds 1, so comparing this field with 1 or true
    // would miss it.
    EXPECT_EQ(job.conditions.MirrorMode, -1);
    EXPECT_EQ(job.conditions.AllFiles, 1);
    EXPECT_NE(job.conditions.CheckSize, 0);
    EXPECT_EQ(job.conditions.WriteReport, 0);
    EXPECT_EQ(job.conditions.ChildDir, 0);
    EXPECT_EQ(job.state.ConditionsLoaded, -1);
}

TEST_F(MainWindow, OptionsAndChecksWriteTheirFields)
{
    start();
    // setChecked() emits toggled() but not clicked(), and only on a real change. The fields
    // therefore have to follow the state of the button, and the four option calls each move away
    // from a default.
    window->Option1[0]->setChecked(true);
    EXPECT_EQ(job.conditions.MirrorMode, -1);
    window->Option2[1]->setChecked(true);
    EXPECT_EQ(job.conditions.AllFiles, 1);
    window->Option3[1]->setChecked(true);
    EXPECT_EQ(job.conditions.WriteReport, 0);
    window->Option5[1]->setChecked(true);
    EXPECT_EQ(job.conditions.ChildDir, 0);
    window->Check1->setChecked(true);
    window->Check3->setChecked(true);
    window->Check5->setChecked(true);
    EXPECT_EQ(job.conditions.MatchCase, 1);
    EXPECT_EQ(job.conditions.CheckSize, 1);
    EXPECT_EQ(job.conditions.UseTrashBox, 1);
    window->Option7[1]->setChecked(true);
    EXPECT_EQ(job.conditions.DateMode, 1);
}

TEST_F(MainWindow, AMissingFolderIsReplacedAndRefusesTheRunUntilChanged)
{
    writeConditions("daily.twc", {"DriveA=" + dir / "gone", "DriveB=" + backup, "Timer=no"});
    start();
    EXPECT_EQ(job.state.ConditionPathMissing, -1);
    EXPECT_NE(window->Text1->text().toStdString(), dir / "gone");
    // The box now shows a replacement folder, and mirroring from it could copy the wrong tree, so
    // the click is refused with one message and no confirmation.
    window->Command1_Click();
    ASSERT_EQ(presenter.messages.size(), 1U);
    EXPECT_EQ(presenter.messages[0].text,
              "ｔｗｃファイルで指定したドライブまたはディレクトリが存在しません。バックアップを中止します。");
    // The flag outlives the load's own write to Text1 but not a later setText(), so the load has
    // to leave it set once the box is filled.
    window->Text1->setText(QString::fromStdString(master));
    EXPECT_EQ(job.state.ConditionPathMissing, 0);
}

TEST_F(MainWindow, CopyRunsTheJobAfterTheConfirmation)
{
    writeDaily();
    writeFile(master + "/a.txt", "a");
    start();
    // Queued before the click, because the handler asks its question and runs the job before it
    // returns.
    presenter.answers = {MessageAnswer::Ok};
    window->Command1_Click();
    EXPECT_EQ(readFile(backup + "/a.txt"), "a");
    ASSERT_EQ(presenter.messages.size(), 1U);
    EXPECT_EQ(presenter.messages[0].text, "  Copy from   ' " + master + " '   to   ' " + backup + " '  ");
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
    window->Command4_Click();
    EXPECT_EQ(window->Text1->text().toStdString(), master);
}

TEST_F(MainWindow, AClickOnASubfolderMovesIntoIt)
{
    makeFolder(master + "/sub");
    writeDaily();
    start();
    int row = -1;
    // The row is looked up by path, since the list may hold other entries besides this subfolder.
    for (int i = 0; i < window->Dir1->count(); ++i) {
        if (window->Dir1->pathAt(i).toStdString() == master + "/sub")
            row = i;
    }
    ASSERT_GE(row, 0);
    window->Dir_Click(0, row);
    EXPECT_EQ(window->Text1->text().toStdString(), master + "/sub");
}

TEST_F(MainWindow, TheSpinWrapsAndTheBoxesFollowIt)
{
    start();
    window->VScroll2->setValue(0);
    // QScrollBar clamps setValue() to its range, so the range must reach one step beyond 0 and 287
    // for the wrap to happen at all. Here -1 becomes 287, which shows as 23:55.
    window->VScroll2->setValue(-1);
    EXPECT_EQ(window->Text4[0]->text().toStdString() + ":" + window->Text4[1]->text().toStdString(), "23:55");
    EXPECT_EQ(job.conditions.Time, "23:55");
    window->VScroll2->setValue(288);
    EXPECT_EQ(window->Text4[0]->text().toStdString() + ":" + window->Text4[1]->text().toStdString(), "00:00");

    window->Text4[0]->setText(QStringLiteral("14"));
    window->Text4[1]->setText(QStringLiteral("23"));
    // setText() moves no focus, so the handler is called by hand; 1 is the minute box. 14 and 23
    // give spin value 172, which writes 20 into it.
    window->Text4_LostFocus(1);
    EXPECT_EQ(window->Text4[1]->text().toStdString(), "20");
    EXPECT_EQ(job.conditions.Time, "14:20");
    // The box has not been left yet, so 75 must not reach the stored time.
    window->Text4[1]->setText(QStringLiteral("75"));
    EXPECT_EQ(job.conditions.Time, "14:20");
}

TEST_F(MainWindow, TheTimerRunsTheDailyJobAndOnceForAllEndsTheProgram)
{
    writeDaily("Timer=yes\r\nOnce=yes");
    writeFile(master + "/a.txt", "a");
    start();
    EXPECT_TRUE(window->Check2->isChecked());
    EXPECT_FALSE(window->Command1->isEnabled());
    EXPECT_TRUE(window->Timer1->isActive());
    // 58 seconds is shorter than the minute in which a daily run is due, so punctual ticks cannot
    // step over 14:20; at 60 seconds a slight delay could.
    EXPECT_EQ(window->Timer1->interval(), 58000);
    EXPECT_FALSE(window->Label8->isHidden());

    clock.set(1'700'025'590);   // 14:19:50
    window->Timer1_Timer();
    EXPECT_FALSE(entryExists(backup + "/a.txt"));
    clock.set(1'700'025'630);   // 14:20:30
    window->Timer1_Timer();
    EXPECT_EQ(readFile(backup + "/a.txt"), "a");
    // Follows from the Once=yes line: after its one run the window closes itself.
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
    EXPECT_EQ(window->exitStatus(), 2);
}

TEST_F(MainWindow, AllFilesThatNoOptionCanShowEndsTheProgram)
{
    // UpDate selects the Option2 button by index, and 2 has no button to check.
    writeConditions("two.twc", {"UpDate=2", "DriveA=" + master, "DriveB=" + backup, "Timer=no"});
    start();
    ASSERT_FALSE(presenter.messages.empty());
    EXPECT_THAT(presenter.messages.back().text, ::testing::StartsWith("twc File Read Error (Error Code="));
    EXPECT_TRUE(window->unloaded());
}

TEST_F(MainWindow, PickingAnEntryAndLeavingTheListPutsItFirst)
{
    for (const char* name : {"a.twc", "b.twc", "c.twc"})
        writeConditions(name, {"DriveA=" + master, "DriveB=" + backup, "Timer=no"});
    // The list file sets the order of Combo1 and ends with an empty line, which the rewritten file
    // must have as well.
    writeFile(app + "/TwcSet.txt", "a.twc\r\nb.twc\r\nc.twc\r\n\r\n");
    start();
    EXPECT_EQ(job.state.ConditionFileName, "a.twc");
    window->Combo1->setCurrentIndex(2);
    window->Combo1_Click();
    EXPECT_EQ(job.state.ConditionFileName, "c.twc");
    // Once the list has been left, the picked entry stands first and the others keep their order:
    // a, b, c becomes c, a, b.
    window->Combo1_LostFocus();
    EXPECT_EQ(readFile(app + "/TwcSet.txt"), "c.twc\r\na.twc\r\nb.twc\r\n\r\n");
    EXPECT_EQ(window->Combo1->itemText(0).toStdString(), "c.twc");
}

TEST_F(MainWindow, SaveAsWritesIntoTheProgramFolderAndAFailureSaysSo)
{
    start();
    // Stands in for the file dialog. Only the name new.twc is taken from the answer; the folder is
    // dropped in favour of the program folder.
    window->chooseFile = [this](const QString&, const QString&, const QString&, bool) {
        return QString::fromStdString(dir / "elsewhere/new.twc");
    };
    window->mnuSaveAs_Click();
    EXPECT_THAT(readFile(app + "/new.twc"), ::testing::StartsWith("** File Mirroring Conditions **\r\n"));
    EXPECT_EQ(window->Combo1->itemText(0).toStdString(), "new.twc");

    // Set after the first save has gone through, so there is an older file to keep. The failed
    // save must name the path and leave a file that still begins with the header.
    fs.failCall(FsOperation::ReplaceTextFile, app + "/new.twc", 0, errorFromErrno(ENOSPC));
    window->mnuSave_Click();
    ASSERT_FALSE(presenter.messages.empty());
    EXPECT_THAT(presenter.messages.back().text, ::testing::HasSubstr(app + "/new.twc"));
    EXPECT_THAT(readFile(app + "/new.twc"), ::testing::StartsWith("** File Mirroring Conditions **\r\n"));
}

TEST_F(MainWindow, MinimisedTheCaptionIsTheConditionFile)
{
    writeDaily();
    start();
    window->show();
    window->showMinimized();
    // The change of window state is handled as an event, so the caption is read only after the
    // queue has run.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->windowTitle().toStdString(), "daily.twc");
    window->showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->windowTitle().toStdString(), "Tarnwick 32");
}

TEST_F(MainWindow, SettingsThatAreNoNumbersGiveTheDefaultPlace)
{
    // Set before start(), which reads them. Text that is no number has to fall back to a default,
    // 512 KB for the report size, instead of counting as 0.
    settings.values["MainForm/Top"] = "top";
    settings.values["MainForm/Left"] = "";
    settings.values["Editor/ReportSize"] = "big";
    start();
    EXPECT_FLOAT_EQ(job.state.ReportSizeLimitKB, 512.0F);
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
    // The name differs from the existing daily.twc, which must not be run in its place. The
    // message shows that the extension is added to the bare name.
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
    // The lower-case switch counts like /X. start() itself runs the job, without the confirmation
    // that a click on Command1 asks for.
    start("daily /x");
    EXPECT_EQ(readFile(backup + "/a.txt"), "a");
    EXPECT_TRUE(window->unloaded());
    EXPECT_EQ(window->exitStatus(), 0);
    EXPECT_TRUE(presenter.messages.empty());
}

TEST_F(MainWindow, UnattendedAQuestionTakesItsSafeAnswer)
{
    writeDaily();
    writeFile(master + "/a.txt", "more than the backup holds");
    // No free space can be read: the survey asks whether to go on, and nobody is there.
    fs.failCall(FsOperation::DriveSpace, "", 0, errorFromCode(ErrorNotReady));
    // No answer is queued: unattended, the OkCancel question counts as cancelled, so nothing is
    // copied and the status is 2, though the message is still recorded.
    start("daily /X");
    ASSERT_EQ(presenter.messages.size(), 1U);
    EXPECT_EQ(presenter.messages[0].buttons, MessageButtons::OkCancel);
    EXPECT_FALSE(entryExists(backup + "/a.txt"));
    EXPECT_TRUE(window->unloaded());
    EXPECT_EQ(window->exitStatus(), 2);
}

TEST_F(MainWindow, AProgramFolderThatCannotBeWrittenOrIsMissingStillStarts)
{
    writeDaily();
    // Reading still works; only replacing text in the program folder fails, and that must neither
    // stop the start nor bring up a message.
    fs.failCall(FsOperation::ReplaceTextFile, app, 0, errorFromErrno(EROFS));
    start();
    EXPECT_FALSE(window->unloaded());
    EXPECT_EQ(job.state.ConditionFileName, "daily.twc");
    EXPECT_EQ(window->Text1->text().toStdString(), master);

    // The first window goes before the second start(). The job outlives both, so its file name is
    // cleared below, or daily.twc would be carried over.
    window.reset();
    job.state.AppFolder = dir / "no such folder";
    job.state.ConditionFileName.clear();
    start();
    EXPECT_FALSE(window->unloaded());
    EXPECT_EQ(window->Combo1->count(), 0);
    EXPECT_TRUE(presenter.messages.empty());
}

} // namespace
} // namespace tarn::test
