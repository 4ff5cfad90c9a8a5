/*
 * Lists the folders from the root down to the current one as indented rows, followed by the
 * current folder's subfolders. setPath and refresh only mark the rows stale; the disk is read at
 * once if the list is visible, otherwise when it is shown or when count or pathAt is asked. Each
 * row keeps its path as raw bytes beside the display text. A click or Return only emits
 * entryClicked, and the path changes solely through setPath.
 */
#include "ui/folder_list_widget.h"

#include "platform/file_system.h"
#include "ui/qt_path_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <vector>

namespace tarn {

namespace {

constexpr int kPathRole = Qt::UserRole + 1;

// The path up to and including its depth-th folder below the root.
std::string parentPath(const std::string& path, int depth)
{
    if (depth == 0)
        return "/";
    int seen = 0;
    // Cuts before the slash that ends the wanted folder: in /usr/share/doc, depth 1 stops at index
    // 4 and gives /usr. Depth 3 finds no third slash and falls through to the whole path.
    for (std::size_t at = 1; at < path.size(); ++at) {
        if (path[at] == '/' && ++seen == depth)
            return path.substr(0, at);
    }
    return path;
}

std::vector<std::string> partsOf(const std::string& path)
{
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < path.size();) {
        // With no further slash the end is the path's size, which also ends the loop. The empty
        // piece before the leading slash is dropped, so / has no parts and /usr/share has two.
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at)
            parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

QByteArray bytesOf(const std::string& path)
{
    return QByteArray(path.data(), static_cast<qsizetype>(path.size()));
}

// The name's bytes build the path, while the text is for display and sorting.
struct Child {
    std::string name;
    QString text;
};

} // namespace

FolderListWidget::FolderListWidget(FileSystem& fileSystem, QWidget* parent)
    : QListWidget(parent), m_fs(fileSystem)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (!m_inDoubleClick)
            emit entryClicked(row(item));
    });
}

void FolderListWidget::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(viewport());
    // A pen 2 pixels wide is centred on its line, so the rectangle is drawn 1 pixel inside the
    // viewport to keep the full width visible.
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
    painter.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
}

void FolderListWidget::focusInEvent(QFocusEvent* event)
{
    QListWidget::focusInEvent(event);
    // The frame runs around the whole viewport, so repainting single rows would not draw it
    // completely.
    viewport()->update();
}

void FolderListWidget::focusOutEvent(QFocusEvent* event)
{
    QListWidget::focusOutEvent(event);
    viewport()->update();
}

void FolderListWidget::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    // A scroll moves what was painted, the frame with it.
    if (hasFocus())
        viewport()->update();
}

void FolderListWidget::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentRow() >= 0) {
        emit entryClicked(currentRow());
        // Accepted so that the key does not travel on to a parent dialog, where it would press the
        // default button.
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void FolderListWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first click of the pair has moved already; the list under the pointer is another one.
    m_inDoubleClick = true;
    event->accept();
}

void FolderListWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Runs while m_inDoubleClick is still set, so an itemClicked from this release is not passed
    // on. Afterwards the selection returns to the open folder's row, wherever the pointer was.
    QListWidget::mouseReleaseEvent(event);
    if (m_inDoubleClick) {
        m_inDoubleClick = false;
        setCurrentRow(m_currentRow);
    }
}

bool FolderListWidget::setPath(const std::string& folder)
{
    std::string wanted = folder.empty() ? std::string("/") : folder;
    // Trailing slashes go, so /usr/ and /usr count as the same path; the size test keeps the
    // root's own slash.
    while (wanted.size() > 1 && wanted.back() == '/')
        wanted.pop_back();
    // Opened only to learn whether it can be; on failure the path and the rows stay as they were.
    if (!m_fs.openFolder(wanted).ok())
        return false;
    const bool changed = wanted != m_path;
    m_path = wanted;
    // Done for an unchanged path too, which rereads the disk. Only pathChanged depends on a real
    // change, and it comes after the new path is in place.
    fillWhenSeen();
    if (changed)
        emit pathChanged();
    return true;
}

void FolderListWidget::refresh()
{
    fillWhenSeen();
}

void FolderListWidget::showEvent(QShowEvent* event)
{
    fillIfStale();
    QListWidget::showEvent(event);
}

void FolderListWidget::fillWhenSeen()
{
    m_stale = true;
    if (isVisible())
        fillIfStale();
}

void FolderListWidget::fillIfStale() const
{
    if (!m_stale)
        return;
    // The rows are a view of the disk: reading them late changes nothing a caller can see.
    auto* self = const_cast<FolderListWidget*>(this);
    // Cleared before the filling, because fill changes the current row, and a slot that then asks
    // for count or pathAt would otherwise start another fill.
    self->m_stale = false;
    self->fill();
}

int FolderListWidget::count() const
{
    fillIfStale();
    // QListWidget::count is not virtual, so a call through a QListWidget pointer skips the filling
    // above.
    return QListWidget::count();
}

std::string FolderListWidget::pathAt(int row) const
{
    fillIfStale();
    const QListWidgetItem* entry = item(row);
    // item gives null for a row out of range, and the caller then gets an empty path.
    if (entry == nullptr)
        return {};
    const QByteArray bytes = entry->data(kPathRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void FolderListWidget::fill()
{
    clear();
    const QIcon open = QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon);
    const std::vector<std::string> parts = partsOf(m_path);
    const int depths = static_cast<int>(parts.size());
    int current = 0;
    for (int depth = 0; depth <= depths; ++depth) {
        const QString label = depth == 0 ? QStringLiteral("/") : pathToText(parts[depth - 1]);
        auto* entry = new QListWidgetItem(open, QString(depth * 2, ' ') + label, this);
        entry->setData(kPathRole, bytesOf(parentPath(m_path, depth)));
        // The last pass leaves the row of the current folder here. For /usr/share the labels are
        // indented by 0, 2 and 4 spaces, and the subfolders below by (2 + 1) * 2 = 6.
        current = row(entry);
    }
    std::vector<Child> children;
    // If the folder cannot be listed, the rows down to the current folder still stand, without
    // subfolders.
    if (auto listing = m_fs.listFolder(m_path); listing.ok()) {
        ListedEntry entry;
        while (listing.value()->next(entry).ok()) {
            // The dot test leaves out hidden folders and also . and .. themselves. The name is
            // copied because entry is reused by the next read.
            if (entry.stat.kind == EntryKind::Folder && !entry.name.empty() && entry.name.front() != '.')
                children.push_back(Child{std::string(entry.name), pathToText(entry.name)});
        }
    }
    std::sort(children.begin(), children.end(),
              [](const Child& a, const Child& b) { return a.text.localeAwareCompare(b.text) < 0; });
    const QString indent((depths + 1) * 2, ' ');
    // Empty for the root, so that a child's path becomes /usr and not //usr.
    const std::string base = m_path == "/" ? std::string() : m_path;
    for (const Child& child : children) {
        auto* entry = new QListWidgetItem(closed, indent + child.text, this);
        entry->setData(kPathRole, bytesOf(base + '/' + child.name));
    }
    // Remembered for mouseReleaseEvent, which selects this row again after a double click.
    m_currentRow = current;
    setCurrentRow(current);
}

} // namespace tarn
