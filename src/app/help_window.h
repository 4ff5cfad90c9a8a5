#pragma once

class QString;
class QWidget;

namespace tarn {

// Shows the help file in a help window that can search it; a missing file is said in the window.
void showHelpWindow(QWidget* owner, const QString& helpFile);

} // namespace tarn
