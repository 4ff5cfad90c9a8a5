#pragma once

#include <QListWidget>

#include <string>

namespace tarn {

class FileSystem;

// A folder list: the current folder's path from the root, one entry per folder with an open
// folder icon, then its sub-folders with a closed one. A single click moves into the clicked
// folder; so do Return on the highlighted entry and a double click, which moves once, not
// again into the entry that the first click brought under the pointer. A focused list shows a
// frame in the highlight colour. Paths are the file system's bytes, shown through pathToText;
// listing goes through the platform layer; a folder that cannot be opened leaves the list where
// it was. The folder is listed when the list is first shown or its rows are asked for, not at
// every move: the start-up moves each list several times, and a run without a display never
// shows them (a master of 20,000 files would be listed a dozen times for nothing).
class FolderListWidget final : public QListWidget {
    Q_OBJECT
public:
    FolderListWidget(FileSystem& fileSystem, QWidget* parent);

    [[nodiscard]] const std::string& path() const { return m_path; }

    // Moves to the folder; emits pathChanged when the folder changed. False (and nothing moves)
    // when the folder cannot be opened.
    bool setPath(const std::string& folder);

    // Reads the current folder from the disk again (when next shown or asked, if hidden).
    void refresh();

    // The rows: the path's folders, then the sub-folders. Hides QListWidget::count, which
    // would not list a folder not yet read. Const as a look at the rows is, though it may read
    // the folder first.
    [[nodiscard]] int count() const;
    // The full path of the entry at a row, empty for none.
    [[nodiscard]] std::string pathAt(int row) const;

signals:
    void pathChanged();
    void entryClicked(int row);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Lists the folder now if the list is shown; else when it is, or when a row is asked for.
    void fillWhenSeen();
    void fillIfStale() const;
    void fill();

    FileSystem& m_fs;
    std::string m_path;
    int m_currentRow = -1;
    bool m_stale = false;
    // Set by a double click until its button is released: that release is no click of its own.
    bool m_inDoubleClick = false;
};

} // namespace tarn
