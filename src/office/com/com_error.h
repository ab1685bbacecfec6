// COM failures turned into the program's automation errors, with a description a user can read.
#pragma once

#include <oaidl.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "base/automation.h"

namespace orrindale::office::com {

// The program's own words for the COM codes it meets, as the automation runtime words them. Some
// systems (Wine among them) have no message for these codes. Empty when the code is not listed.
std::string TableMessage(HRESULT code);
// The runtime's error number for a code: listed codes and the servers' own numbers (facility
// "control", 0x800Axxxx) map to their classic numbers; any other code is its own number.
std::int32_t ErrorNumber(HRESULT code);
// The system's message for a code (FormatMessage), trailing line breaks removed; empty when the
// system has none.
std::string SystemMessage(HRESULT code);

// The description of a failed call: the server's own text when it gave one, else the system's
// message, else the program's table, else "Automation error" with the code.
std::string DescribeFailure(HRESULT code, const EXCEPINFO* info = nullptr);

// The error a failed call raises. For DISP_E_EXCEPTION the server's code in `info` decides the
// number and, lacking a text, the description.
automation::AutomationError ComError(HRESULT code, const EXCEPINFO* info = nullptr);

// EXCEPINFO that frees its strings when it goes.
class ExceptionInfo {
  public:
    ExceptionInfo() = default;
    ~ExceptionInfo();
    ExceptionInfo(const ExceptionInfo&) = delete;
    ExceptionInfo& operator=(const ExceptionInfo&) = delete;

    EXCEPINFO* get() { return &info_; }
    // Fills in the fields a server deferred, then gives them.
    const EXCEPINFO* filled();

  private:
    EXCEPINFO info_{};
};

}  // namespace orrindale::office::com
