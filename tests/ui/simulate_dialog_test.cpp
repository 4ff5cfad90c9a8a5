// The Simulate dialog offscreen, and "Simulation" on the main window.
#include "ui/window_fixture.h"

#include "support/scoped_env.h"
#include "ui/simulate_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gmock/gmock.h>

namespace tarn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each list of seven strings or flags below follows this order: the five Check2 boxes by index,
// then Check1[0], the backup-side box, then Check1[1], the all-files box. In {"0", "1", "0", "1",
// "0", "0", "1"} the last "1" is therefore the all-files box. Changing the order here means
// changing each such list and checked() with it.
const std::vector<std::string> kKeys = {"Check20", "Check21", "Check22", "Check23",
                                        "Check24", "Check10", "Check11"};

// Opens the dialog by itself, without the main window. A test puts values into the settings with
// store() before open(), then presses buttons by calling their handlers, and reads the outcome
// from the settings through stored(), from program and from the dialog's own widgets.
class SimulateDialog : public WindowFixture {
protected:
    std::unique_ptr<Simulate> open()
    {
        return std::make_unique<Simulate>(program, settings, [this](const QString& title, const QString& start,
                                                                const QString& filter, bool save) {
            chooserCalls.push_back({title.toStdString(), start.toStdString(), filter.toStdString(), save});
            return chooserAnswer;
        });
    }
    void store(const std::vector<std::string>& values)
    {
        // The loop runs over the keys, not over the values, so a caller has to pass at least seven
        // strings; a shorter list would be read past its end.
        for (std::size_t i = 0; i < kKeys.size(); ++i)
            settings.values["Simulation/" + kKeys[i]] = values[i];
    }
    [[nodiscard]] std::vector<std::string> stored() const
    {
        std::vector<std::string> values;
        for (const std::string& key : kKeys) {
            const auto found = settings.values.find("Simulation/" + key);
            // A key that was not written shows up as "(none)", which keeps it apart from a key
            // written as "0".
            values.push_back(found == settings.values.end() ? "(none)" : found->second);
        }
        return values;
    }
    static std::vector<bool> checked(const Simulate& dialog)
    {
        std::vector<bool> values;
        // The five come before the two so that the flags line up with kKeys and can be compared
        // position by position with what store() was given.
        for (const QCheckBox* box : dialog.Check2)
            values.push_back(box->isChecked());
        for (const QCheckBox* box : dialog.Check1)
            values.push_back(box->isChecked());
        return values;
    }
    // Reports the five Check2 boxes alone, as these are the ones the all-files box greys and
    // frees.
    static std::vector<bool> enabled(const Simulate& dialog)
    {
        std::vector<bool> values;
        for (const QCheckBox* box : dialog.Check2)
            values.push_back(box->isEnabled());
        return values;
    }

    struct ChooserCall {
        std::string title;
        std::string start;
        std::string filter;
        bool save;
    };
    std::vector<ChooserCall> chooserCalls;
    // Starts as a null QString, which the dialog takes as Cancel.
    QString chooserAnswer;
};

TEST_F(SimulateDialog, FirstOpeningHasEveryBoxCheckedAndTheDefaultListing)
{
    // Set before opening to prove that the path shown at 'Text1' comes from the program folder and
    // not from the file of an earlier run.
    program.SimulationFile = "/somewhere/earlier.csv"; // not remembered
    const auto dialog = open();
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Simulation");
    EXPECT_EQ(dialog->Text1->text().toStdString(), app + "/simulate.csv");
    EXPECT_THAT(checked(*dialog), ElementsAre(true, true, true, true, true, true, true));
    // "すべてのファイル" is checked, so the five are greyed.
    EXPECT_THAT(enabled(*dialog), ElementsAre(false, false, false, false, false));
    EXPECT_EQ(dialog->Frame1->title().toStdString(), "Backup Directory List");
    EXPECT_EQ(dialog->Frame2->title().toStdString(), "Source Directory List");
    EXPECT_EQ(dialog->Check1[1]->text().toStdString(), "すべてのファイル");
    EXPECT_EQ(dialog->Check2[2]->text().toStdString(), "日付が同じでサイズが違うファイル");
    EXPECT_EQ(dialog->Check1[0]->text().toStdString(), "バックアップ側にのみ存在するファイル");
}

TEST_F(SimulateDialog, StoredAllFilesGreysTheFiveButShowsTheirStoredValues)
{
    // The seventh value is "1", so the five are greyed, yet only the second and fourth are ticked.
    // Loading greys without ticking, unlike a click on the all-files box, which does both.
    store({"0", "1", "0", "1", "0", "0", "1"});
    const auto dialog = open();
    EXPECT_THAT(checked(*dialog), ElementsAre(false, true, false, true, false, false, true));
    EXPECT_THAT(enabled(*dialog), ElementsAre(false, false, false, false, false));
}

