/*
 * Lays out and runs the dialog for the report editor's path and the report's size limit. The
 * fields are filled from the program when the dialog is built, browsing changes only the path
 * field, and OK carries the fields into the program and the settings store. Places are given in
 * twips and converted to pixels, and each row starts below the real height of the one above it.
 */
#include "ui/editor_settings_dialog.h"

#include "core/program.h"
#include "platform/settings_store.h"
#include "report/decimal_text.h"
#include "report/report_size_limit.h"
#include "ui/qt_twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace tarn {

namespace {

constexpr const char* kSection = "Editor";
// Programs on Linux have no extension, so every file is offered first.
constexpr const char* kEditorFilter = "All Files(*);;exe File(*.exe)";

// The designed width of the form's contents, in twips.
constexpr int kLeft = 240;
constexpr int kWidth = 6240;
constexpr int kGap = 120;

QString qText(const std::string& text)
{
    return QString::fromStdString(text);
}

// Places a label at its designed place, as tall as its text needs at the designed width;
// gives the pixel row below it.
int placeLabel(QLabel* label, int left, int topPixels, int width)
{
    // A wrapped label's height depends on the width it is given, so it is asked for at the final
    // pixel width; a single-line label is as tall as its size hint.
    const int widthPixels = twipsToPixels(width);
    const int height = label->wordWrap() ? label->heightForWidth(widthPixels)
                                         : label->sizeHint().height();
    label->setGeometry(twipsToPixels(left), topPixels, widthPixels, height);
    return topPixels + height;
}

} // namespace

EditorSettings::EditorSettings(Program& program, SettingsStore& settings, FileChooser chooseFile,
                               QWidget* owner)
    : QDialog(owner), m_program(program), m_settings(settings), m_chooseFile(std::move(chooseFile))
{
    setWindowTitle(QStringLiteral("Editor Settings"));
    // Must come first: the connections and Form_Load use the controls created here.
    buildControls();
    connect(Command1, &QPushButton::clicked, this, &EditorSettings::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &EditorSettings::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &EditorSettings::Command3_Click);
    Form_Load();
}

void EditorSettings::buildControls()
{
    setFont(gothicFont(9, false));
    Label1 = new QLabel(QStringLiteral("使用するエディタをフルパスで指定して下さい。"), this);
    Label3 = new QLabel(
        QStringLiteral("（指定したエディタで表示できなかった場合は、Windows標準の Notepad.exe、Write.exe 等をご使用下さい。）"),
        this);
    Label3->setWordWrap(true);
    Text1 = new QLineEdit(this);
    Command1 = new QPushButton(QStringLiteral("参照"), this);
    Label2 = new QLabel(QStringLiteral("レポートファイルの最大サイズ（ＫＢ）"), this);
    Text2 = new QLineEdit(this);
    Command2 = new QPushButton(QStringLiteral("OK"), this);
    Command2->setDefault(true);
    Command3 = new QPushButton(QStringLiteral("Cancel"), this);

    // Top to bottom at the designed places; a row moves down where the font needs more room
    // than designed, so no text is ever cut.
    const int gap = twipsToPixels(kGap);
    int y = placeLabel(Label1, kLeft, twipsToPixels(180), kWidth);
    // The larger value wins: had Label1 ended at pixel 40 with a gap of 8, this label would start
    // at 44, unless 480 twips lie lower.
    y = placeLabel(Label3, kLeft, std::max(y + gap / 2, twipsToPixels(480)), kWidth);
    const int buttonWidth = twipsToPixels(1080);
    // One height serves the path, size and button rows, so it has to fit the taller of the edit
    // field and the button.
    const int rowHeight = std::max({twipsToPixels(360), Text1->sizeHint().height(),
                                    Command1->sizeHint().height()});
    y = std::max(y + gap, twipsToPixels(1200));
    // The path row is laid out from this edge at 240 + 6240 = 6480 twips. The button takes the
    // last 1080, and the field gets 6480 - 1080 - 120 - 240 = 5040, apart from rounding to pixels.
    const int right = twipsToPixels(kLeft + kWidth);
    Command1->setGeometry(right - buttonWidth, y, buttonWidth, rowHeight);
    Text1->setGeometry(twipsToPixels(kLeft), y, right - buttonWidth - gap - twipsToPixels(kLeft),
                       rowHeight);
    y += rowHeight + gap * 2;

    const int labelHeight = Label2->sizeHint().height();
    // Centred on the row: a label 16 pixels high in a row of 24 starts 4 pixels down.
    Label2->setGeometry(twipsToPixels(kLeft), y + (rowHeight - labelHeight) / 2,
                        Label2->sizeHint().width(), labelHeight);
    // A wide font can push the size field to the right of 3960 twips. Its width never falls below
    // 1080 twips, so its right edge may then pass that of the buttons.
    const int sizeLeft = std::max(twipsToPixels(3960), Label2->geometry().right() + gap);
    Text2->setGeometry(sizeLeft, y, std::max(twipsToPixels(1080), right - buttonWidth - gap - sizeLeft),
                       rowHeight);
    y += rowHeight + gap * 3;

    const int okWidth = std::max(buttonWidth, Command2->sizeHint().width());
    const int cancelWidth = std::max(buttonWidth, Command3->sizeHint().width());
    // Cancel is placed against the right edge and OK to the left of it, so a wider Cancel caption
    // moves OK rather than covering it.
    Command3->setGeometry(right - cancelWidth, y, cancelWidth, rowHeight);
    Command2->setGeometry(right - cancelWidth - gap - okWidth, y, okWidth, rowHeight);
    y += rowHeight + gap * 2;
    // The width follows whichever reaches further, the button edge or the size field, plus a
    // margin equal to the left one.
    setFixedSize(std::max(right, Text2->geometry().right()) + twipsToPixels(kLeft), y);
}

