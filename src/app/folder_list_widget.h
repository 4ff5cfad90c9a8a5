#pragma once

#include <QListWidget>
#include <QString>

namespace tarn {

class FileSystem;

// A folder list: the current folder's path from the root, one entry per folder with an open
// folder icon, then its sub-folders with a closed one. A single click moves into the clicked
// folder. Listing goes through the platform layer; a folder that cannot be opened leaves the
// list where it was.
class FolderListWidget final : public QListWidget {
    Q_OBJECT
public:
    FolderListWidget(FileSystem& fileSystem, QWidget* parent);

    [[nodiscard]] const QString& path() const { return m_path; }

    // Moves to the folder; emits pathChanged when the folder changed. False (and nothing moves)
    // when the folder cannot be opened.
    bool setPath(const QString& folder);

    // Reads the current folder from the disk again.
    void refresh();

    // The full path of the entry at a row, empty for none.
    [[nodiscard]] QString pathAt(int row) const;

signals:
    void pathChanged(const QString& path);
    void entryClicked(int row);

private:
    void fill();

    FileSystem& m_fs;
    QString m_path;
};

} // namespace tarn
