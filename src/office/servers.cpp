#include "office/servers.h"

#include "base/automation.h"
#include "office/excel/excel_server.h"
#include "office/publisher/publisher_server.h"

namespace orrindale::office {

void RegisterOfficeServers(Clipboard& clipboard) {
    auto& registry = automation::ServerRegistry::instance();
    registry.add("Publisher.Application",
                 [&clipboard] { return CreatePublisherApplication(clipboard); });
    registry.add("Excel.Application", [&clipboard] { return CreateExcelApplication(clipboard); });
}

}  // namespace orrindale::office
