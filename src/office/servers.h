// Makes the project's own Office servers known by their ProgIDs, as installing Office would.
#pragma once

#include <string>

#include "base/automation.h"
#include "office/publisher/publisher_server.h"
#include "support/clipboard.h"

namespace orrindale::office {

// Registers Publisher.Application and Excel.Application; both share `clipboard`, which must
// outlive every object they create.
// `publisherOptions`: Publisher's reading options (limits, a read-ahead).
void RegisterOfficeServers(Clipboard& clipboard, const PublisherOptions& publisherOptions = {});

#ifdef _WIN32
// Set to 1 in the environment, this makes the program use its own servers even where Office is
// installed (for testing, and for users who prefer them).
inline constexpr const char* kOwnServersVariable = "ORRINDALE_OWN_OFFICE_SERVERS";

// Windows: each ProgID goes to the installed Office application through COM, and to the
// program's own server where the application is not registered (or the switch is set). Every
// other ProgID goes to COM.
void RegisterServersForMissingOffice(Clipboard& clipboard);

// The factory behind one ProgID of RegisterServersForMissingOffice: COM when `progId` names a
// registered class and the switch is off, `own` otherwise. Decided at each creation.
automation::ServerRegistry::Factory PreferInstalled(std::string progId,
                                                    automation::ServerRegistry::Factory own);

// Whether the switch is set.
bool OwnServersForced();
#endif

}  // namespace orrindale::office