TEST_F(SimulateDialog, StoredValuesThatAreNotZeroOrOne)
{
    // Written only as "0" or "1"; a hand-edited number other than 0 counts as checked, and text
    // that is no number keeps the designed state, checked.
    store({"00", "2", "x", "", " 0", "-1", "0"});
    const auto dialog = open();
    // "00" reads as zero and unchecks, "2" and "-1" are numbers other than zero and check. " 0"
    // with its leading blank comes out checked, just as "x" does, so a blank is not skipped before
    // the digit.
    EXPECT_THAT(checked(*dialog), ElementsAre(false, true, true, true, true, true, false));
    // The last stored value is "0", so the all-files box is off and the five stay free.
    EXPECT_THAT(enabled(*dialog), ElementsAre(true, true, true, true, true));
}

TEST_F(SimulateDialog, AllFilesChecksAndGreysTheFiveAndUncheckingFreesThemStillChecked)
{
    store({"0", "0", "1", "0", "0", "1", "0"});
    const auto dialog = open();
    EXPECT_THAT(enabled(*dialog), ElementsAre(true, true, true, true, true));
    // Of the five, just the third is ticked before this line. setChecked emits the toggle signal
    // as a click would, which is what makes the dialog tick and grey the others.
    dialog->Check1[1]->setChecked(true);
    EXPECT_THAT(checked(*dialog), ElementsAre(true, true, true, true, true, true, true));
    EXPECT_THAT(enabled(*dialog), ElementsAre(false, false, false, false, false));
    dialog->Check1[1]->setChecked(false);
    // Freeing the five does not bring back the earlier choice: the first, second, fourth and fifth
    // were unticked at opening and are ticked now.
    EXPECT_THAT(checked(*dialog), ElementsAre(true, true, true, true, true, true, false));
    EXPECT_THAT(enabled(*dialog), ElementsAre(true, true, true, true, true));
    // The backup-side box changes nothing else.
    dialog->Check1[0]->setChecked(false);
    EXPECT_THAT(checked(*dialog), ElementsAre(true, true, true, true, true, false, false));
}

TEST_F(SimulateDialog, StartSavesTheBoxesAndChoosesTheirClasses)
{
    store({"1", "0", "1", "0", "1", "1", "0"});
    const auto dialog = open();
    dialog->Text1->setText(QStringLiteral("  /tmp/my list.csv"));
    dialog->Command2_Click();
    EXPECT_THAT(stored(), ElementsAre("1", "0", "1", "0", "1", "1", "0"));
    // Three of the five boxes are ticked, at indexes 0, 2 and 4, and give three classes; the
    // backup-side box adds BackupOnly. A box that is off adds nothing.
    EXPECT_EQ(program.SimulationClasses,
              SimulationClassSet::of({SimulationClass::Newer, SimulationClass::SizeDiffers,
                                      SimulationClass::Same, SimulationClass::BackupOnly}));
    // The two leading blanks survive: the dialog hands the text on unchanged, and trimming is not
    // its task.
    EXPECT_EQ(program.SimulationFile, "  /tmp/my list.csv"); // as typed
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_THAT(presenter.messages, IsEmpty());
}

TEST_F(SimulateDialog, OnlyBackupOnlyChosen)
{
    // The backup-side box alone is enough of a choice for Start to go through, with none of the
    // five ticked.
    store({"0", "0", "0", "0", "0", "1", "0"});
    const auto dialog = open();
    dialog->Command2_Click();
    EXPECT_EQ(program.SimulationClasses, SimulationClassSet::of({SimulationClass::BackupOnly}));
}

