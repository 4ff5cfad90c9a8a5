#pragma once

#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QString;
class QTextBrowser;
class QWidget;

namespace tarn {

// The help window: the topics of the help file in a list beside its text, and a search box.
// The search finds the next place of the text, from the cursor onwards and then once more from
// the top, and narrows the list to the topics that hold it. A file that cannot be read is said
// in the window itself.
class HelpWindow final : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* owner = nullptr);

    QLineEdit* Search;
    QPushButton* FindNext;
    QLabel* Status;
    QListWidget* Topics;
    QTextBrowser* Text;

    // Shows the file; false (and the reason in the window) when it cannot be read.
    bool load(const QString& helpFile);
    // Finds the search box's text after the cursor, wrapping once; false when it is nowhere.
    bool findNext();
    // Scrolls the topic with this index of the file to the top of the text.
    void showTopic(int topic);
    // The indexes of the file's topics that the list shows, in order.
    [[nodiscard]] std::vector<int> listedTopics() const;

private:
    void searchChanged();
    void fillTopicList();
    void sizeToContents();

    struct Topic {
        QString title;
        int line = 0;
        int endLine = 0;
    };
    std::vector<Topic> m_topics;
    QStringList m_lines;
    QSplitter* m_splitter = nullptr;
};

// The help file to show for the one asked for: a copy beside the program file comes first (the
// program folder may be the per-user data folder, which holds none), then the one asked for.
[[nodiscard]] QString locateHelpFile(const QString& requested, const QString& programFolder);

// Opens the help window over the owner, or brings the open one forward with the file read anew.
void showHelpWindow(QWidget* owner, const QString& helpFile);

} // namespace tarn
