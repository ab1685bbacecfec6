/*
 * Turns a failed HRESULT into an AutomationError carrying a message and a runtime-style error
 * number. The number comes from kListed, else from the low 16 bits of a 0x800A code, else from the
 * HRESULT itself. The message prefers the server's EXCEPINFO description, then the system message
 * table, then the built-in texts, then a hex fallback. EffectiveCode unwraps DISP_E_EXCEPTION into
 * the server's scode or wCode, so both text and number reflect the server's error, and
 * ExceptionInfo owns the EXCEPINFO strings and runs its deferred fill-in before anyone reads it.
 */
#include "office/com/com_error.h"

#include <cstdio>
#include <string_view>

#include "support/wide_text.h"

namespace orrindale::office::com {

namespace {

namespace errors = automation::errors;

// One known HRESULT with its number and text; several codes share a number, such as the four
// creation failures that all map to 429.
struct Listed {
    HRESULT code;
    std::int32_t number;
    std::string_view text;
};

// HRESULT values spelled out: the constants' types differ between SDKs.
constexpr HRESULT Code(std::uint32_t value) {
    return static_cast<HRESULT>(value);
}

// Searched front to back with the first match winning, and consulted before kRuntimeNumbers, so a
// listed code never falls through to the runtime lookup.
constexpr Listed kListed[] = {
    {Code(0x80040154), 429, "Class not registered"},              // REGDB_E_CLASSNOTREG
    {Code(0x800401F3), 429, "Invalid class string"},              // CO_E_CLASSSTRING
    {Code(0x80080005), 429, "Server execution failed"},           // CO_E_SERVER_EXEC_FAILURE
    {Code(0x800401F0), 429, "CoInitialize has not been called"},  // CO_E_NOTINITIALIZED
    {Code(0x80020006), 438, errors::kNoMember},                   // DISP_E_UNKNOWNNAME
    {Code(0x80020003), 438, errors::kNoMember},                   // DISP_E_MEMBERNOTFOUND
    {Code(0x8002000E), 450, errors::kWrongArguments},             // DISP_E_BADPARAMCOUNT
    {Code(0x8002000F), 449, "Argument not optional"},             // DISP_E_PARAMNOTOPTIONAL
    {Code(0x80020004), 448, "Named argument not found"},          // DISP_E_PARAMNOTFOUND
    {Code(0x80020005), 13, errors::kTypeMismatch},                // DISP_E_TYPEMISMATCH
    {Code(0x80020008), 458, "Variable uses an Automation type not supported"},  // DISP_E_BADVARTYPE
    {Code(0x8002000A), 6, errors::kOverflow},                                   // DISP_E_OVERFLOW
    {Code(0x8002000B), 9, errors::kSubscript},                                  // DISP_E_BADINDEX
    {Code(0x80020009), 440, "Exception occurred"},                              // DISP_E_EXCEPTION
    {Code(0x80004002), 430,
     "Class does not support Automation or does not support expected interface"},  // E_NOINTERFACE
    {Code(0x8007000E), 7, "Out of memory"},                                        // E_OUTOFMEMORY
    {Code(0x80070057), 5, "Invalid procedure call or argument"},                   // E_INVALIDARG
    {Code(0x80070005), 70, "Permission denied"},                                   // E_ACCESSDENIED
    {Code(0x80004005), 440, "Unspecified error"},                                  // E_FAIL
    {Code(0x800706BA), 462,
     "The remote server machine does not exist or is unavailable"},  // RPC_S_SERVER_UNAVAILABLE
    {Code(0x80010108), 462,
     "The remote server machine does not exist or is unavailable"},  // RPC_E_DISCONNECTED
    {Code(0x8001010A), 440, "The application is busy"},              // RPC_E_SERVERCALL_RETRYLATER
};

// The runtime's own numbers, which servers raise as 0x800A0000 + number (the file object among
// them: 0x800A0046 is "Permission denied").
struct Numbered {
    std::int32_t number;
    std::string_view text;
};
// Consulted only for codes of the 0x800Axxxx form, matched on their low 16 bits.
constexpr Numbered kRuntimeNumbers[] = {
    {5, "Invalid procedure call or argument"},
    {6, errors::kOverflow},
    {7, "Out of memory"},
    {9, errors::kSubscript},
    {13, errors::kTypeMismatch},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {74, "Can't rename with different drive"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {91, errors::kObjectNotSet},
    {424, "Object required"},
    {429, errors::kCannotCreate},
    {438, errors::kNoMember},
    {440, "Automation error"},
    {450, errors::kWrongArguments},
};

constexpr std::uint32_t kFacilityControl = 10;

// True when the severity bit is set and the facility is 10. Example: 0x800A0046 passes and carries
// number 0x46, that is 70.
bool IsRuntimeNumber(HRESULT code) {
    const auto bits = static_cast<std::uint32_t>(code);
    return (bits & 0xFFFF0000u) == (0x80000000u | (kFacilityControl << 16));
}

// System messages end in "\r\n"; only trailing carriage returns, line feeds and spaces are
// dropped.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

std::string Hex(HRESULT code) {
    char buf[16];
    // Eight upper-case hex digits with the 0x prefix take 10 characters plus the terminator, well
    // inside 16.
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(code));
    return buf;
}

// The code a failed Invoke stands for: DISP_E_EXCEPTION carries the server's in EXCEPINFO.
HRESULT EffectiveCode(HRESULT code, const EXCEPINFO* info) {
    // The scode is tried first; a nonzero wCode becomes 0x800A0000 plus wCode, so wCode 53 turns
    // into 0x800A0035, which TableMessage reads as "File not found". With neither,
    // DISP_E_EXCEPTION itself stands.
    if (code != DISP_E_EXCEPTION || !info) {
        return code;
    }
    if (info->scode != 0) {
        return info->scode;
    }
    if (info->wCode != 0) {
        return static_cast<HRESULT>(0x80000000u | (kFacilityControl << 16) | info->wCode);
    }
    return code;
}

}  // namespace

// An empty result means no text is known, which DescribeFailure takes as a cue to try the next
// source.
std::string TableMessage(HRESULT code) {
    for (const Listed& l : kListed) {
        if (l.code == code) {
            return std::string(l.text);
        }
    }
    if (IsRuntimeNumber(code)) {
        const auto number = static_cast<std::int32_t>(code & 0xFFFF);
        for (const Numbered& n : kRuntimeNumbers) {
            if (n.number == number) {
                return std::string(n.text);
            }
        }
    }
    return {};
}

std::int32_t ErrorNumber(HRESULT code) {
    for (const Listed& l : kListed) {
        if (l.code == code) {
            return l.number;
        }
    }
    if (IsRuntimeNumber(code)) {
        return static_cast<std::int32_t>(code & 0xFFFF);
    }
    // An HRESULT that is neither listed nor a runtime number is returned as its own signed value,
    // so it comes out negative.
    return static_cast<std::int32_t>(code);
}

std::string SystemMessage(HRESULT code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the buffer argument is really a pointer to a pointer, hence the cast of
    // &buffer; the system allocates it and LocalFree releases it below.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    // Zero length means the system has no text for the code, and the empty string is returned.
    if (length > 0 && buffer) {
        text = Trimmed(Utf8FromWide(std::wstring_view(buffer, length)));
    }
    if (buffer) {
        ::LocalFree(buffer);
    }
    return text;
}

std::string DescribeFailure(HRESULT code, const EXCEPINFO* info) {
    if (info && info->bstrDescription) {
        std::string text = Trimmed(Utf8FromWide(
            std::wstring_view(info->bstrDescription, ::SysStringLen(info->bstrDescription))));
        if (!text.empty()) {
            return text;
        }
    }
    const HRESULT effective = EffectiveCode(code, info);
    // The effective code is tried before the one Invoke returned, and for each the system's text
    // before the built-in table's.
    for (HRESULT c : {effective, code}) {
        if (std::string text = SystemMessage(c); !text.empty()) {
            return text;
        }
        if (std::string text = TableMessage(c); !text.empty()) {
            return text;
        }
    }
    // Reached only when no source has any text; the hex shows the effective code, not necessarily
    // the one passed in.
    return "Automation error " + Hex(effective);
}

automation::AutomationError ComError(HRESULT code, const EXCEPINFO* info) {
    return automation::AutomationError(DescribeFailure(code, info),
                                       ErrorNumber(EffectiveCode(code, info)));
}

// SysFreeString ignores null, so fields the server never filled need no check.
ExceptionInfo::~ExceptionInfo() {
    ::SysFreeString(info_.bstrSource);
    ::SysFreeString(info_.bstrDescription);
    ::SysFreeString(info_.bstrHelpFile);
}

const EXCEPINFO* ExceptionInfo::filled() {
    // The deferred fill-in runs at most once, because the pointer is cleared before the call; the
    // returned pointer stays valid while this ExceptionInfo lives.
    if (info_.pfnDeferredFillIn) {
        auto fill = info_.pfnDeferredFillIn;
        info_.pfnDeferredFillIn = nullptr;
        fill(&info_);
    }
    return &info_;
}

}  // namespace orrindale::office::com