TEST_F(SimulateDialog, NothingChosenSaysSoWithTheKeysAlreadySaved)
{
    // The all-files box is stored as "0" so that the five can be unticked below without being
    // greyed.
    store({"1", "1", "1", "1", "1", "1", "0"});
    const auto dialog = open();
    dialog->show();
    for (QCheckBox* box : dialog->Check2)
        box->setChecked(false);
    dialog->Check1[0]->setChecked(false);
    dialog->Command2_Click();
    // All seven keys read "0", although six were "1" before the click. The save comes before the
    // test for an empty choice, so the next opening would show these unticked boxes.
    EXPECT_THAT(stored(), ElementsAre("0", "0", "0", "0", "0", "0", "0"));
    ASSERT_EQ(presenter.messages.size(), 1U);
    EXPECT_EQ(presenter.messages[0].text, "ファイル出力条件を選択して下さい。");
    EXPECT_EQ(presenter.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(presenter.messages[0].buttons, MessageButtons::Ok);
    EXPECT_TRUE(program.SimulationClasses.empty());
    EXPECT_TRUE(dialog->isVisible());   // the dialog stays open
}

TEST_F(SimulateDialog, CancelAndClosingLeaveNoClassChosen)
{
    for (const bool byTitleBar : {false, true}) {
        const auto dialog = open();
        dialog->show();
        // Filled in on each round, so that an empty set afterwards can come only from the dialog's
        // being dismissed. The main window relies on that empty set to know that no run is wanted.
        program.SimulationClasses = SimulationClassSet::all();
        if (byTitleBar)
            dialog->close();
        else
            dialog->Command3_Click();
        EXPECT_TRUE(program.SimulationClasses.empty());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(dialog->isVisible());
    }
    // Both ways out leave the settings without a single key, since the boxes are saved by Start
    // alone.
    EXPECT_THAT(settings.values, IsEmpty());   // nothing saved
}

TEST_F(SimulateDialog, BrowseOffersCsvFilesAndTakesTheChoice)
{
    const auto dialog = open();
    dialog->Text1->setText(QStringLiteral("/data/typed.csv"));
    // A null answer must leave the typed path in place rather than blank the box.
    chooserAnswer = QString();   // Cancel
    dialog->Command1_Click();
    EXPECT_EQ(dialog->Text1->text().toStdString(), "/data/typed.csv");
    chooserAnswer = QStringLiteral("/data/chosen.csv");
    dialog->Command1_Click();
    EXPECT_EQ(dialog->Text1->text().toStdString(), "/data/chosen.csv");
    ASSERT_EQ(chooserCalls.size(), 2U);
    EXPECT_EQ(chooserCalls[0].title, "ファイルを選択");
    // The chooser opens at whatever the box holds when the button is pressed, here the typed path
    // and not the default listing.
    EXPECT_EQ(chooserCalls[0].start, "/data/typed.csv");
    EXPECT_EQ(chooserCalls[0].filter, "CSV File(*.csv);;All Files(*)");
    EXPECT_TRUE(chooserCalls[0].save);
}

TEST_F(SimulateDialog, NoCaptionIsCut)
{
    const auto dialog = open();
    // Sizes and fonts are settled only once the dialog has been shown and its pending events
    // handled, so measuring comes after both.
    dialog->show();
    QApplication::processEvents();
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // Names the caption in a failure message, as the checks run in a loop and would
            // otherwise not tell which button was too narrow.
            SCOPED_TRACE(button->text().toStdString());
            // A push button's hint has a minimum width of the style's; its text is what counts.
            const int needed = qobject_cast<QPushButton*>(button) != nullptr
                                   ? button->fontMetrics().horizontalAdvance(button->text()) + 8
                                   : button->sizeHint().width();
            EXPECT_GE(button->width(), needed);
        }
    }
    for (QLabel* label : {dialog->Label1, dialog->Label2, dialog->Label3}) {
        SCOPED_TRACE(label->text().toStdString());
        // The height of a wrapped label depends on its width, so it is asked for at the width the
        // label really has; a label on one line is measured by its hint.
        const int needed = label->wordWrap() ? label->heightForWidth(label->width())
                                             : label->sizeHint().height();
        EXPECT_GE(label->height(), needed);
        EXPECT_LE(label->geometry().right(), dialog->width());
    }
}

// ---- "Simulation" on the main window ----------------------------------------------------------

class SimulationButton : public WindowFixture {
protected:
    // Builds a case with one file on each side that the other lacks, so that one run yields a row
    // for the master side and a row for the backup side. The launcher is put in place before
    // start(), and no real program is opened.
    SimulationButton()
    {
        writeTree(master, TreeFolder{{{"new.txt", TreeFile{"n"}}}});
        writeTree(backup, TreeFolder{{{"old.txt", TreeFile{"o"}}}});
        host.launcher = [this](const std::string& launched, const std::vector<std::string>& arguments,
                               const std::string&) {
            launches.push_back(launched);
            for (const std::string& argument : arguments)
                launches.push_back(argument);
            // Read at each call, so a test may set launchSucceeds after the window has started.
            return launchSucceeds;
        };
        start();
        // The texts as a user may type them: blanks around, a trailing separator.
        window->Text1->setText(QString::fromStdString("  " + master + "/ "));
        window->Text2->setText(QString::fromStdString(backup));
    }
    // Holds the program followed by its arguments in one flat list, so one opening of the listing
    // gives two entries.
    std::vector<std::string> launches;
    bool launchSucceeds = true;
};

