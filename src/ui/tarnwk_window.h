#pragma once

#include "app/command_line.h"
#include "app/schedule_rules.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSystemTrayIcon;
class QTimer;

namespace tarn {

struct Job;
struct Program;
struct RunOutcome;
class DriveListWidget;
class FolderListWidget;
class QtRunHost;
class SettingsStore;
class Simulate;

// The main window "Tarnwick 32": the two folder pickers, the run options, the scheduler, the
// condition-file list and the menus. Every control is a member under its form name and has one
// handler per event; setting a control from code runs its handler exactly when its state changes.
class TarnWk final : public QMainWindow {
    Q_OBJECT
public:
    // `now` gives the present instant to the scheduler and the time boxes, so tests need no waiting.
    TarnWk(Program& program, Job& job, QtRunHost& host, SettingsStore& settings,
           std::function<std::int64_t()> now);
    ~TarnWk() override;

    // The start-up sequence, with the command line joined into one text.
    void Form_Load(const std::string& commandLine);

    // How the program ends: 0 after a run without errors or a plain Quit, 1 after a start-up or
    // scheduled run with errors, 2 when no run took place where one was asked for.
    [[nodiscard]] int exitStatus() const { return m_exitStatus; }
    [[nodiscard]] bool unloaded() const { return m_unloaded; }
    // Without a display, or started with "/X" and a condition file, nobody uses the window: once
    // the start-up has done what the command line asked, the program ends, unless the scheduler
    // is on.
    void setHeadless(bool headless) { m_headless = headless; }

    // The controls, under their form names.
    QLabel* Label1;
    QLabel* Label10;
    QLineEdit* Text1;
    DriveListWidget* Drive1;
    FolderListWidget* Dir1;
    QPushButton* Command4;
    QLabel* Label2;
    QLabel* Label11;
    QLineEdit* Text2;
    DriveListWidget* Drive2;
    FolderListWidget* Dir2;
    QLabel* Label4;
    QComboBox* Combo1;
    QPushButton* Command1;
    QPushButton* Command2;
    QLabel* Label8;
    QCheckBox* Check2;
    QGroupBox* Frame7;
    std::array<QRadioButton*, 2> Option7{};
    QCheckBox* Check4;
    QLabel* Label7;
    std::array<QLineEdit*, 2> Text4{};
    QLabel* Label9;
    QScrollBar* VScroll2;
    QLabel* Label3;
    QGroupBox* Frame1;
    std::array<QRadioButton*, 2> Option1{};
    QCheckBox* Check5;
    QGroupBox* Frame2;
    std::array<QRadioButton*, 2> Option2{};
    QCheckBox* Check3;
    QCheckBox* Check1;
    QGroupBox* Frame6;
    std::array<QRadioButton*, 2> Option5{};
    QGroupBox* Frame3;
    std::array<QRadioButton*, 2> Option3{};
    QPushButton* Command3;
    QPushButton* Command5;
    QTimer* Timer1;
    QAction* mnuOpen;
    QAction* mnuSaveAs;
    QAction* mnuSave;
    QAction* mnuEditorSettings;
    QAction* mnuMakeBatFile;
    QAction* mnuQuit;
    QAction* mnuTopics;
    QAction* mnuAbout;

    // Handlers.
    void Command1_Click();
    void Quit();
    void Command4_Click();
    void Drive_Change(int picker);
    void Dir_Change(int picker);
    void Dir_Click(int picker, int row);
    void Text_Change(int picker);
    void Combo1_Click();
    void Combo1_Change();
    void Combo1_LostFocus();
    void mnuOpen_Click();
    void mnuSaveAs_Click();
    void mnuSave_Click();
    void Check2_Click();
    void Check4_Click();
    void Option7_Click(int index);
    void Text4_Change(int index);
    void Text4_LostFocus(int index);
    void VScroll2_Change();
    void Timer1_Timer();
    void Option1_Click(int index);
    void Option2_Click(int index);
    void Option3_Click(int index);
    void Option5_Click(int index);
    void Check1_Click();
    void Check3_Click();
    void Check5_Click();
    void mnuTopics_Click();
    void mnuAbout_Click();
    void Command3_Click();           // "Simulation"
    void Command5_Click();           // "Report File"
    void mnuEditorSettings_Click();
    void mnuMakeBatFile_Click();

