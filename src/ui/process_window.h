#pragma once

#include <QWidget>

#include <cstdint>

class QFontMetrics;
class QLabel;
class QString;
class QProgressBar;
class QPushButton;

namespace tarn {

class SettingsStore;

// The progress window "Tarnwick Process": the phase, the two folders, the bar, the estimate and
// the Stop button. It shows what the run tells it through the host; it runs nothing itself.
class Process final : public QWidget {
    Q_OBJECT
public:
    Process(SettingsStore& settings, bool& stopRequested);

    QLabel* Label7;          // the phase of the run
    QLabel* Label1;          // the two folders
    QProgressBar* ProgressBar1;
    QPushButton* Command1;   // "中断": Stop
    QLabel* Label5;          // "推定残り時間 :"
    QLabel* Label6;          // the estimate

    // Load: restores the remembered place and size (off-screen places become 900 twips) and
    // empties the labels. Unload: remembers the place and size unless minimised, and hides.
    void load();
    void unload();

    void Command1_Click();

    // Sets a label's text and sizes the label to it.
    static void setSizedText(QLabel* label, const QString& text);
    // Shows the run's two folders, "master ･･･> backup", in Label1 within the window's width:
    // each path that does not fit gives up the middle of its parent folders, so both final
    // folder names and the arrow between them stay; the tip holds the whole text.
    void setPathsText(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    SettingsStore& m_settings;
    bool& m_stopRequested;
    bool m_loaded = false;
};

// The run's "master ･･･> backup" text within the width, each path elided on its own.
[[nodiscard]] QString elidedPathsText(const QString& text, const QFontMetrics& metrics, int width);

} // namespace tarn
