/*
 * Shows a help text beside a list of its topics and a search box. Loading reads the file once and
 * fills three views of the same bytes: the text browser, m_lines for filtering and m_topics for
 * the headings. The list is then built from the last two, and each row carries its index into
 * m_topics, because a search leaves topics out and row numbers no longer match. Choosing a row
 * goes through that index to a block of the text, while typing only narrows the list and leaves
 * the text where it is.
 */
#include "ui/help_window.h"

#include "app/help_topics.h"
#include "app/install_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

namespace tarn {

namespace {

// The width planned for the text pane, in characters of its fixed font.
constexpr int kTextColumns = 92;

} // namespace

HelpWindow::HelpWindow(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Tarnwick 32 Help"));
    Search = new QLineEdit(this);
    Search->setPlaceholderText(QStringLiteral("Search / 検索"));
    Search->setClearButtonEnabled(true);
    FindNext = new QPushButton(QStringLiteral("Find next"), this);
    // Push buttons in a dialog are auto-default, so Return in the search box would also click this
    // one and search twice.
    FindNext->setAutoDefault(false);
    Status = new QLabel(this);
    Topics = new QListWidget(this);
    Topics->setWordWrap(true);
    Topics->setTextElideMode(Qt::ElideNone);
    Topics->setResizeMode(QListView::Adjust);
    Text = new QTextBrowser(this);
    // Fixed pitch keeps the sample lines of the report and the listing aligned.
    // The file is laid out in lines of at most 80 columns, with a few longer sample lines;
    // wrapping would break its columns.
    Text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Text->setLineWrapMode(QTextEdit::NoWrap);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(Search, 1);
    searchRow->addWidget(FindNext);
    searchRow->addWidget(Status);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(Topics);
    splitter->addWidget(Text);
    splitter->setStretchFactor(1, 1);
    m_splitter = splitter;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addWidget(splitter, 1);
    // Needs m_splitter, the text's font and the list in place; load sizes the window again once
    // the topics are known.
    sizeToContents();

    connect(Search, &QLineEdit::returnPressed, this, [this] { findNext(); });
    connect(FindNext, &QPushButton::clicked, this, [this] { findNext(); });
    connect(Search, &QLineEdit::textChanged, this, &HelpWindow::searchChanged);
    connect(Topics, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { showTopic(item->data(Qt::UserRole).toInt()); });
    // Covers arrow keys and clicks that move to another row; itemActivated above serves to show
    // the current topic again after the text was scrolled away.
    connect(Topics, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item != nullptr)
            showTopic(item->data(Qt::UserRole).toInt());
    });
}

bool HelpWindow::load(const QString& helpFile)
{
    // Emptied before the file is opened, so that a failed load leaves an empty list and not the
    // topics of the file shown before.
    m_topics.clear();
    m_lines.clear();
    QFile file(helpFile);
    if (!file.open(QIODevice::ReadOnly)) {
        Text->setPlainText(QStringLiteral("The help file %1 cannot be opened: %2\n"
                                          "ヘルプファイル %1 を開けませんでした。")
                               .arg(helpFile, file.errorString()));
        fillTopicList();
        return false;
    }
    QByteArray bytes = file.readAll();
    // Done on the bytes, before anything is derived from them: a line number from helpTopics must
    // mean the same line in m_lines and the same block in the browser.
    bytes.replace("\r\n", "\n");
    const QString text = QString::fromUtf8(bytes);
    Text->setPlainText(text);
    m_lines = text.split(QLatin1Char('\n'));
    for (const HelpTopic& topic : helpTopics(std::string_view(bytes.constData(), bytes.size())))
        m_topics.push_back(Topic{QString::fromStdString(topic.title), topic.line, topic.endLine});
    // CAVEAT: the headings keep the plain text's own underline and no character format: a
    // format merged into a document without line wrapping leaves the rest of it unlaid-out.
    Text->moveCursor(QTextCursor::Start);
    fillTopicList();
    // The topics just listed can change the width that the list wants.
    sizeToContents();
    return true;
}