TEST_F(SimulationButton, RunsTheChosenSimulationAndOpensTheListing)
{
    bool inProgressDuringDialog = false;
    // Takes the place of the modal display: the handler gets the ready dialog, and Command2_Click
    // answers it as Start would, with the boxes at their checked defaults.
    window->showSimulate = [&](Simulate& dialog) {
        inProgressDuringDialog = window->runInProgress();
        dialog.Command2_Click();
    };
    window->Command3_Click();
    const std::string listing = app + "/simulate.csv";
    const std::string text = readFile(listing);
    // The folders appear without the blanks and the trailing separator typed in the constructor,
    // so the run trims what the boxes hold.
    EXPECT_NE(text.find("Mirroring from " + master + " to " + backup + " on "), std::string::npos);
    EXPECT_NE(text.find(" 4,new.txt," + master + ","), std::string::npos);
    EXPECT_NE(text.find(" 6,old.txt," + master + ","), std::string::npos);
    EXPECT_THAT(launches, ElementsAre("xdg-open", listing));
    EXPECT_TRUE(inProgressDuringDialog);
    EXPECT_FALSE(window->runInProgress());
    // The choice is cleared after the run, so it cannot carry over into a later one.
    EXPECT_TRUE(program.SimulationClasses.empty());
    EXPECT_EQ(host.progressWindow(), nullptr);   // unloaded after the run
    EXPECT_TRUE(window->isEnabled());
    // A simulation lists and changes nothing: the file found only in the backup is still there,
    // and the one found only in the master was not copied.
    EXPECT_TRUE(entryExists(backup + "/old.txt"));
    EXPECT_FALSE(entryExists(backup + "/new.txt"));
    EXPECT_THAT(presenter.messages, IsEmpty());
}

TEST_F(SimulationButton, CancelRunsNothing)
{
    // Cancel leaves the class set empty, and that is what keeps the window from writing a listing
    // or starting the opener.
    window->showSimulate = [](Simulate& dialog) { dialog.Command3_Click(); };
    window->Command3_Click();
    EXPECT_FALSE(entryExists(app + "/simulate.csv"));
    EXPECT_THAT(launches, IsEmpty());
    EXPECT_FALSE(window->runInProgress());
}

TEST_F(SimulationButton, ListingThatCannotBeOpenedIsSaid)
{
    launchSucceeds = false;
    window->showSimulate = [](Simulate& dialog) { dialog.Command2_Click(); };
    window->Command3_Click();
    ASSERT_EQ(presenter.messages.size(), 1U);
    EXPECT_EQ(presenter.messages[0].text, app + "/simulate.csv を開くことができませんでした。");
    EXPECT_EQ(presenter.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(presenter.messages[0].title, "Tarnwick 32");
}

TEST_F(SimulationButton, AnOpenerThatFindsNoProgramForTheListingIsSaid)
{
    // The desktop's opener runs, and ends with its own failure (xdg-open's 3: no program for
    // the file).
    host.launcher = nullptr;
    makeFolder(dir / "bin");
    writeFile(dir / "bin/xdg-open", "#!/bin/sh\nexit 3\n", 1'700'000'000, 0755);
    // PATH now holds this one folder, so the script is found in place of the desktop's own opener.
    // The script needs nothing else from PATH, as it names its shell in full and exit is built
    // into the shell.
    const ScopedEnv path("PATH", (dir / "bin").c_str());
    window->showSimulate = [](Simulate& dialog) { dialog.Command2_Click(); };
    window->Command3_Click();
    ASSERT_EQ(presenter.messages.size(), 1U);
    EXPECT_EQ(presenter.messages[0].text, app + "/simulate.csv を開くことができませんでした。");
    // The failure concerns the opening alone; the listing is already written and stays.
    EXPECT_TRUE(entryExists(app + "/simulate.csv"));
}

TEST_F(SimulationButton, TheRealModalDialogAnswersStart)
{
    // Without a replacement the dialog is shown modally; Start closes it and the run follows.
    QTimer press;
    // Ticks are delivered by the dialog's own event loop while Command3_Click is still waiting.
    // The cast gives null when no Simulate is the active modal widget, so a tick that comes too
    // early or too late does nothing.
    QObject::connect(&press, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<Simulate*>(QApplication::activeModalWidget()))
            dialog->Command2->click();
    });
    // The timer repeats, so a first tick before the dialog is up is followed by another. It has to
    // be running before Command3_Click, which does not return until the dialog is answered.
    press.start(5);
    window->Command3_Click();
    EXPECT_TRUE(entryExists(app + "/simulate.csv"));
    EXPECT_THAT(launches, ElementsAre("xdg-open", app + "/simulate.csv"));
}

} // namespace
} // namespace tarn::test
