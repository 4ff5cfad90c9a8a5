/*
 * Lays out the progress window, keeps its place between runs and fits two paths into one line.
 * Positions are written and stored in twips and turned into pixels only where Qt needs them. load
 * and unload are a pair joined by m_loaded: the first restores the geometry and empties the
 * labels, the second saves the geometry once and hides the window, whether the run or the user
 * closes it. The button only raises a flag that lives outside the window.
 */
#include "ui/process_window.h"

#include "app/settings_values.h"
#include "platform/settings_store.h"
#include "ui/qt_twips.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace tarn {

namespace {

// load reads and unload writes under this section; with another name, places already remembered
// would no longer be found.
constexpr const char* kSection = "ProcessForm";

// Takes the position in twips and sets no size, so the label fits its text only after
// setSizedText.
QLabel* makeLabel(QWidget* parent, const QFont& font, int left, int top)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->move(twipsToPixels(left), twipsToPixels(top));
    return label;
}

const QString kPathSeparator = QStringLiteral(" ･･･> ");

// The path within the width: whole, or its first folders and its last name with "…/" between,
// or at the least the end of its last name.
QString elidedPath(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Without a slash, or with one only at the start, there are no parent folders to shorten.
    if (slash > 0) {
        const QString head = path.left(slash);
        const QString tail = QStringLiteral("…") + path.mid(slash);
        // Drops one more character of the parent folders each time and takes the first text that
        // fits: "/a/docs/x" is tried as "/a/doc…/x", "/a/do…/x" and so on down to "…/x".
        for (qsizetype kept = head.size() - 1; kept >= 0; --kept) {
            const QString candidate = head.left(kept) + tail;
            if (metrics.horizontalAdvance(candidate) <= width)
                return candidate;
        }
    }
    // Reached when even the last name is too wide.
    return metrics.elidedText(path, Qt::ElideLeft, width);
}

} // namespace

QString elidedPathsText(const QString& text, const QFontMetrics& metrics, int width)
{
    const qsizetype at = text.indexOf(kPathSeparator);
    // A text that fits comes back unchanged from elidedText; one without the separator cannot be
    // split, so it loses its middle.
    if (metrics.horizontalAdvance(text) <= width || at < 0)
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    const QString master = text.left(at);
    const QString backup = text.mid(at + kPathSeparator.size());
    const int room = std::max(0, width - metrics.horizontalAdvance(kPathSeparator));
    // Each path has half the room; what the shorter one leaves goes to the other.
    const int half = room / 2;
    const int masterWidth = metrics.horizontalAdvance(master);
    const int backupWidth = metrics.horizontalAdvance(backup);
    // With a room of 200, widths of 60 and 300 give the master 60 and the backup 140; 300 and 40
    // give 160 and 40; 300 and 300 give 100 each.
    const int forMaster = masterWidth < half ? masterWidth : std::max(half, room - backupWidth);
    return elidedPath(master, metrics, forMaster) + kPathSeparator
           + elidedPath(backup, metrics, room - std::min(forMaster, masterWidth));
}

// Both references are kept, so the settings and the flag must outlive the window. The child
// widgets belong to it and are deleted with it.
Process::Process(SettingsStore& settings, bool& stopRequested)
    : QWidget(nullptr, Qt::Window), m_settings(settings), m_stopRequested(stopRequested)
{
    setWindowTitle(QStringLiteral("Tarnwick Process"));
    resize(twipsToPixels(6156), twipsToPixels(1908));
    Label7 = makeLabel(this, gothicFont(13.8, true), 480, 120);
    Label1 = makeLabel(this, systemFont(13.2, false), 672, 576);
    ProgressBar1 = new QProgressBar(this);
    placeInTwips(ProgressBar1, 384, 960, 5196, 300);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    Command1 = new QPushButton(QStringLiteral("中断"), this);
    Command1->setFont(systemFont(13.2, false));
    placeInTwips(Command1, 360, 1464, 972, 372);
    Command1->setDefault(true);
    Label5 = makeLabel(this, systemFont(13.2, false), 1680, 1488);
    // Sized before Label6 is made, whose position depends on this width.
    setSizedText(Label5, QStringLiteral("推定残り時間 :"));
    Label5->hide();
    // The estimate stands at its designed place, or just after its caption where the caption's
    // font is wider than designed.
    Label6 = makeLabel(this, systemFont(13.2, false),
                       std::max(3360, pixelsToTwips(Label5->x() + Label5->width() + 6)), 1488);
    connect(Command1, &QPushButton::clicked, this, &Process::Command1_Click);
}

// The labels are in no layout, so nothing else resizes them when their text changes.
void Process::setSizedText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
}

void Process::setPathsText(const QString& text)
{
    // What is left from the label's edge to 8 pixels before the window's. It is measured at the
    // call, so load has to set the window's size first.
    const int room = width() - Label1->x() - 8;
    setSizedText(Label1, elidedPathsText(text, Label1->fontMetrics(), room));
    Label1->setToolTip(text);
}

void Process::load()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen a common size stands in, so that the place can still be worked out.
    const QSize screenSize = screen != nullptr ? screen->size() : QSize(1024, 768);
    const WindowPlace place = progressWindowPlace(
        m_settings.read(kSection, "Top", "900"), m_settings.read(kSection, "Left", "900"),
        m_settings.read(kSection, "Height", "2232"), m_settings.read(kSection, "Width", "6500"),
        pixelsToTwips(screenSize.height()), pixelsToTwips(screenSize.width()));
    move(twipsToPixels(place.left), twipsToPixels(place.top));
    resize(twipsToPixels(place.width), twipsToPixels(place.height));
    setSizedText(Label1, QString());
    setSizedText(Label6, QString());
    setSizedText(Label7, QString());
    m_loaded = true;
}

void Process::unload()
{
    // When the user has closed the window, the unload at the end of the run stops here and writes
    // nothing a second time.
    if (!m_loaded)
        return;
    m_loaded = false;
    const QPoint place = pos();
    // A minimised window, or one beyond the left or top edge, keeps the place stored earlier.
    if (!isMinimized() && place.y() >= 0 && place.x() >= 0) {
        m_settings.write(kSection, "Top", std::to_string(pixelsToTwips(place.y())));
        m_settings.write(kSection, "Left", std::to_string(pixelsToTwips(place.x())));
        m_settings.write(kSection, "Height", std::to_string(pixelsToTwips(height())));
        m_settings.write(kSection, "Width", std::to_string(pixelsToTwips(width())));
    }
    hide();
}

void Process::Command1_Click()
{
    // Nothing is interrupted here; the run has to read the flag itself.
    m_stopRequested = true;
}

void Process::closeEvent(QCloseEvent* event)
{
    // Closing the window does not stop the run; it stays closed until the run is over.
    unload();
    event->accept();
}

} // namespace tarn
