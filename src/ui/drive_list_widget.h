#pragma once

#include <QComboBox>

#include <string>
#include <vector>

class QSocketNotifier;

namespace tarn {

// A drive list: the mounted volumes a user would pick, each shown by its mount point. Mount
// points are the file system's bytes, shown through pathToText. The list is read again each time
// it opens, before it selects the volume of a path, and when the mount table changes, so a stick
// plugged in while the program runs is offered.
class DriveListWidget final : public QComboBox {
    Q_OBJECT
public:
    explicit DriveListWidget(QWidget* parent);
    ~DriveListWidget() override;

    // Reads the mounted volumes again, keeping the selection where it can; a selected volume that
    // is gone gives way to the volume that now holds its mount point. Never emits driveChanged.
    void reload();
    void showPopup() override;
    // The mount point of the selected volume.
    [[nodiscard]] std::string drive() const;
    // Selects the volume that holds the path; emits driveChanged when the volume changed.
    void setDrive(const std::string& path);

signals:
    void driveChanged();
    // The mount table changed and the list was read again (the selection may have given way).
    void volumesChanged();

private:
    std::vector<std::string> m_mountPoints;
    bool m_settingFromCode = false;
    QSocketNotifier* m_mountWatch = nullptr;
};

} // namespace tarn