void HelpWindow::sizeToContents()
{
    const QFontMetrics metrics(Text->font());
    const int textWidth = metrics.horizontalAdvance(QString(kTextColumns, QLatin1Char('M')))
                          + Text->verticalScrollBar()->sizeHint().width() + 2 * Text->frameWidth()
                          + 16;
    // The list is as wide as its longest topic up to a third of the window; a longer title
    // wraps onto a second line rather than being cut.
    int listWidth = std::clamp(Topics->sizeHintForColumn(0) + 2 * Topics->frameWidth()
                                   + Topics->verticalScrollBar()->sizeHint().width() + 12,
                               160, 460);
    int width = listWidth + textWidth + 40;
    int height = 640;
    if (const QScreen* screen = this->screen()) {
        // On a small screen the text keeps the room and the list gives it up.
        width = std::min(width, screen->availableGeometry().width() - 40);
        height = std::min(height, screen->availableGeometry().height() - 80);
        // The list takes what the text leaves. With a text of 780, a list of 300 and 1000 pixels
        // available, the width is 960, so the list shrinks to 140 and the text keeps 780. The
        // upper bound is at least 160 here, so the clamp's limits stay in order.
        listWidth = std::clamp(width - 40 - textWidth, 140, listWidth);
    }
    m_splitter->setSizes({listWidth, width - 40 - listWidth});
    resize(width, height);
}

bool HelpWindow::findNext()
{
    const QString wanted = Search->text();
    if (wanted.isEmpty()) {
        Status->clear();
        return false;
    }
    // A match is selected and the cursor moves with it, so the next call goes on behind it. Case
    // is ignored, as in the topic list's filter.
    bool found = Text->find(wanted);
    if (!found) {
        // The second pass starts at the top and so also finds a match at or before the old cursor;
        // when it fails too, the cursor stays at the top.
        Text->moveCursor(QTextCursor::Start);
        found = Text->find(wanted);
    }
    Status->setText(found ? QString() : QStringLiteral("Not found / 見つかりません"));
    return found;
}

void HelpWindow::showTopic(int topic)
{
    if (topic < 0 || static_cast<std::size_t>(topic) >= m_topics.size())
        return;
    // In plain text each line is one block, so the topic's line, counted from 0, is its block
    // number.
    const QTextBlock block = Text->document()->findBlockByNumber(m_topics[topic].line);
    Text->setTextCursor(QTextCursor(block));
    const QRectF place = Text->document()->documentLayout()->blockBoundingRect(block);
    // Setting the cursor scrolls only until it is visible; this puts the heading at the top edge.
    // The cursor set above is also where the next search begins.
    Text->verticalScrollBar()->setValue(static_cast<int>(place.top()));
}

std::vector<int> HelpWindow::listedTopics() const
{
    std::vector<int> listed;
    for (int row = 0; row < Topics->count(); ++row)
        listed.push_back(Topics->item(row)->data(Qt::UserRole).toInt());
    return listed;
}

void HelpWindow::searchChanged()
{
    fillTopicList();
    Status->clear();
}

void HelpWindow::fillTopicList()
{
    const QString wanted = Search->text();
    // Clearing and refilling may change the current item, which would scroll the text through
    // showTopic at every keystroke.
    const QSignalBlocker quiet(Topics);
    Topics->clear();
    for (std::size_t index = 0; index < m_topics.size(); ++index) {
        const Topic& topic = m_topics[index];
        bool holds = wanted.isEmpty();
        for (int line = topic.line; !holds && line < topic.endLine && line < m_lines.size(); ++line)
            holds = m_lines[line].contains(wanted, Qt::CaseInsensitive);
        if (!holds)
            continue;
        auto* item = new QListWidgetItem(topic.title, Topics);
        item->setToolTip(topic.title);
        item->setData(Qt::UserRole, static_cast<int>(index));
    }
}

QString locateHelpFile(const QString& requested, const QString& programFolder)
{
    // Only the file name is carried over to the other folders: for "/data/help.txt" and the
    // program folder "/opt/bin", "/opt/bin/help.txt" is tried first.
    const QString name = QFileInfo(requested).fileName();
    const QString besideProgram = programFolder + QLatin1Char('/') + name;
    if (QFileInfo(besideProgram).isFile())
        return besideProgram;
    // An installed program finds it among the shared files of its prefix.
    const QString installed = QString::fromStdString(installedShareFolder(programFolder.toStdString()))
                              + QLatin1Char('/') + name;
    if (!QFileInfo(requested).isFile() && QFileInfo(installed).isFile())
        return installed;
    // Returned even when no such file exists; load then names it in its message.
    return requested;
}

void showHelpWindow(QWidget* owner, const QString& helpFile)
{
    // Closing deletes the window, which clears this pointer, so the next call makes a new one
    // instead of using a dead one.
    static QPointer<HelpWindow> open;
    if (open.isNull()) {
        open = new HelpWindow(owner);
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    open->load(locateHelpFile(helpFile, QCoreApplication::applicationDirPath()));
    open->show();
    open->raise();
    open->activateWindow();
}

} // namespace tarn
