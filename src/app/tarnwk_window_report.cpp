// "Report File" and File > Editor Settings on the main window.
#include "app/tarnwk_window.h"

namespace tarn {

void TarnWk::Command5_Click()
{
}

void TarnWk::mnuEditorSettings_Click()
{
}

} // namespace tarn
