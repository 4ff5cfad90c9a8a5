// Shows the Simulate dialog as "Simulation" opens it, for its screenshot:
// show_simulate_dialog PROGRAM_FOLDER. The boxes come from the per-user settings, as in the
// program. Used by scripts/screenshot_dialogs.sh under Xvfb; ends when the dialog closes.
#include "core/program.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "platform/settings_store.h"
#include "ui/qt_run_host.h"
#include "ui/simulate_dialog.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: show_simulate_dialog PROGRAM_FOLDER\n");
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TarnWk32"));
    tarn::PosixFileSystem fileSystem;
    tarn::SystemClock clock;
    tarn::IniSettingsStore settings;
    tarn::DialogPresenter dialogs;
    tarn::QtRunHost host(settings, dialogs);
    tarn::Program program(fileSystem, host, clock);
    program.AppFolder = argv[1];
    tarn::Simulate dialog(program, settings);
    dialog.show();
    return application.exec();
}
