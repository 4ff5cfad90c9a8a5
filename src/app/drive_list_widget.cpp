/*
 * Fills a combo box with the mount points of the mounted volumes and reports changes of the
 * selection. While m_settingFromCode is set, index changes stay silent, so driveChanged comes from
 * the user's picks or once from setDrive, not from reload.
 */
#include "app/drive_list_widget.h"

#include "platform/mounted_volumes.h"

namespace tarn {

DriveListWidget::DriveListWidget(QWidget* parent) : QComboBox(parent)
{
    reload();
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!m_settingFromCode)
            emit driveChanged(drive());
    });
}

void DriveListWidget::reload()
{
    const QString selected = drive();
    // The earlier value is put back at the end, so a reload within another guarded change does not
    // lift that guard.
    const bool wasSetting = m_settingFromCode;
    m_settingFromCode = true;
    clear();
    m_mountPoints.clear();
    for (const MountedVolume& volume : mountedVolumes()) {
        m_mountPoints.push_back(volume.mountPoint);
        addItem(QString::fromStdString(volume.mountPoint));
    }
    if (m_mountPoints.empty()) {
        m_mountPoints.emplace_back("/");
        addItem(QStringLiteral("/"));
    }
    const int again = findText(selected);
    setCurrentIndex(again >= 0 ? again : 0);
    m_settingFromCode = wasSetting;
}

QString DriveListWidget::drive() const
{
    return currentIndex() >= 0 ? itemText(currentIndex()) : QStringLiteral("/");
}

void DriveListWidget::setDrive(const QString& path)
{
    // Matches against the points listed by the last reload, so that the answer can be found among
    // the items.
    std::vector<MountedVolume> volumes;
    for (const std::string& point : m_mountPoints)
        volumes.push_back(MountedVolume{point, {}, {}});
    const QString volume = QString::fromStdString(volumeOfPath(volumes, path.toStdString()));
    const int index = findText(volume.isEmpty() ? QStringLiteral("/") : volume);
    if (index < 0 || index == currentIndex())
        return;
    m_settingFromCode = true;
    setCurrentIndex(index);
    m_settingFromCode = false;
    emit driveChanged(drive());
}

} // namespace tarn
