/*
 * Shows the current folder as a chain of entries from the root, followed by its visible
 * sub-folders, each entry carrying its full path as item data. setPath is the way to move: it
 * checks the folder, stores it in m_path and has fill rebuild the list from that. A click only
 * reports its row; the receiver can turn the row into a path with pathAt.
 */
#include "app/folder_list_widget.h"

#include "platform/file_system.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <vector>

namespace tarn {

namespace {

constexpr int kPathRole = Qt::UserRole + 1;

// For "/a/b", depth 1 stops at the second slash and gives "/a"; depth 2 meets no further slash and
// gives the whole path.
QString parentPath(const QString& path, int depth)
{
    // The path up to and including its depth-th folder below the root.
    if (depth == 0)
        return QStringLiteral("/");
    int seen = 0;
    for (int at = 1; at < path.size(); ++at) {
        if (path[at] == '/' && ++seen == depth)
            return path.left(at);
    }
    return path;
}

} // namespace

FolderListWidget::FolderListWidget(FileSystem& fileSystem, QWidget* parent)
    : QListWidget(parent), m_fs(fileSystem)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit entryClicked(row(item)); });
}

bool FolderListWidget::setPath(const QString& folder)
{
    QString wanted = folder.isEmpty() ? QStringLiteral("/") : folder;
    // Trailing slashes go, except the root's own, so that "/a/" and "/a" compare as the same
    // folder.
    while (wanted.size() > 1 && wanted.endsWith('/'))
        wanted.chop(1);
    // Tested before anything is changed, so a failure leaves both path and list as they were.
    if (!m_fs.openFolder(wanted.toStdString()).ok())
        return false;
    const bool changed = wanted != m_path;
    m_path = wanted;
    fill();
    // Emitted after the refill, so receivers already see the new entries. The same folder set
    // again is re-read without a signal.
    if (changed)
        emit pathChanged(m_path);
    return true;
}

void FolderListWidget::refresh()
{
    fill();
}

QString FolderListWidget::pathAt(int row) const
{
    const QListWidgetItem* entry = item(row);
    return entry != nullptr ? entry->data(kPathRole).toString() : QString();
}

void FolderListWidget::fill()
{
    clear();
    const QIcon open = QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QStringList parts = m_path.split('/', Qt::SkipEmptyParts);
    int current = 0;
    for (int depth = 0; depth <= parts.size(); ++depth) {
        const QString label = depth == 0 ? QStringLiteral("/") : parts[depth - 1];
        auto* entry = new QListWidgetItem(open, QString(depth * 2, ' ') + label, this);
        entry->setData(kPathRole, parentPath(m_path, depth));
        // Ends up as the row of the deepest path entry, the current folder, which is selected at
        // the end.
        current = row(entry);
    }
    std::vector<QString> children;
    if (auto listing = m_fs.listFolder(m_path.toStdString()); listing.ok()) {
        ListedEntry entry;
        while (listing.value()->next(entry).ok()) {
            // Names beginning with "." are left out, which also drops "." and "..".
            if (entry.stat.kind == EntryKind::Folder && !entry.name.empty() && entry.name.front() != '.')
                children.push_back(QString::fromUtf8(entry.name.data(),
                                                     static_cast<qsizetype>(entry.name.size())));
        }
    }
    std::sort(children.begin(), children.end(),
              [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
    // One level deeper than the current folder: in "/a/b", "b" is indented by 4 blanks and its
    // sub-folders by 6.
    const QString indent((parts.size() + 1) * 2, ' ');
    // Empty at the root, so that a child's path becomes "/usr" and not "//usr".
    const QString base = m_path == QStringLiteral("/") ? QString() : m_path;
    for (const QString& child : children) {
        auto* entry = new QListWidgetItem(closed, indent + child, this);
        entry->setData(kPathRole, base + '/' + child);
    }
    setCurrentRow(current);
}

} // namespace tarn
