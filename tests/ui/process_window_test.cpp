/*
 * Checks the progress window of a run, both as a Process built directly and as the window that
 * QtRunHost shows, fills and unloads. The direct tests hand it an in-memory settings map and a
 * stop flag that the test owns. load() takes the remembered place from that map and unload()
 * writes it back, so a test seeds the map before the first and reads it after the second. The last
 * test measures the folders line with the label's own font, so it does not depend on which font is
 * installed.
 */
#include "ui/process_window.h"

#include "platform/settings_store.h"
#include "ui/qt_run_host.h"
#include "ui/qt_twips.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tarn {
namespace {

class Settings final : public SettingsStore {
public:
    // Keyed by section and key joined with a slash, such as "ProcessForm/Top"; public so that
    // tests can seed and inspect it.
    std::map<std::string, std::string> values;
    std::string read(std::string_view section, std::string_view key, std::string_view fallback) override
    {
        const auto found = values.find(std::string(section) + "/" + std::string(key));
        // The fallback answers only for a missing key; a stored empty string comes back empty.
        return found != values.end() ? found->second : std::string(fallback);
    }
    void write(std::string_view section, std::string_view key, std::string_view value) override
    {
        values[std::string(section) + "/" + std::string(key)] = std::string(value);
    }
};

TEST(ProcessWindow, StopSetsTheFlagAndNothingElse)
{
    Settings settings;
    bool stop = false;
    Process window(settings, stop);
    window.load();
    window.Command1->click();
    // The flag is the test's own variable, so the click must reach it through the window. Title
    // and caption are then compared to show that the click left them alone.
    EXPECT_TRUE(stop);
    EXPECT_EQ(window.windowTitle().toStdString(), "Tarnwick Process");
    EXPECT_EQ(window.Command1->text().toStdString(), "中断");
}

TEST(ProcessWindow, APlaceOffTheScreenBecomesTheDefault)
{
    Settings settings;
    // Three kinds of bad value: a negative one, one far past any screen, and one that is no
    // number. Each is replaced by its own default, 900 for the place and 6500 for the width, in
    // twips.
    settings.values["ProcessForm/Top"] = "-500";
    settings.values["ProcessForm/Left"] = "2000000";
    settings.values["ProcessForm/Width"] = "wide";
    bool stop = false;
    Process window(settings, stop);
    window.load();
    EXPECT_EQ(window.pos(), QPoint(twipsToPixels(900), twipsToPixels(900)));
    EXPECT_EQ(window.width(), twipsToPixels(6500));
    window.unload();
    // The corrected place replaces the stored "-500". The expected number goes through pixels and
    // back because the window sits on whole pixels, and the rounding may not return exactly 900.
    EXPECT_EQ(settings.values["ProcessForm/Top"], std::to_string(pixelsToTwips(twipsToPixels(900))));
}

TEST(ProcessWindow, TheHostFillsItAndUnloadingRemembersThePlace)
{
    Settings settings;
    StandardErrorPresenter presenter;
    QtRunHost host(settings, presenter);
    bool stop = false;
    host.setStopFlag(&stop);
    host.showProgressWindow();
    Process* window = host.progressWindow();
    // An assertion that ends the test, since the lines below use the pointer.
    ASSERT_NE(window, nullptr);
    host.setPhase("ミラーリング　実行中!!", PhaseColour::Blue);
    host.setProgressBarVisible(true);
    host.setProgressBar(30, 1000);
    host.setEstimate("0:02:00");
    EXPECT_EQ(window->Label7->text().toStdString(), "ミラーリング　実行中!!");
    EXPECT_EQ(window->ProgressBar1->value(), 30);
    EXPECT_EQ(window->ProgressBar1->maximum(), 1000);
    EXPECT_EQ(window->Label6->text().toStdString(), "0:02:00");
    // The estimate never covers its caption.
    EXPECT_GE(window->Label6->x(), window->Label5->x() + window->Label5->sizeHint().width());
    host.unloadProgressWindow();
    EXPECT_EQ(host.progressWindow(), nullptr);
    EXPECT_TRUE(settings.values.count("ProcessForm/Top"));
}

// The run's two folders in a line too short for them: both final names and the arrow stay.
TEST(ProcessWindow, EachPathOfTheFoldersLineGivesUpItsOwnMiddle)
{
    Settings settings;
    bool stop = false;
    Process window(settings, stop);
    window.load();
    const QString master = QStringLiteral("/home/someone/Documents/Projects/2026/quarterly-reports/master-final");
    const QString backup = QStringLiteral("/media/someone/USB-STICK-1234/backups/tarnwick/quarterly/backup-final");
    struct Case {
        const char* name;
        QString text;
        // Fragments that must survive the shortening. The last one must also end the shown line,
        // so their order matters.
        std::vector<QString> kept;
    };
    // In the first case both paths are cut, so only "/m" of the backup's start is required. In the
    // second "/data" needs no cut, and the backup must show at least "/media/some".
    const std::vector<Case> cases = {
        {"both long", master + " ･･･> " + backup, {QStringLiteral("/master-final ･･･> /m"), QStringLiteral("/backup-final")}},
        {"a short master leaves its room to the backup", "/data ･･･> " + backup, {QStringLiteral("/data ･･･> /media/some"), QStringLiteral("/backup-final")}},
        {"a short backup", master + " ･･･> /mnt/b", {QStringLiteral("/home/some"), QStringLiteral("/master-final ･･･> /mnt/b")}},
    };
    for (const Case& c : cases) {
        window.setPathsText(c.text);
        const QString shown = window.Label1->text();
        // The room for the line runs from the label's left edge to the window's right edge, in
        // pixels of the label's font.
        EXPECT_LE(window.Label1->fontMetrics().horizontalAdvance(shown), window.width() - window.Label1->x()) << c.name;
        // The tooltip carries the uncut line, the one place where the lost middles can still be
        // read.
        EXPECT_EQ(window.Label1->toolTip(), c.text) << c.name;
        for (const QString& part : c.kept)
            EXPECT_TRUE(shown.contains(part)) << c.name << ": " << shown.toStdString() << " lacks " << part.toStdString();
        EXPECT_TRUE(shown.startsWith(c.text.left(2))) << c.name << ": " << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(c.kept.back())) << c.name << ": " << shown.toStdString();
    }
    // A line that fits is shown as it is.
    window.setPathsText(QStringLiteral("/a ･･･> /b"));
    EXPECT_EQ(window.Label1->text().toStdString(), "/a ･･･> /b");
}

} // namespace
} // namespace tarn
