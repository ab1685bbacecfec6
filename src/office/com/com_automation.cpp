#include "office/com/com_automation.h"

#include <objbase.h>

#include <memory>
#include <string>

#include "office/com/com_dispatch.h"
#include "office/com/com_error.h"
#include "support/wide_text.h"

namespace orrindale::office::com {

namespace {

constexpr std::int32_t kCannotCreateNumber = 429;

[[noreturn]] void creationFailed(HRESULT hr) {
    throw automation::AutomationError(DescribeFailure(hr), kCannotCreateNumber);
}

}  // namespace

void EnsureComInitialised() {
    // Never undone: objects may be held until the process ends, and releasing them after
    // CoUninitialize would touch a torn-down apartment. RPC_E_CHANGED_MODE (the thread is
    // already multithreaded) leaves COM usable as it is.
    thread_local const HRESULT joined = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)joined;
}

automation::ObjectRef CreateComObject(std::string_view progId) {
    EnsureComInitialised();
    const std::wstring name = WideFromUtf8(progId);
    CLSID clsid{};
    if (HRESULT hr = ::CLSIDFromProgID(name.c_str(), &clsid); FAILED(hr)) {
        creationFailed(hr);
    }
    IDispatch* raw = nullptr;
    if (HRESULT hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch,
                                        reinterpret_cast<void**>(&raw));
        FAILED(hr) || !raw) {
        creationFailed(FAILED(hr) ? hr : E_NOINTERFACE);
    }
    return std::make_shared<ComDispatch>(ComPtr<IDispatch>(raw));
}

void InstallComFallback() {
    EnsureComInitialised();
    automation::ServerRegistry::instance().setFallback(
        [](std::string_view progId) { return CreateComObject(progId); });
}

}  // namespace orrindale::office::com
