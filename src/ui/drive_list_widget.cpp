/*
 * Offers the mounted volumes in a combo box and keeps m_mountPoints parallel to its items, so that
 * an index leads to the path's real bytes rather than to the displayed text. reload rebuilds both
 * together. While m_settingFromCode is set, index changes made by code stay silent. A notifier on
 * the mount table triggers a reload while the list is closed.
 */
#include "ui/drive_list_widget.h"

#include "platform/mounted_volumes.h"
#include "ui/qt_path_text.h"

#include <QAbstractItemView>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace tarn {

DriveListWidget::DriveListWidget(QWidget* parent) : QComboBox(parent)
{
    reload();
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!m_settingFromCode)
            emit driveChanged();
    });
    // poll() on the mount table reports POLLPRI (an exception here) once after each mount or
    // unmount; nothing is read through this descriptor, the list reads the table anew.
    const int fd = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    // Without the descriptor the list is still read again when it opens and in setDrive.
    if (fd >= 0) {
        m_mountWatch = new QSocketNotifier(fd, QSocketNotifier::Exception, this);
        connect(m_mountWatch, &QSocketNotifier::activated, this, [this] {
            // An open list is not rebuilt under the user's pointer; it is read again when it
            // next opens.
            if (!view()->isVisible()) {
                reload();
                emit volumesChanged();
            }
        });
    }
}

DriveListWidget::~DriveListWidget()
{
    if (m_mountWatch != nullptr) {
        // The notifier does not own the descriptor. It is deleted before the close so that it
        // never watches a number that is closed or already reused.
        const int fd = static_cast<int>(m_mountWatch->socket());
        delete m_mountWatch;
        ::close(fd);
    }
}

void DriveListWidget::showPopup()
{
    reload();
    QComboBox::showPopup();
}

void DriveListWidget::reload()
{
    // Taken before the clearing, because drive() reads the current index and m_mountPoints.
    const std::string selected = drive();
    // The earlier value is put back at the end, so a reload inside an already silent stretch does
    // not end the silence.
    const bool wasSetting = m_settingFromCode;
    m_settingFromCode = true;
    clear();
    m_mountPoints.clear();
    for (const MountedVolume& volume : mountedVolumes()) {
        m_mountPoints.push_back(volume.mountPoint);
        addItem(pathToText(volume.mountPoint));
    }
    if (m_mountPoints.empty()) {
        m_mountPoints.emplace_back("/");
        addItem(QStringLiteral("/"));
    }
    std::vector<MountedVolume> volumes;
    for (const std::string& point : m_mountPoints)
        volumes.push_back(MountedVolume{point, {}, {}});
    const std::string holder = volumeOfPath(volumes, selected);
    const auto again = std::find(m_mountPoints.begin(), m_mountPoints.end(), holder);
    setCurrentIndex(again != m_mountPoints.end() ? static_cast<int>(again - m_mountPoints.begin()) : 0);
    m_settingFromCode = wasSetting;
}

std::string DriveListWidget::drive() const
{
    const int index = currentIndex();
    // Covers the index of -1 that a combo box without a selection reports.
    if (index < 0 || static_cast<std::size_t>(index) >= m_mountPoints.size())
        return "/";
    return m_mountPoints[static_cast<std::size_t>(index)];
}

void DriveListWidget::setDrive(const std::string& path)
{
    reload();
    std::vector<MountedVolume> volumes;
    for (const std::string& point : m_mountPoints)
        volumes.push_back(MountedVolume{point, {}, {}});
    const std::string volume = volumeOfPath(volumes, path);
    const std::string_view wanted = volume.empty() ? std::string_view("/") : std::string_view(volume);
    const auto found = std::find(m_mountPoints.begin(), m_mountPoints.end(), wanted);
    if (found == m_mountPoints.end())
        return;
    const int index = static_cast<int>(found - m_mountPoints.begin());
    if (index == currentIndex())
        return;
    // The flag keeps the index handler quiet, so the emit below is the only driveChanged for this
    // change.
    m_settingFromCode = true;
    setCurrentIndex(index);
    m_settingFromCode = false;
    emit driveChanged();
}

} // namespace tarn
