#pragma once

#include <QComboBox>

#include <string>
#include <vector>

namespace tarn {

// A drive list: the mounted volumes a user would pick, each shown by its mount point. Mount
// points are the file system's bytes, shown through pathToText.
class DriveListWidget final : public QComboBox {
    Q_OBJECT
public:
    explicit DriveListWidget(QWidget* parent);

    // Reads the mounted volumes again, keeping the selection where it can.
    void reload();
    // The mount point of the selected volume.
    [[nodiscard]] std::string drive() const;
    // Selects the volume that holds the path; emits driveChanged when the volume changed.
    void setDrive(const std::string& path);

signals:
    void driveChanged();

private:
    std::vector<std::string> m_mountPoints;
    bool m_settingFromCode = false;
};

} // namespace tarn
