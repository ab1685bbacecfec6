// Makes the project's own Office servers known by their ProgIDs, as installing Office would.
#pragma once

#include "support/clipboard.h"

namespace orrindale::office {

// Registers Publisher.Application and Excel.Application; both share `clipboard`, which must
// outlive every object they create.
void RegisterOfficeServers(Clipboard& clipboard);

}  // namespace orrindale::office
