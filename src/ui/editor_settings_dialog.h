#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarn {

struct Program;
class SettingsStore;

// The dialog "Editor Settings": the editor that shows the report and the size at which the
// report is rotated. Both live in the program and in the settings section "Editor", and
// change only through OK.
class EditorSettings final : public QDialog {
    Q_OBJECT
public:
    // Answers the open-file dialog: (title, start name, filter, save) → the chosen path, or
    // empty text for Cancel. Tests answer it; without one "参照" does nothing.
    using FileChooser = std::function<QString(const QString& title, const QString& startName,
                                              const QString& filter, bool save)>;

    EditorSettings(Program& program, SettingsStore& settings, FileChooser chooseFile,
                   QWidget* owner = nullptr);

    // The controls, under their form names.
    QLabel* Label1;
    QLabel* Label3;
    QLineEdit* Text1;        // the editor's full path
    QPushButton* Command1;   // "参照": browse for the editor
    QLabel* Label2;
    QLineEdit* Text2;        // the size limit in KB
    QPushButton* Command2;   // "OK"
    QPushButton* Command3;   // "Cancel"

    // Handlers. The constructor runs Form_Load.
    void Form_Load();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

private:
    void buildControls();

    Program& m_program;
    SettingsStore& m_settings;
    FileChooser m_chooseFile;
};

// Shows the dialog modally over the owner and returns when it closes.
void showEditorSettings(QWidget* owner, Program& program, SettingsStore& settings,
                        EditorSettings::FileChooser chooseFile);

} // namespace tarn
