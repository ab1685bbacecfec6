/*
 * Registers the program's own Publisher and Excel server factories under their ProgIDs in the
 * automation registry. On Windows a second registration wraps each factory in PreferInstalled. At
 * every creation that wrapper reads the environment switch and looks the ProgID up through COM. It
 * then creates either the installed COM class or the program's own server.
 */
#include "office/servers.h"

#include "base/automation.h"
#include "office/excel/excel_server.h"
#include "office/publisher/publisher_server.h"

#ifdef _WIN32
#include <windows.h>
// (windows.h first: objbase.h builds on its types.)
#include <objbase.h>

#include "office/com/com_automation.h"
#include "support/wide_text.h"
#endif

namespace orrindale::office {

void RegisterOfficeServers(Clipboard& clipboard, const PublisherOptions& publisherOptions) {
    auto& registry = automation::ServerRegistry::instance();
    // The clipboard is captured by reference and so must outlive the objects created; the options
    // are copied into the factory.
    registry.add("Publisher.Application", [&clipboard, publisherOptions] {
        return CreatePublisherApplication(clipboard, publisherOptions);
    });
    registry.add("Excel.Application", [&clipboard] { return CreateExcelApplication(clipboard); });
}

#ifdef _WIN32

bool OwnServersForced() {
    const std::wstring name = WideFromUtf8(kOwnServersVariable);
    // A first call with no buffer returns the size needed including the terminator, or 0 when the
    // variable is not set.
    const DWORD n = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (n == 0) {
        return false;
    }
    std::wstring value(n, L'\0');
    // The second call returns the length without the terminator, which trims the string. The
    // switch counts as on only for exactly "1".
    value.resize(::GetEnvironmentVariableW(name.c_str(), value.data(), n));
    return value == L"1";
}

automation::ServerRegistry::Factory PreferInstalled(std::string progId,
                                                    automation::ServerRegistry::Factory own) {
    return [progId = std::move(progId), own = std::move(own)]() -> automation::ObjectRef {
        if (!OwnServersForced()) {
            // COM is initialised on this thread before CLSIDFromProgID. A ProgID that is not
            // registered falls through to the own server.
            com::EnsureComInitialised();
            CLSID clsid{};
            if (SUCCEEDED(::CLSIDFromProgID(WideFromUtf8(progId).c_str(), &clsid))) {
                return com::CreateComObject(progId);
            }
        }
        return own();
    };
}

void RegisterServersForMissingOffice(Clipboard& clipboard) {
    auto& registry = automation::ServerRegistry::instance();
    // These own factories use the default Publisher options.
    registry.add("Publisher.Application", PreferInstalled("Publisher.Application", [&clipboard] {
                     return CreatePublisherApplication(clipboard);
                 }));
    registry.add("Excel.Application", PreferInstalled("Excel.Application", [&clipboard] {
                     return CreateExcelApplication(clipboard);
                 }));
    com::InstallComFallback();
}

#endif

}  // namespace orrindale::office