    // Condition files.
    void ReadConditionFile();
    void ApplyConditionsToWindow(bool timerOn, bool allFilesShowable);
    // False, after a message, when nothing was saved.
    bool WriteConditionFile();
    void BuildConditionList(std::string& wanted);
    void WriteConditionList();

    [[nodiscard]] std::string DriveUsageText(int picker);
    // Puts DriveUsageText into the picker's space label.
    void showDriveUsage(int picker);
    [[nodiscard]] bool runInProgress() const { return m_runInProgress; }

    // File dialogs go through here so that tests can answer them; empty text is Cancel.
    std::function<QString(const QString& title, const QString& startName, const QString& filter,
                          bool save)>
        chooseFile;
    // The help window; tests may replace it.
    std::function<void(const QString& helpFile)> showHelp;
    // Shows the Simulate dialog modally (exec() unless replaced); tests answer it from here.
    std::function<void(Simulate& dialog)> showSimulate;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    // Moves and fits the controls that grew to their text past an edge they must keep to.
    void keepInside(QWidget* form);
    void connectHandlers();
    void Form_Resize();
    void Form_Unload();
    void trayActivated();
    void runFromScheduler();
    void runAtStartUp();
    // One real run; a run that nobody watches (no display, "/X", the scheduler's) then tells
    // how it ended on standard error.
    RunOutcome runJob(const std::string& master, const std::string& backup);
    // Puts the window's frame at the remembered place, or the default one off every screen.
    void placeWindow();
    void readAndApplyConditionFile();
    void selectFolder(int picker, const std::string& value);
    // Moves the picker's lists to the folder when it can be opened, leaving its text alone.
    bool movePicker(int picker, const std::string& folder);
    void setFolderText(int picker, const std::string& folder);
    void showMessageText(const std::string& text, int icon);
    // A save that did not take place: the critical icon and the title "Error".
    void showSaveRefused(const std::string& text);
    // The bytes of the "From" and "To" texts; nothing when one holds what no path can, and
    // `problem` names it.
    [[nodiscard]] std::optional<std::array<std::string, 2>> folderTextBytes(std::string& problem) const;
    // The folders of a run, from the texts alone; nothing (after a message naming the folder)
    // when a text holds what no path can.
    [[nodiscard]] std::optional<std::pair<std::string, std::string>> preparedFolders();
    [[nodiscard]] FolderListWidget* dirOf(int picker) const;
    [[nodiscard]] DriveListWidget* driveOf(int picker) const;
    [[nodiscard]] QLineEdit* textOf(int picker) const;
    [[nodiscard]] QLabel* usageLabelOf(int picker) const;
    void setMinimizedFromTimer();
    void endInOrder();
    // Closing the window while a run works: asks whether to stop the run and end (true, the
    // window stays until the run has ended), or false when no run works.
    bool closeDuringRun();

    Program& m_program;
    // The job the window shows: its controls give what they show back to it.
    Job& m_job;
    // What the command line of the start-up asked for.
    CommandLine m_command;
    ScheduleState m_schedule;
    QtRunHost& m_host;
    SettingsStore& m_settings;
    std::function<std::int64_t()> m_now;
    std::array<QString, 2> m_lastText{};
    bool SuppressTimerMinimize = false;
    bool m_runInProgress = false;
    // The window was closed during a run, and the user chose to stop it: the program ends once
    // the run has.
    bool m_endWhenRunEnds = false;
    bool m_unloaded = false;
    bool m_loading = false;
    // On while a condition file is read and applied, its messages included.
    bool m_readingConditions = false;
    bool m_headless = false;
    // Off while the window moves a picker to a folder named elsewhere: the text then keeps
    // that name, whatever folder the lists reach on the way.
    bool m_textsFollowPickers = true;
    int m_exitStatus = 0;
    QSystemTrayIcon* m_tray = nullptr;
};

} // namespace tarn
