#pragma once

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarn {

struct Program;
class SettingsStore;

// The dialog "Simulation": the listing file and the classes of entries to list. Start saves the
// seven boxes under the settings section "Simulation" and puts the chosen classes into SimulationClasses
// and the path into SimulationFile; Cancel, or closing the dialog, leaves them empty.
class Simulate final : public QDialog {
    Q_OBJECT
public:
    // Answers the save-file dialog: (title, start name, filter, save) → the chosen path, or
    // empty text for Cancel. Tests answer it.
    using FileChooser = std::function<QString(const QString& title, const QString& startName,
                                              const QString& filter, bool save)>;

    // Without a chooser "..." shows the desktop's save dialog, which asks nothing about a file
    // that exists (the listing is always written afresh).
    Simulate(Program& program, SettingsStore& settings, FileChooser chooseFile = {}, QWidget* owner = nullptr);

    void setFileChooser(FileChooser chooseFile) { m_chooseFile = std::move(chooseFile); }

    // The controls, under their form names.
    QLabel* Label2;
    QLineEdit* Text1;          // the listing's path
    QPushButton* Command1;     // "...": choose the listing file
    QLabel* Label1;
    QGroupBox* Frame1;         // "Backup Directory List"
    QGroupBox* Frame2;         // "Source Directory List"
    std::array<QCheckBox*, 2> Check1{};   // 0: backup side only; 1: all files
    std::array<QCheckBox*, 5> Check2{};   // the five classes of the master side
    QPushButton* Command2;     // "Start"
    QPushButton* Command3;     // "Cancel"
    QLabel* Label3;

    // Handlers. The constructor runs Form_Load.
    void Form_Load();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Check1_Click(int index);

    // Closing by the title bar or Escape cancels as Cancel does.
    void reject() override;

private:
    void buildControls();

    Program& m_program;
    SettingsStore& m_settings;
    FileChooser m_chooseFile;
};

// Shows the dialog modally over the owner and returns when it closes; true when Start chose a
// run (SimulationClasses then holds the classes).
bool showSimulate(QWidget* owner, Program& program, SettingsStore& settings, Simulate::FileChooser chooseFile);

} // namespace tarn
