// The start-up checks that the two Office applications can be started.
#pragma once

#include "support/user_interface.h"

namespace orrindale {

// Shows the Publisher advice when Publisher cannot be created; start-up goes on.
void CheckPublisherInstalled(UserInterface& ui);
// Shows the Excel advice and ends the program when Excel cannot be created.
void CheckExcelInstalled(UserInterface& ui);

}  // namespace orrindale
