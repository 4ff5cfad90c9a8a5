// "Simulation" on the main window.
#include "app/tarnwk_window.h"

namespace tarn {

void TarnWk::Command3_Click()
{
}

} // namespace tarn