void EditorSettings::Form_Load()
{
    Text1->setText(qText(m_program.EditorPath));
    // Shown with the user's decimal sign, the same one Command2_Click passes to the parser, so an
    // untouched value can be read back.
    Text2->setText(qText(
        shortestDecimal(m_program.ReportSizeLimitKB, m_program.formats.decimalPoint)));
}

void EditorSettings::Command1_Click()
{
    if (!m_chooseFile)
        return;
    // From the editor in use, not from what is being typed.
    const QString chosen =
        m_chooseFile(QStringLiteral("ファイルを選択"), qText(m_program.EditorPath),
                     QString::fromLatin1(kEditorFilter), false);
    // An empty answer means Cancel and keeps the typed text. A chosen path stays in the field
    // alone until OK.
    if (!chosen.isEmpty())
        Text1->setText(chosen);
}

void EditorSettings::Command2_Click()
{
    Program& program = m_program;
    // The path is stored before the size is looked at, so it is kept even when the size is
    // refused.
    program.EditorPath = Text1->text().toStdString();
    m_settings.write(kSection, "FileName", program.EditorPath);

    const std::string sizeText = Text2->text().toStdString();
    const std::optional<float> limit =
        parseReportSizeText(sizeText, m_program.formats.decimalPoint);
    if (limit) {
        program.ReportSizeLimitKB = *limit;
        // The store keeps "." whatever the locale, as the start-up reads it.
        m_settings.write(kSection, "ReportSize", shortestDecimal(*limit, '.'));
    } else {
        // The limit has not been touched on this branch, so the number shown here is the one still
        // in force.
        m_program.host.showMessage(Message{
            "レポートファイルの最大サイズ「" + sizeText +
                "」は数値ではありません。\n"
                "エディタの指定は保存しましたが、最大サイズは " +
                shortestDecimal(program.ReportSizeLimitKB, m_program.formats.decimalPoint) +
                " KB のまま変わりません。",
            MessageIcon::Exclamation, MessageButtons::Ok});
    }
    // The dialog closes after a refused size too; the message has already told the user what was
    // kept.
    accept();
}

void EditorSettings::Command3_Click()
{
    // Nothing needs undoing, since the program and the store are written only in Command2_Click.
    reject();
}

void showEditorSettings(QWidget* owner, Program& program, SettingsStore& settings,
                        EditorSettings::FileChooser chooseFile)
{
    EditorSettings dialog(program, settings, std::move(chooseFile), owner);
    dialog.exec();
}

} // namespace tarn
