// Shows the Editor Settings dialog as File > Editor Settings opens it, for its screenshot:
// show_editor_settings_dialog. The editor and the size limit come from the per-user settings
// as the start-up reads them. Used by scripts/screenshot_dialogs.sh under Xvfb; ends when the
// dialog closes.
#include "app/settings_values.h"
#include "core/program.h"
#include "platform/clock.h"
#include "platform/locale_formats.h"
#include "platform/posix_file_system.h"
#include "platform/settings_store.h"
#include "ui/editor_settings_dialog.h"
#include "ui/qt_run_host.h"

#include <QApplication>
#include <QFileDialog>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TarnWk32"));
    tarn::PosixFileSystem fileSystem;
    tarn::SystemClock clock;
    tarn::IniSettingsStore settings;
    tarn::DialogPresenter dialogs;
    tarn::QtRunHost host(settings, dialogs);
    tarn::Program program(fileSystem, host, clock);
    program.formats = tarn::readLocaleFormats();
    program.EditorPath = settings.read("Editor", "FileName", "/usr/bin/xdg-open");
    program.ReportSizeLimitKB =
        tarn::reportSizeLimitFromSetting(settings.read("Editor", "ReportSize", "512"));
    tarn::EditorSettings dialog(program, settings, [](const QString& title, const QString& start,
                                                      const QString& filter, bool) {
        return QFileDialog::getOpenFileName(nullptr, title, start, filter);
    });
    dialog.show();
    QObject::connect(&dialog, &QDialog::finished, &application, &QApplication::quit);
    return application.exec();
}
