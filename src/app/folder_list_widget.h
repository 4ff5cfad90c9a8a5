#pragma once

#include <QListWidget>

#include <string>

namespace tarn {

class FileSystem;

// A folder list: the current folder's path from the root, one entry per folder with an open
// folder icon, then its sub-folders with a closed one. A single click moves into the clicked
// folder. Paths are the file system's bytes, shown through pathToText; listing goes through
// the platform layer; a folder that cannot be opened leaves the list where it was.
class FolderListWidget final : public QListWidget {
    Q_OBJECT
public:
    FolderListWidget(FileSystem& fileSystem, QWidget* parent);

    [[nodiscard]] const std::string& path() const { return m_path; }

    // Moves to the folder; emits pathChanged when the folder changed. False (and nothing moves)
    // when the folder cannot be opened.
    bool setPath(const std::string& folder);

    // Reads the current folder from the disk again.
    void refresh();

    // The full path of the entry at a row, empty for none.
    [[nodiscard]] std::string pathAt(int row) const;

signals:
    void pathChanged();
    void entryClicked(int row);

private:
    void fill();

    FileSystem& m_fs;
    std::string m_path;
};

} // namespace tarn
