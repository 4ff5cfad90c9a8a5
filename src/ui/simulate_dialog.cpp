/*
 * Lets the user pick a listing file and the classes of entries to list, and hands both to the run
 * through Program. The constructor builds the controls, connects them and then loads the stored
 * check boxes. Start writes the boxes back to the settings, fills SimulationClasses and
 * SimulationFile, and closes the dialog only if at least one class was chosen. Cancelling empties
 * the class set, which is how the caller of showSimulate sees that nothing is to be run.
 */
#include "ui/simulate_dialog.h"

#include "core/program.h"
#include "core/path_text.h"
#include "platform/settings_store.h"
#include "simulation/simulation_class.h"
#include "ui/qt_twips.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>
#include <string>

namespace tarn {

namespace {

constexpr const char* kSection = "Simulation";
// One index ties a key here to its box in Check2 and its class in kCheck2Classes, so the three
// must keep the same order.
constexpr std::array<const char*, 5> kCheck2Keys = {"Check20", "Check21", "Check22", "Check23", "Check24"};
constexpr std::array<const char*, 2> kCheck1Keys = {"Check10", "Check11"};
constexpr const char* kListingFilter = "CSV File(*.csv);;All Files(*)";

// The captions of Check2(0) to Check2(4), in the order of the classes they choose.
constexpr std::array<SimulationClass, 5> kCheck2Classes = {
    SimulationClass::Newer, SimulationClass::Older, SimulationClass::SizeDiffers,
    SimulationClass::SourceOnly, SimulationClass::Same,
};

QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The caption of a class's box: its legend without the class number.
QString captionOf(SimulationClass value)
{
    const std::string_view legend = legendLine(value);
    // With no comma in the legend, find gives npos, npos + 1 wraps to 0 and the whole legend is
    // kept.
    return qText(legend.substr(legend.find(',') + 1));
}

// The settings keep "0" or "1". Any other text that reads as a number counts as checked unless
// it is 0; a text that is no number at all keeps the designed state, checked.
bool storedChecked(const std::string& text)
{
    int value = 1;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    // The whole text must be a number that fits an int: "0" gives unchecked and "2" checked, while
    // "", "0x" and " 0" fail here and count as checked.
    if (error != std::errc{} || rest != end)
        return true;
    return value != 0;
}

const char* boxText(const QCheckBox* box)
{
    return box->isChecked() ? "1" : "0";
}

} // namespace

Simulate::Simulate(Program& program, SettingsStore& settings, FileChooser chooseFile, QWidget* owner)
    : QDialog(owner), m_program(program), m_settings(settings), m_chooseFile(std::move(chooseFile))
{
    setWindowTitle(QStringLiteral("Simulation"));
    // The control pointers are unset until this returns, so it comes before the connections and
    // Form_Load.
    buildControls();
    connect(Command1, &QPushButton::clicked, this, &Simulate::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Simulate::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Simulate::Command3_Click);
    for (int index = 0; index < 2; ++index)
        connect(Check1[index], &QCheckBox::toggled, this, [this, index] { Check1_Click(index); });
    Form_Load();
}

void Simulate::buildControls()
{
    // Set before the controls are made, because they inherit this font and the size hint of "..."
    // is measured with it.
    setFont(gothicFont(9, false));
    // The designed width of the form's contents; the rows take the height their text needs.
    const int width = twipsToPixels(6000);

    Label2 = new QLabel(QStringLiteral("出力するテキストファイル名"), this);
    Text1 = new QLineEdit(this);
    Command1 = new QPushButton(QStringLiteral("..."), this);
    // 480 twips are 32 pixels at 96 DPI; a taller font widens the button so that it is never
    // narrower than its natural height.
    Command1->setFixedWidth(std::max(twipsToPixels(480), Command1->sizeHint().height()));
    Label1 = new QLabel(
        QStringLiteral("テキストファイルに書き出すファイルの条件を下記から選択して下さい。"), this);
    Label1->setWordWrap(true);

    Frame1 = new QGroupBox(QStringLiteral("Backup Directory List"), this);
    Check1[0] = new QCheckBox(captionOf(SimulationClass::BackupOnly), Frame1);
    Frame2 = new QGroupBox(QStringLiteral("Source Directory List"), this);
    Check1[1] = new QCheckBox(QStringLiteral("すべてのファイル"), Frame2);
    for (std::size_t index = 0; index < Check2.size(); ++index)
        Check2[index] = new QCheckBox(captionOf(kCheck2Classes[index]), Frame2);
    // All seven are checked in the form's design.
    for (QCheckBox* box : Check1)
        box->setChecked(true);
    for (QCheckBox* box : Check2)
        box->setChecked(true);

    Command2 = new QPushButton(QStringLiteral("Start"), this);
    // Enter in the path field then acts as Start.
    Command2->setDefault(true);
    Command3 = new QPushButton(QStringLiteral("Cancel"), this);
    Label3 = new QLabel(QStringLiteral("上記の設定でシュミレーションを行う場合は、Ｓｔａｒｔボタンを押して"
                                       "下さい。このボタンではバックアップ作業は行いません。"),
                        this);
    Label3->setWordWrap(true);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(Text1, 1);
    pathRow->addWidget(Command1);
    auto* backupSide = new QVBoxLayout(Frame1);
    backupSide->addWidget(Check1[0]);
    auto* sourceSide = new QVBoxLayout(Frame2);
    sourceSide->addWidget(Check1[1]);
    for (QCheckBox* box : Check2) {
        // The five classes sit indented under "すべてのファイル", which sets them all.
        auto* row = new QHBoxLayout;
        row->addSpacing(twipsToPixels(240));
        row->addWidget(box);
        sourceSide->addLayout(row);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);

    auto* form = new QVBoxLayout(this);
    form->addWidget(Label2);
    form->addLayout(pathRow);
    form->addSpacing(twipsToPixels(120));
    form->addWidget(Label1);
    form->addWidget(Frame1);
    form->addWidget(Frame2);
    form->addLayout(buttons);
    form->addWidget(Label3);
    // A wrapped label's height depends on its width, so fixing the width lets the layout reserve
    // the right number of lines.
    for (QLabel* label : {Label1, Label3})
        label->setFixedWidth(width);
    // The dialog follows its layout's size hint and the user cannot resize it.
    form->setSizeConstraint(QLayout::SetFixedSize);
}

void Simulate::Form_Load()
{
    // Starts empty, so classes left by an earlier run cannot pass for a choice made in this
    // dialog.
    m_program.SimulationClasses = {};
    // The path of an earlier run is not remembered: every run starts at the program folder's.
    Text1->setText(QString::fromStdString(joinPath(m_program.AppFolder, "simulate.csv")));
    for (std::size_t index = 0; index < Check2.size(); ++index)
        Check2[index]->setChecked(storedChecked(m_settings.read(kSection, kCheck2Keys[index], "1")));
    for (std::size_t index = 0; index < Check1.size(); ++index)
        Check1[index]->setChecked(storedChecked(m_settings.read(kSection, kCheck1Keys[index], "1")));
    // The five keep their stored values, greyed while "すべてのファイル" is checked.
    if (Check1[1]->isChecked()) {
        // In the constructor's call "すべてのファイル" is already checked, so a stored "1" changes
        // nothing, toggled is not sent and Check1_Click does not run. The greying therefore has to
        // be done here.
        for (QCheckBox* box : Check2)
            box->setEnabled(false);
    }
}

void Simulate::Check1_Click(int index)
{
    // Box 0, the backup side, stands alone and affects no other box.
    if (index != 1)
        return;
    const bool all = Check1[1]->isChecked();
    for (QCheckBox* box : Check2) {
        // Unchecking "すべてのファイル" only frees the five boxes. Their earlier states are not brought
        // back: with just one of them checked, checking and then unchecking it leaves all five
        // checked.
        box->setEnabled(true);
        if (all) {
            box->setChecked(true);
            box->setEnabled(false);
        }
    }
}

void Simulate::Command1_Click()
{
    const QString title = QStringLiteral("ファイルを選択");
    const QString filter = QString::fromLatin1(kListingFilter);
    const QString chosen =
        m_chooseFile ? m_chooseFile(title, Text1->text(), filter, true)
                     : QFileDialog::getSaveFileName(this, title, Text1->text(), filter, nullptr,
                                                    QFileDialog::DontConfirmOverwrite);
    // An empty answer means the chooser was cancelled, and the path already in the field stays.
    if (!chosen.isEmpty())
        Text1->setText(chosen);
}

void Simulate::Command2_Click()
{
    // Saved before the choice is tested, so that even an empty choice is remembered.
    for (std::size_t index = 0; index < Check2.size(); ++index)
        m_settings.write(kSection, kCheck2Keys[index], boxText(Check2[index]));
    for (std::size_t index = 0; index < Check1.size(); ++index)
        m_settings.write(kSection, kCheck1Keys[index], boxText(Check1[index]));

    SimulationClassSet classes;
    // "すべてのファイル" adds no class itself; it counts through the five boxes, which are read here even
    // while greyed.
    for (std::size_t index = 0; index < Check2.size(); ++index) {
        if (Check2[index]->isChecked())
            classes.add(kCheck2Classes[index]);
    }
    if (Check1[0]->isChecked())
        classes.add(SimulationClass::BackupOnly);
    m_program.SimulationClasses = classes;
    // The path is taken as it stands in the field, with no test for empty text.
    m_program.SimulationFile = Text1->text().toStdString();
    if (!classes.empty()) {
        accept();
        return;
    }
    // Reached only with no class chosen. accept() has not been called, so the dialog stays open
    // after the message and the user can choose again.
    Message message;
    message.text = "ファイル出力条件を選択して下さい。";
    message.icon = MessageIcon::Exclamation;
    message.buttons = MessageButtons::Ok;
    (void)m_program.host.showMessage(message);
}

void Simulate::Command3_Click()
{
    // Goes through the override below, so the button clears the classes just as Escape does.
    reject();
}

void Simulate::reject()
{
    // Cleared before the base class ends exec(), so the set is already empty when showSimulate
    // reads it.
    m_program.SimulationClasses = {};
    QDialog::reject();
}

bool showSimulate(QWidget* owner, Program& program, SettingsStore& settings, Simulate::FileChooser chooseFile)
{
    // The dialog lives only for this call; what outlasts it is in Program and the settings.
    Simulate dialog(program, settings, std::move(chooseFile), owner);
    return dialog.exec() == QDialog::Accepted && !program.SimulationClasses.empty();
}

} // namespace tarn
