// "Report File", File > Editor Settings and the Editor Settings dialog, over the main window.
#include "ui/window_fixture.h"

#include "ui/editor_settings_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gmock/gmock.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace tarn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// One call of the host's launcher, copied so that a test can look at it after the click has
// returned.
struct Launch {
    std::string program;
    std::vector<std::string> arguments;
    std::string workingFolder;
};

// Acts on each Editor Settings dialog that shows modally while it lives; `act` must close it.
class WhenEditorSettingsShow {
public:
    // Create it before the click that opens the dialog: a modal dialog holds up the caller until
    // it closes, and this timer goes on firing inside the dialog's own event loop.
    explicit WhenEditorSettingsShow(std::function<void(EditorSettings&)> act) : m_act(std::move(act))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The cast gives null both when nothing is modal and when another kind of window is,
            // so other dialogs are left alone.
            auto* dialog = qobject_cast<EditorSettings*>(QApplication::activeModalWidget());
            if (dialog == nullptr || dialog->property("seen").toBool())
                return;
            // Marked before `act` runs, because `act` may enter an event loop itself and the timer
            // would then hand it the same dialog again. The mark sits on the dialog, so a later
            // one counts as new.
            dialog->setProperty("seen", true);
            ++shown;
            m_act(*dialog);
            if (dialog->isVisible())
                dialog->reject();   // so that a test that forgot never hangs
        });
        m_timer.start(5);
    }
    int shown = 0;

private:
    std::function<void(EditorSettings&)> m_act;
    // Declared after m_act and so destroyed before it; no timeout can reach a callback that is
    // already gone.
    QTimer m_timer;
};

