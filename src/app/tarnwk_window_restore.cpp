// File > Make BAT File on the main window.
#include "app/tarnwk_window.h"

namespace tarn {

void TarnWk::mnuMakeBatFile_Click()
{
}

} // namespace tarn