// Replaces the real start of a program with a recorder, and gives the window an editor that exists
// and may be executed. Tests that need a real process set host.launcher to null.
class ReportFile : public WindowFixture {
protected:
    ReportFile()
    {
        host.launcher = [this](const std::string& launched, const std::vector<std::string>& arguments,
                               const std::string& workingFolder) {
            launches.push_back(Launch{launched, arguments, workingFolder});
            // Read at each call, so a test can make the start fail after the fixture is built. The
            // attempt is recorded either way.
            return launchSucceeds;
        };
        start();
        writeFile(editor, "#!/bin/sh\n", 1'700'000'000, 0755);
        // Set after start(), which loads the editor from the settings and would overwrite it.
        program.EditorPath = editor;
    }

    std::string editor = dir / "editor";
    std::vector<Launch> launches;
    bool launchSucceeds = true;
};

// ---- The editor and its argument ------------------------------------------------------------

TEST_F(ReportFile, EditorGetsTheReportAsItsOneArgumentInTheProgramFolder)
{
    writeFile(app + "/report.twr", "report\r\n");
    // The empty action only counts. Should a dialog appear after all, the watcher rejects it and
    // the count below fails, instead of the test hanging.
    WhenEditorSettingsShow dialogs([](EditorSettings&) {});
    window->Command5_Click();
    ASSERT_EQ(launches.size(), 1U);
    EXPECT_EQ(launches[0].program, editor);
    EXPECT_THAT(launches[0].arguments, ElementsAre(app + "/report.twr"));
    EXPECT_EQ(launches[0].workingFolder, app);
    EXPECT_EQ(dialogs.shown, 0);
    EXPECT_THAT(presenter.messages, IsEmpty());
}

TEST_F(ReportFile, WithoutAReportTheEditorStartsWithNoArgument)
{
    // No report.twr has been written here. The editor still starts, but is not given the path of a
    // file that does not exist.
    window->Command5_Click();
    ASSERT_EQ(launches.size(), 1U);
    EXPECT_THAT(launches[0].arguments, IsEmpty());
}

TEST_F(ReportFile, EditorThatCannotStartIsSaid)
{
    launchSucceeds = false;
    window->Command5_Click();
    ASSERT_EQ(presenter.messages.size(), 1U);
    const Message& message = presenter.messages[0];
    EXPECT_EQ(message.text, "レポートファイルを開けませんでした。");
    EXPECT_EQ(message.icon, MessageIcon::Critical);
    EXPECT_EQ(message.buttons, MessageButtons::Ok);
    EXPECT_EQ(message.title, "Error");
}

TEST_F(ReportFile, AnEditorThatEndsWithAFailureAtOnceIsSaid)
{
    // The default editor is the desktop's opener, which ends with 3 when no program takes text.
    host.launcher = nullptr;
    // Replaces the fixture's script. This one starts properly and fails only by its exit status,
    // so the message depends on the host watching the process after the start.
    writeFile(editor, "#!/bin/sh\nexit 3\n", 1'700'000'000, 0755);
    writeFile(app + "/report.twr", "report\r\n");
    window->Command5_Click();
    ASSERT_EQ(presenter.messages.size(), 1U);
    EXPECT_EQ(presenter.messages[0].text, "レポートファイルを開けませんでした。");
}

// A real start: a program folder whose name a shell would take as several words and commands.
// The editor, a script, records what it was given; nothing else may run.
TEST_F(ReportFile, ShellCharactersInTheReportPathReachTheEditorAsOneArgumentAndRunNothing)
{
    host.launcher = nullptr;
    // Passed through a shell, the name would split at its spaces and quotes, and its touch
    // commands would leave files whose names begin with "pwned".
    const std::string folder =
        dir / "it's my \"app\"; touch pwned $(touch pwned2) `touch pwned3` | touch pwned4 & *";
    makeFolder(folder);
    writeFile(folder + "/report.twr", "report\r\n");
    // Both the report's path and the editor's working folder follow AppFolder, so the odd name is
    // tried in both.
    program.AppFolder = folder;
    // Kept outside the odd folder, whose apostrophe would end the single quotes around this path
    // in the script.
    const std::string record = dir / "editor.out";
    // Writes the number of arguments, each argument on its own line, then the working folder. The
    // output goes to a ".part" file and is renamed when complete, so the wait below never sees
    // half a record.
    writeFile(editor,
              "#!/bin/sh\n"
              "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd; } > '"
                  + record + ".part'\n"
              "mv '" + record + ".part' '" + record + "'\n",
              1'700'000'000, 0755);

    window->Command5_Click();
    QElapsedTimer waited;
    waited.start();
    // The click does not wait for the editor to finish, so the test polls for up to ten seconds.
    while (!entryExists(record) && waited.elapsed() < 10'000)
        QThread::msleep(20);

    ASSERT_TRUE(entryExists(record)) << "the editor did not run";
    EXPECT_EQ(readFile(record), "1\n" + folder + "/report.twr\n" + folder + "\n");
    EXPECT_THAT(presenter.messages, IsEmpty());
    // Looks in the folders where a stray touch could have landed, above all the editor's working
    // folder.
    for (const std::string& place : {dir.path(), folder, app}) {
        for (const std::string& name : folderNames(place))
            EXPECT_THAT(name, ::testing::Not(::testing::StartsWith("pwned"))) << place;
    }
}

// ---- An editor that is not there ------------------------------------------------------------

TEST_F(ReportFile, EditorThatIsNotThereOpensTheSettingsEachTimeAndStartsNothing)
{
    makeFolder(dir / "folder");
    writeFile(dir / ".hidden-editor", "#!/bin/sh\n", 1'700'000'000, 0755);
    ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
    // Missing, empty, a folder, a hidden file and a link to nothing. The hidden one is an
    // executable script, so its name alone rules it out.
    for (const std::string& path : {dir / "missing", std::string(), dir / "folder",
                                    dir / ".hidden-editor", dir / "dangling"}) {
        SCOPED_TRACE(path);
        program.EditorPath = path;
        // Cancelling leaves the bad path in place, which is why the second click opens the dialog
        // again and the count is two.
        WhenEditorSettingsShow dialogs([](EditorSettings& dialog) { dialog.Command3_Click(); });
        window->Command5_Click();
        window->Command5_Click();
        EXPECT_EQ(dialogs.shown, 2);
        EXPECT_THAT(launches, IsEmpty());
    }
}

TEST_F(ReportFile, EditorInstalledAsALinkIsStarted)
{
    ASSERT_EQ(::symlink(editor.c_str(), (dir / "linked-editor").c_str()), 0);
    program.EditorPath = dir / "linked-editor";
    window->Command5_Click();
    ASSERT_EQ(launches.size(), 1U);
    // The link's own path is launched, not the file it points to.
    EXPECT_EQ(launches[0].program, dir / "linked-editor");
}

// ---- The Editor Settings dialog -------------------------------------------------------------

class EditorSettingsDialog : public ReportFile {
protected:
    // Runs after the ReportFile constructor and replaces its editor. The settings map stays empty,
    // so whatever a test finds there was saved by the dialog.
    EditorSettingsDialog()
    {
        program.EditorPath = "/usr/bin/mousepad";
        program.ReportSizeLimitKB = 512;
    }

    // Builds the dialog without showing it modally, so tests press its buttons directly and read
    // result() afterwards. The fields are filled from the program's state at this moment; set that
    // state first.
    std::unique_ptr<EditorSettings> open(EditorSettings::FileChooser chooser = {})
    {
        return std::make_unique<EditorSettings>(program, settings, std::move(chooser), window.get());
    }
};

TEST_F(EditorSettingsDialog, ShowsTheEditorAndTheLimitInItsShortestForm)
{
    EXPECT_EQ(open()->Text2->text(), "512");
    program.ReportSizeLimitKB = 1.5F;
    program.formats.decimalPoint = ',';
    // A new dialog, since the first was filled before the limit and the decimal point changed.
    const auto dialog = open();
    EXPECT_EQ(dialog->Text1->text(), "/usr/bin/mousepad");
    EXPECT_EQ(dialog->Text2->text(), "1,5");
    EXPECT_EQ(dialog->windowTitle(), "Editor Settings");
}

TEST_F(EditorSettingsDialog, CancelLeavesTheJobStateAndTheSettingsAsTheyWere)
{
    const auto dialog = open();
    dialog->Text1->setText("/opt/other");
    dialog->Text2->setText("64");
    dialog->Command3->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(program.EditorPath, "/usr/bin/mousepad");
    EXPECT_EQ(program.ReportSizeLimitKB, 512.0F);
    // Nothing at all may be written on Cancel, not even the old values.
    EXPECT_THAT(settings.values, IsEmpty());
}

TEST_F(EditorSettingsDialog, OkSavesTheEditorAsTypedAndTheLimit)
{
    struct Case {
        const char* typed;
        char decimalPoint;
        float limit;
        const char* stored;
    };
    // Blanks around the number are dropped, and the typed decimal point is the user's. The stored
    // form uses a dot: "1,5" becomes 1.5 and is saved as "1.5", so it reads the same after the
    // user's format changes.
    for (const Case& c : {Case{"0", '.', 0.0F, "0"}, Case{" 64 ", '.', 64.0F, "64"},
                          Case{"1,5", ',', 1.5F, "1.5"}, Case{"2048", ',', 2048.0F, "2048"}}) {
        SCOPED_TRACE(c.typed);
        settings.values.clear();
        program.formats.decimalPoint = c.decimalPoint;
        const auto dialog = open();
        dialog->Text1->setText(" /opt/My Editor/edit");
        dialog->Text2->setText(c.typed);
        dialog->Command2->click();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        // Unlike the number, the editor's path keeps its leading blank, because a file name may
        // begin with one.
        EXPECT_EQ(program.EditorPath, " /opt/My Editor/edit");
        EXPECT_EQ(program.ReportSizeLimitKB, c.limit);
        // Comparing the whole map also shows that no third key is written.
        EXPECT_EQ(settings.values, (std::map<std::string, std::string>{
                                       {"Editor/FileName", " /opt/My Editor/edit"},
                                       {"Editor/ReportSize", c.stored}}));
    }
    EXPECT_THAT(presenter.messages, IsEmpty());
}

TEST_F(EditorSettingsDialog, ALimitOfZeroIsReadAsTheDefaultAtTheNextStart)
{
    auto dialog = open();
    dialog->Text1->setText(QString::fromStdString(editor));
    dialog->Text2->setText("0");
    dialog->Command2_Click();
    EXPECT_EQ(program.ReportSizeLimitKB, 0.0F);
    // The dialog was built over the window, so it is released first.
    dialog.reset();
    window.reset();
    // Cleared so that the path found after start() can only have come from the settings. The limit
    // needs no clearing: it is 0 here, and 512 afterwards shows that it was read anew.
    program.EditorPath.clear();
    start();
    EXPECT_EQ(program.EditorPath, editor);
    EXPECT_EQ(program.ReportSizeLimitKB, 512.0F);
}

TEST_F(EditorSettingsDialog, SizeThatIsNoNumberKeepsTheOldLimitAndSaysSo)
{
    program.ReportSizeLimitKB = 256;
    // "1.5" belongs here because the decimal point is a comma in this test; the same text with a
    // dot as decimal point would be a number.
    for (const char* typed : {"abc", "", "-5", "1.5"}) {
        SCOPED_TRACE(typed);
        presenter.messages.clear();
        settings.values.clear();
        program.formats.decimalPoint = ',';
        const auto dialog = open();
        dialog->Text1->setText("/opt/edit");
        dialog->Text2->setText(typed);
        dialog->Command2->click();
        EXPECT_EQ(program.ReportSizeLimitKB, 256.0F);
        EXPECT_EQ(program.EditorPath, "/opt/edit");
        // The editor is saved even though the size is refused, and no ReportSize key appears, so
        // the stored limit is left alone too.
        EXPECT_EQ(settings.values,
                  (std::map<std::string, std::string>{{"Editor/FileName", "/opt/edit"}}));
        ASSERT_EQ(presenter.messages.size(), 1U);
        EXPECT_EQ(presenter.messages[0].text,
                  std::string("レポートファイルの最大サイズ「") + typed
                      + "」は数値ではありません。\nエディタの指定は保存しましたが、最大サイズは 256 KB "
                        "のまま変わりません。");
        EXPECT_EQ(presenter.messages[0].icon, MessageIcon::Exclamation);
        // The dialog still closes as accepted: the message reports the refused size and does not
        // send the user back to the field.
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_FALSE(window->unloaded());
        EXPECT_FALSE(host.endRequested());
    }
}

TEST_F(EditorSettingsDialog, BrowseStartsAtTheStoredEditorNotTheTypedText)
{
    std::vector<QString> starts;
    QString answer = "/usr/bin/gedit";
    // The chooser captures `answer` by reference, so changing it below changes what the next
    // Browse returns.
    const auto dialog = open([&](const QString& title, const QString& startName,
                                 const QString& filter, bool save) {
        starts.push_back(startName);
        EXPECT_EQ(title, "ファイルを選択");
        EXPECT_THAT(filter.toStdString(), HasSubstr("All Files(*)"));
        EXPECT_FALSE(save);
        return answer;
    });
    dialog->Text1->setText("/typed/editor");
    dialog->Command1->click();
    EXPECT_EQ(dialog->Text1->text(), "/usr/bin/gedit");
    answer.clear();   // Cancel
    dialog->Command1->click();
    EXPECT_EQ(dialog->Text1->text(), "/usr/bin/gedit");
    // Both starts are the program's editor, neither the typed path nor the one just chosen, since
    // Browse fills only the text box and EditorPath waits for OK.
    EXPECT_THAT(starts, ElementsAre("/usr/bin/mousepad", "/usr/bin/mousepad"));
    EXPECT_EQ(program.EditorPath, "/usr/bin/mousepad");
    EXPECT_THAT(settings.values, IsEmpty());
}

// The menu shows the dialog modally with the window's file chooser; what OK saves is the editor
// that "Report File" starts next.
TEST_F(EditorSettingsDialog, FromTheMenuItsOkChangesTheEditorThatReportFileStarts)
{
    const std::string chosen = dir / "chosen-editor";
    // The file has to exist and be executable, or "Report File" would open the settings again
    // instead of starting it.
    writeFile(chosen, "#!/bin/sh\n", 1'700'000'000, 0755);
    window->chooseFile = [&](const QString&, const QString&, const QString&, bool) {
        return QString::fromStdString(chosen);
    };
    // Goes through Browse, a new limit and OK, the last of which closes the dialog and lets
    // trigger() below return.
    WhenEditorSettingsShow dialogs([](EditorSettings& dialog) {
        dialog.Command1_Click();
        dialog.Text2->setText("100");
        dialog.Command2_Click();
    });
    window->mnuEditorSettings->trigger();
    EXPECT_EQ(dialogs.shown, 1);
    EXPECT_EQ(program.EditorPath, chosen);
    EXPECT_EQ(program.ReportSizeLimitKB, 100.0F);
    window->Command5_Click();
    ASSERT_EQ(launches.size(), 1U);
    EXPECT_EQ(launches[0].program, chosen);
}

} // namespace
} // namespace tarn::test
